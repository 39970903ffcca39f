/*
 * Reads single values out of a JSON object under three degrees of strictness. Every keyed reader
 * goes through valueAt, which makes an absent key and a null one look the same. Lenient readers
 * then fall back to 0 or a default, optional ones give nothing for null but throw on a wrong type,
 * and required ones throw on null too. The throwing readers share _wrongType, so their messages
 * have one form.
 */
#include "models/fatture_reading.h"

#include "kit/number_text.h"
#include "kit/saturating.h"
#include "models/app_error.h"

namespace vellutara::detail {

namespace {

// Never returns, so callers go straight on to read the value as the type they asked for. A text
// under a number key gives: fattura: "cliente_id" non è un numero (string).
[[noreturn]] void _wrongType(const char* record, const char* key, const char* expected,
                             const Json& value) {
    throw DataError(QStringLiteral("%1: \"%2\" non è %3 (%4)")
                        .arg(QString::fromUtf8(record), QString::fromUtf8(key),
                             QString::fromUtf8(expected), QString::fromUtf8(value.type_name())));
}

}  // namespace

// Gives back the same reference it was passed, so the caller's JSON must outlive its use.
const Json& recordObject(const Json& value, const char* record) {
    if (!value.is_object()) {
        throw DataError(QStringLiteral("%1: oggetto atteso, trovato %2")
                            .arg(QString::fromUtf8(record), QString::fromUtf8(value.type_name())));
    }
    return value;
}

const Json& valueAt(const Json& object, const char* key) {
    // Static because a reference to it is returned and must stay valid after the call.
    static const Json null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

qint64 lenientWhole(const Json& object, const char* key) {
    return lenientWholeOf(valueAt(object, key));
}

qint64 lenientWholeOf(const Json& value) {
    if (value.is_null())
        return 0;
    if (value.is_number())
        return jsonWhole(value).value_or(0);
    // Reached by values that are neither null nor a number: "17.9" gives 17, "abc" gives 0, and a
    // text beyond the range of qint64 stops at its end.
    return kit::saturatingInt64(parseDotDecimal(jsonText(value)).value_or(0.0));
}

Money lenientMoney(const Json& object, const char* key) {
    const Json& value = valueAt(object, key);
    if (value.is_null())
        return Money();
    if (value.is_number())
        return Money::fromJson(value).value_or(Money());
    return Money::parse(jsonText(value)).value_or(Money());
}

// An empty text is not null, so it is returned as it is and the fallback is not used.
QString textOr(const Json& object, const char* key, const QString& fallback) {
    const Json& value = valueAt(object, key);
    return value.is_null() ? fallback : jsonText(value);
}

std::optional<QString> optionalText(const Json& object, const char* key, const char* record) {
    const Json& value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        _wrongType(record, key, "un testo", value);
    // An empty text counts as present: the result holds "", which callers can tell from nothing.
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<qint64> optionalWhole(const Json& object, const char* key, const char* record) {
    const Json& value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        _wrongType(record, key, "un numero", value);
    // A number that jsonWhole cannot turn into a whole one reads as 0, not as absent.
    return jsonWhole(value).value_or(0);
}

std::optional<double> optionalReal(const Json& object, const char* key, const char* record) {
    const Json& value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        _wrongType(record, key, "un numero", value);
    return value.get<double>();
}

std::optional<Money> optionalMoney(const Json& object, const char* key, const char* record) {
    const Json& value = valueAt(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        _wrongType(record, key, "un numero", value);
    // Passed on as it comes: a number Money cannot hold leaves the field without a value, where
    // requiredMoney gives 0.
    return Money::fromJson(value);
}

// Needs no null test of its own: null is not a number, so an absent key fails here with the type
// "null" in the message.
qint64 requiredWhole(const Json& object, const char* key, const char* record) {
    const Json& value = valueAt(object, key);
    if (!value.is_number())
        _wrongType(record, key, "un numero", value);
    return jsonWhole(value).value_or(0);
}

double requiredReal(const Json& object, const char* key, const char* record) {
    const Json& value = valueAt(object, key);
    if (!value.is_number())
        _wrongType(record, key, "un numero", value);
    return value.get<double>();
}

Money requiredMoney(const Json& object, const char* key, const char* record) {
    const Json& value = valueAt(object, key);
    if (!value.is_number())
        _wrongType(record, key, "un numero", value);
    return Money::fromJson(value).value_or(Money());
}

// The pointer looks into `object` and is good only while that lives unchanged. An empty array
// gives a pointer, not nullptr, so callers can tell an empty list from an absent one.
const Json* optionalList(const Json& object, const char* key, const char* record) {
    const Json& value = valueAt(object, key);
    if (value.is_null())
        return nullptr;
    if (!value.is_array())
        _wrongType(record, key, "un elenco", value);
    return &value;
}

QStringList textList(const Json& object, const char* key, const char* record) {
    QStringList texts;
    if (const Json* list = optionalList(object, key, record)) {
        texts.reserve(qsizetype(list->size()));
        for (const Json& element : *list) texts << jsonText(element);
    }
    return texts;
}

// An empty object also gives a pointer; as with optionalList, it belongs to `object`.
const Json* optionalObject(const Json& object, const char* key, const char* record) {
    const Json& value = valueAt(object, key);
    if (value.is_null())
        return nullptr;
    if (!value.is_object())
        _wrongType(record, key, "un oggetto", value);
    return &value;
}

}  // namespace vellutara::detail
