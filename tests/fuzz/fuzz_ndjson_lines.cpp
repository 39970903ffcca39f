// Fuzzes the chat stream's line splitter and event reader: the first bytes of the input give
// the bound of a line and the sizes of the chunks the rest arrives in. Whatever the service
// sends and however it is cut, nothing crashes, the lines are the same as for the whole input
// in one chunk, every line is valid UTF-8 without a line end and within the bound, an input
// read without failure comes back whole, line ends aside, and one stopped by a long line
// comes back up to that line. A broken promise aborts, so libFuzzer keeps the input.

#include "chat/ndjson_lines.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using vellutara::NdjsonLines;
using vellutara::StreamEvent;

void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

struct Read {
    std::vector<QByteArray> lines;
    bool failed = false;
    bool tooLong = false;
};

Read readInChunks(QByteArrayView stream, const std::vector<qsizetype>& sizes, qsizetype bound) {
    NdjsonLines splitter(bound);
    Read read;
    qsizetype at = 0;
    std::size_t turn = 0;
    while (at < stream.size()) {
        const qsizetype size = sizes.empty() ? stream.size() : sizes[turn++ % sizes.size()];
        for (QByteArray& line :
             splitter.feed(stream.sliced(at, std::min(size, stream.size() - at))))
            read.lines.push_back(std::move(line));
        at += size;
    }
    for (QByteArray& line : splitter.finish()) read.lines.push_back(std::move(line));
    read.failed = splitter.failed();
    read.tooLong = splitter.tooLong();
    require(splitter.bufferedBytes() == 0 || !(read.failed || read.tooLong),
            "a reading that stopped holds no line");
    return read;
}

// The input with every CR LF and every CR made an LF, split at LF; the end of the input ends
// the last line, so a final LF gives no empty line after it.
std::vector<QByteArray> expectedLines(QByteArrayView stream) {
    QByteArray text = stream.toByteArray();
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    std::vector<QByteArray> lines;
    for (const QByteArray& line : text.split('\n')) lines.push_back(line);
    if (!lines.empty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

void checkEvent(const QByteArray& line) {
    const auto event = vellutara::streamEventOf(line);
    if (!event)
        return;
    switch (event->kind) {
        case StreamEvent::Kind::Engine:
            require(event->data.is_object(), "an engine event carries an object");
            break;
        case StreamEvent::Kind::Error:
        case StreamEvent::Kind::Aborted:
        case StreamEvent::Kind::Done:
            require(event->data.is_null(), "only an engine event carries data");
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    // One byte for how many sizes follow (up to 8) and the bound of a line (the App's own, or
    // 8 to 224 bytes), then the sizes (1 to 64 bytes each).
    if (input.isEmpty())
        return 0;
    const qsizetype count = std::min<qsizetype>(std::uint8_t(input[0]) % 9, input.size() - 1);
    const int boundStep = std::uint8_t(input[0]) / 9;
    const qsizetype bound = boundStep == 0 ? vellutara::kMaxStreamLineBytes : boundStep * 8;
    std::vector<qsizetype> sizes;
    for (qsizetype i = 1; i <= count; ++i) sizes.push_back(std::uint8_t(input[i]) % 64 + 1);
    const QByteArrayView stream = input.sliced(1 + count);

    const Read whole = readInChunks(stream, {}, bound);
    const Read cut = readInChunks(stream, sizes, bound);
    require(cut.failed == whole.failed, "chunking does not change whether the bytes are UTF-8");
    require(cut.tooLong == whole.tooLong, "chunking does not change where a long line stops");
    require(cut.lines == whole.lines, "chunking does not change the lines");
    require(!(whole.failed && whole.tooLong), "the reading stops for one reason");
    for (const QByteArray& line : cut.lines) {
        require(QByteArrayView(line).isValidUtf8(), "every line is valid UTF-8");
        require(!line.contains('\n') && !line.contains('\r'), "no line holds a line end");
        require(line.size() <= bound, "no line passes the bound");
        checkEvent(line);
    }
    if (whole.failed) {
        require(!stream.isValidUtf8(), "valid UTF-8 never fails");
    } else if (whole.tooLong) {
        const std::vector<QByteArray> expected = expectedLines(stream);
        const std::size_t given = whole.lines.size();
        require(given < expected.size() && expected[given].size() > bound,
                "the reading stops at a line past the bound");
        require(std::equal(whole.lines.begin(), whole.lines.end(), expected.begin()),
                "the lines before the long one are the input, ends aside");
    } else {
        require(stream.isValidUtf8(), "only valid UTF-8 is read without failure");
        require(whole.lines == expectedLines(stream), "the lines are the input, ends aside");
    }
    return 0;
}
