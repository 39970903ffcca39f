#include "models/json_decode.h"

#include "models/app_error.h"

namespace vellutara {

Json decodeJson(QByteArrayView text) {
    using Event = Json::parse_event_t;
    bool tooDeep = false;
    // The parser gives the number of lists and objects around the one that opens; the parse
    // goes on without keeping what is too deep, and its result is refused as a whole.
    const Json::parser_callback_t limit = [&tooDeep](int depth, Event event, Json&) {
        const bool opens = event == Event::object_start || event == Event::array_start;
        if (opens && depth >= kMaxAnswerDepth)
            tooDeep = true;
        return !tooDeep;
    };
    Json decoded = Json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/false);
    if (tooDeep)
        throw DataError(QStringLiteral("JSON annidato oltre %1 livelli").arg(kMaxAnswerDepth));
    if (decoded.is_discarded())
        throw DataError(QStringLiteral("JSON non leggibile"));
    return decoded;
}

}  // namespace vellutara
