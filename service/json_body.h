#pragma once

// JSON in and out of requests, with nlohmann::ordered_json so the key order of the demo data
// and of what clients send survives, and 3 stays apart from 3.0.

#include "responder.h"
#include "service_export.h"

#include <optional>

namespace vellutara::service {

// Deeper than any real body: copying and printing a value recurse once per level, so a body
// nested a hundred thousand deep would overflow the stack long after it parsed.
inline constexpr int kMaxJsonDepth = 256;

// Nothing when the text is not JSON or nests arrays and objects deeper than kMaxJsonDepth.
VELLUTARA_SERVICE_EXPORT std::optional<Json> parseJson(QByteArrayView text);

// The body as JSON; when it does not parse, answers 400 {"message": ...} and gives nothing.
VELLUTARA_SERVICE_EXPORT std::optional<Json> readJsonBody(const HttpRequest& request,
                                                          Responder& responder);

// The text of a JSON string; empty for anything else, so a null, a number or a missing member
// reads as a blank field.
inline QString stringOrEmpty(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The member `key` of an object when it holds a string; nothing when the value is no object,
// lacks the member or holds anything else, so a caller can tell "not sent" from "sent blank".
inline std::optional<QString> stringMember(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return std::nullopt;
    return QString::fromStdString(object[key].get<std::string>());
}

}  // namespace vellutara::service
