// The company's own Microsoft 365 and Google Drive apps and the extra channels, from
// demo/connector_apps.json: whether each company registered its app, the linking of a further
// account through a consent page that stands in for the provider's (a GET of the address that
// "/connect" hands out adds an account to the caller's list, as the provider's callback would),
// the unlinking, the mail split of each Microsoft 365 mailbox, the channels of each company and
// the assistant that connects them.
//
// The client secret is never kept: only that one was given.

#include "account_scope.h"
#include "route_module.h"

#include <QRandomGenerator>

namespace vellutara::service {

namespace {

// Keeps app registrations, pending consents, mail split flags and channels in one store area, and
// writes linked accounts into the separate "connectors" area. Linking takes three steps in order:
// registering the app sets "configured", "/connect" then issues a token stored with the provider
// and user, and the consent address exchanges that token for a new account. The consent request
// carries no caller check, so the stored token entry is what ties it to a user. The reference
// helpers create missing levels as they go, and handlers call changed() after a real edit.
const QString kConnectorAppsArea = QStringLiteral("connector_apps");

// The handlers capture an AppRoute by reference, so an instance must live as long as the router
// does.
struct AppRoute {
    // Also stored in a consent entry and compared when the consent comes back.
    const char* provider;  // the key of the "connectors" area
    QByteArray base;       // the path prefix
    const char* segment;   // in the consent address
    const char* mailDomain;
};

// Static storage matters here, because the route handlers keep references to these elements after
// registration has finished.
const AppRoute kApps[] = {
    {"microsoft365", "/api/webchat/connectors/microsoft365", "microsoft365", "edilferri.it"},
    {"googleDrive", "/api/webchat/connectors/google-drive", "google-drive", "gmail.com"},
};

Json& appsArea(ServiceContext& context) {
    return context.store.area(kConnectorAppsArea);
}

// Returns a reference into the store, so writing to it edits the registration itself. Indexing
// creates the missing company and provider levels, and a value that is not an object is replaced
// by an empty one; without that, value() in configured() would throw on null.
Json& appOf(ServiceContext& context, const Caller& caller, const char* provider) {
    Json& app = appsArea(context)["apps"][caller.company][provider];
    if (!app.is_object())
        app = Json::object();
    return app;
}

// An app that was never registered has no "configured" member and reads as false. The lookup goes
// through appOf(), so even this check may leave an empty object in the store, without a changed()
// call.
bool configured(ServiceContext& context, const Caller& caller, const char* provider) {
    const Json& app = appOf(context, caller, provider);
    return app.value("configured", false) == true;
}

// The live account list of one user for one provider, in the "connectors" area and not in this
// module's own. The consent handler appends to it and the unlink handler replaces it, so the list
// must be an array by the time it is returned.
Json& accountsRef(ServiceContext& context, const char* provider, const std::string& userKey) {
    Json& accounts =
        context.store.area(QStringLiteral("connectors"))[provider]["accounts"][userKey];
    if (!accounts.is_array())
        accounts = Json::array();
    return accounts;
}

// A missing key or a value that is not a string gives an empty text, as does one made of blanks,
// so callers need just one empty() test. The body must be an object, since value() throws on other
// JSON types; callers check that first.
std::string trimmedText(const Json& body, const char* key) {
    const Json value = body.value(key, Json());
    if (!value.is_string())
        return {};
    return QString::fromStdString(value.get<std::string>()).trimmed().toStdString();
}

// Sixteen draws from 0 to 15, each written as one hexadecimal digit, give 16 characters or 64
// random bits: draws of 10 and 3 add "a3". The digits need no escaping in the query string.
QByteArray consentToken() {
    QByteArray token;
    for (int index = 0; index < 16; ++index)
        token += QByteArray::number(QRandomGenerator::system()->bounded(16), 16);
    return token;
}

QByteArray origin(const HttpRequest& request) {
    return "http://" + request.header("host").value_or(QByteArrayLiteral("127.0.0.1"));
}

// Registers the five routes of one provider: reading and saving the registration, starting a link,
// completing it and unlinking. The lambdas hold app by reference, so the argument must not be a
// temporary.
void addAppRoutes(ServiceContext& context, const AppRoute& app) {
    context.router.get(app.base + "/app-config", [&context, &app](const HttpRequest& request,
                                                                  Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        responder.json(200, Json{{"configured", configured(context, *caller, app.provider)}});
    });

    context.router.post(app.base + "/app-config", [&context, &app](const HttpRequest& request,
                                                                   Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        // A body that is valid JSON but not an object yields empty texts here and so gets the same
        // 400 as missing fields.
        const std::string clientId = body->is_object() ? trimmedText(*body, "clientId") : "";
        const std::string secret = body->is_object() ? trimmedText(*body, "clientSecret") : "";
        if (clientId.empty() || secret.empty()) {
            responder.error(400, QStringLiteral("Client ID e Client Secret sono obbligatori."));
            return;
        }
        // Saving again overwrites the client id of the same company and provider; the secret is
        // checked for presence above and then dropped.
        Json& stored = appOf(context, *caller, app.provider);
        stored["configured"] = true;
        stored["clientId"] = clientId;
        context.store.changed();
        responder.json(200, Json{{"ok", true}});
    });

    context.router.post(
        app.base + "/connect", [&context, &app](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            if (!configured(context, *caller, app.provider)) {
                responder.error(400, QStringLiteral("App non configurata."));
                return;
            }
            const QByteArray token = consentToken();
            // The user key is saved with the token because the consent request is handled without
            // resolving a caller. Each call adds an entry of its own, so an earlier link stays
            // usable until its token is spent.
            appsArea(context)["consents"][token.toStdString()] =
                Json{{"provider", app.provider}, {"user", caller->userKey}};
            context.store.changed();
            const QByteArray url = origin(request) + "/__oauth/" + app.segment + "?state=" + token;
            responder.json(200, Json{{"url", url.toStdString()}});
        });

    // The provider's consent page and callback in one: the state names who asked.
    context.router.get(QByteArray("/__oauth/") + app.segment, [&context, &app](
                                                                  const HttpRequest& request,
                                                                  Responder responder) {
        const std::string state =
            request.query(QStringLiteral("state")).value_or(QString()).toStdString();
        Json& consents = appsArea(context)["consents"];
        // The provider must match as well as the token: one issued for "microsoft365" is refused
        // at the "google-drive" address and stays pending. The contains() test comes first so that
        // an unknown state is not inserted by indexing.
        if (!consents.is_object() || !consents.contains(state) ||
            consents[state].value("provider", std::string()) != app.provider) {
            responder.error(400, QStringLiteral("Richiesta di consenso sconosciuta o scaduta."));
            return;
        }
        // Copied out before the erase below, which destroys the entry.
        const std::string user = consents[state].value("user", std::string());
        // A token works once; opening the same address again gets the 400 above.
        consents.erase(state);
        // One counter serves both providers and all users, so ids handed out here do not repeat
        // across lists. With no counter stored, the first account gets 100 and 101 is saved for
        // the next; unlinking does not turn it back.
        Json& counter = appsArea(context)["nextAccountId"];
        const qint64 id = counter.is_number_integer() ? counter.get<qint64>() : 100;
        counter = id + 1;
        const std::string email = "collegato" + std::to_string(id) + "@" + app.mailDomain;
        accountsRef(context, app.provider, user)
            .push_back(Json{{"id", id},
                            {"email", email},
                            {"label", ""},
                            {"config", {{"email", email}}},
                            {"status", "attivo"}});
        context.store.changed();
        responder.send(200, "Accesso completato: puoi chiudere questa pagina.",
                       "text/plain; charset=utf-8");
    });

    context.router.del(
        app.base + "/:account", [&context, &app](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            // The account must pass the ownership lookup before the list is touched. An empty
            // result means returning without a second answer.
            const std::optional<std::string> account =
                ownAccount(context, app.provider, *caller, request, responder);
            if (!account)
                return;
            Json& accounts = accountsRef(context, app.provider, caller->userKey);
            Json kept = Json::array();
            // The path gives the id as text while the list holds numbers, so the comparison is
            // made on text: 100 matches "100". The rows that stay are copied to a new array, which
            // avoids erasing while iterating.
            for (const Json& each : accounts) {
                if (std::to_string(each.value("id", qint64(0))) != *account)
                    kept.push_back(each);
            }
            accounts = std::move(kept);
            context.store.changed();
            responder.json(200, Json{{"ok", true}});
        });
}

// Reads and sets one flag per Microsoft 365 account. The flag is stored by account id alone, with
// neither user nor company in the key, so the ownAccount() check in both handlers is what limits
// callers to their own mailboxes.
void addMailSplitRoutes(ServiceContext& context) {
    const QByteArray path = "/api/webchat/connectors/microsoft365/:account/mail-split";
    context.router.get(path, [&context](const HttpRequest& request, Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<std::string> account =
            ownAccount(context, "microsoft365", *caller, request, responder);
        if (!account)
            return;
        const Json split =
            memberOr(appsArea(context).value("mailSplit", Json::object()), *account, Json(false));
        // Comparing with true makes the answer a boolean whatever is stored: an account with no
        // entry, or with a value of another type, reads as false.
        responder.json(200, Json{{"mailSplitFocused", split == true}});
    });
    context.router.post(path, [&context](const HttpRequest& request, Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<std::string> account =
            ownAccount(context, "microsoft365", *caller, request, responder);
        if (!account)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        // A missing key becomes null and fails the boolean test below, so leaving the flag out is
        // an error and not a silent false.
        const Json focused = body->is_object() ? body->value("mailSplitFocused", Json()) : Json();
        if (!focused.is_boolean()) {
            responder.error(400, QStringLiteral("\"mailSplitFocused\" deve essere vero o falso."));
            return;
        }
        appsArea(context)["mailSplit"][*account] = focused;
        context.store.changed();
        responder.json(200, Json{{"ok", true}, {"mailSplitFocused", focused}});
    });
}

// Channels are stored by company, not by user, so colleagues in one company see and extend the
// same list. The returned reference is the stored array, created empty on first use.
Json& channelsOf(ServiceContext& context, const Caller& caller) {
    Json& channels = appsArea(context)["channels"][caller.company];
    if (!channels.is_array())
        channels = Json::array();
    return channels;
}

// The connector assistant, scripted: it starts the link of the channel a message names.
struct ChannelScript {
    // Searched for in the lower-cased message, so it has to be written in lower case to match.
    const char* word;
    // Saved on the new channel and also used to recognise one that is already there.
    const char* type;
    // The state a new channel starts in, naming what the user still has to supply.
    const char* status;
    const char* reply;
};

// Order decides when a message names several channels: "Telegram e WhatsApp" starts WhatsApp,
// because its entry is tried first.
const ChannelScript kScripts[] = {
    {"whatsapp", "whatsapp", "richiesto_qr",
     "Ho preparato il collegamento di WhatsApp: apri WhatsApp sul telefono dell'ufficio, "
     "vai in Dispositivi collegati e inquadra il codice che trovi nella scheda del canale."},
    {"telegram", "telegram", "richiesto_token",
     "Per Telegram mi serve il token del bot: crealo con BotFather e incollalo qui."},
    {"pec", "email_pec", "richiesto_credenziali",
     "Per la PEC mi servono indirizzo, server IMAP e password della casella."},
};

// Takes the first script whose word occurs anywhere in the message and adds that channel to the
// company's list. A company gets at most one channel of a type this way: asking again returns the
// existing entry with its current status and changes nothing. A message without a known word gets
// the general prompt and a null connector.
Json wizardAnswer(ServiceContext& context, const Caller& caller, const QString& message) {
    const QString lower = message.toLower();
    for (const ChannelScript& script : kScripts) {
        if (!lower.contains(QLatin1String(script.word)))
            continue;
        Json& channels = channelsOf(context, caller);
        for (const Json& channel : channels) {
            if (channel.value("type", std::string()) == script.type) {
                return Json{{"reply", "Il canale è già nell'elenco, con stato \"" +
                                          channel.value("status", std::string()) + "\"."},
                            {"connector", channel}};
            }
        }
        Json channel{{"type", script.type}, {"label", ""}, {"status", script.status}};
        channels.push_back(channel);
        context.store.changed();
        // The reply carries the same object that was stored, so the client can show the channel
        // without fetching the list again.
        return Json{{"reply", script.reply}, {"connector", channel}};
    }
    return Json{{"reply",
                 "Posso collegare WhatsApp, Telegram, un database, un NAS o una casella PEC: "
                 "dimmi quale ti serve."},
                {"connector", nullptr}};
}

const RouteModule kConnectorAppsRoutes("connector_apps", [](ServiceContext& context) {
    // Iterating by reference is required: a copy of the element would be gone after its turn,
    // while the handlers go on using it.
    for (const AppRoute& app : kApps) addAppRoutes(context, app);
    addMailSplitRoutes(context);

    context.router.get(
        "/api/webchat/connectors", [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            responder.json(200, Json{{"connectors", channelsOf(context, *caller)}});
        });

    context.router.post("/api/webchat/connectors/chat", [&context](const HttpRequest& request,
                                                                   Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        const Json message = body->is_object() ? body->value("message", Json()) : Json();
        // Blanks alone count as no message. The text is trimmed for this test only; wizardAnswer()
        // gets it as typed, which does not affect a substring search.
        if (!message.is_string() ||
            QString::fromStdString(message.get<std::string>()).trimmed().isEmpty()) {
            responder.error(400, QStringLiteral("Scrivi un messaggio."));
            return;
        }
        responder.json(200, wizardAnswer(context, *caller,
                                         QString::fromStdString(message.get<std::string>())));
    });
});

}  // namespace

}  // namespace vellutara::service
