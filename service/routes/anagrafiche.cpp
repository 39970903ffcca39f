// The registry, from demo/anagrafiche.json, for the signed-in user: for now the client list.

#include "route_module.h"

namespace vellutara::service {

namespace {

const RouteModule kAnagraficheRoutes("anagrafiche", [](ServiceContext& context) {
    context.router.get(
        "/api/webchat/clienti", [&context](const HttpRequest& request, Responder responder) {
            if (!context.sessions.find(request)) {
                responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
                return;
            }
            const Json& area = context.store.area(QStringLiteral("anagrafiche"));
            responder.json(200, Json{{"clienti", area.value("clienti", Json::array())}});
        });
});

}  // namespace

}  // namespace vellutara::service
