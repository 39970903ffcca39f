/*
 * Reads a PDF's objects independently of the library that draws it and reports what would make the
 * document or a page unfit to show. Lexer turns bytes into Value trees, and a Table maps object
 * numbers to places, which resolve() turns into Objects whose streams the bounded decoders unpack.
 * Constructing a PdfStructure looks for encryption first, then scans the file, reads the
 * cross-reference, checks the page tree in both readings and lists the pages. pageFault() later
 * measures pages on request. Reader holds the shared state: a view of the caller's bytes, which
 * must outlive it, and caches that its const methods fill.
 */
#include "pdf_structure.h"

#include "pdf_decryption.h"

#include <QHash>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vellutara::host {

namespace {

// Deeper nesting of arrays and dictionaries within one object is read as nothing, as the
// library does (it stops at 64).
constexpr int kMaxNesting = 64;
// Forms drawn within forms: the library stops well before this.
constexpr int kMaxFormNesting = 64;

// A zero byte counts as white space in PDF, so it separates tokens just as a blank does.
bool pdfSpace(char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// A delimiter ends the token before it without any space: "/A/B" is two names.
bool pdfDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// Regular characters make up names, numbers and keywords; a token runs until the first character
// that is not one.
bool pdfRegular(char c) {
    return !pdfSpace(c) && !pdfDelimiter(c);
}

// Gives 0 to 15, or -1 for a character that is no hex digit, so callers test the sign before using
// the result.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Calls `found` with the offset of each `wanted` in `text`, found with memchr: these searches
// run over every byte of documents of hundreds of megabytes.
template <class Found>
void forEachByte(QByteArrayView text, char wanted, Found found) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* at = begin; at < end; ++at) {
        // The loop condition keeps the searched length above zero, and ++at steps past the last
        // hit so that the same byte is not found twice.
        at = static_cast<const char*>(std::memchr(at, wanted, std::size_t(end - at)));
        if (!at)
            return;
        found(qsizetype(at - begin));
    }
}

// The same for a word, by its second byte (a capital after the slash of a name, rare in the
// rest of a document).
template <class Found>
void forEachOf(QByteArrayView text, QByteArrayView word, Found found) {
    // Needs a word of at least two bytes. The hit is on the second byte, so the word starts one
    // before it; a hit at offset 0 has no room for the first byte and is passed over.
    forEachByte(text, word[1], [&](qsizetype at) {
        if (at >= 1 && text.sliced(at - 1).startsWith(word))
            found(at - 1);
    });
}

// One value of the document, as far as the check needs it. A string's bytes are kept in
// `name` (the keys of an encrypted document are strings).
struct Value {
    // Kind says which of the fields below hold something; the others keep their defaults.
    enum class Kind : quint8 { Null, Bool, Number, Name, String, Array, Dict, Ref };
    Kind kind = Kind::Null;
    // Also holds a Bool, as 1 for true and 0 for false.
    double number = 0;
    // The object number of a reference. Its generation is read but not kept, so lookups go by
    // number alone.
    quint32 ref = 0;
    QByteArray name;
    // The items of an array, or the values of a dictionary in the order of `keys`.
    std::vector<Value> items;
    // Runs parallel to `items`: keys[i] names items[i], and the two must stay the same length.
    std::vector<QByteArray> keys;

    // Looks up a key of a dictionary, and gives null for any other kind, so calls can be made
    // without checking the kind first. A reference is returned as it stands, not followed. The
    // pointer leads into this Value and dies with it or when `items` changes.
    const Value* get(QByteArrayView key) const {
        if (kind != Kind::Dict)
            return nullptr;
        // The last of a repeated key counts, as in the library.
        for (std::size_t i = keys.size(); i-- > 0;) {
            if (keys[i] == key)
                return &items[i];
        }
        return nullptr;
    }
    bool isName(QByteArrayView wanted) const { return kind == Kind::Name && name == wanted; }
    // Judged by the number and not its spelling: "3.0" is an integer here, "3.5" is not.
    bool isInteger() const { return kind == Kind::Number && number == std::floor(number); }
};

// Reads tokens and values from a view of the bytes, moving one position forward. keyword() and
// natural() leave a token they refuse unread (only the space before it is gone), so callers can
// try one thing after another. value() gives no such promise: after a failure the position may be
// in the middle of what it was reading. The bytes must outlive the Lexer.
class Lexer {
public:
    Lexer(QByteArrayView text, qsizetype at) : s_(text), pos_(at) {}

    qsizetype pos() const { return pos_; }
    void setPos(qsizetype at) { pos_ = at; }
    bool atEnd() const { return pos_ >= s_.size(); }

    // A comment counts as space. It is skipped up to its line end, which the next round then takes
    // as ordinary white space.
    void skipSpace() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (pdfSpace(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }

    // Moves past `word` only if it stands there as a whole token.
    bool keyword(QByteArrayView word) {
        skipSpace();
        if (!s_.sliced(pos_).startsWith(word))
            return false;
        const qsizetype end = pos_ + word.size();
        // Keeps "obj" from matching the start of "objects"; a delimiter or space after the word is
        // fine, as in "obj<<".
        if (end < s_.size() && pdfRegular(s_[end]))
            return false;
        pos_ = end;
        return true;
    }

    // A whole number of digits only, as object numbers and offsets are written.
    std::optional<qint64> natural() {
        skipSpace();
        qsizetype at = pos_;
        qint64 value = 0;
        while (at < s_.size() && s_[at] >= '0' && s_[at] <= '9') {
            // Checked before multiplying, so the value stays below about 1.1e13 however many
            // digits follow and cannot overflow 64 bits.
            if (value > (qint64(1) << 40))
                return std::nullopt;
            value = value * 10 + (s_[at] - '0');
            ++at;
        }
        // No digits at all, or digits running into other characters as in "12ab" or "1.5", is not
        // a natural number. The position then stays on the token.
        if (at == pos_ || (at < s_.size() && pdfRegular(s_[at])))
            return std::nullopt;
        pos_ = at;
        return value;
    }

    // Reads one value of whatever kind stands next. `out` has to be fresh, because strings and
    // items are appended to it, and after a false return it may be half filled. `depth` is how
    // many arrays and dictionaries enclose the value.
    bool value(Value& out, int depth = 0) {
        // The recursion goes through arrays and dictionaries, so this bound is what keeps nested
        // brackets from using up the call stack.
        if (depth > kMaxNesting)
            return false;
        skipSpace();
        if (atEnd())
            return false;
        const char c = s_[pos_];
        if (c == '/') {
            out.kind = Value::Kind::Name;
            out.name = name();
            return true;
        }
        if (c == '(') {
            out.kind = Value::Kind::String;
            return literalString(out.name);
        }
        // Tested before the single '<', or a dictionary would be taken for a hex string.
        if (c == '<' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '<')
            return dictionary(out, depth);
        if (c == '<') {
            out.kind = Value::Kind::String;
            const qsizetype end = s_.indexOf('>', pos_);
            if (end < 0)
                return false;
            // fromHex passes over characters that are not hex digits, so line breaks inside the
            // string do no harm.
            out.name = QByteArray::fromHex(s_.sliced(pos_ + 1, end - pos_ - 1).toByteArray());
            pos_ = end + 1;
            return true;
        }
        if (c == '[') {
            ++pos_;
            out.kind = Value::Kind::Array;
            while (true) {
                skipSpace();
                if (atEnd())
                    return false;
                if (s_[pos_] == ']') {
                    ++pos_;
                    return true;
                }
                Value item;
                if (!value(item, depth + 1))
                    return false;
                // An item is added only once it was read whole; one unreadable item makes the
                // whole array fail.
                out.items.push_back(std::move(item));
            }
        }
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
            return numberOrReference(out);
        const qsizetype start = pos_;
        while (pos_ < s_.size() && pdfRegular(s_[pos_])) ++pos_;
        const QByteArrayView word = s_.sliced(start, pos_ - start);
        if (word == "true" || word == "false") {
            out.kind = Value::Kind::Bool;
            out.number = word == "true" ? 1 : 0;
            return true;
        }
        if (word == "null") {
            out.kind = Value::Kind::Null;
            return true;
        }
        // An unknown word is put back, so that the caller can still read it as a keyword.
        pos_ = start;
        return false;
    }

    // Whether the dictionary that starts here has `key`; its values are read over.
    bool dictionaryHasKey(QByteArrayView key) {
        // Answers as soon as the key is met, without reading its value or anything after it.
        // Values before it are parsed just to find where the next key starts. A dictionary that
        // breaks off before the key gives false.
        skipSpace();
        if (!s_.sliced(pos_).startsWith("<<"))
            return false;
        pos_ += 2;
        while (true) {
            skipSpace();
            if (atEnd() || s_[pos_] != '/')
                return false;
            if (name() == key)
                return true;
            Value skipped;
            // Depth 1, because these values lie inside a dictionary; the nesting limit then falls
            // where value() would put it.
            if (!value(skipped, 1))
                return false;
        }
    }

private:
    // Expects the position on the slash and returns the name without it, escapes decoded:
    // "/#4Bids" gives "Kids", as 4 * 16 + 11 is 75, the code of 'K'. Comparing decoded names is
    // what makes both spellings equal.
    QByteArray name() {
        ++pos_;
        QByteArray decoded;
        while (pos_ < s_.size() && pdfRegular(s_[pos_])) {
            const char c = s_[pos_];
            // A '#' without two hex digits after it is kept as a plain character.
            if (c == '#' && pos_ + 2 < s_.size() && hexDigit(s_[pos_ + 1]) >= 0 &&
                hexDigit(s_[pos_ + 2]) >= 0) {
                decoded += char(hexDigit(s_[pos_ + 1]) * 16 + hexDigit(s_[pos_ + 2]));
                pos_ += 3;
            } else {
                decoded += c;
                ++pos_;
            }
        }
        return decoded;
    }

    // Expects the position on the opening parenthesis. Balanced parentheses inside belong to the
    // string: "(a(b)c)" gives "a(b)c". Returns false when the bytes end before the outermost one
    // is closed.
    bool literalString(QByteArray& out) {
        int open = 0;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '\\') {
                // Escapes are taken out before parentheses are counted, so "\)" does not close the
                // string.
                escape(out);
                continue;
            }
            // The count goes up for an inner parenthesis too, but only the outermost one (count 0
            // before it) is left out of the text.
            if (c == '(' && open++ == 0)
                continue;
            if (c == ')' && --open == 0)
                return true;
            out += c;
        }
        return false;
    }

    // The character after a backslash in a string, and what it stands for.
    void escape(QByteArray& out) {
        if (pos_ >= s_.size())
            return;
        const char c = s_[pos_++];
        static constexpr std::pair<char, char> kNamed[] = {
            {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'b', '\b'}, {'f', '\f'}};
        for (const auto& [letter, meaning] : kNamed) {
            if (c == letter) {
                out += meaning;
                return;
            }
        }
        // One to three octal digits: "\101" is 1, then 8, then 65, the letter 'A'. The mask below
        // drops what does not fit a byte, so "\777" (511) gives 255.
        if (c >= '0' && c <= '7') {
            int code = c - '0';
            for (int digits = 1;
                 digits < 3 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++digits)
                code = code * 8 + (s_[pos_++] - '0');
            out += char(code & 0xFF);
        } else if (c == '\r') {
            // A backslash at a line end joins the two lines and adds nothing; a CR LF pair counts
            // as one line end.
            if (pos_ < s_.size() && s_[pos_] == '\n')
                ++pos_;
        } else if (c != '\n') {
            // Before any other character the backslash is dropped and the character kept, which
            // covers parentheses and the backslash itself.
            out += c;
        }
    }

    // Expects the position on "<<". Anything but a name where a key should be, or a single '>',
    // makes the dictionary fail as a whole.
    bool dictionary(Value& out, int depth) {
        pos_ += 2;
        out.kind = Value::Kind::Dict;
        while (true) {
            skipSpace();
            if (atEnd())
                return false;
            if (s_[pos_] == '>') {
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '>') {
                    pos_ += 2;
                    return true;
                }
                return false;
            }
            if (s_[pos_] != '/')
                return false;
            QByteArray key = name();
            Value item;
            if (!value(item, depth + 1))
                return false;
            // Key and value are added together, after both were read, so `keys` and `items` never
            // differ in length.
            out.keys.push_back(std::move(key));
            out.items.push_back(std::move(item));
        }
    }

    // Reads a number and then looks ahead to see whether it begins a reference. It returns true in
    // either case.
    bool numberOrReference(Value& out) {
        const qsizetype start = pos_;
        while (pos_ < s_.size() && pdfRegular(s_[pos_])) ++pos_;
        bool ok = false;
        out.kind = Value::Kind::Number;
        // A token that begins like a number but does not parse, such as "1-2", counts as 0 and
        // does not make the value around it fail.
        out.number = s_.sliced(start, pos_ - start).toByteArray().toDouble(&ok);
        if (!ok)
            out.number = 0;
        const bool digitsOnly = std::all_of(s_.begin() + start, s_.begin() + pos_,
                                            [](char d) { return d >= '0' && d <= '9'; });
        // Signs, points and numbers beyond 32 bits cannot be an object number, so there is no need
        // to look ahead.
        if (!digitsOnly || out.number > 0xFFFFFFFFu)
            return true;
        // "N G R" is a reference; anything else leaves the number as it was.
        const qsizetype after = pos_;
        // In "12 0 R" this reads 0 and R and gives a reference to 12. In "[1 2 3]" it reads 2,
        // finds no R, and the position goes back to just after the 1. natural() is tested for
        // having a value, so generation 0 passes.
        if (natural() && keyword("R")) {
            out.kind = Value::Kind::Ref;
            out.ref = quint32(out.number);
            return true;
        }
        pos_ = after;
        return true;
    }

    QByteArrayView s_;
    qsizetype pos_;
};

// Where an object is: at an offset of the file, or the `index`th of an object stream.
struct Location {
    // Zero or more is an offset in the file, and -1 means the object is in the stream `container`.
    // While the cross-reference is read, -2 stands for a free entry.
    qsizetype offset = -1;
    quint32 container = 0;
    int index = -1;
};
using Table = QHash<quint32, Location>;

// An object as read from its place. For one read straight from the file, `data` points into the
// file's bytes without owning them, so it must not outlive them.
struct Object {
    Value value;
    bool stream = false;
    // The stream's bytes as the file holds them (encrypted, when the document is).
    QByteArray data;
    // Number and generation go into the decryption of the stream. An object taken out of an object
    // stream leaves both at 0, since it is not itself a stream.
    quint32 number = 0;
    quint16 generation = 0;
    // Set for a stream of an encrypted document.
    const PdfDecryption* decryption = nullptr;
};

// The stream's bytes before any filter: decrypted, when the document is encrypted.
QByteArray plainData(const Object& object) {
    return object.decryption
               ? object.decryption->stream(object.data, object.number, object.generation)
               : object.data;
}

// --- Unpacking -----------------------------------------------------------------------------

// Each decoder returns at most `limit` + 1 bytes: one more than the limit says "too much".

// Inflates `in` into `out` (when given) or only counts what it gives, up to `limit` + 1
// bytes; the count. A stream cut short or broken gives what came before the fault, as the
// library does. Stops early, with what it has, once `cancelled` is set.
qint64 inflateBounded(QByteArrayView in, qint64 limit, QByteArray* out,
                      const std::atomic<bool>* cancelled = nullptr) {
    // Must be zeroed: inflateInit reads the allocator fields and the input fields, and null
    // allocators select zlib's own.
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return 0;
    // zlib's interface takes a non-const pointer, but inflate does not write to its input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    // zlib counts input in a uInt, so the size is capped to that type's range and does not wrap
    // around to a small number.
    z.avail_in = uInt(std::min<qsizetype>(in.size(), std::numeric_limits<uInt>::max()));
    constexpr qsizetype kChunk = 256 * 1024;
    QByteArray scratch;
    qint64 total = 0;
    // Whole chunks are asked for, so the total can pass the limit by up to one chunk; it is cut
    // back after the loop.
    while (total <= limit && !(cancelled && *cancelled)) {
        char* into = nullptr;
        if (out) {
            // Grown by doubling: a chunk at a time would copy the whole again for each.
            if (out->capacity() < total + kChunk)
                out->reserve(std::max(2 * out->capacity(), qsizetype(total) + kChunk));
            // Makes room for one chunk at the end; after inflate the array shrinks again to the
            // bytes really written.
            out->resize(total + kChunk);
            into = out->data() + total;
        } else {
            // When only counting, the same buffer is overwritten each round. zlib keeps its own
            // window of past output and does not need the earlier chunks.
            scratch.resize(kChunk);
            into = scratch.data();
        }
        z.next_out = reinterpret_cast<Bytef*>(into);
        z.avail_out = uInt(kChunk);
        const int status = inflate(&z, Z_NO_FLUSH);
        total += kChunk - qsizetype(z.avail_out);
        if (out)
            out->resize(total);
        // Ends at the stream's end or at an error, and also when output room is left but input is
        // not, which means the data was cut short. A completely filled chunk goes round again even
        // with no input left, as zlib may still hold output.
        if (status != Z_OK || (z.avail_out != 0 && z.avail_in == 0))
            break;
    }
    inflateEnd(&z);
    // With a limit of 1000, a stream giving 5000 bytes reports 1001: enough for the caller to see
    // it is over.
    total = std::min(total, limit + 1);
    if (out)
        out->truncate(total);
    return total;
}

// Keeps the bytes and drops the count, since the array's size says the same.
QByteArray inflateBounded(QByteArrayView in, qint64 limit) {
    QByteArray out;
    inflateBounded(in, limit, &out);
    return out;
}

// Codes of 9 to 12 bits, highest bit first, each naming a string in a table that grows by one with
// nearly every code. `earlyChange` makes codes widen one entry sooner. A code that makes no sense
// ends the decoding with what came before it.
QByteArray lzwBounded(QByteArrayView in, qint64 limit, bool earlyChange) {
    QByteArray out;
    std::vector<QByteArray> table;
    const auto reset = [&table] {
        table.clear();
        for (int i = 0; i < 256; ++i) table.emplace_back(1, char(i));
        // The two empty entries hold the places of the control codes, so that an entry's index
        // equals its code and new ones start at 258.
        table.emplace_back();  // 256: clear
        table.emplace_back();  // 257: end
    };
    reset();
    int width = 9;
    quint32 buffer = 0;
    int bits = 0;
    QByteArray previous;
    for (qsizetype i = 0; i < in.size() && out.size() <= limit; ++i) {
        // At most 11 unread bits are left when a byte comes in, so no more than 19 matter at a
        // time. Used bits simply shift out at the top.
        buffer = (buffer << 8) | quint8(in[i]);
        bits += 8;
        while (bits >= width && out.size() <= limit) {
            const quint32 code = (buffer >> (bits - width)) & ((1u << width) - 1);
            bits -= width;
            // After a clear the next code has no predecessor, so `previous` is emptied and no
            // table entry is made from it.
            if (code == 256) {
                reset();
                width = 9;
                previous.clear();
                continue;
            }
            if (code == 257)
                return out.left(limit + 1);
            QByteArray entry;
            if (code < table.size() && (code > 257 || code < 256)) {
                entry = table[code];
            } else if (code == table.size() && !previous.isEmpty()) {
                // The code may name the entry that this very step is about to add. That entry must
                // be the previous string plus its own first byte: after "ab" it is "aba".
                entry = previous + previous.front();
            } else {
                return out.left(limit + 1);
            }
            out += entry;
            // A full table of 4096 entries stays as it is, because 12 bits cannot name more.
            if (!previous.isEmpty() && table.size() < 4096)
                table.push_back(previous + entry.front());
            previous = entry;
            // With early change, 10-bit codes begin when the table holds 511 entries, without it
            // at 512. Being off by one here would misread every code that follows.
            const qsizetype next = qsizetype(table.size()) + (earlyChange ? 1 : 0);
            width = next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
        }
    }
    return out.left(limit + 1);
}

// A length byte below 128 copies that many bytes plus one, one above 128 repeats the next byte 257
// - length times (254 gives three), and 128 ends the data.
QByteArray runLengthBounded(QByteArrayView in, qint64 limit) {
    QByteArray out;
    qsizetype i = 0;
    while (i < in.size() && out.size() <= limit) {
        const int length = quint8(in[i++]);
        if (length == 128)
            break;
        if (length < 128) {
            // Copies only what is there when the data ends in the middle of a run.
            const qsizetype n = std::min<qsizetype>(length + 1, in.size() - i);
            out += in.sliced(i, n);
            i += n;
        } else if (i < in.size()) {
            out.append(257 - length, in[i++]);
        }
    }
    // A run adds at most 128 bytes after the loop's last check, and the cut takes off the surplus.
    return out.left(limit + 1);
}

// Takes no limit because two digits make one byte, so the output cannot outgrow the input.
QByteArray asciiHex(QByteArrayView in) {
    QByteArray out;
    int high = -1;
    for (char c : in) {
        if (c == '>')
            break;
        const int digit = hexDigit(c);
        // Line breaks and other characters that are no digits are passed over, even between the
        // two digits of a byte.
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            out += char(high * 16 + digit);
            high = -1;
        }
    }
    // An odd last digit counts as if a 0 followed it: "7>" gives 0x70.
    if (high >= 0)
        out += char(high * 16);
    return out;
}

// Five characters make four bytes. No limit is taken: the largest growth is a 'z', four bytes for
// one character, so the output is bounded by four times the input.
QByteArray ascii85(QByteArrayView in) {
    QByteArray out;
    quint32 tuple = 0;
    int count = 0;
    for (char c : in) {
        if (c == '~')
            break;
        // The shorthand for four zero bytes counts only between groups. Inside a group a 'z' lies
        // above 'u' and is skipped below.
        if (c == 'z' && count == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u')
            continue;
        tuple = tuple * 85 + quint32(c - '!');
        if (++count == 5) {
            for (int shift = 24; shift >= 0; shift -= 8) out += char(tuple >> shift);
            tuple = 0;
            count = 0;
        }
    }
    // A last group of n characters gives n - 1 bytes, after filling it up to five with the highest
    // digit, 84. Two characters give one byte; a single one gives nothing.
    if (count > 1) {
        for (int pad = count; pad < 5; ++pad) tuple = tuple * 85 + 84;
        for (int k = 0; k < count - 1; ++k) out += char(tuple >> (24 - 8 * k));
    }
    return out;
}

// Undoes PNG row prediction (what cross-reference streams use). Empty when it cannot.
std::optional<QByteArray> unpredict(const QByteArray& in, const Value* parms) {
    // No predictor, or predictor 1, means the data was stored as it is and goes back unchanged.
    const Value* predictor = parms ? parms->get("Predictor") : nullptr;
    if (!predictor || !predictor->isInteger() || predictor->number <= 1)
        return in;
    // Values from 2 to 9 are not PNG prediction, which starts at 10, and cannot be undone here.
    if (predictor->number < 10)
        return std::nullopt;
    const Value* columnsValue = parms->get("Columns");
    const qsizetype columns =
        columnsValue && columnsValue->isInteger() ? qsizetype(columnsValue->number) : 1;
    // The column count sizes the row buffers, so it is bounded before anything is allocated.
    if (columns <= 0 || columns > 1 << 20)
        return std::nullopt;
    QByteArray out;
    QByteArray prior(columns, '\0');
    // A row is one type byte and `columns` data bytes. The condition lets in a last row that is
    // one byte short, which is filled up with zero; a shorter rest is dropped. With 4 columns,
    // rows start at 0, 5, 10.
    for (qsizetype at = 0; at + columns < in.size() + 1 && at < in.size(); at += columns + 1) {
        const int type = quint8(in[at]);
        QByteArray row = in.mid(at + 1, columns);
        row.resize(columns, '\0');
        // Decoded in place from left to right, so row[i - 1] is already the plain byte, as the
        // prediction requires. `prior` is the decoded row above, zeros for the first.
        for (qsizetype i = 0; i < columns; ++i) {
            const int left = i > 0 ? quint8(row[i - 1]) : 0;
            const int up = quint8(prior[i]);
            const int corner = i > 0 ? quint8(prior[i - 1]) : 0;
            // Stays 0 for type 0 and for unknown types, which leaves the row as stored.
            int add = 0;
            if (type == 1) {
                add = left;
            } else if (type == 2) {
                add = up;
            } else if (type == 3) {
                add = (left + up) / 2;
            } else if (type == 4) {
                // Paeth: picks the neighbour closest to left + up - corner, with ties going to
                // left, then up. For left 10, up 20, corner 15 the estimate is 15, so corner is
                // taken.
                const int p = left + up - corner;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - corner);
                add = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
            }
            // The sum wraps around at 256, as it did when the row was predicted.
            row[i] = char(quint8(row[i]) + add);
        }
        out += row;
        prior = row;
    }
    return out;
}

// The names of a stream's filters, in order.
std::vector<QByteArray> filtersOf(const Value& dict) {
    std::vector<QByteArray> names;
    const Value* filter = dict.get("Filter");
    if (!filter)
        return names;
    if (filter->kind == Value::Kind::Name)
        names.push_back(filter->name);
    // A single name has no items, so this loop does nothing for it; an array adds its names in
    // order.
    for (const Value& item : filter->items) {
        if (item.kind == Value::Kind::Name)
            names.push_back(item.name);
    }
    return names;
}

// The stream's bytes once every filter the library would apply to it is undone, at most
// `limit` + 1 of them. Filters for pictures (JPEG and the like) are left as they are: those
// are bounded by the picture's size, not read here.
QByteArray unpacked(const Object& object, qint64 limit) {
    // Decrypts first: encryption was applied last when writing, after the filters.
    QByteArray data = plainData(object);
    for (const QByteArray& filter : filtersOf(object.value)) {
        if (filter == "FlateDecode" || filter == "Fl") {
            data = inflateBounded(data, limit);
        } else if (filter == "LZWDecode" || filter == "LZW") {
            const Value* parms = object.value.get("DecodeParms");
            const Value* early = parms ? parms->get("EarlyChange") : nullptr;
            // Early change is the default, and only an explicit 0 turns it off.
            data = lzwBounded(data, limit, !(early && early->isInteger() && early->number == 0));
        } else if (filter == "RunLengthDecode" || filter == "RL") {
            data = runLengthBounded(data, limit);
        } else if (filter == "ASCIIHexDecode" || filter == "AHx") {
            data = asciiHex(data);
        } else if (filter == "ASCII85Decode" || filter == "A85") {
            data = ascii85(data);
        } else {
            // The chain stops at a filter not undone here, since those after it would get data
            // they cannot read.
            break;
        }
        // Over the limit already, so undoing further filters could not change the verdict.
        if (data.size() > limit)
            break;
    }
    return data;
}

// How many bytes the stream unpacks to, at most `limit` + 1. A last (or only) deflate is
// counted, not kept: a page's drawing is only measured here.
qint64 unpackedSize(const Object& object, qint64 limit, const std::atomic<bool>* cancelled) {
    const std::vector<QByteArray> filters = filtersOf(object.value);
    // Without a deflate at the end there is nothing to save by counting, so the stream is unpacked
    // and its size taken.
    if (filters.empty() || (filters.back() != "FlateDecode" && filters.back() != "Fl"))
        return unpacked(object, limit).size();
    Object before = object;
    before.data = plainData(object);
    // `data` is now plain, and unpacked() below would decrypt it a second time if this stayed set.
    before.decryption = nullptr;
    if (filters.size() > 1) {
        // Everything but the last filter undone first, within the same bound.
        Value others = object.value;
        // Searched from the back like Value::get, so with a repeated key the entry replaced is the
        // one that filtersOf reads.
        for (std::size_t i = others.keys.size(); i-- > 0;) {
            if (others.keys[i] == "Filter") {
                Value list;
                list.kind = Value::Kind::Array;
                // Builds the list without its last filter: [ASCII85Decode FlateDecode] becomes
                // [ASCII85Decode].
                for (std::size_t k = 0; k + 1 < filters.size(); ++k) {
                    Value name;
                    name.kind = Value::Kind::Name;
                    name.name = filters[k];
                    list.items.push_back(std::move(name));
                }
                others.items[i] = std::move(list);
                break;
            }
        }
        before.value = std::move(others);
        before.data = unpacked(before, limit);
    }
    return inflateBounded(before.data, limit, nullptr, cancelled);
}

}  // namespace

// --- The reader ----------------------------------------------------------------------------

struct PdfStructure::Reader {
    // An unpacked object stream. A table of number and offset pairs comes first, then the objects
    // themselves.
    struct ObjectStream {
        QByteArray data;
        // Where the objects begin within `data`; the offsets in `entries` count from here.
        qsizetype first = 0;
        // Object number and offset, in the order of the stream's table, which is the order
        // Location::index refers to.
        std::vector<std::pair<quint32, qsizetype>> entries;
    };
    // One page as the walk from the catalogue found it: the page object, and the node whose
    // /Resources it draws with when it has none of its own.
    struct Page {
        quint32 object = 0;
        // 0 when no node above the page has resources.
        quint32 resourcesFrom = 0;
    };

    // Not a copy: streams read from the file point into these bytes too.
    QByteArrayView bytes;
    Table xref;
    // The trailer of the first section read, the one startxref points to.
    Value xrefTrailer;
    // False leaves `xref` and its trailer possibly half filled, so they must not be used then.
    bool xrefValid = false;
    // The table rebuilt from the "N G obj" headers in the file, independent of what the
    // cross-reference says.
    Table scanned;
    Value scanTrailer;
    // Every object's header offset in the file, sorted, for "which object holds this byte".
    std::vector<std::pair<qsizetype, quint32>> headers;

    // Unpacked object streams by number, shared by both tables. A null entry means unreadable or
    // still being read. Const methods fill this without a lock, so calls on one Reader must not
    // run at the same time.
    mutable std::unordered_map<quint32, std::shared_ptr<ObjectStream>> objectStreams;
    // What the object streams unpacked so far add up to, held against the limit for the whole
    // document.
    mutable qint64 objectStreamBytes = 0;
    // Can be set by any lookup that loads an object stream, even a const one, so it has to be
    // looked at after such work as well as before.
    mutable std::optional<QString> fault;
    std::vector<Page> pages;
    // Points at `xref` or `scanned` of this same Reader; null until the tree has passed the check.
    const Table* primary = nullptr;
    // The outer optional says whether the pages were measured, the inner one whether any was too
    // large.
    mutable std::optional<std::optional<QString>> everyPage;
    std::unordered_set<quint32> kidsCandidates;
    // Keyed by file offset and not by object number, because the two tables may place the same
    // number differently.
    mutable std::unordered_map<qsizetype, bool> hasKidsAt;

    // How the document's streams are decrypted, when it is encrypted and opens without a
    // password.
    std::optional<PdfDecryption> decryption;
    // Set as soon as an /Encrypt entry is found. Set while `decryption` is empty, it means that
    // the streams cannot be read.
    bool encrypted = false;

    explicit Reader(QByteArrayView pdf) : bytes(pdf) {}

    std::optional<Object> objectAt(qsizetype offset, const Table& table) const;
    std::optional<Object> resolve(quint32 number, const Table& table) const;
    Value resolved(const Value& value, const Table& table) const;
    const ObjectStream* objectStream(quint32 number, const Table& table) const;

    void readEncryption();
    void scan();
    bool readXref();
    bool readXrefSection(qsizetype offset, std::vector<qsizetype>& pending);
    // The objects whose text names /Kids; kept in kidsCandidates.
    std::vector<quint32> kidsNodes();
    // Whether the object is a dictionary with /Kids, read no further than its keys (once
    // for each place in the file: both readings and the page list ask).
    bool mayHaveKids(quint32 number, const Table& table) const;
    std::optional<QString> checkTree(const Table& table, const std::vector<quint32>& nodes,
                                     quint32 root) const;
    quint32 pagesRoot(const Table& table, const Value& trailer) const;
    void listPages(const Table& table, quint32 root);
    // True when the page's drawing unpacks to more than kMaxPageBytes.
    bool pageTooLarge(const Page& page, const std::atomic<bool>* cancelled) const;
};

// Reads the object whose "N G obj" header stands at this offset, or nothing if there is none or
// its value is broken. The table serves only to find a /Length kept in another object.
std::optional<Object> PdfStructure::Reader::objectAt(qsizetype offset, const Table& table) const {
    if (offset < 0 || offset >= bytes.size())
        return std::nullopt;
    Lexer lexer(bytes, offset);
    const std::optional<qint64> objectNumber = lexer.natural();
    const std::optional<qint64> generation = lexer.natural();
    if (!objectNumber || !generation || !lexer.keyword("obj"))
        return std::nullopt;
    Object object;
    object.number = quint32(*objectNumber);
    object.generation = quint16(*generation);
    if (!lexer.value(object.value))
        return std::nullopt;
    if (object.value.kind != Value::Kind::Dict || !lexer.keyword("stream"))
        return object;
    // The data begins after the line end that follows "stream": CR LF, LF, or a CR alone.
    qsizetype start = lexer.pos();
    if (start < bytes.size() && bytes[start] == '\r')
        ++start;
    if (start < bytes.size() && bytes[start] == '\n')
        ++start;
    object.stream = true;
    qsizetype length = -1;
    if (const Value* declared = object.value.get("Length")) {
        Value number = *declared;
        // A length kept in another object: only a plain number there counts.
        if (number.kind == Value::Kind::Ref) {
            const Location at = table.value(number.ref);
            // A /Length that refers to the object being read would lead back to the same place, so
            // it is ignored.
            if (at.offset >= 0 && at.offset != offset) {
                Lexer other(bytes, at.offset);
                Value read;
                // Read directly here and not through resolve(), so a chain of lengths cannot
                // recurse. If another reference stands there, it is no integer and the length
                // counts as unknown.
                if (other.natural() && other.natural() && other.keyword("obj") && other.value(read))
                    number = read;
            }
        }
        // Compared before the conversion, so a length running past the end of the file is not
        // used.
        if (number.isInteger() && number.number >= 0 && number.number <= bytes.size() - start)
            length = qsizetype(number.number);
    }
    if (length >= 0) {
        // The declared length is believed only if "endstream" follows it, with white space allowed
        // between.
        Lexer after(bytes, start + length);
        if (!after.keyword("endstream"))
            length = -1;
    }
    if (length < 0) {
        // Otherwise the stream runs to the next "endstream", or to the end of the file if there is
        // none.
        const qsizetype end = bytes.indexOf("endstream", start);
        length = (end < 0 ? bytes.size() : end) - start;
    }
    // No copy is made, which matters with large files; the array is valid only as long as the
    // file's bytes are.
    object.data = QByteArray::fromRawData(bytes.data() + start, length);
    // Cross-reference streams are never encrypted.
    const Value* type = object.value.get("Type");
    // Points at the Reader's own key, so the object must not outlive the Reader. Depends on
    // readEncryption() having run before.
    if (decryption && !(type && type->isName("XRef")))
        object.decryption = &*decryption;
    return object;
}

// Gives the unpacked object stream, loading it on first use, or null. The cache owns the result,
// and the pointer stays good as long as its entry does.
const PdfStructure::Reader::ObjectStream* PdfStructure::Reader::objectStream(
    quint32 number, const Table& table) const {
    if (auto found = objectStreams.find(number); found != objectStreams.end())
        return found->second.get();
    objectStreams[number] = nullptr;  // a stream that names itself reads as nothing
    const Location at = table.value(number);
    // The container must stand in the file itself; one that the table places inside another object
    // stream is not read.
    std::optional<Object> object = at.offset >= 0 ? objectAt(at.offset, table) : std::nullopt;
    if (!object || !object->stream)
        return nullptr;
    auto stream = std::make_shared<ObjectStream>();
    stream->data = unpacked(*object, PdfStructure::kMaxObjectStreamBytes);
    // Added before the checks, so a stream that is then refused also counts towards the total.
    objectStreamBytes += stream->data.size();
    if (stream->data.size() > PdfStructure::kMaxObjectStreamBytes ||
        objectStreamBytes > PdfStructure::kMaxObjectStreamsBytes) {
        // Not just a failed lookup: this fault makes the whole document refused.
        fault = PdfStructure::objectStreamMessage();
        return nullptr;
    }
    const Value* count = object->value.get("N");
    const Value* first = object->value.get("First");
    if (!count || !count->isInteger() || !first || !first->isInteger() || first->number < 0)
        return nullptr;
    stream->first = qsizetype(first->number);
    Lexer lexer(stream->data, 0);
    // Stops at /First even if /N promises more, so a huge count does not make the loop run past
    // the table.
    for (qint64 i = 0; i < qint64(count->number) && lexer.pos() < stream->first; ++i) {
        const std::optional<qint64> objectNumber = lexer.natural();
        const std::optional<qint64> offset = lexer.natural();
        // Keeps the pairs read before the broken one.
        if (!objectNumber || !offset || *objectNumber > 0xFFFFFFFF)
            break;
        stream->entries.emplace_back(quint32(*objectNumber), qsizetype(*offset));
    }
    // Replaces the null entry now that the stream is complete; the early returns above leave it
    // null, so a failed stream is not unpacked again.
    objectStreams[number] = stream;
    return stream.get();
}

// Finds an object by number through the given table, in the file or in an object stream. Nothing
// comes back for a number the table does not have or an object that cannot be read. Each call
// parses anew; only object streams are cached.
std::optional<Object> PdfStructure::Reader::resolve(quint32 number, const Table& table) const {
    const auto found = table.constFind(number);
    if (found == table.cend())
        return std::nullopt;
    if (found->offset >= 0)
        return objectAt(found->offset, table);
    const ObjectStream* stream = objectStream(found->container, table);
    if (!stream)
        return std::nullopt;
    qsizetype offset = -1;
    // The index is taken only if the entry there has the right number. Otherwise the entries are
    // searched by number, and the last match counts.
    if (found->index >= 0 && std::size_t(found->index) < stream->entries.size() &&
        stream->entries[found->index].first == number) {
        offset = stream->entries[found->index].second;
    } else {
        for (const auto& [entry, at] : stream->entries) {
            if (entry == number)
                offset = at;
        }
    }
    if (offset < 0)
        return std::nullopt;
    Lexer lexer(stream->data, stream->first + offset);
    // Number and decryption stay unset, because the container was already decrypted as a whole.
    Object object;
    if (!lexer.value(object.value))
        return std::nullopt;
    return object;
}

// Follows one reference and returns a copy. A missing object gives a Null value, on which get()
// finds nothing, so callers need no check of their own.
Value PdfStructure::Reader::resolved(const Value& value, const Table& table) const {
    if (value.kind != Value::Kind::Ref)
        return value;
    std::optional<Object> object = resolve(value.ref, table);
    return object ? std::move(object->value) : Value();
}

// Rebuilds the table from the file's text alone, and fills `headers`, `scanned` and `scanTrailer`.
// Loading object streams on the way also fills their cache, which kidsNodes() relies on.
void PdfStructure::Reader::scan() {
    // Every "N G obj" in the file; a later one of the same number replaces an earlier one.
    forEachByte(bytes, 'j', [this](qsizetype letter) {
        // The search is for the 'j' of "obj", so the word starts two bytes before the hit.
        const qsizetype at = letter - 2;
        if (at < 1 || bytes[at] != 'o' || bytes[at + 1] != 'b')
            return;
        if (at + 3 < bytes.size() && pdfRegular(bytes[at + 3]))
            return;
        qsizetype i = at;
        const auto digitsBack = [&] {
            const qsizetype end = i;
            while (i > 0 && bytes[i - 1] >= '0' && bytes[i - 1] <= '9') --i;
            return end - i;
        };
        const auto spaceBack = [&] {
            const qsizetype end = i;
            while (i > 0 && pdfSpace(bytes[i - 1])) --i;
            return end - i;
        };
        // Walks backwards from "obj": for "12 0 obj" it passes the space, the 0 and the next
        // space, and leaves `i` just behind the 12.
        if (!spaceBack() || !digitsBack() || !spaceBack())
            return;
        const qsizetype numberEnd = i;
        const qsizetype numberLength = digitsBack();
        // Ten digits are enough for a 32-bit number and cannot overflow the conversion. A regular
        // character before them, as in "x12 0 obj", means that this is no header.
        if (!numberLength || numberLength > 10 || (i > 0 && pdfRegular(bytes[i - 1])))
            return;
        const qint64 number = bytes.sliced(i, numberEnd - i).toByteArray().toLongLong();
        if (number > 0xFFFFFFFF)
            return;
        // Hits come in file order, so this assignment lets the later object win; `headers` keeps
        // the earlier ones too.
        scanned[quint32(number)] = Location{i, 0, -1};
        headers.emplace_back(i, quint32(number));
    });
    std::sort(headers.begin(), headers.end());
    // Objects kept in object streams, where the file does not also hold them on their own.
    std::vector<qsizetype> objectStreamNames;
    forEachOf(bytes, "/ObjStm", [&](qsizetype at) { objectStreamNames.push_back(at); });
    for (const qsizetype at : objectStreamNames) {
        // The first header past this offset; the one before it holds the byte. With headers at 10
        // and 200, offset 50 belongs to the object at 10. The largest number in the pair makes a
        // header exactly at the offset count as before it.
        auto holder = std::upper_bound(headers.begin(), headers.end(),
                                       std::make_pair(at, std::numeric_limits<quint32>::max()));
        if (holder == headers.begin())
            continue;
        const quint32 container = std::prev(holder)->second;
        // A name found in some other kind of object does no harm beyond a lookup: without usable
        // /N and /First the result is null.
        if (const ObjectStream* stream = objectStream(container, scanned)) {
            for (std::size_t k = 0; k < stream->entries.size(); ++k) {
                // An object already known keeps its place, be it in the file or in a stream
                // handled earlier.
                if (!scanned.contains(stream->entries[k].first))
                    scanned[stream->entries[k].first] = Location{-1, container, int(k)};
            }
        }
    }
    // The last trailer written, else the last cross-reference stream's dictionary.
    for (qsizetype at = bytes.lastIndexOf("trailer"); at >= 0;
         at = at > 0 ? bytes.lastIndexOf("trailer", at - 1) : -1) {
        // Starts behind the seven letters of "trailer". A trailer without /Root is passed over for
        // the one before it.
        Lexer lexer(bytes, at + 7);
        Value trailer;
        if (lexer.value(trailer) && trailer.get("Root")) {
            scanTrailer = std::move(trailer);
            return;
        }
    }
    // Tried only if no written trailer served; goes from the end of the file back, so the last
    // cross-reference stream wins.
    for (auto header = headers.rbegin(); header != headers.rend(); ++header) {
        std::optional<Object> object = objectAt(header->first, scanned);
        if (object && object->value.get("Root") && object->value.get("Type") &&
            object->value.get("Type")->isName("XRef")) {
            scanTrailer = std::move(object->value);
            return;
        }
    }
}

// Reads one section, a table or a stream, into `xref`, and adds the offsets of further sections to
// `pending`. Numbers already present are left alone, so what was read earlier has precedence.
// False means that the section is broken.
bool PdfStructure::Reader::readXrefSection(qsizetype offset, std::vector<qsizetype>& pending) {
    Lexer lexer(bytes, offset);
    // Must be asked before the trailer is stored below: only the first section supplies the
    // document's trailer.
    const bool first = xrefTrailer.kind == Value::Kind::Null;
    Value trailer;
    if (lexer.keyword("xref")) {
        while (true) {
            const qsizetype mark = lexer.pos();
            const std::optional<qint64> start = lexer.natural();
            const std::optional<qint64> count = lexer.natural();
            if (!start || !count) {
                // What follows is no subsection header, so the position goes back and "trailer"
                // can be read.
                lexer.setPos(mark);
                break;
            }
            // An entry takes about 20 bytes, so a count the file has no room for is refused before
            // looping: 1000 entries need at least 18000 bytes.
            if (*start + *count > 0xFFFFFFFF || *count * 18 > bytes.size())
                return false;
            for (qint64 k = 0; k < *count; ++k) {
                const std::optional<qint64> at = lexer.natural();
                if (!at || !lexer.natural())
                    return false;
                const bool used = lexer.keyword("n");
                if (!used && !lexer.keyword("f"))
                    return false;
                const auto number = quint32(*start + k);
                // A free entry is recorded as -2, so that an older section read later cannot fill
                // the number in again.
                if (!xref.contains(number))
                    xref[number] = used ? Location{qsizetype(*at), 0, -1} : Location{-2, 0, -1};
            }
        }
        if (!lexer.keyword("trailer") || !lexer.value(trailer) || trailer.kind != Value::Kind::Dict)
            return false;
        if (const Value* stream = trailer.get("XRefStm"); stream && stream->isInteger())
            pending.push_back(qsizetype(stream->number));
    } else {
        // No "xref" keyword, so a cross-reference stream must stand here. Its /Length, if a
        // reference, is looked up in what has been read of `xref` so far.
        std::optional<Object> object = objectAt(offset, xref);
        if (!object || !object->stream || !object->value.get("Type") ||
            !object->value.get("Type")->isName("XRef"))
            return false;
        const QByteArray raw = unpacked(*object, kMaxObjectStreamBytes);
        const std::optional<QByteArray> data = unpredict(raw, object->value.get("DecodeParms"));
        const Value* widths = object->value.get("W");
        if (!data || !widths || widths->items.size() != 3)
            return false;
        int w[3];
        for (int k = 0; k < 3; ++k) {
            // A field of more than 8 bytes would not fit the 64-bit value it is gathered in.
            if (!widths->items[k].isInteger() || widths->items[k].number < 0 ||
                widths->items[k].number > 8)
                return false;
            w[k] = int(widths->items[k].number);
        }
        const int rowBytes = w[0] + w[1] + w[2];
        // A row without bytes would never use up the data, leaving the loop below bounded by the
        // declared count alone.
        if (rowBytes == 0)
            return false;
        std::vector<std::pair<qint64, qint64>> ranges;
        const Value* size = object->value.get("Size");
        // Pairs of first number and count; without /Index there is one range, from 0 up to /Size.
        if (const Value* index = object->value.get("Index")) {
            for (std::size_t k = 0; k + 1 < index->items.size(); k += 2)
                ranges.emplace_back(qint64(index->items[k].number),
                                    qint64(index->items[k + 1].number));
        } else if (size && size->isInteger()) {
            ranges.emplace_back(0, qint64(size->number));
        }
        qsizetype row = 0;
        // Field k of the current row, highest byte first. With widths 1, 2, 1 the second field
        // starts after one byte, and 01 F4 gives 500. A field of width 0 takes the fallback.
        const auto field = [&](int k, qint64 fallback) {
            if (w[k] == 0)
                return fallback;
            qint64 value = 0;
            const qsizetype skip = k == 0 ? 0 : k == 1 ? w[0] : w[0] + w[1];
            for (int b = 0; b < w[k]; ++b) value = (value << 8) | quint8((*data)[row + skip + b]);
            return value;
        };
        for (const auto& [start, count] : ranges) {
            // Ends with the data as well as with the count. `row` runs on across the ranges, since
            // their rows lie one after the other, and it also moves past numbers that are skipped.
            for (qint64 k = 0; k < count && row + rowBytes <= data->size(); ++k, row += rowBytes) {
                if (start + k < 0 || start + k > 0xFFFFFFFF)
                    return false;
                const auto number = quint32(start + k);
                if (xref.contains(number))
                    continue;
                // Type 1 gives an offset in the file, type 2 an object stream and the index in it;
                // any other is kept as free. A missing type field means 1.
                const qint64 type = field(0, 1);
                if (type == 1)
                    xref[number] = Location{qsizetype(field(1, 0)), 0, -1};
                else if (type == 2)
                    xref[number] = Location{-1, quint32(field(1, 0)), int(field(2, 0))};
                else
                    xref[number] = Location{-2, 0, -1};
            }
        }
        // A cross-reference stream has no separate trailer; its own dictionary serves as one.
        trailer = std::move(object->value);
    }
    if (first)
        xrefTrailer = trailer;
    if (const Value* previous = trailer.get("Prev"); previous && previous->isInteger())
        pending.push_back(qsizetype(previous->number));
    return true;
}

// Reads the cross-reference from the last "startxref" on, through the sections it links to. True
// only if every section read well and the catalogue can be found through the result; otherwise the
// scanned table is used.
bool PdfStructure::Reader::readXref() {
    const qsizetype mark = bytes.lastIndexOf("startxref");
    if (mark < 0)
        return false;
    Lexer lexer(bytes, mark + 9);
    const std::optional<qint64> start = lexer.natural();
    if (!start)
        return false;
    std::vector<qsizetype> pending{qsizetype(*start)};
    std::unordered_set<qsizetype> seen;
    while (!pending.empty()) {
        const qsizetype offset = pending.back();
        pending.pop_back();
        // Sections can point back at each other; an offset seen before is skipped, so the loop
        // ends.
        if (!seen.insert(offset).second)
            continue;
        if (!readXrefSection(offset, pending))
            return false;
    }
    // Free entries were kept only so an older section could not bring the object back.
    for (auto entry = xref.begin(); entry != xref.end();) {
        if (entry->offset == -2)
            entry = xref.erase(entry);
        else
            ++entry;
    }
    const Value* root = xrefTrailer.get("Root");
    if (!root || root->kind != Value::Kind::Ref)
        return false;
    // A table can be well formed and still have wrong offsets, and this lookup is what shows it.
    const std::optional<Object> catalog = resolve(root->ref, xref);
    return catalog && catalog->value.kind == Value::Kind::Dict;
}

// The objects of the file whose text names /Kids (also spelt with #-escapes), wherever they
// are kept: the page tree's inner nodes and whatever pretends to be one.
std::vector<quint32> PdfStructure::Reader::kidsNodes() {
    // Gathers candidates only: the text may also occur in a string or in stream data, and
    // mayHaveKids() sorts those out later. Needs `headers` and the loaded object streams, so
    // scan() and readXref() come first.
    std::unordered_set<quint32>& nodes = kidsCandidates;
    const auto holderOf = [this](qsizetype at) -> std::optional<quint32> {
        auto holder = std::upper_bound(headers.begin(), headers.end(),
                                       std::make_pair(at, std::numeric_limits<quint32>::max()));
        if (holder == headers.begin())
            return std::nullopt;
        return std::prev(holder)->second;
    };
    const auto namesKids = [](QByteArrayView text, qsizetype hash) {
        // Back to the name's slash, then the name decoded.
        qsizetype slash = hash;
        while (slash > 0 && hash - slash < 16 && text[slash] != '/') --slash;
        // The walk back is short because the longest spelling, "/#4B#69#64#73", has only 13 bytes;
        // without a slash in reach the '#' is not part of such a name.
        if (text[slash] != '/')
            return false;
        Lexer lexer(text, slash);
        Value name;
        return lexer.value(name) && name.isName("Kids");
    };
    const auto search = [&](QByteArrayView text, const std::function<void(qsizetype)>& found) {
        // The plain spelling is found directly; a spelling with escapes must contain a '#', so
        // each of those is tried.
        forEachOf(text, "/Kids", found);
        forEachByte(text, '#', [&](qsizetype at) {
            if (namesKids(text, at))
                found(at);
        });
    };
    search(bytes, [&](qsizetype at) {
        if (const std::optional<quint32> holder = holderOf(at))
            nodes.insert(*holder);
    });
    for (const auto& [number, stream] : objectStreams) {
        if (!stream)
            continue;
        search(stream->data, [&](qsizetype at) {
            quint32 holder = 0;
            qsizetype best = -1;
            // The entries need not be in order of offset, so all are compared and the closest
            // start at or before the hit is the holder.
            for (const auto& [entry, offset] : stream->entries) {
                const qsizetype begins = stream->first + offset;
                if (begins <= at && begins > best) {
                    best = begins;
                    holder = entry;
                }
            }
            // A hit in the table before the first object belongs to none.
            if (best >= 0)
                nodes.insert(holder);
        });
    }
    return {nodes.begin(), nodes.end()};
}

bool PdfStructure::Reader::mayHaveKids(quint32 number, const Table& table) const {
    const auto found = table.constFind(number);
    if (found == table.cend())
        return false;
    // An object in an object stream is already unpacked in memory, so it is simply parsed in full.
    if (found->offset < 0) {
        const std::optional<Object> object = resolve(number, table);
        return object && object->value.get("Kids");
    }
    if (const auto known = hasKidsAt.find(found->offset); known != hasKidsAt.end())
        return known->second;
    // Only the keys are looked at: a page's values are not kept.
    Lexer lexer(bytes, found->offset);
    // An unreadable dictionary counts as having no /Kids.
    const bool kids = lexer.natural() && lexer.natural() && lexer.keyword("obj") &&
                      lexer.dictionaryHasKey("Kids");
    hasKidsAt.emplace(found->offset, kids);
    return kids;
}

namespace {
// The objects a page tree node names as its kids; a kid written in place (a dictionary in the
// array) passes its own kids on.
void kidsOf(const Value& node, std::vector<quint32>& out, int depth = 0) {
    // Only adds to `out`, and keeps duplicates and the written order, which listPages() needs for
    // the page order.
    const Value* kids = node.get("Kids");
    if (!kids || depth > kMaxNesting)
        return;
    for (const Value& kid : kids->items) {
        if (kid.kind == Value::Kind::Ref)
            out.push_back(kid.ref);
        else if (kid.kind == Value::Kind::Dict)
            kidsOf(kid, out, depth + 1);
    }
}
}  // namespace

// Looks for loops and for too great a depth in the graph of kids; nothing returned means neither
// was found. It keeps its own stack in `path`, so the depth of the document does not become the
// depth of calls.
std::optional<QString> PdfStructure::Reader::checkTree(const Table& table,
                                                       const std::vector<quint32>& nodes,
                                                       quint32 root) const {
    // A walk over the graph of kids from every node at once: a node met again while it is on
    // the walk's path is a loop; the longest path below each node is its depth.
    enum class Mark : quint8 { OnPath, Done };
    // A node without a mark has not been visited; OnPath means that it is an ancestor of the
    // current one, Done that everything below it was checked.
    std::unordered_map<quint32, Mark> marks;
    // The longest way down from a finished node, counted in steps: 0 for a page, 1 for a node with
    // only pages.
    std::unordered_map<quint32, int> below;
    struct Frame {
        quint32 node;
        std::vector<quint32> kids;
        // The next kid to visit, so the walk can go on with this node after coming back from a
        // kid.
        std::size_t next = 0;
    };
    std::vector<quint32> starts = nodes;
    // The root may not be among the candidates, but its depth counts too; 0 means there is none.
    if (root)
        starts.push_back(root);
    // Starting from each candidate also finds loops that cannot be reached from the root.
    for (const quint32 start : starts) {
        if (marks.count(start))
            continue;
        std::vector<Frame> path;
        const auto enter = [&](quint32 node) {
            marks[node] = Mark::OnPath;
            Frame frame{node, {}};
            // Asked first because it reads only the keys: most pages then need no full parse.
            if (mayHaveKids(node, table)) {
                if (const std::optional<Object> object = resolve(node, table))
                    kidsOf(object->value, frame.kids);
            }
            path.push_back(std::move(frame));
        };
        enter(start);
        while (!path.empty()) {
            // This reference is void once enter() has added a frame, so nothing may use `top`
            // between that call and the next round.
            Frame& top = path.back();
            if (top.next < top.kids.size()) {
                const quint32 kid = top.kids[top.next++];
                const auto mark = marks.find(kid);
                if (mark == marks.end()) {
                    // With n nodes on the path, the kid would lie n steps below the start.
                    if (int(path.size()) > kMaxTreeDepth)
                        return PdfStructure::depthMessage();
                    enter(kid);
                } else if (mark->second == Mark::OnPath) {
                    // Only an ancestor makes a loop. A kid marked Done, reached a second time
                    // through another parent, passes.
                    return PdfStructure::loopMessage();
                }
                continue;
            }
            int deepest = 0;
            // The path's length misses depth below nodes finished earlier. If a kid is Done with 3
            // steps below it, this node has 4, though the walk did not go down there again.
            for (const quint32 kid : top.kids) deepest = std::max(deepest, below[kid] + 1);
            if (deepest > kMaxTreeDepth)
                return PdfStructure::depthMessage();
            below[top.node] = deepest;
            marks[top.node] = Mark::Done;
            path.pop_back();
        }
    }
    return std::nullopt;
}

// The number of the page tree's root, or 0 for none; object 0 is reserved in PDF, so it cannot be
// a real root.
quint32 PdfStructure::Reader::pagesRoot(const Table& table, const Value& trailer) const {
    const Value* root = trailer.get("Root");
    if (!root || root->kind != Value::Kind::Ref)
        return 0;
    const std::optional<Object> catalog = resolve(root->ref, table);
    const Value* pagesNode = catalog ? catalog->value.get("Pages") : nullptr;
    return pagesNode && pagesNode->kind == Value::Kind::Ref ? pagesNode->ref : 0;
}

// The pages in the library's order, once the tree is known to be a tree.
void PdfStructure::Reader::listPages(const Table& table, quint32 root) {
    // A node still to be visited, with the nearest node above it that has /Resources.
    struct Pending {
        quint32 node;
        quint32 resourcesFrom;
    };
    // Ends only if the graph has no loops, so checkTree() must have passed for this table.
    std::vector<Pending> stack{{root, 0}};
    while (!stack.empty()) {
        const Pending next = stack.back();
        stack.pop_back();
        // A kid without /Kids is taken as a page without resolving it, so one that cannot be read
        // still keeps its place in the numbering.
        if (next.node != root && !mayHaveKids(next.node, table)) {
            pages.push_back({next.node, next.resourcesFrom});
            continue;
        }
        const std::optional<Object> object = resolve(next.node, table);
        if (!object || object->value.kind != Value::Kind::Dict)
            continue;
        const quint32 resourcesFrom =
            object->value.get("Resources") ? next.node : next.resourcesFrom;
        std::vector<quint32> kids;
        kidsOf(object->value, kids);
        // This concerns the root, which skipped the test above: if it has no /Kids it is itself
        // the only page.
        if (!object->value.get("Kids")) {
            pages.push_back({next.node, resourcesFrom});
            continue;
        }
        // Pushed in reverse so the first kid is popped first: for kids 4 and 7, 7 goes in, then 4,
        // and 4 is visited next.
        for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
            stack.push_back({*kid, resourcesFrom});
    }
}

// Adds up what the page's streams unpack to, following contents, resources and annotations, until
// the allowance is gone. If cancelled it stops adding, and false then does not mean that the page
// is small enough. Needs `primary` to be set.
bool PdfStructure::Reader::pageTooLarge(const Page& page,
                                        const std::atomic<bool>* cancelled) const {
    const Table& table = *primary;
    // One allowance shared by everything the page draws; `seen` makes a stream used several times
    // count once.
    qint64 left = PdfStructure::kMaxPageBytes;
    std::unordered_set<quint32> seen;
    bool over = false;
    // Declared ahead because `stream` and `resources` call each other.
    std::function<void(const Value&, int)> resources;
    // A stream the page draws: its unpacked size counts, and what it draws in turn.
    const auto stream = [&](const Value& reference, int depth) {
        if (over || reference.kind != Value::Kind::Ref || !seen.insert(reference.ref).second ||
            (cancelled && *cancelled))
            return;
        const std::optional<Object> object = resolve(reference.ref, table);
        if (!object || !object->stream)
            return;
        // Pictures are not unpacked here; their own dimensions bound them.
        const Value* subtype = object->value.get("Subtype");
        if (subtype && subtype->isName("Image"))
            return;
        // The count stops just above what is left: with 100 left, a deflated stream of 5000 bytes
        // gives 101 and `left` becomes -1. Using up the allowance exactly is still allowed.
        left -= unpackedSize(*object, left, cancelled);
        if (left < 0) {
            over = true;
            return;
        }
        if (const Value* own = object->value.get("Resources"))
            resources(*own, depth + 1);
    };
    const auto each = [&](const Value& holder, const std::function<void(const Value&)>& visit) {
        // A copy, kept until all visits are done. Works for arrays and dictionaries alike, as both
        // keep their values in `items`.
        const Value dict = resolved(holder, table);
        for (const Value& item : dict.items) visit(item);
    };
    resources = [&](const Value& value, int depth) {
        // `seen` covers streams but not resource dictionaries, so a font whose resources name that
        // font again is stopped by this depth.
        if (depth > kMaxFormNesting || over)
            return;
        const Value dict = resolved(value, table);
        for (const char* kind : {"XObject", "Pattern", "Shading"}) {
            if (const Value* group = dict.get(kind))
                each(*group, [&](const Value& item) { stream(item, depth); });
        }
        // A font can draw its letters with content streams of its own (/CharProcs), and these can
        // use resources in turn.
        if (const Value* fonts = dict.get("Font")) {
            each(*fonts, [&](const Value& item) {
                const Value font = resolved(item, table);
                if (const Value* procs = font.get("CharProcs"))
                    each(*procs, [&](const Value& proc) { stream(proc, depth); });
                if (const Value* own = font.get("Resources"))
                    resources(*own, depth + 1);
            });
        }
        // A soft mask in a graphics state draws a form, its /G, which counts like any other.
        if (const Value* states = dict.get("ExtGState")) {
            each(*states, [&](const Value& item) {
                const Value state = resolved(item, table);
                const Value mask =
                    state.get("SMask") ? resolved(*state.get("SMask"), table) : Value();
                if (const Value* group = mask.get("G"))
                    stream(*group, depth);
            });
        }
    };

    const std::optional<Object> object = resolve(page.object, table);
    if (!object)
        return false;
    const Value& dict = object->value;
    // /Contents is a stream or an array of them. stream() ignores what does not refer to a stream,
    // so both cases can be tried one after the other.
    if (const Value* contents = dict.get("Contents")) {
        stream(*contents, 0);
        const Value list = resolved(*contents, table);
        if (list.kind == Value::Kind::Array) {
            for (const Value& part : list.items) stream(part, 0);
        }
    }
    // The page's own resources replace inherited ones entirely, so the node above is looked at
    // only when the page has none.
    if (const Value* own = dict.get("Resources")) {
        resources(*own, 0);
    } else if (page.resourcesFrom) {
        const std::optional<Object> node = resolve(page.resourcesFrom, table);
        if (node && node->value.get("Resources"))
            resources(*node->value.get("Resources"), 0);
    }
    if (const Value* annotations = dict.get("Annots")) {
        each(*annotations, [&](const Value& item) {
            const Value annotation = resolved(item, table);
            const Value appearance =
                annotation.get("AP") ? resolved(*annotation.get("AP"), table) : Value();
            // The normal, rollover and down appearance of an annotation.
            for (const char* look : {"N", "R", "D"}) {
                const Value* entry = appearance.get(look);
                if (!entry)
                    continue;
                // An appearance is one stream or a dictionary of streams, one for each state. The
                // dictionary of a stream is told apart by its /Length or /Subtype.
                const Value states = resolved(*entry, table);
                if (states.kind == Value::Kind::Dict && !states.get("Subtype") &&
                    !states.get("Length"))
                    each(states, [&](const Value& state) { stream(state, 0); });
                else
                    stream(*entry, 0);
            }
        });
    }
    return over;
}

// --- The check -----------------------------------------------------------------------------

// The document's encryption, read from a first look at its cross-reference: its object
// streams are encrypted too, so the look that counts needs the key from the start.
void PdfStructure::Reader::readEncryption() {
    // A cheap test of the raw bytes that spares most documents the second reading done below.
    if (!bytes.contains("/Encrypt"))
        return;
    // A separate Reader without a key, so object streams unpacked still encrypted, and faults they
    // cause, go away with it and do not stay in this one's cache.
    Reader first(bytes);
    first.scan();
    first.xrefValid = first.readXref();
    const Table& table = first.xrefValid ? first.xref : first.scanned;
    const Value& trailer = first.xrefValid ? first.xrefTrailer : first.scanTrailer;
    const Value* encrypt = trailer.get("Encrypt");
    if (!encrypt)
        return;
    // Set before the key is known: if no key is found, pageFault() can then say why the pages
    // cannot be counted.
    encrypted = true;
    Value dict = *encrypt;
    if (dict.kind == Value::Kind::Ref) {
        const std::optional<Object> object = first.resolve(dict.ref, table);
        // An unreadable dictionary becomes an empty value, so the keys below take their defaults
        // and the handler does not count as standard.
        dict = object ? object->value : Value();
    }
    const auto string = [](const Value* value) {
        return value && value->kind == Value::Kind::String ? value->name : QByteArray();
    };
    const auto integer = [](const Value* value, qint64 otherwise) {
        return value && value->isInteger() ? qint64(value->number) : otherwise;
    };
    PdfDecryption::Keys keys;
    const Value* filter = dict.get("Filter");
    keys.standard = filter && filter->isName("Standard");
    keys.version = int(integer(dict.get("V"), 0));
    keys.revision = int(integer(dict.get("R"), 0));
    keys.lengthBits = int(integer(dict.get("Length"), 40));
    // A signed 32-bit field that some files write unsigned: 4294967292 becomes -4, the same bits.
    keys.permissions = qint32(integer(dict.get("P"), 0));
    keys.owner = string(dict.get("O"));
    keys.user = string(dict.get("U"));
    keys.ownerKey = string(dict.get("OE"));
    keys.userKey = string(dict.get("UE"));
    const Value* metadata = dict.get("EncryptMetadata");
    // Only an explicit false turns it off; an absent entry or one of another kind means true.
    keys.encryptMetadata = !(metadata && metadata->kind == Value::Kind::Bool && !metadata->number);
    if (const Value* ids = trailer.get("ID"); ids && !ids->items.empty())
        keys.firstId = string(&ids->items.front());
    // Version 4 and 5 name the stream cipher through a crypt filter.
    keys.streamMethod = keys.version >= 4 ? QByteArray("Identity") : QByteArray("V2");
    if (keys.version >= 4) {
        const Value* streams = dict.get("StmF");
        const Value* filters = dict.get("CF");
        // A missing or "Identity" filter leaves the method set above, which means that streams are
        // not encrypted.
        if (streams && streams->kind == Value::Kind::Name && streams->name != "Identity") {
            const Value* chosen = filters ? filters->get(streams->name) : nullptr;
            const Value* method = chosen ? chosen->get("CFM") : nullptr;
            keys.streamMethod =
                method && method->kind == Value::Kind::Name ? method->name : QByteArray("None");
            // In bytes or in bits, and 128 bits when not given, as the library reads it.
            const Value* length = chosen ? chosen->get("Length") : nullptr;
            const int given = length && length->isInteger() ? int(length->number) : 128;
            // Below 40 the number can only be bytes: 16 becomes 128 bits, while 128 stays as it
            // is.
            keys.lengthBits = given < 40 ? given * 8 : given;
        }
    }
    decryption = PdfDecryption::withoutPassword(keys);
}

// The order matters. The key must be there before any object stream is unpacked, since results are
// cached; scan() supplies the headers that kidsNodes() searches; and the pages are listed only
// after the tree has passed the check, because listPages() would not end on a loop.
PdfStructure::PdfStructure(const QByteArray& bytes) : reader_(std::make_unique<Reader>(bytes)) {
    Reader& r = *reader_;
    r.readEncryption();
    r.scan();
    r.xrefValid = r.readXref();
    const std::vector<quint32> nodes = r.kidsNodes();
    // Unpacking object streams during the scan or the cross-reference may already have set a
    // fault.
    if (r.fault)
        return;
    // Both readings the library may make of the file: its cross-reference, and what it
    // rebuilds when that is broken. Either must be a tree.
    for (const auto& [table, trailer, valid] :
         {std::tuple<const Table&, const Value&, bool>{r.xref, r.xrefTrailer, r.xrefValid},
          std::tuple<const Table&, const Value&, bool>{r.scanned, r.scanTrailer, true}}) {
        if (!valid)
            continue;
        if (std::optional<QString> fault = r.checkTree(table, nodes, r.pagesRoot(table, trailer))) {
            r.fault = fault;
            return;
        }
        // Looking up nodes may have loaded further object streams and set the fault without
        // checkTree() returning it.
        if (r.fault)
            return;
    }
    r.primary = r.xrefValid ? &r.xref : &r.scanned;
    // Without a root the page list stays empty, and pageFault() then has nothing to measure.
    if (const quint32 root = r.pagesRoot(*r.primary, r.xrefValid ? r.xrefTrailer : r.scanTrailer))
        r.listPages(*r.primary, root);
}

// Defined here because destroying the unique_ptr needs the complete Reader, which only this source
// file has.
PdfStructure::~PdfStructure() = default;

std::optional<QString> PdfStructure::documentFault() const {
    return reader_->fault;
}

// `page` counts from 0 and `pageCount` is the library's count. Nothing returned means that no
// fault was found, which is also the answer when the measuring was cancelled.
std::optional<QString> PdfStructure::pageFault(int page, int pageCount,
                                               const std::atomic<bool>* cancelled) const {
    const Reader& r = *reader_;
    if (r.fault)
        return r.fault;
    // Opened by the library without a password, but with a key this look did not find: what
    // its pages unpack to cannot be counted.
    if (r.encrypted && !r.decryption)
        return encryptionMessage();
    if (!r.primary || page < 0)
        return std::nullopt;
    // Equal counts are taken to mean that both number the pages alike, so only the page asked for
    // is measured.
    if (int(r.pages.size()) == pageCount && page < pageCount) {
        if (r.pageTooLarge(r.pages[page], cancelled))
            return pageMessage(page);
        return std::nullopt;
    }
    // The library counted the pages otherwise than this reading: which page is which is not
    // known, so every page this reading found is held to the bound, once.
    if (!r.everyPage) {
        std::optional<QString> found;
        for (std::size_t k = 0; k < r.pages.size() && !found; ++k) {
            // Nothing is stored when given up here, so the next call measures from the start.
            if (cancelled && *cancelled)
                return std::nullopt;
            if (r.pageTooLarge(r.pages[k], cancelled))
                found = pageMessage(int(k));
        }
        r.everyPage = found;
    }
    // The stored message serves only as a yes or no; the one returned names the page the caller
    // asked about.
    return *r.everyPage ? std::optional<QString>(pageMessage(page)) : std::nullopt;
}

QString PdfStructure::loopMessage() {
    return QStringLiteral(
        "Il documento PDF ha una struttura non valida (l’albero delle pagine "
        "rimanda a se stesso)");
}

QString PdfStructure::depthMessage() {
    return QStringLiteral(
        "Il documento PDF ha una struttura non valida (l’albero delle pagine "
        "è troppo profondo)");
}

QString PdfStructure::objectStreamMessage() {
    return QStringLiteral(
        "Il documento PDF ha una struttura non valida (un flusso di oggetti "
        "si espande oltre misura)");
}

QString PdfStructure::encryptionMessage() {
    return QStringLiteral(
        "Il documento PDF è cifrato in un modo che Vellutara non sa "
        "controllare");
}

// Takes the page counted from 0 and shows it counted from 1.
QString PdfStructure::pageMessage(int page) {
    return QStringLiteral("La pagina %1 del documento PDF è troppo grande per essere mostrata")
        .arg(page + 1);
}

}  // namespace vellutara::host
