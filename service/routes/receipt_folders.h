#pragma once

// Where a building site's files live on the demo OneDrive: the receipts filed with a new
// receipt and the folder the site's OneDrive link opens are one tree. And the receipts
// themselves, as every route that reads them sees them.

#include "service_context.h"

#include <QString>

namespace vellutara::service {

// "Clienti/<client>/Commesse/<site>" on the account's OneDrive, made on the way when missing;
// names OneDrive refuses have their forbidden characters replaced.
QString ensureSiteFolder(ServiceContext& context, qint64 account, const QString& client,
                         const QString& site);

// The active company's receipts (area "fatture", collection "scontrini"), with the demo ones
// among them from the first call on: the ledger, the invoices and the proposals see the same
// receipts whether or not the receipts page was read before them.
Json& companyReceipts(ServiceContext& context);

}  // namespace vellutara::service
