// The notifications behind the bells and the notifications page, from demo/notifications.json
// and the proposals' own, for the signed-in user: the list, newest first, optionally of one
// category, the unread counts by category, the descriptions of the notification types, the
// marking read of a mail's notifications, and what the page changes (deleting one, marking a
// category read, marking read or deleting a chosen few).

#include "account_scope.h"
#include "notification_list.h"
#include "route_module.h"

#include <QDateTime>

#include <algorithm>

namespace vellutara::service {

namespace {

constexpr qint64 kMillisecondsFrom = 100'000'000'000;

// The demo data mixes epoch seconds and milliseconds, as the real service does.
qint64 createdMs(const Json& notification) {
    const Json& value = notification.value("created_at", Json(0));
    const qint64 epoch = value.is_number() ? value.get<qint64>() : 0;
    return epoch >= kMillisecondsFrom ? epoch : epoch * 1000;
}

// The user's own, in the stored order.
std::vector<Json> ownNotifications(ServiceContext& context, qint64 user) {
    std::vector<Json> own;
    for (const Json& notification : notification_list::all(context)) {
        if (notification_list::belongsTo(notification, user))
            own.push_back(notification);
    }
    return own;
}

int markMailRead(ServiceContext& context, qint64 user, const Json& mailId) {
    int updated = 0;
    for (Json& notification : notification_list::all(context)) {
        const Json payload = notification.value("payload", Json::object());
        if (!notification_list::belongsTo(notification, user) || !payload.is_object() ||
            payload.value("mailId", Json()) != mailId ||
            !notification.value("read_at", Json()).is_null())
            continue;
        notification["read_at"] = QDateTime::currentMSecsSinceEpoch();
        ++updated;
    }
    if (updated > 0)
        context.store.changed();
    return updated;
}

const RouteModule kNotificationsRoutes("notifications", [](ServiceContext& context) {
    context.router.get(
        "/api/webchat/notifications", [&context](const HttpRequest& request, Responder responder) {
            if (!hasSession(context, request, responder))
                return;
            const qint64 user = *notification_list::userOf(context, request);
            const std::optional<QString> category = request.query(QStringLiteral("category"));
            std::vector<Json> picked;
            for (Json& notification : ownNotifications(context, user)) {
                notification.erase("user_id");
                const QString own = QString::fromStdString(notification.value("category", ""));
                if (!category || category->isEmpty() || own == *category)
                    picked.push_back(std::move(notification));
            }
            std::stable_sort(picked.begin(), picked.end(), [](const Json& a, const Json& b) {
                return createdMs(a) > createdMs(b);
            });
            responder.json(200, Json{{"notifications", Json(picked)}});
        });

    context.router.get("/api/webchat/notifications/summary", [&context](const HttpRequest& request,
                                                                        Responder responder) {
        if (!hasSession(context, request, responder))
            return;
        Json summary = Json::object();
        const qint64 user = *notification_list::userOf(context, request);
        for (const Json& notification : ownNotifications(context, user)) {
            if (!notification.value("read_at", Json()).is_null())
                continue;
            const std::string category = notification.value("category", std::string());
            summary[category] = summary.value(category, 0) + 1;
        }
        responder.json(200, Json{{"summary", std::move(summary)}});
    });

    context.router.get(
        "/api/webchat/notifications/type-meta",
        [&context](const HttpRequest& request, Responder responder) {
            if (!hasSession(context, request, responder))
                return;
            const Json& area = context.store.area(QStringLiteral("notifications"));
            responder.json(200, Json{{"typeMeta", area.value("typeMeta", Json::object())}});
        });

    // Every unread notification whose payload names the mail is read from now on.
    context.router.post(
        "/api/webchat/notifications/mark-read-by-mail",
        [&context](const HttpRequest& request, Responder responder) {
            if (!hasSession(context, request, responder))
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            const Json mailId = body->value("mailId", Json());
            if (!mailId.is_string() || mailId.get<std::string>().empty()) {
                responder.error(400, QStringLiteral("Mail non indicata."));
                return;
            }
            responder.json(
                200,
                Json{{"ok", true},
                     {"updated", markMailRead(context, *notification_list::userOf(context, request),
                                              mailId)}});
        });

    context.router.del("/api/webchat/notifications/:id", [&context](const HttpRequest& request,
                                                                    Responder responder) {
        if (!hasSession(context, request, responder))
            return;
        const qint64 user = *notification_list::userOf(context, request);
        bool number = false;
        const qint64 id = request.param("id").toLongLong(&number);
        Json& list = notification_list::all(context);
        for (auto it = list.begin(); number && it != list.end(); ++it) {
            if (it->value("id", qint64(-1)) != id || !notification_list::belongsTo(*it, user))
                continue;
            list.erase(it);
            context.store.changed();
            responder.json(200, Json{{"ok", true}});
            return;
        }
        responder.error(404, QStringLiteral("Notifica non trovata."));
    });

    context.router.post(
        "/api/webchat/notifications/mark-all-read",
        [&context](const HttpRequest& request, Responder responder) {
            if (!hasSession(context, request, responder))
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            if (!body->is_object() || !body->value("category", Json()).is_string()) {
                responder.error(400, QStringLiteral("Categoria mancante."));
                return;
            }
            const std::string category = (*body)["category"].get<std::string>();
            const qint64 user = *notification_list::userOf(context, request);
            qint64 updated = 0;
            for (Json& notification : notification_list::all(context)) {
                if (!notification_list::belongsTo(notification, user) ||
                    notification.value("category", std::string()) != category ||
                    !notification.value("read_at", Json()).is_null())
                    continue;
                notification_list::markRead(notification);
                ++updated;
            }
            context.store.changed();
            responder.json(200, Json{{"ok", true}, {"updated", updated}});
        });

    // The chosen ids: a list of whole numbers; ids of others or gone are passed over.
    const auto chosenIds = [](const Json& body, Responder& responder) -> std::optional<Json> {
        const Json ids = body.is_object() ? body.value("ids", Json()) : Json();
        if (!ids.is_array() || !std::all_of(ids.begin(), ids.end(), [](const Json& id) {
                return id.is_number_integer();
            })) {
            responder.error(400, QStringLiteral("Elenco di notifiche non valido."));
            return std::nullopt;
        }
        return ids;
    };
    const auto chosen = [](const Json& ids, const Json& notification) {
        return std::find(ids.begin(), ids.end(), notification.value("id", Json())) != ids.end();
    };

    context.router.post("/api/webchat/notifications/bulk-read", [&context, chosenIds, chosen](
                                                                    const HttpRequest& request,
                                                                    Responder responder) {
        if (!hasSession(context, request, responder))
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        const std::optional<Json> ids = chosenIds(*body, responder);
        if (!ids)
            return;
        const qint64 user = *notification_list::userOf(context, request);
        qint64 updated = 0;
        for (Json& notification : notification_list::all(context)) {
            if (!notification_list::belongsTo(notification, user) || !chosen(*ids, notification))
                continue;
            notification_list::markRead(notification);
            ++updated;
        }
        context.store.changed();
        responder.json(200, Json{{"ok", true}, {"updated", updated}});
    });

    context.router.post("/api/webchat/notifications/bulk-delete", [&context, chosenIds, chosen](
                                                                      const HttpRequest& request,
                                                                      Responder responder) {
        if (!hasSession(context, request, responder))
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        const std::optional<Json> ids = chosenIds(*body, responder);
        if (!ids)
            return;
        const qint64 user = *notification_list::userOf(context, request);
        Json& list = notification_list::all(context);
        Json kept = Json::array();
        qint64 removed = 0;
        for (Json& notification : list) {
            if (notification_list::belongsTo(notification, user) && chosen(*ids, notification)) {
                ++removed;
            } else {
                kept.push_back(std::move(notification));
            }
        }
        list = std::move(kept);
        context.store.changed();
        responder.json(200, Json{{"ok", true}, {"removed", removed}});
    });
});

}  // namespace

}  // namespace vellutara::service
