#pragma once

// The chat stream's bytes as they arrive: split into lines at LF, CR LF or CR wherever the
// chunks happen to break, checked as strict UTF-8 on the way, and each line read as one of the
// stream's events. Needs only QtCore and nlohmann-json.
//
//   NdjsonLines lines;
//   for (const QByteArray& line : lines.feed(chunk))
//       if (const auto event = streamEventOf(line)) fold(*event);
//   ...
//   for (const QByteArray& line : lines.finish()) ...;   // the last line, unterminated
//   if (lines.failed()) ...                              // the bytes were not UTF-8

#include "models/rec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vellutara {

class NdjsonLines {
public:
    // The lines that this chunk completes, without their line ends, each valid UTF-8. A CR
    // ends its line at once; an LF right after it, in this chunk or the next, ends nothing.
    // At the first byte that cannot be UTF-8 the reading stops for good: the lines completed
    // before it are still given, nothing after it is.
    std::vector<QByteArray> feed(QByteArrayView chunk);
    // The end of the stream: the last line when it had no line end. A character cut short by
    // the end is malformed too.
    std::vector<QByteArray> finish();
    bool failed() const { return failed_; }

private:
    bool accept(std::uint8_t byte);

    QByteArray line_;
    bool afterCr_ = false;
    bool failed_ = false;
    // The UTF-8 character under way: continuation bytes still due, and the bounds of the next
    // one (narrower after some leading bytes, against overlong forms, surrogates and code
    // points past U+10FFFF).
    int pending_ = 0;
    std::uint8_t low_ = 0x80;
    std::uint8_t high_ = 0xBF;
};

// One line of the stream read as an event. Lines that are blank, are not JSON, are not an
// object or carry a type the chat does not know give nothing.
struct StreamEvent {
    enum class Kind {
        Engine,   // "claude_json": `data` is the engine's event object
        Error,    // "error": `text`, "Unknown error" when the line has none
        Aborted,  // "aborted"
        Done,     // "done": `sessionId` when the line has one
    };
    Kind kind = Kind::Done;
    Json data;
    QString text;
    std::optional<QString> sessionId;
};

std::optional<StreamEvent> streamEventOf(QByteArrayView line);

}  // namespace vellutara
