// The quote lists, from demo/preventivi.json, for the signed-in user: every quote, and the
// work to recover (the quotes marked "lavoro_in_corso").

#include "route_module.h"

namespace vellutara::service {

namespace {

bool signedIn(ServiceContext& context, const HttpRequest& request, Responder& responder) {
    if (context.sessions.find(request))
        return true;
    responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
    return false;
}

Json quotes(ServiceContext& context, bool onlyInProgress) {
    const Json& area = context.store.area(QStringLiteral("preventivi"));
    Json list = Json::array();
    for (const Json& quote : area.value("preventivi", Json::array())) {
        if (!onlyInProgress || quote.value("lavoro_in_corso", false))
            list.push_back(quote);
    }
    return Json{{"preventivi", std::move(list)}};
}

const RouteModule kPreventiviRoutes("preventivi", [](ServiceContext& context) {
    context.router.get("/api/webchat/preventivi",
                       [&context](const HttpRequest& request, Responder responder) {
                           if (signedIn(context, request, responder))
                               responder.json(200, quotes(context, false));
                       });
    context.router.get("/api/webchat/preventivi/lavoro-in-corso",
                       [&context](const HttpRequest& request, Responder responder) {
                           if (signedIn(context, request, responder))
                               responder.json(200, quotes(context, true));
                       });
});

}  // namespace

}  // namespace vellutara::service
