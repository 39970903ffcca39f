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

}  // namespace vellutara::service
