#pragma once

// The one decoder of JSON text that comes from the service: whole answers and the lines of
// the chat stream alike. Needs only QtCore and nlohmann-json.

#include "models/rec.h"

#include <QByteArrayView>

namespace vellutara {

// The deepest nesting of lists and objects a service text may have. No real answer comes
// near it; copying and printing a record recurse, so a deeper one could exhaust the stack.
inline constexpr int kMaxAnswerDepth = 256;

// Decodes JSON text sent by the service, without recursing: a malformed text, or one nested
// deeper than kMaxAnswerDepth, is a DataError. Every service text is decoded through it.
Json decodeJson(QByteArrayView text);

}  // namespace vellutara
