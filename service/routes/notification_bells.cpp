// What the bells of the top bar change: clearing a whole category of notifications, and
// marking one notification read. Both act on the "notifications" area that the list routes
// serve, so the next list and summary show the change.

#include "account_scope.h"
#include "notification_list.h"
#include "route_module.h"

#include <QDateTime>

namespace vellutara::service {

namespace {

Json& allNotifications(ServiceContext& context) {
    return notification_list::all(context);
}

const RouteModule kBellRoutes("notification_bells", [](ServiceContext& context) {
    context.router.post("/api/webchat/notifications/clear", [&context](const HttpRequest& request,
                                                                       Responder responder) {
        if (!hasSession(context, request, responder))
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        if (!body->is_object() || !(*body).value("category", Json()).is_string()) {
            responder.error(400, QStringLiteral("Categoria mancante."));
            return;
        }
        const std::string category = (*body)["category"].get<std::string>();
        const qint64 user = *notification_list::userOf(context, request);
        Json& list = allNotifications(context);
        Json kept = Json::array();
        qint64 removed = 0;
        for (Json& notification : list) {
            if (notification.value("category", std::string()) == category &&
                notification_list::belongsTo(notification, user)) {
                ++removed;
            } else {
                kept.push_back(std::move(notification));
            }
        }
        list = std::move(kept);
        context.store.changed();
        responder.json(200, Json{{"removed", removed}});
    });

    context.router.post("/api/webchat/notifications/:id/read",
                        [&context](const HttpRequest& request, Responder responder) {
                            if (!hasSession(context, request, responder))
                                return;
                            bool number = false;
                            const qint64 id = request.param("id").toLongLong(&number);
                            const qint64 user = *notification_list::userOf(context, request);
                            for (Json& notification : allNotifications(context)) {
                                if (!number || notification.value("id", qint64(-1)) != id ||
                                    !notification_list::belongsTo(notification, user))
                                    continue;
                                notification_list::markRead(notification);
                                context.store.changed();
                                responder.json(200, Json{{"ok", true}});
                                return;
                            }
                            responder.error(404, QStringLiteral("Notifica non trovata."));
                        });
});

}  // namespace

}  // namespace vellutara::service
