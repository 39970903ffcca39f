// The signed-in user's order and visibility of the sidebar entries, from
// demo/sidebar_prefs.json; a user who has chosen nothing gets every entry in default order.

#include "account_scope.h"
#include "route_module.h"

namespace vellutara::service {

namespace {

const RouteModule kSidebarPrefsRoutes("sidebar_prefs", [](ServiceContext& context) {
    context.router.get("/api/webchat/sidebar-nav-prefs", [&context](const HttpRequest& request,
                                                                    Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const Json& area = context.store.area(QStringLiteral("sidebar_prefs"));
        const Json byUser = area.value("items", Json::object());
        const Json defaults = area.value("default", Json::array());
        responder.json(200, Json{{"items", memberOr(byUser, caller->userKey, defaults)}});
    });
});

}  // namespace

}  // namespace vellutara::service
