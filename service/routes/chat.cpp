// The assistant chat's stored conversations, from demo/chat.json, for the signed-in user: one
// conversation's engine events by its id (the id may hold any character, percent-encoded).
// The turns themselves, the stop, the engine and the navigation hint: chat_turn.cpp.

#include "route_module.h"

namespace vellutara::service {

namespace {

const RouteModule kChatRoutes("chat", [](ServiceContext& context) {
    context.router.get(
        "/api/history/:id", [&context](const HttpRequest& request, Responder responder) {
            if (!context.sessions.find(request)) {
                responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
                return;
            }
            const std::string id = request.param("id").toStdString();
            const Json& conversations =
                context.store.area(QStringLiteral("chat")).value("conversations", Json::object());
            const auto found = conversations.find(id);
            if (found == conversations.end()) {
                responder.error(404, QStringLiteral("Conversazione non trovata."));
                return;
            }
            responder.json(200, *found);
        });
});

}  // namespace

}  // namespace vellutara::service
