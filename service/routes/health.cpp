// Whether the service is up: what a script or a test waits on after starting it.

#include "route_module.h"

namespace vellutara::service {

namespace {

const RouteModule kHealthRoutes("health", [](ServiceContext& context) {
    context.router.get("/api/health", [](const HttpRequest&, Responder responder) {
        responder.json(200, Json{{"ok", true}});
    });
});

}  // namespace

}  // namespace vellutara::service
