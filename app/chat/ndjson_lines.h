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
//   if (lines.tooLong()) ...                             // a line passed the bound

#include "models/rec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vellutara {

// The longest line the chat reads: far above any real event (the largest are tool results
// carrying a picture, a few megabytes of base64), and low enough that neither the line nor
// its decoded tree can take the memory of the machine.
inline constexpr qsizetype kMaxStreamLineBytes = 8 * 1024 * 1024;

class NdjsonLines {
public:
    explicit NdjsonLines(qsizetype maxLineBytes = kMaxStreamLineBytes)
        : maxLineBytes_(maxLineBytes) {}

    // The lines that this chunk completes, without their line ends, each valid UTF-8. A CR
    // ends its line at once; an LF right after it, in this chunk or the next, ends nothing.
    // At the first byte that cannot be UTF-8, or that would make a line longer than the bound,
    // the reading stops for good and the line under way is let go: the lines completed before
    // it are still given, nothing after it is.
    std::vector<QByteArray> feed(QByteArrayView chunk);
    // The end of the stream: the last line when it had no line end. A character cut short by
    // the end is malformed too.
    std::vector<QByteArray> finish();
    bool failed() const { return failed_; }
    bool tooLong() const { return tooLong_; }
    // The memory held for the line under way.
    qsizetype bufferedBytes() const { return line_.capacity(); }

private:
    bool accept(std::uint8_t byte);
    void stop();

    qsizetype maxLineBytes_;
    QByteArray line_;
    bool afterCr_ = false;
    bool failed_ = false;
    bool tooLong_ = false;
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
