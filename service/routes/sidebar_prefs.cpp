// The signed-in user's order and visibility of the sidebar entries, from
// demo/sidebar_prefs.json; a user who has chosen nothing gets every entry in default order.
// The settings page changes them: a change to a user without a list of their own starts from
// the default one.

#include "account_scope.h"
#include "json_body.h"
#include "route_module.h"

#include <algorithm>

namespace vellutara::service {

namespace {

const QString kSidebarPrefsArea = QStringLiteral("sidebar_prefs");

// The caller's own list, made from the default one when they have none yet.
Json& ownList(ServiceContext& context, const Caller& caller) {
    // These references lead into the store, so edits to the returned list are edits to the stored
    // data. Whoever makes them still has to call changed().
    Json& area = context.store.area(kSidebarPrefsArea);
    if (!area.contains("items") || !area["items"].is_object())
        area["items"] = Json::object();
    Json& byUser = area["items"];
    // The default list is copied, not shared, so later edits to this user's entries leave
    // "default" and the other users alone. A stored value that is not an array is replaced the
    // same way.
    if (!byUser.contains(caller.userKey) || !byUser[caller.userKey].is_array())
        byUser[caller.userKey] = area.value("default", Json::array());
    return byUser[caller.userKey];
}

// Gives nothing for an entry that is not an object or has no text "key". An empty optional never
// equals a string, so the comparisons below pass over such entries instead of throwing.
std::optional<std::string> keyOf(const Json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    const auto key = entry.find("key");
    if (key == entry.end() || !key->is_string())
        return std::nullopt;
    return key->get<std::string>();
}

// Visibility: {"key": text, "visible": truth value}.
void changeVisibility(ServiceContext& context, const HttpRequest& request, Responder responder) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return;
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return;
    // The order of the tests matters: [] on a const object requires the key to exist, which
    // contains has to establish first.
    const bool valid = body->is_object() && body->contains("key") && (*body)["key"].is_string() &&
                       body->contains("visible") && (*body)["visible"].is_boolean();
    if (!valid) {
        responder.error(400, QStringLiteral("Indica la voce e se deve essere visibile."));
        return;
    }
    const std::string key = (*body)["key"].get<std::string>();
    Json& list = ownList(context, *caller);
    for (Json& entry : list) {
        if (keyOf(entry) == key) {
            entry["visible"] = (*body)["visible"];
            context.store.changed();
            responder.json(200, Json{{"ok", true}});
            return;
        }
    }
    responder.error(404, QStringLiteral("Voce della barra laterale non trovata."));
}

// Order: {"orderedKeys": [text, ...]}. Listed entries take their place in the list; entries
// left out follow them in their previous order, and unknown keys are passed over.
void changeOrder(ServiceContext& context, const HttpRequest& request, Responder responder) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return;
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return;
    // Points into body, so body has to outlive it; null stands for a missing list. An empty array
    // is valid and leads to a mere renumbering.
    const Json* keys =
        body->is_object() && body->contains("orderedKeys") ? &(*body)["orderedKeys"] : nullptr;
    const bool valid =
        keys && keys->is_array() &&
        std::all_of(keys->begin(), keys->end(), [](const Json& key) { return key.is_string(); });
    if (!valid) {
        responder.error(400, QStringLiteral("Elenco delle voci non valido."));
        return;
    }
    Json& list = ownList(context, *caller);
    Json previous = Json::array();
    // After the swap the stored list is an empty array and previous holds the old entries, so the
    // pushes below rebuild the list in place.
    previous.swap(list);
    // Marks the entries already taken, so a key sent twice does not duplicate one. With a, b, c
    // stored and ["c", "x", "c", "a"] sent, c and a are placed, x and the second c match nothing,
    // and the loop after this one adds b: c, a, b.
    std::vector<bool> placed(previous.size(), false);
    for (const Json& key : *keys) {
        for (size_t index = 0; index < previous.size(); ++index) {
            if (!placed[index] && keyOf(previous[index]) == key.get<std::string>()) {
                placed[index] = true;
                list.push_back(previous[index]);
                break;
            }
        }
    }
    for (size_t index = 0; index < previous.size(); ++index) {
        if (!placed[index])
            list.push_back(previous[index]);
    }
    // Numbers run from 0 without gaps, so "order" agrees with the position: c, a, b get 0, 1, 2.
    // Entries that are not objects keep their place but take no number.
    qint64 order = 0;
    for (Json& entry : list) {
        if (entry.is_object())
            entry["order"] = order++;
    }
    context.store.changed();
    responder.json(200, Json{{"ok", true}});
}

const RouteModule kSidebarPrefsRoutes("sidebar_prefs", [](ServiceContext& context) {
    context.router.get("/api/webchat/sidebar-nav-prefs", [&context](const HttpRequest& request,
                                                                    Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const Json& area = context.store.area(kSidebarPrefsArea);
        // Reading does not go through ownList, so looking at the preferences stores no list for
        // the user.
        const Json byUser = area.value("items", Json::object());
        const Json defaults = area.value("default", Json::array());
        responder.json(200, Json{{"items", memberOr(byUser, caller->userKey, defaults)}});
    });
    context.router.post("/api/webchat/sidebar-nav-prefs/visibility",
                        [&context](const HttpRequest& request, Responder responder) {
                            changeVisibility(context, request, std::move(responder));
                        });
    context.router.post("/api/webchat/sidebar-nav-prefs/order",
                        [&context](const HttpRequest& request, Responder responder) {
                            changeOrder(context, request, std::move(responder));
                        });
});

}  // namespace

}  // namespace vellutara::service
