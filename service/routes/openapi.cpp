// The active company's credit with the e-invoicing intermediary Openapi and its usage of the
// last 31 days, from demo/openapi.json.

#include "account_scope.h"
#include "route_module.h"

namespace vellutara::service {

namespace {

const RouteModule kOpenapiRoutes("openapi", [](ServiceContext& context) {
    context.router.get("/api/webchat/openapi/credito", [&context](const HttpRequest& request,
                                                                  Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        static const Json kNotConfigured{
            {"configurato", false}, {"credito", nullptr}, {"errore", nullptr}};
        const Json byCompany =
            context.store.area(QStringLiteral("openapi")).value("credito", Json::object());
        responder.json(200, memberOr(byCompany, caller->company, kNotConfigured));
    });
    context.router.get("/api/webchat/openapi/utilizzo", [&context](const HttpRequest& request,
                                                                   Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        // A company that never called the intermediary has no days to show.
        static const Json kNoUsage{{"giorni", Json::array()}};
        const Json byCompany =
            context.store.area(QStringLiteral("openapi")).value("utilizzo", Json::object());
        responder.json(200, memberOr(byCompany, caller->company, kNoUsage));
    });
});

}  // namespace

}  // namespace vellutara::service
