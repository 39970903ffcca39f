// The company's automations, from demo/automations.json, with the history of their runs: the
// list, a change of status or of the planned activation or deactivation, a run started at once
// and a deletion, which takes the history with it. Changes stay in the store for the run.
//
// A run started by hand is "in corso" for a moment, then written at the top of the history;
// asked again meanwhile, the service answers that it is still running. Demo automations that
// carry "_running" are always running (the text, when not empty, is the service's message);
// keys beginning with "_" never leave the service.

#include "account_scope.h"
#include "route_module.h"

#include <QDateTime>
#include <QTimer>

namespace vellutara::service {

namespace {

const QString kAutomationsArea = QStringLiteral("automations");

// How long a manual run keeps "_running" set, 1.5 seconds, before its entry reaches the history.
constexpr int kManualRunMs = 1500;

// The two values PATCH accepts. The run-now handler compares with "attiva" as a literal of its
// own, so renaming a status means changing both places.
const QStringList kStatuses{QStringLiteral("attiva"), QStringLiteral("disattivata")};

// Returns a reference into the stored object, so callers edit the store itself. A key that is
// absent or holds something other than an array becomes an empty array, which lets callers iterate
// or insert without a type check.
Json& arrayAt(Json& object, const std::string& key) {
    Json& value = object[key];
    if (!value.is_array())
        value = Json::array();
    return value;
}

Json& companyAutomations(ServiceContext& context, const Caller& caller) {
    Json& byCompany = context.store.area(kAutomationsArea)["byCompany"];
    if (!byCompany.is_object())
        byCompany = Json::object();
    return arrayAt(byCompany, caller.company);
}

// The histories hang under "runs" by automation id, apart from the automations themselves, so a
// deletion has to remove them separately. The id is turned into text because JSON object keys are
// strings: automation 7 has its runs under "7".
Json& runsOf(ServiceContext& context, qint64 id) {
    Json& runs = context.store.area(kAutomationsArea)["runs"];
    if (!runs.is_object())
        runs = Json::object();
    return arrayAt(runs, std::to_string(id));
}

// The record as the service shows it.
Json shownAutomation(const Json& automation) {
    // Builds a filtered copy, so the stored record keeps its private keys: "_running" drops out of
    // the answer but still blocks a second run.
    Json out = Json::object();
    for (const auto& [key, value] : automation.items()) {
        if (!key.starts_with('_'))
            out[key] = value;
    }
    return out;
}

// The caller's automation that the route's ":id" names, or null after answering 404.
Json* automationOf(ServiceContext& context, const Caller& caller, const HttpRequest& request,
                   Responder& responder) {
    bool ok = false;
    const qint64 id = request.param("id").toLongLong(&ok);
    for (Json& automation : companyAutomations(context, caller)) {
        // Testing ok first matters: a path such as "abc" parses to 0, the same number given to a
        // record without an id, and would otherwise match it. The pointer returned leads into the
        // stored array, so it holds only until that array gains or loses elements.
        if (ok && automation.is_object() && automation.value("id", qint64(0)) == id)
            return &automation;
    }
    responder.error(404, QStringLiteral("Automazione non trovata."));
    return nullptr;
}

// A planned time is a number (milliseconds) or null, which clears it.
bool plannedTime(const Json& body, const char* key, const char* column, Json& automation,
                 Responder& responder) {
    const auto found = body.find(key);
    // A key missing from the body is not an error and leaves the column as it was. An explicit
    // null goes on to the assignment below and clears the planned time.
    if (found == body.end())
        return true;
    if (!found->is_null() && !found->is_number()) {
        responder.error(400, QStringLiteral("Data di pianificazione non valida."));
        return false;
    }
    // Writes to the record it is handed, which for PATCH is a working copy, so a refusal of the
    // second date also discards the first.
    automation[column] = *found;
    return true;
}

// The handlers keep the context by reference, so it must outlive every request the router passes
// to them.
const RouteModule kAutomationsRoutes("automations", [](ServiceContext& context) {
    context.router.get(
        "/api/webchat/automations", [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            Json list = Json::array();
            for (const Json& automation : companyAutomations(context, *caller)) {
                if (automation.is_object())
                    list.push_back(shownAutomation(automation));
            }
            responder.json(200, Json{{"automations", std::move(list)}});
        });

    context.router.patch("/api/webchat/automations/:id", [&context](const HttpRequest& request,
                                                                    Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        Json* automation = automationOf(context, *caller, request, responder);
        if (!automation)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        // Needed before the lookups below, since a body can be valid JSON and still be a list or a
        // number.
        if (!body->is_object()) {
            responder.error(400, QStringLiteral("Richiesta non valida."));
            return;
        }
        // Changes gather in a copy, and the stored record is replaced once all of them have
        // passed. A body with a valid status and a text as scheduledDeactivateAt gets 400 and
        // changes nothing. The copy also carries the private keys, so an edit during a run leaves
        // "_running" in place.
        Json changed = *automation;
        if (const auto status = body->find("status"); status != body->end()) {
            if (!kStatuses.contains(stringOrEmpty(*status))) {
                responder.error(400, QStringLiteral("Stato non valido."));
                return;
            }
            changed["status"] = *status;
        }
        if (!plannedTime(*body, "scheduledActivateAt", "scheduled_activate_at", changed,
                         responder) ||
            !plannedTime(*body, "scheduledDeactivateAt", "scheduled_deactivate_at", changed,
                         responder))
            return;
        *automation = std::move(changed);
        context.store.changed();
        responder.json(200, Json{{"ok", true}, {"automation", shownAutomation(*automation)}});
    });

    context.router.post(
        "/api/webchat/automations/:id/run-now",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            Json* automation = automationOf(context, *caller, request, responder);
            if (!automation)
                return;
            // Looked at before the status, so an automation marked as running answers "in_corso"
            // even when it is "disattivata". The presence of the key is what counts; its text
            // merely decides whether a message is added.
            if (automation->contains("_running")) {
                const QString message = stringOrEmpty((*automation)["_running"]);
                Json answer{{"status", "in_corso"}};
                if (!message.isEmpty())
                    answer["message"] = message.toStdString();
                responder.json(200, answer);
                return;
            }
            // The default covers a record without a status, which is refused with 409 like a
            // deactivated one.
            if (stringOrEmpty(automation->value("status", Json())) != u"attiva") {
                responder.error(409, QStringLiteral("L'automazione non è attiva."));
                return;
            }
            // The timer gets the id and the company by value. The pointer and the caller belong to
            // this request, and the list may change before the 1.5 seconds are over, so the record
            // is looked up again then.
            const qint64 id = automation->value("id", qint64(0));
            const std::string company = caller->company;
            (*automation)["_running"] =
                "Esecuzione già in corso: lo storico si aggiorna appena finisce.";
            context.store.changed();
            // With the owner as context object, Qt drops the callback if the owner is destroyed
            // first, so the lambda does not run on a context that went with it.
            QTimer::singleShot(kManualRunMs, &context.owner, [&context, id, company] {
                // The automation may have gone meanwhile: its run goes with it.
                Json& byCompany = context.store.area(kAutomationsArea)["byCompany"];
                // The lookup avoids companyAutomations, which would create an empty list for a
                // company that has none.
                if (!byCompany.is_object() || !byCompany.contains(company))
                    return;
                for (Json& listed : byCompany[company]) {
                    if (!listed.is_object() || listed.value("id", qint64(0)) != id)
                        continue;
                    // Clearing the mark lets the next run-now through. The entry is written in the
                    // same callback, so the end of the run and its history line appear together.
                    listed.erase("_running");
                    Json& runs = runsOf(context, id);
                    // Inserted at the front to keep the newest run first: a history of [B, A]
                    // becomes [C, B, A].
                    runs.insert(runs.begin(), Json{{"ran_at", QDateTime::currentMSecsSinceEpoch()},
                                                   {"summary", "Esecuzione manuale completata."},
                                                   {"status", "ok"}});
                    context.store.changed();
                }
            });
            responder.json(200, Json{{"status", "avviata"}});
        });

    context.router.del("/api/webchat/automations/:id", [&context](const HttpRequest& request,
                                                                  Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        Json* automation = automationOf(context, *caller, request, responder);
        if (!automation)
            return;
        const qint64 id = automation->value("id", qint64(0));
        Json& list = companyAutomations(context, *caller);
        for (auto it = list.begin(); it != list.end(); ++it) {
            // Compares addresses, so the element removed is exactly the one automationOf found.
            // The id was copied out before the loop because erasing invalidates the pointer, and
            // the break is needed because it invalidates the iterator too.
            if (&*it == automation) {
                list.erase(it);
                break;
            }
        }
        // Called for its side effect: it makes sure "runs" is an object, since erasing by key from
        // any other JSON type throws.
        runsOf(context, id);
        context.store.area(kAutomationsArea)["runs"].erase(std::to_string(id));
        context.store.changed();
        responder.json(200, Json{{"ok", true}});
    });

    context.router.get("/api/webchat/automations/:id/runs", [&context](const HttpRequest& request,
                                                                       Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const Json* automation = automationOf(context, *caller, request, responder);
        if (!automation)
            return;
        // An automation that has not run yet answers with an empty list, because runsOf creates
        // the missing history.
        responder.json(200, Json{{"runs", runsOf(context, automation->value("id", qint64(0)))}});
    });
});

}  // namespace

}  // namespace vellutara::service
