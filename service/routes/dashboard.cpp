// The home page: the summary of the active company for the year the user chose, the user's
// choice of sections, and the chart cards the assistant made for the user, which the user may
// reorder and remove; from demo/dashboard.json.

#include "account_scope.h"
#include "json_body.h"
#include "notification_list.h"
#include "route_module.h"

#include <QDate>

#include <algorithm>

namespace vellutara::service {

namespace {

// Answers the dashboard routes by reading and changing a single store area, which holds the
// company summaries, the section definitions and, under each user's key, that user's section
// choices and chart cards. ownSections and ownWidgets give live references into that area, so a
// handler that writes through them changes the store directly and then calls changed(). The
// summary instead works on copies and reshapes them for the reply. Choices and summary meet in
// chosenYear: the year that saveSection stores under "fatturato" decides which turnover figures
// summaryOf picks on the next read.
const QString kDashboardArea = QStringLiteral("dashboard");

// The caller's section choices, made empty when they have none yet.
Json& ownSections(ServiceContext& context, const Caller& caller) {
    // The reference points into the store itself, so what callers assign through the result is
    // kept without a further write. Each level is checked before it is used, and a level of the
    // wrong type is replaced by an empty object, so the result can always be indexed by section
    // key.
    Json& area = context.store.area(kDashboardArea);
    if (!area.contains("sections") || !area["sections"].is_object())
        area["sections"] = Json::object();
    Json& byUser = area["sections"];
    if (!byUser.contains(caller.userKey) || !byUser[caller.userKey].is_object())
        byUser[caller.userKey] = Json::object();
    return byUser[caller.userKey];
}

// The caller's chart cards, as a live reference into the store. They are kept in an array rather
// than an object because their position is the order in which they are shown, which is what
// reorder rewrites.
Json& ownWidgets(ServiceContext& context, const Caller& caller) {
    Json& area = context.store.area(kDashboardArea);
    if (!area.contains("widgets") || !area["widgets"].is_object())
        area["widgets"] = Json::object();
    Json& byUser = area["widgets"];
    if (!byUser.contains(caller.userKey) || !byUser[caller.userKey].is_array())
        byUser[caller.userKey] = Json::array();
    return byUser[caller.userKey];
}

// The year the caller chose for the turnover card, else the current one.
qint64 chosenYear(ServiceContext& context, const Caller& caller) {
    const Json& sections = ownSections(context, caller);
    const Json turnover = sections.value("fatturato", Json::object());
    // A stored section may lack "params" or not be an object at all, and value() can only be
    // called on an object, so each step is checked before the next one reads from it. Anything
    // unusable ends in the current year instead of an error.
    const Json params = turnover.is_object() ? turnover.value("params", Json::object()) : Json();
    if (params.is_object() && params.contains("anno") && params["anno"].is_number_integer())
        return params["anno"].get<qint64>();
    return QDate::currentDate().year();
}

// What waits for the caller, counted from the lists the bell and "Le mie cose" read, so the
// three always agree: unread notifications, drafts not yet recovered, locks held.
Json pendingFor(ServiceContext& context, const Caller& caller) {
    qint64 unread = 0;
    for (const Json& notification : notification_list::all(context)) {
        // A notification with no "read_at" and one whose "read_at" is null both count as unread.
        if (notification_list::belongsTo(notification, caller.userId) &&
            notification.value("read_at", Json()).is_null())
            ++unread;
    }
    const Json byUser =
        context.store.area(QStringLiteral("my_stuff")).value("byUser", Json::object());
    const Json stuff = memberOr(byUser, caller.userKey, Json::object());
    const auto listOf = [&stuff](const char* key) {
        // Missing or badly typed lists become empty ones, so the counts below fall to 0 for a user
        // with nothing stored yet.
        const Json list = stuff.is_object() ? stuff.value(key, Json::array()) : Json::array();
        return list.is_array() ? list : Json::array();
    };
    const Json drafts = listOf("drafts");
    // A draft is open until "recovered_at" holds a value; entries that are not objects are left
    // out of the count.
    const auto open = std::count_if(drafts.begin(), drafts.end(), [](const Json& draft) {
        return draft.is_object() && draft.value("recovered_at", Json()).is_null();
    });
    return Json{{"notificationsUnread", unread},
                {"drafts", qint64(open)},
                {"activeLocks", qint64(listOf("activeLocks").size())}};
}

// The company's figures with "fatturato" for the chosen year; a company whose turnover is not
// computed has none, and a year without figures counts nothing yet. Figures that do not give
// "pendingForMe" get the caller's own.
Json summaryOf(ServiceContext& context, const Caller& caller) {
    const Json byCompany = context.store.area(kDashboardArea).value("summary", Json::object());
    // This is a copy, so the additions and the erase below shape the reply only and the stored
    // summary keeps all its years.
    Json summary = memberOr(byCompany, caller.company, Json::object());
    if (!summary.is_object())
        return Json::object();
    // Done before the search for the years, because adding a key may move the object's members and
    // would leave an iterator found earlier pointing at the wrong place. A "pendingForMe" already
    // among the figures is kept as it is.
    if (!summary.contains("pendingForMe"))
        summary["pendingForMe"] = pendingFor(context, caller);
    const auto years = summary.find("fatturatoPerAnno");
    if (years == summary.end())
        return summary;
    const qint64 year = chosenYear(context, caller);
    // Years are text keys in the stored object, hence std::to_string. The figures are copied out
    // here because the erase that follows ends the life of `years`. A year with no entry gets a
    // total of 0 and a null projection, so the card still has something to show.
    Json turnover =
        memberOr(*years, std::to_string(year), Json{{"totale", 0}, {"proiezioneAnnua", nullptr}});
    summary.erase("fatturatoPerAnno");
    // The reply is rebuilt so that "fatturato" is written first and carries its year. For 2024
    // with {"2024": {"totale": 5}} stored, it becomes {"fatturato": {"anno": 2024, "totale": 5}}
    // followed by the remaining figures, without the per-year table.
    Json ordered{{"fatturato", Json{{"anno", year}}}};
    for (auto it = turnover.begin(); it != turnover.end(); ++it)
        ordered["fatturato"][it.key()] = *it;
    for (auto it = summary.begin(); it != summary.end(); ++it) ordered[it.key()] = *it;
    return ordered;
}

// Joins the caller's own choices with the definitions shared by all users, so the client can also
// list sections the user has never touched.
Json prefsOf(ServiceContext& context, const Caller& caller) {
    return Json{
        {"sections", ownSections(context, caller)},
        {"sectionDefs", context.store.area(kDashboardArea).value("sectionDefs", Json::object())}};
}

// {"section": key, "visible": truth value} or {"section": key, "params": {...}}.
void saveSection(ServiceContext& context, const HttpRequest& request, Responder responder) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return;
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return;
    if (!body->is_object() || !body->contains("section") || !(*body)["section"].is_string()) {
        responder.error(400, QStringLiteral("Indica la sezione."));
        return;
    }
    const std::string key = (*body)["section"].get<std::string>();
    const Json defs = context.store.area(kDashboardArea).value("sectionDefs", Json::object());
    // Only defined sections can be stored, which keeps made-up keys out of the user's choices.
    if (!defs.is_object() || !defs.contains(key)) {
        responder.error(404, QStringLiteral("Sezione della dashboard non trovata."));
        return;
    }
    const auto visible = body->find("visible");
    const auto params = body->find("params");
    const bool visibleOk = visible == body->end() || visible->is_boolean();
    const bool paramsOk = params == body->end() || params->is_object();
    // Either field may be missing but not both, since a request with neither would change nothing.
    if (!visibleOk || !paramsOk || (visible == body->end() && params == body->end())) {
        responder.error(400, QStringLiteral("Preferenza della sezione non valida."));
        return;
    }
    // Checked here because chosenYear ignores a year that is not a whole number: 2024 passes,
    // while "2024", 2024.5 and null are refused.
    if (params != body->end() && params->contains("anno") &&
        !(*params)["anno"].is_number_integer()) {
        responder.error(400, QStringLiteral("Anno non valido."));
        return;
    }
    // Indexing creates the entry when it is missing, so this comes after all the checks; a refused
    // request leaves no empty section behind.
    Json& section = ownSections(context, *caller)[key];
    if (!section.is_object())
        section = Json::object();
    if (visible != body->end())
        section["visible"] = *visible;
    if (params != body->end()) {
        // Parameters are merged key by key, not replaced: with {"anno": 2023, "x": 1} stored,
        // sending {"anno": 2024} leaves {"anno": 2024, "x": 1}. An empty "params" object is
        // accepted and changes no stored value.
        Json& kept = section["params"];
        if (!kept.is_object())
            kept = Json::object();
        for (auto it = params->begin(); it != params->end(); ++it) kept[it.key()] = *it;
    }
    context.store.changed();
    responder.json(200, Json{{"ok", true}, {"section", key}, {"prefs", section}});
}

// The card's id, or 0 when the card is not an object or has no whole-number id. Callers therefore
// can't tell a missing id from a real 0.
qint64 widgetId(const Json& widget) {
    return widget.is_object() && widget.contains("id") && widget["id"].is_number_integer()
               ? widget["id"].get<qint64>()
               : 0;
}

// {"orderedIds": [id, ...]}: listed cards take their places in that order; cards left out
// follow them in their previous order, and unknown ids are passed over.
void reorder(ServiceContext& context, const HttpRequest& request, Responder responder) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return;
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return;
    const Json* ids =
        body->is_object() && body->contains("orderedIds") ? &(*body)["orderedIds"] : nullptr;
    // The null test comes first, as the others read through the pointer. An empty list is valid
    // and leaves the order unchanged.
    const bool valid = ids && ids->is_array() &&
                       std::all_of(ids->begin(), ids->end(),
                                   [](const Json& id) { return id.is_number_integer(); });
    if (!valid) {
        responder.error(400, QStringLiteral("Elenco dei widget non valido."));
        return;
    }
    Json& list = ownWidgets(context, *caller);
    Json reordered = Json::array();
    std::vector<bool> taken(list.size(), false);
    // Each requested id takes the first card with that id that is not yet taken. With cards 1, 2,
    // 3 and ids [3, 9, 3, 1], card 3 goes first, 9 matches nothing, the second 3 finds its card
    // taken, and 1 follows; the loop after this one then adds 2, giving 3, 1, 2. No card is lost
    // or doubled, whatever the list says.
    for (const Json& id : *ids) {
        for (size_t index = 0; index < list.size(); ++index) {
            if (!taken[index] && widgetId(list[index]) == id.get<qint64>()) {
                reordered.push_back(list[index]);
                taken[index] = true;
                break;
            }
        }
    }
    for (size_t index = 0; index < list.size(); ++index) {
        if (!taken[index])
            reordered.push_back(list[index]);
    }
    list = std::move(reordered);
    context.store.changed();
    responder.json(200, Json{{"ok", true}});
}

void removeWidget(ServiceContext& context, const HttpRequest& request, Responder responder) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return;
    bool ok = false;
    const qint64 id = request.param("id").toLongLong(&ok);
    Json& list = ownWidgets(context, *caller);
    // `ok` is part of the test because a failed conversion gives 0, which is also what widgetId
    // returns for a card without an id; a path such as "abc" must end in the 404 instead of
    // removing that card.
    const auto found = std::find_if(
        list.begin(), list.end(), [&](const Json& widget) { return ok && widgetId(widget) == id; });
    if (found == list.end()) {
        responder.error(404, QStringLiteral("Widget non trovato."));
        return;
    }
    list.erase(found);
    context.store.changed();
    responder.json(200, Json{{"ok", true}});
}

// The handlers keep a reference to the context, so it has to outlive the router. When callerOf
// gives no caller they return without replying, since it was handed the responder to refuse with.
const RouteModule kDashboardRoutes("dashboard", [](ServiceContext& context) {
    context.router.get("/api/webchat/dashboard-summary", [&context](const HttpRequest& request,
                                                                    Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (caller)
            responder.json(200, summaryOf(context, *caller));
    });
    context.router.get("/api/webchat/dashboard-section-prefs",
                       [&context](const HttpRequest& request, Responder responder) {
                           const std::optional<Caller> caller =
                               callerOf(context, request, responder);
                           if (caller)
                               responder.json(200, prefsOf(context, *caller));
                       });
    context.router.post("/api/webchat/dashboard-section-prefs",
                        [&context](const HttpRequest& request, Responder responder) {
                            saveSection(context, request, std::move(responder));
                        });
    context.router.get("/api/webchat/dashboard-widgets", [&context](const HttpRequest& request,
                                                                    Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (caller)
            responder.json(200, Json{{"widgets", ownWidgets(context, *caller)}});
    });
    context.router.patch("/api/webchat/dashboard-widgets/reorder",
                         [&context](const HttpRequest& request, Responder responder) {
                             reorder(context, request, std::move(responder));
                         });
    context.router.del("/api/webchat/dashboard-widgets/:id",
                       [&context](const HttpRequest& request, Responder responder) {
                           removeWidget(context, request, std::move(responder));
                       });
});

}  // namespace

}  // namespace vellutara::service
