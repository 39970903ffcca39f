#pragma once

// The stand-in mailbox's folders other than the inbox (which the connectors' demo data holds):
// sent items, drafts, archive, junk and deleted items of each Microsoft 365 account, kept in the
// "mailbox" area as Graph message objects, newest first.

#include "service_context.h"

#include <string>

namespace vellutara::service {

// The messages of `folder` ("sentitems", "drafts", ...) of the account; empty when unknown.
Json mailboxFolder(ServiceContext& context, const std::string& account, const std::string& folder);

// Whether the demo data makes reading this folder fail (a mailbox the service cannot reach).
bool mailboxFolderFails(ServiceContext& context, const std::string& account,
                        const std::string& folder);

}  // namespace vellutara::service
