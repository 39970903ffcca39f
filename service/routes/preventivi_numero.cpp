// A saved quote's number and year, changed apart from the rest of the quote. A number and
// year that another quote of the company already uses is refused with the service's message.

#include "route_module.h"

namespace vellutara::service {

namespace {

const RouteModule kPreventiviNumeroRoutes("preventivi_numero", [](ServiceContext& context) {
    context.router.patch(
        "/api/webchat/preventivi/:id/numero",
        [&context](const HttpRequest& request, Responder responder) {
            // The session is checked before the lookup, so a signed-out caller gets 401 whether or
            // not the quote exists.
            if (!context.sessions.find(request)) {
                responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
                return;
            }
            Json& area = context.store.area(QStringLiteral("preventivi"));
            bool whole = false;
            // Text that is not a whole number, such as "12a", converts to 0 and clears the flag.
            // Without the flag, that 0 would match a row with no id, which also reads as 0.
            const qint64 id = request.param("id").toLongLong(&whole);
            // Points into the stored array, so the writes below change the store directly. It
            // stays valid because nothing here adds or removes rows.
            Json* quote = nullptr;
            if (whole && area.contains("preventivi") && area["preventivi"].is_array()) {
                for (Json& row : area["preventivi"])
                    if (row.is_object() && row.value("id", qint64(0)) == id)
                        quote = &row;
            }
            if (!quote) {
                responder.error(404, QStringLiteral("Preventivo non trovato."));
                return;
            }
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            const QString numero = body->is_object()
                                       ? stringOrEmpty(body->value("numero", Json())).trimmed()
                                       : QString();
            const Json anno = body->is_object() ? body->value("anno", Json()) : Json();
            // The year must be a JSON integer: "2026" in quotes and 2026.5 are refused. A body
            // that is not an object ends here too, with an empty number.
            if (numero.isEmpty() || !anno.is_number_integer()) {
                responder.error(400, QStringLiteral("Numero e anno sono obbligatori."));
                return;
            }
            // Number and year must both match for a clash, so the same number in another year is
            // accepted. Skipping the quote's own id lets a request repeat its present values
            // without a 409.
            for (const Json& other : area["preventivi"]) {
                if (other.value("id", qint64(0)) != id &&
                    stringOrEmpty(other.value("numero", Json())) == numero &&
                    other.value("anno", qint64(0)) == anno.get<qint64>()) {
                    responder.error(409, QStringLiteral("Il numero ") + numero +
                                             QStringLiteral(" è già usato nel ") +
                                             QString::number(anno.get<qint64>()) +
                                             QStringLiteral(" da un altro preventivo."));
                    return;
                }
            }
            (*quote)["numero"] = numero.toStdString();
            (*quote)["anno"] = anno;
            // Reached after every check has passed, so a refused request leaves both fields as
            // they were.
            context.store.changed();
            responder.json(200, Json{{"preventivo", *quote}});
        });
});

}  // namespace

}  // namespace vellutara::service
