#pragma once

// The one decoder of JSON text that comes from the service: whole answers and the lines of
// the chat stream alike. Needs only QtCore and nlohmann-json.

#include "models/rec.h"

#include <QByteArrayView>

#include <optional>

namespace vellutara {

// The deepest nesting of lists and objects a service text may have. No real answer comes
// near it; copying and printing a record recurse, so a deeper one could exhaust the stack.
inline constexpr int kMaxAnswerDepth = 256;

// Decodes JSON text sent by the service, without recursing and in time that grows with the
// text (an object's members are not looked up one by one as they come): a malformed text, or
// one nested deeper than kMaxAnswerDepth, is a DataError. A key that comes twice in an object
// keeps its first place and its last value. Every service text is decoded through it.
Json decodeJson(QByteArrayView text);

// As decodeJson, with nothing where it throws: for texts whose failure reads as absence.
std::optional<Json> tryDecodeJson(QByteArrayView text);

}  // namespace vellutara
