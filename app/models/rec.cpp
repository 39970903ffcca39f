/*
 * Reads JSON objects through a record that pairs shared ownership of a whole document with a
 * pointer to one object inside it. The factories settle the value's type first, so the accessors
 * can search the node without checking it. Nested records and list elements copy the same shared
 * pointer, so one kept row keeps the entire document in memory. Keyed reads go through raw, which
 * makes an absent key and a null look alike. On a wrong type the whole-number and list reads throw
 * a DataError, while the others convert to text or fall back.
 */
#include "models/rec.h"

#include "kit/number_text.h"
#include "kit/saturating.h"
#include "models/app_error.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellutara {

namespace {

constexpr qint64 kMaxWhole = std::numeric_limits<qint64>::max();

// One static null, so that raw can return a reference even when the key is absent.
const Json& _null() {
    static const Json null;
    return null;
}

// Shared by all default records, so an empty Rec still has a real object behind node_ and costs no
// allocation of its own.
const std::shared_ptr<const Json>& _emptyObject() {
    static const auto empty = std::make_shared<const Json>(Json::object());
    return empty;
}

QString _typeName(const Json& value) {
    return QString::fromUtf8(value.type_name());
}

// Strict about type, lenient about value: 12.7 gives 12, the text "12" throws, and a number
// jsonWhole cannot express (NaN, infinity) counts as 0. The key is there for the message.
qint64 _whole(const Json& value, const char* key) {
    if (value.is_number())
        return jsonWhole(value).value_or(0);
    throw DataError(QStringLiteral("\"%1\" non è un numero (%2)")
                        .arg(QString::fromUtf8(key), _typeName(value)));
}

}  // namespace

std::optional<qint64> jsonWhole(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return value.get<qint64>();
        case Json::value_t::number_unsigned:
            // Clamped while still unsigned: 9223372036854775808 becomes 9223372036854775807, where
            // a bare cast would turn it negative.
            return qint64(std::min(value.get<quint64>(), quint64(kMaxWhole)));
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            if (!std::isfinite(number))
                return std::nullopt;
            return kit::saturatingInt64(number);
        }
        default:
            return std::nullopt;
    }
}

// Calls itself for nested values and puts no quotes around texts, so {"a":"x","b":[1,2]} becomes
// {a: x, b: [1, 2]}. The result is for showing and cannot be parsed back as JSON.
QString jsonText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return QStringLiteral("null");
        case Json::value_t::string:
            return QString::fromStdString(value.get_ref<const std::string&>());
        case Json::value_t::boolean:
            return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        case Json::value_t::number_integer:
            return QString::number(value.get<qint64>());
        case Json::value_t::number_unsigned:
            return QString::number(value.get<quint64>());
        case Json::value_t::number_float:
            return doubleText(value.get<double>());
        case Json::value_t::object: {
            QStringList entries;
            for (const auto& [key, item] : value.items()) {
                entries << QString::fromStdString(key) + QStringLiteral(": ") + jsonText(item);
            }
            return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
        case Json::value_t::array: {
            QStringList entries;
            for (const Json& item : value) entries << jsonText(item);
            return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
    }
    return QString();
}

// node_ is read from document_, which works because the class declares document_ first.
Rec::Rec() : document_(_emptyObject()), node_(document_.get()) {}

Rec::Rec(std::shared_ptr<const Json> document, const Json* node)
    : document_(std::move(document)), node_(node) {}

Rec Rec::of(std::shared_ptr<const Json> document) {
    if (!document || document->is_null())
        return Rec();
    if (!document->is_object()) {
        throw DataError(QStringLiteral("record atteso, trovato %1").arg(_typeName(*document)));
    }
    // Taken before the move, which leaves the local pointer empty; the object itself stays where
    // it is, so the address remains good.
    const Json* node = document.get();
    return Rec(std::move(document), node);
}

Rec Rec::of(Json&& value) {
    return of(std::make_shared<const Json>(std::move(value)));
}

Rec Rec::of(const Json& value) {
    if (value.is_null())
        return Rec();
    if (!value.is_object())
        return of(Json(value));  // reports the wrong type, copies nothing big
    return of(std::make_shared<const Json>(value));
}

std::vector<Rec> Rec::list(std::shared_ptr<const Json> document) {
    if (!document || document->is_null())
        return {};
    const Json& array = *document;
    return elementsOf(document, array, QStringLiteral("l'elenco"));
}

// `array` must lie inside `document`, since the records point into the one and are kept alive by
// the other. A null element still yields an empty record, so positions match those of the list;
// one bad element fails the whole read.
std::vector<Rec> Rec::elementsOf(const std::shared_ptr<const Json>& document, const Json& array,
                                 const QString& what) {
    if (!array.is_array()) {
        throw DataError(QStringLiteral("%1 non è un elenco (%2)").arg(what, _typeName(array)));
    }
    std::vector<Rec> records;
    records.reserve(array.size());
    for (const Json& element : array) {
        if (element.is_null()) {
            records.emplace_back();
        } else if (element.is_object()) {
            // Built here and then pushed because the constructor is protected: emplace_back would
            // call it from the library's code, which has no access.
            records.push_back(Rec(document, &element));
        } else {
            throw DataError(
                QStringLiteral("elemento non valido in %1: %2").arg(what, _typeName(element)));
        }
    }
    return records;
}

std::vector<Rec> Rec::list(Json&& value) {
    return list(std::make_shared<const Json>(std::move(value)));
}

std::vector<Rec> Rec::list(const Json& value) {
    if (value.is_null())
        return {};
    return list(std::make_shared<const Json>(value));
}

// Runs the accessors for their exceptions and drops the results. Records need their own test
// because o answers nothing, without throwing, on a wrong type.
const Rec& Rec::expect(std::initializer_list<const char*> wholes,
                       std::initializer_list<const char*> records,
                       std::initializer_list<const char*> lists) const {
    for (const char* key : wholes) iN(key);
    for (const char* key : records) {
        const Json& value = raw(key);
        if (!value.is_null() && !value.is_object()) {
            throw DataError(QStringLiteral("\"%1\" non è un record (%2)")
                                .arg(QString::fromUtf8(key), _typeName(value)));
        }
    }
    for (const char* key : lists) l(key);
    return *this;
}

// True also for a key that holds null, which raw cannot tell from an absent one.
bool Rec::has(const char* key) const {
    return node_->contains(key);
}

// The reference points into the shared document, so it holds only as long as some record still
// owns that document.
const Json& Rec::raw(const char* key) const {
    const auto found = node_->find(key);
    return found == node_->end() ? _null() : *found;
}

qint64 Rec::i(const char* key) const {
    return iN(key).value_or(0);
}

std::optional<qint64> Rec::iN(const char* key) const {
    const Json& value = raw(key);
    if (value.is_null())
        return std::nullopt;
    return _whole(value, key);
}

// The fallback replaces an absent or null value, not an empty text. Other types arrive in text
// form, so the number 3 reads as "3".
QString Rec::s(const char* key, const QString& fallback) const {
    const Json& value = raw(key);
    return value.is_null() ? fallback : jsonText(value);
}

// Unlike s, treats an empty text as no value.
std::optional<QString> Rec::n(const char* key) const {
    const Json& value = raw(key);
    if (value.is_null())
        return std::nullopt;
    QString text = jsonText(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

double Rec::dbl(const char* key) const {
    return dblN(key).value_or(0.0);
}

// More lenient than iN: a value that is not a number is handed to the decimal parser as text
// instead of being refused for its type.
std::optional<double> Rec::dblN(const char* key) const {
    const Json& value = raw(key);
    if (value.is_null())
        return std::nullopt;
    if (value.is_number())
        return value.get<double>();
    return parseDotDecimal(jsonText(value));
}

// True for the boolean true and for a number equal to 1. Everything else is false, including 2 and
// the text "true".
bool Rec::b(const char* key) const {
    const Json& value = raw(key);
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() == 1.0;
    return false;
}

// The nested record shares ownership of the document, so it may outlive the record it came from.
std::optional<Rec> Rec::o(const char* key) const {
    const Json& value = raw(key);
    if (!value.is_object())
        return std::nullopt;
    return Rec(document_, &value);
}

std::vector<Rec> Rec::l(const char* key) const {
    const Json& value = raw(key);
    if (value.is_null())
        return {};
    return elementsOf(document_, value,
                      QLatin1Char('"') + QString::fromUtf8(key) + QLatin1Char('"'));
}

// Elements of every type are kept in text form, nulls too: [1, null, "a"] gives "1", "null", "a".
QStringList Rec::strs(const char* key) const {
    const Json& value = raw(key);
    QStringList texts;
    if (value.is_null())
        return texts;
    if (!value.is_array()) {
        throw DataError(QStringLiteral("\"%1\" non è un elenco (%2)")
                            .arg(QString::fromUtf8(key), _typeName(value)));
    }
    for (const Json& element : value) texts << jsonText(element);
    return texts;
}

QString Rec::toString() const {
    return jsonText(*node_);
}

MyCompany::MyCompany(const Json& object) : Rec(Rec::of(object)) {}

// Stricter than Rec::s: a number under the key gives an empty text, not its digits.
QString formText(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string()
               ? QString::fromStdString(found->get<std::string>())
               : QString();
}

}  // namespace vellutara
