// The custom modules the active company has switched on, from demo/custom_modules.json.

#include "account_scope.h"
#include "route_module.h"

namespace vellutara::service {

namespace {

const RouteModule kCustomModulesRoutes("custom_modules", [](ServiceContext& context) {
    context.router.get("/api/webchat/custom-modules/active", [&context](const HttpRequest& request,
                                                                        Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const Json byCompany =
            context.store.area(QStringLiteral("custom_modules")).value("instances", Json::object());
        const Json instances = memberOr(byCompany, caller->company, Json::array());
        Json active = Json::array();
        for (const Json& instance : instances) {
            if (instance.value("attivo", Json(true)) != Json(false))
                active.push_back(instance);
        }
        responder.json(200, Json{{"instances", std::move(active)}});
    });
});

}  // namespace

}  // namespace vellutara::service
