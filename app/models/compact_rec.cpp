#include "models/compact_rec.h"

#include "kit/background_pool.h"
#include "models/app_error.h"
#include "models/json_decode.h"
#include "models/rec.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vellutara {

// How a value is held: null, a text's UTF-8 bytes, a whole number's eight bytes, or the JSON
// text of anything else (a real, a truth value, an object, a list).
enum class CompactRec::Kind : quint8 { null = 0, text = 1, whole = 2, json = 3 };

// A value found in the block.
struct CompactRec::Found {
    Kind kind;
    const char* bytes;
    qsizetype size;
};

namespace {

// The block: a count of entries, then per entry its key and kind in one 16-bit word and its
// length in another (0xFFFF: the length is in the four bytes that start the value), then the
// values one after the other.
constexpr int kKindBits = 2;
constexpr quint16 kMaxKeys = (1u << (16 - kKindBits)) - 1;
constexpr quint16 kLongValue = 0xFFFF;
constexpr qsizetype kEntryBytes = 4;

// The names of the keys, each held once for the whole App; records carry their numbers.
struct CompactKeys {
    QMutex lock;
    std::deque<std::string> names;
    std::unordered_map<std::string_view, quint16> numbers;

    std::optional<quint16> find(std::string_view name) {
        QMutexLocker locked(&lock);
        const auto found = numbers.find(name);
        if (found == numbers.end())
            return std::nullopt;
        return found->second;
    }

    quint16 add(std::string_view name) {
        QMutexLocker locked(&lock);
        if (const auto found = numbers.find(name); found != numbers.end())
            return found->second;
        if (names.size() >= kMaxKeys)
            throw DataError(QStringLiteral("troppi nomi di campo diversi nei record"));
        names.emplace_back(name);
        const auto number = quint16(names.size() - 1);
        numbers.emplace(names.back(), number);
        return number;
    }

    std::string name(quint16 number) {
        QMutexLocker locked(&lock);
        return names.at(number);
    }
};

CompactKeys& compactKeys() {
    static CompactKeys keys;
    return keys;
}

template <class T>
T readCompact(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T>
void appendCompact(QByteArray& bytes, T value) {
    bytes.append(reinterpret_cast<const char*>(&value), qsizetype(sizeof(T)));
}

// The block of a list's records, freed on the pool with the heap's freed room handed back
// after it: the block of a long list lies amid the room its reading took, which the heap
// would otherwise keep once the page that held the list has gone.
std::shared_ptr<const QByteArray> listBlock(QByteArray&& block) {
    return kit::sharedFreedAway(std::move(block));
}

// A record of the one entry `key`: value, for the reads that take Rec's long way.
Rec singleEntry(const char* key, Json value) {
    Json object = Json::object();
    object[key] = std::move(value);
    return Rec::of(std::move(object));
}

}  // namespace

CompactRec::CompactRec(const Json& value) {
    if (value.is_null())
        return;
    QByteArray bytes;
    encode(value, bytes);
    if (!bytes.isEmpty())
        attach(std::make_shared<const QByteArray>(std::move(bytes)), 0);
}

void CompactRec::attach(const std::shared_ptr<const QByteArray>& block, qsizetype start) {
    if (start < 0)
        return;
    block_ = block;
    at_ = block->constData() + start;
}

// An entry of a record on its way into the block: its key and kind, and its value (a text is
// read where it lies, only what is kept as JSON text is written anew).
struct CompactRec::Entry {
    quint16 head;
    std::string_view text;
    qint64 whole = 0;
};

namespace {

// Where the entries of the record being read keep the texts they do not point into.
thread_local std::deque<std::string> tEntryTexts;

}  // namespace

// Appends the record of one object to `out`: nothing for an empty object.
void CompactRec::encode(const Json& value, QByteArray& out) {
    if (!value.is_object()) {
        throw DataError(
            QStringLiteral("record atteso, trovato %1").arg(QString::fromUtf8(value.type_name())));
    }
    const Json::object_t& object = value.get_ref<const Json::object_t&>();
    if (object.empty())
        return;
    thread_local std::vector<Entry> entries;
    entries.clear();
    tEntryTexts.clear();
    for (const auto& [key, item] : object) {
        Entry entry;
        Kind kind = Kind::json;
        switch (item.type()) {
            case Json::value_t::null:
                kind = Kind::null;
                break;
            case Json::value_t::string:
                kind = Kind::text;
                entry.text = item.get_ref<const std::string&>();
                break;
            case Json::value_t::number_integer:
                kind = Kind::whole;
                entry.whole = item.get<qint64>();
                break;
            case Json::value_t::number_unsigned:
                if (item.get<quint64>() <= quint64(std::numeric_limits<qint64>::max())) {
                    kind = Kind::whole;
                    entry.whole = qint64(item.get<quint64>());
                    break;
                }
                entry.text = tEntryTexts.emplace_back(item.dump());
                break;
            default:
                entry.text = tEntryTexts.emplace_back(item.dump());
                break;
        }
        entry.head = quint16(compactKeys().add(key) << kKindBits | quint16(kind));
        entries.push_back(entry);
    }
    appendEntries(entries, out);
    entries.clear();
    tEntryTexts.clear();
}

void CompactRec::appendEntries(const std::vector<Entry>& entries, QByteArray& out) {
    if (entries.empty())
        return;
    if (entries.size() > std::numeric_limits<quint16>::max())
        throw DataError(QStringLiteral("record con troppi campi"));
    const auto kindOf = [](const Entry& entry) {
        return Kind(entry.head & ((1u << kKindBits) - 1));
    };
    const auto sizeOf = [&kindOf](const Entry& entry) {
        return kindOf(entry) == Kind::whole ? qsizetype(sizeof(qint64))
                                            : qsizetype(entry.text.size());
    };
    qsizetype valueBytes = 0;
    for (const Entry& entry : entries) {
        const qsizetype size = sizeOf(entry);
        valueBytes += size + (size >= kLongValue ? 4 : 0);
    }
    // A list's block grows by half again when full, not by each record.
    const qsizetype needed = out.size() + 2 + qsizetype(entries.size()) * kEntryBytes + valueBytes;
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() + out.capacity() / 2));
    appendCompact(out, quint16(entries.size()));
    for (const Entry& entry : entries) {
        const qsizetype size = sizeOf(entry);
        appendCompact(out, entry.head);
        appendCompact(out, size >= kLongValue ? kLongValue : quint16(size));
    }
    for (const Entry& entry : entries) {
        if (kindOf(entry) == Kind::whole) {
            appendCompact(out, entry.whole);
            continue;
        }
        if (qsizetype(entry.text.size()) >= kLongValue)
            appendCompact(out, quint32(entry.text.size()));
        out.append(entry.text.data(), qsizetype(entry.text.size()));
    }
}

CompactRec::Encoded CompactRec::encodeList(const Json& value) {
    checkList(value);
    Encoded encoded;
    encoded.starts.reserve(value.size());
    QByteArray block;
    for (const Json& element : value) {
        checkElement(element);
        if (element.is_null()) {
            encoded.starts.push_back(-1);
            continue;
        }
        const qsizetype start = block.size();
        encode(element, block);
        encoded.starts.push_back(block.size() > start ? start : -1);
    }
    // What the last growth left over goes back.
    block.squeeze();
    encoded.block = listBlock(std::move(block));
    return encoded;
}

void CompactRec::checkList(const Json& value) {
    if (!value.is_array()) {
        throw DataError(QStringLiteral("l'elenco non è un elenco (%1)")
                            .arg(QString::fromUtf8(value.type_name())));
    }
}

void CompactRec::checkElement(const Json& element) {
    if (!element.is_null() && !element.is_object()) {
        throw DataError(QStringLiteral("elemento non valido in l'elenco: %1")
                            .arg(QString::fromUtf8(element.type_name())));
    }
}

// Reads the list under one key of the answer's object from the JSON text, one event at a
// time: each element's values go into the block as its object closes, so what the answer holds
// beside its records is never more than one record's texts. Anything off the plain shape stops
// the reading (`plain` false) and leaves the verdict to the tree.
class CompactRec::ListReader {
public:
    ListReader(const char* key, Encoded& encoded, QByteArray& block,
               const BlockVisit* visit = nullptr)
        : key_(key), encoded_(encoded), block_(block), visit_(visit) {}

    bool plain = true;

    // Gathers what lies beside the list into `rest`, as a tree of its own.
    void keepRest(Json* rest) { rest_ = rest; }

    bool null() { return value(Json(), Kind::null); }
    bool boolean(bool truth) { return value(Json(truth), Kind::json); }
    bool number_integer(Json::number_integer_t number) { return value(Json(number), Kind::whole); }
    bool number_unsigned(Json::number_unsigned_t number) {
        const bool whole = number <= quint64(std::numeric_limits<qint64>::max());
        return value(Json(number), whole ? Kind::whole : Kind::json);
    }
    bool number_float(Json::number_float_t number, const std::string&) {
        return value(Json(number), Kind::json);
    }
    bool string(std::string& text) { return value(Json(std::move(text)), Kind::text); }
    bool binary(Json::binary_t&) { return stop(); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        if (!nested_.empty()) {
            nestedKey_ = std::move(name);
            return true;
        }
        if (!restOpen_.empty()) {
            restKey_ = std::move(name);
            return true;
        }
        if (depth_ == 1) {
            // The list's key twice: the tree keeps the last; let it.
            if (name == key_ && seen_)
                return stop();
            inList_ = name == key_;
            seen_ = seen_ || inList_;
            if (!inList_)
                restKey_ = std::move(name);
            return true;
        }
        if (depth_ == 3 && inList_) {
            const quint16 number = compactKeys().add(name);
            for (const Entry& entry : entries_) {
                if (entry.head >> kKindBits == number)
                    return stop();
            }
            fieldKey_ = number;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return stop();
    }

private:
    bool stop() {
        plain = false;
        return false;
    }

    // A value where the reading is: a field of a record, an element of the list, the list
    // itself, or something else of the answer (passed over).
    bool value(Json&& item, Kind kind) {
        if (!nested_.empty())
            return addNested(std::move(item));
        if (!restOpen_.empty()) {
            placeIn(*restOpen_.back(), restKey_, std::move(item));
            return true;
        }
        if (depth_ == 0)
            return stop();
        if (depth_ == 1) {
            // The list itself: null is no list; any other lone value is not one.
            if (inList_)
                return kind == Kind::null ? true : stop();
            if (rest_)
                placeIn(*rest_, restKey_, std::move(item));
            return true;
        }
        if (!inList_)
            return true;
        if (depth_ == 2) {
            if (kind != Kind::null)
                return stop();
            if (visit_)
                (*visit_)(nullptr);
            else
                encoded_.starts.push_back(-1);
            return true;
        }
        if (depth_ != 3)
            return true;
        Entry entry;
        entry.head = quint16(fieldKey_ << kKindBits | quint16(kind));
        if (kind == Kind::whole)
            entry.whole =
                item.is_number_unsigned() ? qint64(item.get<quint64>()) : item.get<qint64>();
        else if (kind == Kind::text)
            entry.text = tEntryTexts.emplace_back(std::move(item.get_ref<std::string&>()));
        else if (kind == Kind::json)
            entry.text = tEntryTexts.emplace_back(item.dump());
        entries_.push_back(entry);
        return true;
    }

    bool open(Json&& container) {
        if (depth_ >= kMaxAnswerDepth)
            return stop();
        const bool object = container.is_object();
        if (!nested_.empty() || (inList_ && depth_ == 3)) {
            ++depth_;
            return openNested(std::move(container));
        }
        if (rest_ && (!restOpen_.empty() || (depth_ == 1 && !inList_))) {
            Json& parent = restOpen_.empty() ? *rest_ : *restOpen_.back();
            restOpen_.push_back(placeIn(parent, restKey_, std::move(container)));
            ++depth_;
            return true;
        }
        if (depth_ == 0 && !object)
            return stop();
        if (depth_ == 0 && rest_)
            *rest_ = Json::object();
        if (inList_ && depth_ == 1 && object)
            return stop();
        if (inList_ && depth_ == 2) {
            if (!object)
                return stop();
            entries_.clear();
            tEntryTexts.clear();
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (!nested_.empty()) {
            Json* done = nested_.back();
            nested_.pop_back();
            if (!nested_.empty())
                return true;
            Entry entry;
            entry.head = quint16(fieldKey_ << kKindBits | quint16(Kind::json));
            entry.text = tEntryTexts.emplace_back(done->dump());
            nestedRoot_ = Json();
            entries_.push_back(entry);
            return true;
        }
        if (!restOpen_.empty()) {
            restOpen_.pop_back();
            return true;
        }
        if (inList_ && depth_ == 2) {
            if (visit_) {
                QByteArray own;
                appendEntries(entries_, own);
                (*visit_)(own.isEmpty() ? nullptr
                                        : std::make_shared<const QByteArray>(std::move(own)));
            } else {
                const qsizetype start = block_.size();
                appendEntries(entries_, block_);
                encoded_.starts.push_back(block_.size() > start ? start : -1);
            }
            entries_.clear();
            tEntryTexts.clear();
        } else if (inList_ && depth_ == 1) {
            inList_ = false;
        }
        return true;
    }

    // The values of a field that holds an object or a list are gathered as a tree of their
    // own and kept as its text, as the tree of the whole answer would have them.
    bool openNested(Json&& container) {
        if (nested_.empty()) {
            nestedRoot_ = std::move(container);
            nested_.push_back(&nestedRoot_);
            return true;
        }
        nested_.push_back(placeIn(*nested_.back(), nestedKey_, std::move(container)));
        return true;
    }

    bool addNested(Json&& item) {
        placeIn(*nested_.back(), nestedKey_, std::move(item));
        return true;
    }

    // `item` put in the open `parent` (under `key` in an object, as the tree puts a key met
    // twice: the later value in the earlier's place); where it now lies.
    static Json* placeIn(Json& parent, const std::string& key, Json&& item) {
        if (parent.is_array()) {
            parent.push_back(std::move(item));
            return &parent.back();
        }
        return &(parent[key] = std::move(item));
    }

    std::string key_;
    Encoded& encoded_;
    QByteArray& block_;
    const BlockVisit* visit_;
    int depth_ = 0;
    bool inList_ = false;
    bool seen_ = false;
    quint16 fieldKey_ = 0;
    std::vector<Entry> entries_;
    Json nestedRoot_;
    std::vector<Json*> nested_;
    std::string nestedKey_;
    // What lies beside the list, and the containers of it still open.
    Json* rest_ = nullptr;
    std::vector<Json*> restOpen_;
    std::string restKey_;
};

std::optional<CompactRec::Encoded> CompactRec::encodeListUnder(QByteArrayView text,
                                                               const char* key) {
    return encodeListUnder(text, key, nullptr);
}

std::optional<CompactRec::Encoded> CompactRec::encodeListUnder(QByteArrayView text, const char* key,
                                                               Json* rest) {
    Encoded encoded;
    QByteArray block;
    ListReader reader(key, encoded, block);
    reader.keepRest(rest);
    const bool read = Json::sax_parse(text.begin(), text.end(), &reader);
    tEntryTexts.clear();
    if (!read || !reader.plain)
        return std::nullopt;
    block.squeeze();
    encoded.block = listBlock(std::move(block));
    return encoded;
}

bool CompactRec::visitListUnder(QByteArrayView text, const char* key, const BlockVisit& visit) {
    Encoded unused;
    QByteArray block;
    ListReader reader(key, unused, block, &visit);
    // What a visit throws leaves the reading as it is: the texts it held go with it.
    struct TextsCleared {
        ~TextsCleared() { tEntryTexts.clear(); }
    } cleared;
    return Json::sax_parse(text.begin(), text.end(), &reader) && reader.plain;
}

template <class Visit>
void CompactRec::eachEntry(Visit&& visit) const {
    if (!at_)
        return;
    const char* block = at_;
    const auto count = readCompact<quint16>(block);
    const char* table = block + 2;
    const char* value = table + qsizetype(count) * kEntryBytes;
    for (quint16 entry = 0; entry < count; ++entry) {
        const auto head = readCompact<quint16>(table + entry * kEntryBytes);
        const auto length = readCompact<quint16>(table + entry * kEntryBytes + 2);
        qsizetype size = length;
        qsizetype skip = 0;
        if (length == kLongValue) {
            size = readCompact<quint32>(value);
            skip = 4;
        }
        if (visit(quint16(head >> kKindBits),
                  Found{Kind(head & ((1u << kKindBits) - 1)), value + skip, size}))
            return;
        value += skip + size;
    }
}

std::optional<CompactRec::Found> CompactRec::find(const char* key) const {
    if (!at_)
        return std::nullopt;
    const std::optional<quint16> number = compactKeys().find(key);
    if (!number)
        return std::nullopt;
    std::optional<Found> found;
    eachEntry([&](quint16 entryNumber, const Found& entry) {
        if (entryNumber != *number)
            return false;
        found = entry;
        return true;
    });
    return found;
}

bool CompactRec::has(const char* key) const {
    return find(key).has_value();
}

Json CompactRec::valueOf(const Found& found) {
    switch (found.kind) {
        case Kind::null:
            return Json();
        case Kind::text:
            return Json(std::string(found.bytes, std::size_t(found.size)));
        case Kind::whole:
            return Json(readCompact<qint64>(found.bytes));
        case Kind::json:
            break;
    }
    return decodeJson(QByteArrayView(found.bytes, found.size));
}

Json CompactRec::raw(const char* key) const {
    const std::optional<Found> found = find(key);
    return found ? valueOf(*found) : Json();
}

Json CompactRec::json() const {
    Json object = Json::object();
    eachEntry([&object](quint16 number, const Found& entry) {
        object[compactKeys().name(number)] = valueOf(entry);
        return false;
    });
    return object;
}

Rec CompactRec::rec() const {
    return Rec::of(json());
}

QString CompactRec::toString() const {
    return jsonText(json());
}

bool CompactRec::sameRecord(const CompactRec& other) const {
    return at_ == other.at_;
}

std::optional<qint64> CompactRec::iN(const char* key) const {
    const std::optional<Found> found = find(key);
    if (!found || found->kind == Kind::null)
        return std::nullopt;
    if (found->kind == Kind::whole)
        return readCompact<qint64>(found->bytes);
    return singleEntry(key, raw(key)).iN(key);
}

qint64 CompactRec::i(const char* key) const {
    return iN(key).value_or(0);
}

QString CompactRec::s(const char* key, const QString& fallback) const {
    const std::optional<Found> found = find(key);
    if (!found || found->kind == Kind::null)
        return fallback;
    if (found->kind == Kind::text)
        return QString::fromUtf8(found->bytes, found->size);
    if (found->kind == Kind::whole)
        return QString::number(readCompact<qint64>(found->bytes));
    return singleEntry(key, raw(key)).s(key, fallback);
}

std::optional<QString> CompactRec::n(const char* key) const {
    const std::optional<Found> found = find(key);
    if (!found || found->kind == Kind::null)
        return std::nullopt;
    QString text = s(key);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

double CompactRec::dbl(const char* key) const {
    return dblN(key).value_or(0.0);
}

std::optional<double> CompactRec::dblN(const char* key) const {
    const std::optional<Found> found = find(key);
    if (!found || found->kind == Kind::null)
        return std::nullopt;
    if (found->kind == Kind::whole)
        return double(readCompact<qint64>(found->bytes));
    return singleEntry(key, raw(key)).dblN(key);
}

bool CompactRec::b(const char* key) const {
    const std::optional<Found> found = find(key);
    if (!found || found->kind == Kind::null || found->kind == Kind::text)
        return false;
    if (found->kind == Kind::whole)
        return readCompact<qint64>(found->bytes) == 1;
    return singleEntry(key, raw(key)).b(key);
}

std::optional<Rec> CompactRec::o(const char* key) const {
    const std::optional<Found> found = find(key);
    if (!found || found->kind != Kind::json)
        return std::nullopt;
    return singleEntry(key, raw(key)).o(key);
}

std::vector<Rec> CompactRec::l(const char* key) const {
    const std::optional<Found> found = find(key);
    if (!found || found->kind == Kind::null)
        return {};
    return singleEntry(key, raw(key)).l(key);
}

QStringList CompactRec::strs(const char* key) const {
    const std::optional<Found> found = find(key);
    if (!found || found->kind == Kind::null)
        return {};
    return singleEntry(key, raw(key)).strs(key);
}

const CompactRec& CompactRec::expect(std::initializer_list<const char*> wholes,
                                     std::initializer_list<const char*> records,
                                     std::initializer_list<const char*> lists) const {
    for (const char* key : wholes) iN(key);
    if (records.size() > 0 || lists.size() > 0)
        rec().expect({}, records, lists);
    return *this;
}

}  // namespace vellutara
