/*
 * Turns the raw bytes of the chat stream into events in two separate steps. feed() passes each
 * byte through accept(), then closes the line under way or adds the byte to it, and finish()
 * settles what is left at the end. failed_ and tooLong_ are one-way: once either is set, both
 * methods return nothing. streamEventOf() keeps no state and reads one finished line.
 */
#include "chat/ndjson_lines.h"

#include "models/app_error.h"
#include "models/json_decode.h"

namespace vellutara {

namespace {

constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;

bool _blank(QByteArrayView line) {
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
            return false;
    }
    return true;
}

// A missing key and an explicit null count as the same thing, so an "error" of null gets the
// default text too.
std::optional<QString> _eventText(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return jsonText(*found);
}

}  // namespace

// One byte of strict UTF-8 (RFC 3629). The bounds of the first continuation byte depend on
// the leading byte; the later ones are always 80..BF.
bool NdjsonLines::accept(std::uint8_t byte) {
    if (pending_ > 0) {
        if (byte < low_ || byte > high_)
            return false;
        --pending_;
        // Only the first continuation byte can have narrowed bounds: E0 9F is refused, E0 A0 80
        // passes. Resetting them here is why the ordinary leading bytes need not set them.
        low_ = 0x80;
        high_ = 0xBF;
        return true;
    }
    if (byte < 0x80)
        return true;
    // C0 and C1 fall through to the refusal, since they could only begin overlong forms.
    if (byte >= 0xC2 && byte <= 0xDF) {
        pending_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
        if (byte == 0xE0)
            low_ = 0xA0;  // no overlong forms
        else if (byte == 0xED)
            high_ = 0x9F;  // no surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        if (byte == 0xF0)
            low_ = 0x90;
        else if (byte == 0xF4)
            high_ = 0x8F;  // nothing past U+10FFFF
    } else {
        return false;
    }
    return true;
}

// The line under way is let go, its memory with it (clear() would keep the capacity).
void NdjsonLines::stop() {
    line_ = QByteArray();
}

std::vector<QByteArray> NdjsonLines::feed(QByteArrayView chunk) {
    std::vector<QByteArray> lines;
    if (failed_ || tooLong_)
        return lines;
    for (const char c : chunk) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (!accept(byte)) {
            failed_ = true;
            stop();
            return lines;
        }
        const bool lf = byte == kLf;
        // The flag is cleared with the skipped LF, so CR LF LF after "a" gives "a" and then an
        // empty line.
        if (lf && afterCr_) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = byte == kCr;
        if (lf || afterCr_) {
            lines.push_back(std::exchange(line_, QByteArray()));
            continue;
        }
        // Line ends are handled before this test, so a line of exactly maxLineBytes_ still
        // completes; with a bound of 4, "abcd" passes and a fifth byte stops the reading.
        if (line_.size() >= maxLineBytes_) {
            tooLong_ = true;
            stop();
            return lines;
        }
        line_.append(c);
    }
    return lines;
}

std::vector<QByteArray> NdjsonLines::finish() {
    std::vector<QByteArray> lines;
    if (failed_ || tooLong_)
        return lines;
    if (pending_ > 0) {
        failed_ = true;
        stop();
        return lines;
    }
    if (!line_.isEmpty())
        lines.push_back(std::exchange(line_, QByteArray()));
    return lines;
}

std::optional<StreamEvent> streamEventOf(QByteArrayView line) {
    if (_blank(line))
        return std::nullopt;
    Json object;
    try {
        object = decodeJson(line);
    } catch (const DataError&) {
        return std::nullopt;
    }
    if (!object.is_object())
        return std::nullopt;
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string())
        return std::nullopt;
    const std::string& name = type->get_ref<const std::string&>();
    StreamEvent event;
    if (name == "claude_json") {
        const auto data = object.find("data");
        if (data == object.end() || !data->is_object())
            return std::nullopt;
        event.kind = StreamEvent::Kind::Engine;
        // `name` refers to another member of `object`, so moving `data` out leaves it intact.
        event.data = std::move(*data);
    } else if (name == "error") {
        event.kind = StreamEvent::Kind::Error;
        event.text = _eventText(object, "error").value_or(QStringLiteral("Unknown error"));
    } else if (name == "aborted") {
        event.kind = StreamEvent::Kind::Aborted;
    } else if (name == "done") {
        event.kind = StreamEvent::Kind::Done;
        event.sessionId = _eventText(object, "sessionId");
    } else {
        return std::nullopt;
    }
    return event;
}

}  // namespace vellutara
