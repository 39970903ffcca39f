// Connecting the Openapi credit account from the top bar: the console e-mail and API key of
// demo/openapi_console.json are accepted and make the active company's credit readable; any
// other pair is answered with the console's complaint under "errore", as the service does.

#include "route_module.h"

namespace vellutara::service {

namespace {

// The company the session acts for: the chosen one, else the user's first.
std::string companyOf(ServiceContext& context, const Session& session) {
    const Json chosen = session.data.value("active_company", Json());
    if (chosen.is_string())
        return chosen.get<std::string>();
    const Json& auth = context.store.area(QStringLiteral("auth"));
    const qint64 userId = session.data.value("user_id", qint64(0));
    for (const Json& user : auth.value("users", Json::array())) {
        if (user.value("id", qint64(0)) != userId)
            continue;
        const Json memberships = user.value("companies", Json::array());
        if (memberships.empty())
            return {};
        const qint64 first = memberships.front().value("id", qint64(0));
        for (const Json& company : auth.value("companies", Json::array())) {
            if (company.value("id", qint64(0)) == first)
                return company.value("slug", std::string());
        }
    }
    return {};
}

const RouteModule kOpenapiConfigRoutes("openapi_config", [](ServiceContext& context) {
    context.router.post(
        "/api/webchat/openapi/credito/config",
        [&context](const HttpRequest& request, Responder responder) {
            const Session* session = context.sessions.find(request);
            if (!session) {
                responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
                return;
            }
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            if (!body->is_object() || !body->value("email", Json()).is_string() ||
                !body->value("apikey", Json()).is_string()) {
                responder.error(400, QStringLiteral("Email e API key obbligatorie."));
                return;
            }
            const Json& console = context.store.area(QStringLiteral("openapi_console"));
            if ((*body)["email"] != console.value("email", Json()) ||
                (*body)["apikey"] != console.value("apikey", Json())) {
                responder.json(200, Json{{"errore", "Credenziali Openapi non valide."}});
                return;
            }
            Json& openapi = context.store.area(QStringLiteral("openapi"));
            if (!openapi.contains("credito") || !openapi["credito"].is_object())
                openapi["credito"] = Json::object();
            openapi["credito"][companyOf(context, *session)] =
                Json{{"configurato", true},
                     {"credito", console.value("credito", Json())},
                     {"errore", nullptr}};
            context.store.changed();
            responder.json(200, Json{{"ok", true}});
        });
});

}  // namespace

}  // namespace vellutara::service
