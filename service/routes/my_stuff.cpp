// What is pending for the signed-in user, from demo/my_stuff.json: unread notifications not to
// be missed, the drafts the service kept and the edit locks the user holds; and the recovery of
// a draft, after which the list shows it recovered.

#include "account_scope.h"
#include "route_module.h"

#include <QDateTime>

namespace vellutara::service {

namespace {

const QString kMyStuffArea = QStringLiteral("my_stuff");

Json emptyStuff() {
    return Json{{"notificationsUnread", Json::array()},
                {"drafts", Json::array()},
                {"activeLocks", Json::array()}};
}

// The caller's draft `id`, or null.
Json* draftOf(ServiceContext& context, const Caller& caller, qint64 id) {
    Json& byUser = context.store.area(kMyStuffArea)["byUser"];
    if (!byUser.is_object() || !byUser.contains(caller.userKey))
        return nullptr;
    Json& stuff = byUser[caller.userKey];
    if (!stuff.is_object() || !stuff.contains("drafts") || !stuff["drafts"].is_array())
        return nullptr;
    for (Json& draft : stuff["drafts"]) {
        if (draft.is_object() && draft.value("id", qint64(0)) == id)
            return &draft;
    }
    return nullptr;
}

const RouteModule kMyStuffRoutes("my_stuff", [](ServiceContext& context) {
    context.router.get(
        "/api/webchat/my-stuff", [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const Json byUser = context.store.area(kMyStuffArea).value("byUser", Json::object());
            responder.json(200, memberOr(byUser, caller->userKey, emptyStuff()));
        });

    // Recovering a recovered draft again answers as the first time did.
    context.router.post("/api/webchat/drafts/:id/recover", [&context](const HttpRequest& request,
                                                                      Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        bool ok = false;
        const qint64 id = request.param("id").toLongLong(&ok);
        Json* draft = ok ? draftOf(context, *caller, id) : nullptr;
        if (!draft) {
            responder.error(404, QStringLiteral("Bozza non trovata."));
            return;
        }
        if (draft->value("recovered_at", Json()).is_null()) {
            (*draft)["recovered_at"] = QDateTime::currentSecsSinceEpoch();
            context.store.changed();
        }
        responder.json(200, Json{{"ok", true}, {"draft", *draft}});
    });
});

}  // namespace

}  // namespace vellutara::service
