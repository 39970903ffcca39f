// The storage the active company uses on the service, from demo/server_storage.json.

#include "account_scope.h"
#include "route_module.h"

namespace vellutara::service {

namespace {

const RouteModule kServerStorageRoutes("server_storage", [](ServiceContext& context) {
    context.router.get("/api/webchat/server/storage", [&context](const HttpRequest& request,
                                                                 Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        // Both figures are there as zeros, so the fallback has the shape of a real entry.
        static const Json kEmpty{{"used", 0}, {"total", 0}};
        // value() returns a copy, and an empty object when the area has no "storage" member; the
        // lookup below then still has an object to search.
        const Json byCompany =
            context.store.area(QStringLiteral("server_storage")).value("storage", Json::object());
        responder.json(200, memberOr(byCompany, caller->company, kEmpty));
    });
});

}  // namespace

}  // namespace vellutara::service
