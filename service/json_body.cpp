#include "json_body.h"

namespace vellutara::service {

std::optional<Json> parseJson(QByteArrayView text) {
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

std::optional<Json> readJsonBody(const HttpRequest& request, Responder& responder) {
    std::optional<Json> body = parseJson(request.body);
    if (!body)
        responder.error(400, QStringLiteral("Il corpo della richiesta non è un JSON valido."));
    return body;
}

}  // namespace vellutara::service
