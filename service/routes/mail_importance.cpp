// The service's sorting of a Microsoft 365 inbox by importance, from demo/mailbox.json: one
// record per classified message ("mailId", "importanza"), only for the caller's own mailboxes.

#include "account_scope.h"
#include "route_module.h"

namespace vellutara::service {

namespace {

const RouteModule kMailImportanceRoutes("mailImportance", [](ServiceContext& context) {
    context.router.get(
        "/api/webchat/mail-importance/:account",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const std::optional<std::string> account =
                ownAccount(context, "microsoft365", *caller, request, responder);
            if (!account)
                return;
            const Json& mailbox = std::as_const(context.store).area(QStringLiteral("mailbox"));
            const Json records =
                memberOr(mailbox.value("importance", Json::object()), *account, Json::array());
            responder.json(200, Json{{"value", records.is_array() ? records : Json::array()}});
        });
});

}  // namespace

}  // namespace vellutara::service
