#pragma once

// Where a building site's files live on the demo OneDrive: the receipts filed with a new
// receipt and the folder the site's OneDrive link opens are one tree.

#include "service_context.h"

#include <QString>

namespace vellutara::service {

// "Clienti/<client>/Commesse/<site>" on the account's OneDrive, made on the way when missing;
// names OneDrive refuses have their forbidden characters replaced.
QString ensureSiteFolder(ServiceContext& context, qint64 account, const QString& client,
                         const QString& site);

}  // namespace vellutara::service
