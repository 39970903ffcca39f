#include "models/compact_rec.h"

#include "models/app_error.h"
#include "models/rec.h"

#include <QMutex>
#include <QMutexLocker>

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
    if (!value.is_object()) {
        throw DataError(
            QStringLiteral("record atteso, trovato %1").arg(QString::fromUtf8(value.type_name())));
    }
    const Json::object_t& object = value.get_ref<const Json::object_t&>();
    if (object.empty())
        return;
    struct Entry {
        quint16 head;
        std::string text;
        qint64 whole = 0;
    };
    std::vector<Entry> entries;
    entries.reserve(object.size());
    qsizetype valueBytes = 0;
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
                entry.text = item.dump();
                break;
            default:
                entry.text = item.dump();
                break;
        }
        entry.head = quint16(compactKeys().add(key) << kKindBits | quint16(kind));
        const qsizetype size =
            kind == Kind::whole ? qsizetype(sizeof(qint64)) : qsizetype(entry.text.size());
        valueBytes += size + (size >= kLongValue ? 4 : 0);
        entries.push_back(std::move(entry));
    }
    if (entries.size() > std::numeric_limits<quint16>::max())
        throw DataError(QStringLiteral("record con troppi campi"));
    data_.reserve(2 + qsizetype(entries.size()) * kEntryBytes + valueBytes);
    appendCompact(data_, quint16(entries.size()));
    for (const Entry& entry : entries) {
        const auto kind = Kind(entry.head & ((1u << kKindBits) - 1));
        const qsizetype size =
            kind == Kind::whole ? qsizetype(sizeof(qint64)) : qsizetype(entry.text.size());
        appendCompact(data_, entry.head);
        appendCompact(data_, size >= kLongValue ? kLongValue : quint16(size));
    }
    for (const Entry& entry : entries) {
        const auto kind = Kind(entry.head & ((1u << kKindBits) - 1));
        if (kind == Kind::whole) {
            appendCompact(data_, entry.whole);
            continue;
        }
        if (qsizetype(entry.text.size()) >= kLongValue)
            appendCompact(data_, quint32(entry.text.size()));
        data_.append(entry.text.data(), qsizetype(entry.text.size()));
    }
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

template <class Visit>
void CompactRec::eachEntry(Visit&& visit) const {
    if (data_.isEmpty())
        return;
    const char* block = data_.constData();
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
    if (data_.isEmpty())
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
    return Json::parse(std::string_view(found.bytes, std::size_t(found.size)));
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
    return data_.constData() == other.data_.constData();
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
