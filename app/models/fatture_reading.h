#pragma once

// The reading rules of the invoicing records, shared by the records here and by the answers
// of the invoicing client (core/fatture_api). Each reads the value under one key of a JSON
// object; a wrong JSON type where a rule asks for one is a DataError naming the record and the
// key, and nothing of the record is kept.

#include "models/money.h"
#include "models/rec.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vellutara::detail {

// The object a record is read from; a DataError naming `record` for any other value.
const Json& recordObject(const Json& value, const char* record);

// The value under `key`, or null when absent.
const Json& valueAt(const Json& object, const char* key);

// Number-or-text: a JSON number as it is; any other value through its text form, read as a
// decimal number with a point; 0 when absent, null or not a number. Whole numbers are cut
// toward zero and stop at the ends of qint64.
qint64 lenientWhole(const Json& object, const char* key);
// The same rule for one value (an element of a list).
qint64 lenientWholeOf(const Json& value);
Money lenientMoney(const Json& object, const char* key);

// Text with default: the text form of any value (the number 12 is "12"); the default when
// absent or null.
QString textOr(const Json& object, const char* key, const QString& fallback = QString());

// Text form for keys the service always sends: as textOr, empty when absent or null (never
// the text "null").
inline QString textForm(const Json& object, const char* key) {
    return textOr(object, key);
}

// Optional text: a JSON string; nothing when absent or null; any other type fails.
std::optional<QString> optionalText(const Json& object, const char* key, const char* record);

// Optional number: a JSON number (whole fields cut it toward zero); nothing when absent or
// null; any other type fails.
std::optional<qint64> optionalWhole(const Json& object, const char* key, const char* record);
std::optional<double> optionalReal(const Json& object, const char* key, const char* record);
std::optional<Money> optionalMoney(const Json& object, const char* key, const char* record);

// Required number: a JSON number that must be there.
qint64 requiredWhole(const Json& object, const char* key, const char* record);
double requiredReal(const Json& object, const char* key, const char* record);
Money requiredMoney(const Json& object, const char* key, const char* record);

// List: the JSON array under `key`; nullptr when absent or null; any other type fails.
const Json* optionalList(const Json& object, const char* key, const char* record);
// A list of texts: each element in its text form; empty when absent or null.
QStringList textList(const Json& object, const char* key, const char* record);

// A JSON object under `key`: nullptr when absent or null; any other type fails.
const Json* optionalObject(const Json& object, const char* key, const char* record);

}  // namespace vellutara::detail
