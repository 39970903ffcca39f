// The notifications behind the bells, from demo/notifications.json, for the signed-in user:
// the list, newest first, optionally of one category, the unread counts by category, the
// descriptions of the notification types, and the marking read of a mail's notifications.

#include "route_module.h"

#include <QDateTime>

#include <algorithm>

namespace vellutara::service {

namespace {

constexpr qint64 kMillisecondsFrom = 100'000'000'000;

bool signedIn(ServiceContext& context, const HttpRequest& request, Responder& responder) {
    if (context.sessions.find(request))
        return true;
    responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
    return false;
}

// The demo data mixes epoch seconds and milliseconds, as the real service does.
qint64 createdMs(const Json& notification) {
    const Json& value = notification.value("created_at", Json(0));
    const qint64 epoch = value.is_number() ? value.get<qint64>() : 0;
    return epoch >= kMillisecondsFrom ? epoch : epoch * 1000;
}

Json notificationsOf(ServiceContext& context) {
    return context.store.area(QStringLiteral("notifications"))
        .value("notifications", Json::array());
}

int markMailRead(ServiceContext& context, const Json& mailId) {
    Json& area = context.store.area(QStringLiteral("notifications"));
    if (!area.contains("notifications") || !area["notifications"].is_array())
        return 0;
    int updated = 0;
    for (Json& notification : area["notifications"]) {
        const Json payload = notification.value("payload", Json::object());
        if (!payload.is_object() || payload.value("mailId", Json()) != mailId ||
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
            if (!signedIn(context, request, responder))
                return;
            const std::optional<QString> category = request.query(QStringLiteral("category"));
            std::vector<Json> picked;
            for (const Json& notification : notificationsOf(context)) {
                const QString own = QString::fromStdString(notification.value("category", ""));
                if (!category || category->isEmpty() || own == *category)
                    picked.push_back(notification);
            }
            std::stable_sort(picked.begin(), picked.end(), [](const Json& a, const Json& b) {
                return createdMs(a) > createdMs(b);
            });
            responder.json(200, Json{{"notifications", Json(picked)}});
        });

    context.router.get("/api/webchat/notifications/summary", [&context](const HttpRequest& request,
                                                                        Responder responder) {
        if (!signedIn(context, request, responder))
            return;
        Json summary = Json::object();
        for (const Json& notification : notificationsOf(context)) {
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
            if (!signedIn(context, request, responder))
                return;
            const Json& area = context.store.area(QStringLiteral("notifications"));
            responder.json(200, Json{{"typeMeta", area.value("typeMeta", Json::object())}});
        });

    // Every unread notification whose payload names the mail is read from now on.
    context.router.post(
        "/api/webchat/notifications/mark-read-by-mail",
        [&context](const HttpRequest& request, Responder responder) {
            if (!signedIn(context, request, responder))
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            const Json mailId = body->value("mailId", Json());
            if (!mailId.is_string() || mailId.get<std::string>().empty()) {
                responder.error(400, QStringLiteral("Mail non indicata."));
                return;
            }
            responder.json(200, Json{{"ok", true}, {"updated", markMailRead(context, mailId)}});
        });
});

}  // namespace

}  // namespace vellutara::service
