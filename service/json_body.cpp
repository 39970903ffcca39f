#include "json_body.h"

namespace vellutara::service {

namespace {

// Counts brackets outside strings, in one pass and without recursion, before the parser sees
// the text. Only valid JSON is parsed afterwards, so what this says of invalid text is moot.
bool nestsTooDeep(QByteArrayView text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth)
                    return true;
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

}  // namespace

std::optional<Json> parseJson(QByteArrayView text) {
    if (nestsTooDeep(text))
        return std::nullopt;
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

std::optional<Json> readJsonBody(const HttpRequest& request, Responder& responder) {
    std::optional<Json> body = parseJson(request.body);
    if (body)
        return body;
    responder.error(400, nestsTooDeep(request.body)
                             ? QStringLiteral("Il corpo della richiesta ha troppi livelli.")
                             : QStringLiteral("Il corpo della richiesta non è un JSON valido."));
    return std::nullopt;
}

}  // namespace vellutara::service
