// Deleting one of the assistant's conversations of the signed-in user: the conversation goes
// from the store's "conversations" area (the lists kept by user id), at once and for good.

#include "route_module.h"

namespace vellutara::service {

namespace {

// Removes one conversation from the signed-in user's own list. The handler takes the user id from
// the session, finds the list stored under it and compares conversationId() of each entry with the
// id in the path. That helper prefers "_id" over "id" and turns numbers into text, so a stored 42
// matches "42"; an entry with neither gives an empty text. The search never leaves the user's
// list, so another user's conversation answers 404 just like an unknown one.
QString conversationId(const Json& conversation) {
    const Json& id =
        conversation.contains("_id") ? conversation["_id"] : conversation.value("id", Json());
    if (id.is_string())
        return QString::fromStdString(id.get<std::string>());
    return id.is_number() ? QString::fromStdString(id.dump()) : QString();
}

const RouteModule kConversationDeleteRoutes("conversation_delete", [](ServiceContext& context) {
    context.router.del(
        "/api/v2/conversations/:id", [&context](const HttpRequest& request, Responder responder) {
            const Session* session = context.sessions.find(request);
            // No session and a session without "user_id" both end up as 0, which the test below
            // treats as not signed in.
            const qint64 userId = session ? session->data.value("user_id", qint64(0)) : 0;
            if (userId == 0) {
                responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
                return;
            }
            Json& area = context.store.area(QStringLiteral("conversations"));
            const std::string key = std::to_string(userId);
            const QString id = request.param("id");
            // Stays null unless every level exists with the right type. The contains() tests run
            // before indexing, so a failed lookup does not add empty members to the store.
            Json* own = nullptr;
            if (area.contains("conversations") && area["conversations"].is_object() &&
                area["conversations"].contains(key) && area["conversations"][key].is_array())
                own = &area["conversations"][key];
            if (own) {
                for (auto item = own->begin(); item != own->end(); ++item) {
                    if (conversationId(*item) == id) {
                        // Erasing invalidates the iterator, so the handler returns from inside the
                        // loop and does not advance it. Just the first match is removed.
                        own->erase(item);
                        context.store.changed();
                        responder.json(200, Json{{"ok", true}});
                        return;
                    }
                }
            }
            responder.error(404, QStringLiteral("Conversazione non trovata."));
        });
});

}  // namespace

}  // namespace vellutara::service
