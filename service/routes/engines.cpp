// The chat engines of the signed-in user, from demo/engines.json: which engine answers in the
// chat (kept in the chat area's "engines", which the chat turn reads), the personal accounts
// ("installations") of the two outside engines with their sign-in, and Claude Code's usage
// windows.
//
// A sign-in answers an address on this service, "/__engine-login/<n>", standing in for the
// engine's own sign-in page: opened in a browser it shows the code ("signInCode") that
// "login/submit-code" accepts until the attempt expires, ten minutes after its start. Codes
// never reach the request log, which names the method and path only.

#include "account_scope.h"
#include "route_module.h"

#include <QDateTime>

namespace vellutara::service {

namespace {

// Keeps the users' engine accounts, their sign-ins and the engine each user chats with. An account
// starts as "nuovo"; login/start writes a pending attempt on it, and submit-code turns it into
// "linked" if the attempt and code match before this lifetime, 600000 ms, has passed. Only then
// can its engine be chosen for the chat. Handlers that work on one account reach it through
// engineTargetOf, which answers any refusal itself and otherwise gives a pointer into the store,
// so the order in which later keys are added matters.
constexpr qint64 kSignInLifeMs = 10 * 60 * 1000;

// The only names accepted as ":engine" in the routes for installations and sign-in; they are also
// the keys under which each user's installations are kept.
const char* const kOutsideEngines[] = {"claude-code", "antigravity"};

Json& enginesArea(ServiceContext& context) {
    return context.store.area(QStringLiteral("engines"));
}

// Gives the engine named in the path, or answers 404 and returns nothing, in which case the
// handler must return without replying again.
std::optional<std::string> outsideEngine(const HttpRequest& request, Responder& responder) {
    const std::string engine = request.param("engine").toStdString();
    for (const char* known : kOutsideEngines) {
        if (engine == known)
            return engine;
    }
    responder.error(404, QStringLiteral("Motore sconosciuto."));
    return std::nullopt;
}

// The caller's installations of the engine, created empty when missing.
Json& installationsOf(ServiceContext& context, const Caller& caller, const std::string& engine) {
    Json& all = enginesArea(context)["installations"];
    if (!all.is_object())
        all = Json::object();
    // Indexing creates the levels for the user and the engine when they are missing, so even a
    // read may add them. The reference returned leads into the store and may stop being valid when
    // keys are added to an object above it.
    Json& mine = all[caller.userKey][engine];
    if (!mine.is_array())
        mine = Json::array();
    return mine;
}

bool hasLinked(ServiceContext& context, const Caller& caller, const std::string& engine) {
    for (const Json& installation : installationsOf(context, caller, engine)) {
        // One linked account is enough. Only submit-code sets this status; accounts just created
        // hold "nuovo".
        if (installation.value("status", std::string()) == "linked")
            return true;
    }
    return false;
}

// What a request on one installation acts on. `installation` is borrowed from the store, not
// owned: it holds only until the list or an object above it gains or loses members.
struct EngineTarget {
    Caller caller;
    std::string engine;
    Json* installation;
};

// The caller's installation that ":engine" and ":id" name, or nothing after answering.
std::optional<EngineTarget> engineTargetOf(ServiceContext& context, const HttpRequest& request,
                                           Responder& responder) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return std::nullopt;
    const std::optional<std::string> engine = outsideEngine(request, responder);
    if (!engine)
        return std::nullopt;
    bool numeric = false;
    const qint64 id = request.param("id").toLongLong(&numeric);
    for (Json& installation : installationsOf(context, *caller, *engine)) {
        // `numeric` guards against a failed conversion, which gives 0 and would match an
        // installation without an "id". A path id that is not a number therefore ends in the same
        // 404 as an unknown one.
        if (numeric && installation.value("id", qint64(0)) == id)
            return EngineTarget{*caller, *engine, &installation};
    }
    responder.error(404, QStringLiteral("Installazione non trovata."));
    return std::nullopt;
}

// An installation as the client sees it: the pending sign-in stays on this side.
Json shownInstallation(const Json& installation) {
    // Works on a copy, so removing the pending sign-in from the reply leaves it in the store for
    // submit-code.
    Json copy = installation;
    copy.erase("pendingLogin");
    return copy;
}

std::optional<std::string> labelOf(const HttpRequest& request, Responder& responder) {
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return std::nullopt;
    const Json label = body->value("label", Json());
    // The label has to be present and be text; an empty string is accepted.
    if (!label.is_string()) {
        responder.error(400, QStringLiteral("Serve \"label\"."));
        return std::nullopt;
    }
    return label.get<std::string>();
}

// "http://<host>" the client reached this service at; the service listens on loopback only.
std::string ownOrigin(const HttpRequest& request) {
    const QByteArray host = request.header("Host").value_or(QByteArray("127.0.0.1"));
    const bool loopback =
        host.startsWith("127.0.0.1") || host.startsWith("localhost") || host.startsWith("[::1]");
    return "http://" + (loopback ? host : QByteArray("127.0.0.1")).toStdString();
}

const RouteModule kEngineRoutes("engines", [](ServiceContext& context) {
    context.router.get("/api/webchat/profile/chat-engine", [&context](const HttpRequest& request,
                                                                      Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        // Read from the chat area, not the engines area, as the choice is kept where the chat turn
        // looks for it. A user who has not chosen gets null as "engine".
        const Json engines =
            context.store.area(QStringLiteral("chat")).value("engines", Json::object());
        responder.json(200, Json{{"engine", memberOr(engines, caller->userKey, Json())},
                                 {"engines", enginesArea(context).value("offered", Json())}});
    });

    // An outside engine is taken only with a signed-in account of it, as the chat needs one.
    context.router.post("/api/webchat/profile/chat-engine", [&context](const HttpRequest& request,
                                                                       Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        const Json engine = body->value("engine", Json());
        const Json offered = enginesArea(context).value("offered", Json::array());
        // The type is tested as well as the list, since the name is read as a string right after.
        // A missing "engine" is null and is refused here.
        if (!engine.is_string() ||
            std::find(offered.begin(), offered.end(), engine) == offered.end()) {
            responder.error(400, QStringLiteral("Motore non disponibile."));
            return;
        }
        const std::string chosen = engine.get<std::string>();
        // "mirasco" needs no account. For the others the 409 sets an engine that exists but has no
        // linked account apart from one that is not offered, which gets a 400.
        if (chosen != "mirasco" && !hasLinked(context, *caller, chosen)) {
            responder.error(409, QStringLiteral("Collega prima un account di questo motore."));
            return;
        }
        context.store.area(QStringLiteral("chat"))["engines"][caller->userKey] = chosen;
        context.store.changed();
        responder.json(200, Json{{"ok", true}, {"engine", chosen}});
    });

    context.router.get(
        "/api/webchat/profile/:engine/installations",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const std::optional<std::string> engine = outsideEngine(request, responder);
            if (!engine)
                return;
            Json list = Json::array();
            // Each entry goes through shownInstallation, so the list never carries a pending
            // attempt's id or expiry.
            for (const Json& installation : installationsOf(context, *caller, *engine))
                list.push_back(shownInstallation(installation));
            responder.json(200, Json{{"installations", std::move(list)}});
        });

    context.router.post(
        "/api/webchat/profile/:engine/installations",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const std::optional<std::string> engine = outsideEngine(request, responder);
            if (!engine)
                return;
            const std::optional<std::string> label = labelOf(request, responder);
            if (!label)
                return;
            Json& area = enginesArea(context);
            // The counter is shared by all users and engines and only goes up, so an id is not
            // given out again after its installation is deleted. The first one is 1.
            const qint64 id = area.value("nextInstallationId", qint64(1));
            area["nextInstallationId"] = id + 1;
            Json installation{{"id", id}, {"label", *label}, {"status", "nuovo"}};
            // The list is looked up after the counter was written, because adding that key may
            // move the area's members. The list gets its own copy, so the local one can be moved
            // into the reply.
            installationsOf(context, *caller, *engine).push_back(installation);
            context.store.changed();
            responder.json(201, Json{{"installation", std::move(installation)}});
        });

    context.router.patch(
        "/api/webchat/profile/:engine/installations/:id",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<EngineTarget> target = engineTargetOf(context, request, responder);
            if (!target)
                return;
            // The label is read before anything is written, so a refused body leaves the
            // installation as it was.
            const std::optional<std::string> label = labelOf(request, responder);
            if (!label)
                return;
            (*target->installation)["label"] = *label;
            context.store.changed();
            responder.json(200, Json{{"installation", shownInstallation(*target->installation)}});
        });

    context.router.del("/api/webchat/profile/:engine/installations/:id",
                       [&context](const HttpRequest& request, Responder responder) {
                           const std::optional<EngineTarget> target =
                               engineTargetOf(context, request, responder);
                           if (!target)
                               return;
                           // The list is fetched again because removing an entry needs the array,
                           // while the target holds only a pointer to the element.
                           Json& list = installationsOf(context, target->caller, target->engine);
                           // Copied before the erase, after which `target->installation` no longer
                           // points at this entry.
                           const qint64 id = target->installation->value("id", qint64(0));
                           for (auto it = list.begin(); it != list.end(); ++it) {
                               if (it->value("id", qint64(0)) == id) {
                                   list.erase(it);
                                   // Erasing makes `it` invalid, so the loop has to stop here; ids
                                   // are unique, so there is nothing more to find.
                                   break;
                               }
                           }
                           context.store.changed();
                           responder.json(200, Json{{"ok", true}});
                       });

    context.router.post(
        "/api/webchat/profile/:engine/installations/:id/login/start",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<EngineTarget> target = engineTargetOf(context, request, responder);
            if (!target)
                return;
            // The installation is written before the area gains keys: a new key moves the
            // area's members, and with them the installation `target` points at.
            Json& area = enginesArea(context);
            const qint64 attempt = area.value("nextLoginId", qint64(1));
            const qint64 expiresAt = QDateTime::currentMSecsSinceEpoch() + kSignInLifeMs;
            // The engine is part of the id, and submit-code compares the object as a whole.
            // Starting again overwrites the pending attempt, so with attempt 1 open and attempt 2
            // started, the id holding 1 is refused from then on.
            const Json loginId{{"n", attempt}, {"engine", target->engine}};
            (*target->installation)["pendingLogin"] =
                Json{{"loginId", loginId}, {"expiresAt", expiresAt}};
            // From here on `target->installation` must not be used, since these two writes can add
            // keys to the area.
            area["nextLoginId"] = attempt + 1;
            // The page route finds an attempt by this text key, the same number that ends the
            // address sent back.
            area["loginPages"][std::to_string(attempt)] = target->engine;
            context.store.changed();
            responder.json(200, Json{{"url", ownOrigin(request) + "/__engine-login/" +
                                                 std::to_string(attempt)},
                                     {"loginId", loginId},
                                     {"expiresAt", expiresAt}});
        });

    // The right code for the attempt still pending signs the installation in; anything else
    // (a wrong code, another attempt's id, an expired attempt) is refused and changes nothing.
    context.router.post(
        "/api/webchat/profile/:engine/installations/:id/login/submit-code",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<EngineTarget> target = engineTargetOf(context, request, responder);
            if (!target)
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            Json& installation = *target->installation;
            const Json pending = installation.value("pendingLogin", Json());
            // The object test comes first, as "loginId" can only be read from a pending attempt;
            // with none stored the request is refused. The expiry is in milliseconds since the
            // epoch, and an attempt is already too old at the exact moment it names.
            const bool current =
                pending.is_object() && body->value("loginId", Json()) == pending["loginId"] &&
                pending.value("expiresAt", qint64(0)) > QDateTime::currentMSecsSinceEpoch();
            const Json code = body->value("code", Json());
            // The two are compared as JSON values, so the type has to match too: the number 1234
            // is not the text "1234". A wrong code leaves the attempt pending, and the user can
            // try again until it expires.
            if (!current || code != enginesArea(context).value("signInCode", Json())) {
                responder.error(400, QStringLiteral("Codice non valido o scaduto."));
                return;
            }
            // Removing the attempt makes it good for one sign-in only: sending the same code again
            // finds nothing pending. Erasing "lastError" does nothing when the key is missing.
            installation.erase("pendingLogin");
            installation.erase("lastError");
            installation["status"] = "linked";
            // This only reads from the area and adds no keys to it, so the `installation`
            // reference stays valid for the writes around it. An engine with no address listed
            // gets the fixed one.
            installation["accountEmail"] =
                memberOr(enginesArea(context).value("accountEmails", Json::object()),
                         target->engine, Json("account@example.com"));
            installation["linkedAt"] = QDateTime::currentMSecsSinceEpoch();
            context.store.changed();
            responder.json(200, Json{{"ok", true}});
        });

    context.router.post("/api/webchat/profile/:engine/installations/:id/login/cancel",
                        [&context](const HttpRequest& request, Responder responder) {
                            const std::optional<EngineTarget> target =
                                engineTargetOf(context, request, responder);
                            if (!target)
                                return;
                            // Only the attempt is dropped and the status stays, so an account
                            // already linked remains linked. With no attempt pending this still
                            // answers ok, and a code sent afterwards is refused.
                            target->installation->erase("pendingLogin");
                            context.store.changed();
                            responder.json(200, Json{{"ok", true}});
                        });

    context.router.get(
        "/api/webchat/profile/claude-code/rate-limits",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            // Windows are kept by user, not by installation; a user without any gets null and not
            // an error.
            const Json limits = memberOr(enginesArea(context).value("rateLimits", Json::object()),
                                         caller->userKey, Json());
            responder.json(200, Json{{"rateLimits", limits}});
        });

    // The stand-in for the engine's own sign-in page, as a browser shows it.
    context.router.get(
        "/__engine-login/:attempt", [&context](const HttpRequest& request, Responder responder) {
            const Json pages = enginesArea(context).value("loginPages", Json::object());
            const std::string attempt = request.param("attempt").toStdString();
            // Attempts are looked up as text, so "1" finds the first attempt while "01" does not.
            if (!pages.contains(attempt)) {
                responder.send(404, "Accesso non trovato.", "text/plain; charset=utf-8");
                return;
            }
            // The code is the one submit-code compares with, and it is the same for all attempts;
            // what ties a sign-in to its attempt is the "loginId" sent along with it.
            const std::string code = enginesArea(context).value("signInCode", std::string());
            const std::string page =
                "<!doctype html><meta charset=\"utf-8\"><title>Accesso completato</title>"
                "<p>Accesso completato. Copia questo codice e incollalo in Vellutara:</p>"
                "<p><code>" +
                code + "</code></p>";
            responder.send(200, QByteArray::fromStdString(page), "text/html; charset=utf-8");
        });
});

}  // namespace

}  // namespace vellutara::service
