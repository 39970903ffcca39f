/*
 * Checks raw JSON amounts and dates before they become record fields, since the lenient readers
 * would turn an unreadable amount into a plain 0. expectFigureValues runs the key lists against a
 * lookup function, which lets the same checks serve records and bare JSON objects. The first value
 * that breaks a rule ends the run with a DataError.
 */
#include "models/figures.h"

#include "models/money.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace vellutara {

namespace {

// Only an empty text is blank; one holding spaces is checked like any other value.
bool _blank(const Json& value) {
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

QString _shown(const Json& value) {
    QString text =
        QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    // Keeps a long value from filling the error message. The replace handler above keeps dump from
    // throwing on broken UTF-8 while the message is being made.
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…");
    return text;
}

}  // namespace

bool isPlausibleAmount(const Json& value) {
    if (value.is_number()) {
        const double amount = value.get<double>();
        return std::isfinite(amount) && std::abs(amount) <= kMaxAmountEuro;
    }
    if (!value.is_string())
        return false;
    const QString text = QString::fromStdString(value.get_ref<const std::string&>());
    // Money reads the decimal point and refuses the comma, thousands marks and words; its
    // range is wider than the plausible one.
    const std::optional<Money> amount = Money::parse(text);
    // The cast comes before the division so that the fraction counts: 1000000000000.50 is refused,
    // 1000000000000 passes.
    return amount && std::abs(double(amount->micros()) / Money::kScale) <= kMaxAmountEuro;
}

bool isCalendarDate(const QString& text) {
    static const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,9})?)?)"
        R"((?:Z|[+-]\d{2}:?\d{2})?)?$)"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return false;
    const int year = match.captured(1).toInt();
    if (year < 1 || !QDate(year, match.captured(2).toInt(), match.captured(3).toInt()).isValid())
        return false;
    // An empty hour means the pattern matched no time part, so the day alone decides.
    if (match.captured(4).isEmpty())
        return true;
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    // A leap second is a real time of day.
    return hour < 24 && minute < 60 && second <= 60;
}

bool isCalendarDate(const Json& value) {
    return value.is_string() &&
           isCalendarDate(QString::fromStdString(value.get_ref<const std::string&>()));
}

// Each value is fully checked before the next key is asked for, because valueOf may reuse one
// buffer for its answers, as expectFigures does.
void expectFigureValues(const std::function<const Json&(const char*)>& valueOf,
                        const FigureKeys& keys) {
    const auto refuse = [](const char* key, const Json& value, const char* what) {
        throw DataError(QStringLiteral("\"%1\" non è %2 (%3)")
                            .arg(QString::fromUtf8(key), QString::fromUtf8(what), _shown(value)));
    };
    const auto amount = [&](const char* key, bool required) {
        const Json& value = valueOf(key);
        // A required key skips the blank test, so null or "" reaches the amount check and fails
        // there.
        if ((required || !_blank(value)) && !isPlausibleAmount(value))
            refuse(key, value, "un importo");
    };
    const auto date = [&](const char* key, bool required) {
        const Json& value = valueOf(key);
        if ((required || !_blank(value)) && !isCalendarDate(value))
            refuse(key, value, "una data");
    };
    for (const char* key : keys.amounts) amount(key, true);
    for (const char* key : keys.optionalAmounts) amount(key, false);
    for (const char* key : keys.dates) date(key, true);
    for (const char* key : keys.optionalDates) date(key, false);
}

const Json& expectFiguresOfObject(const Json& object, const FigureKeys& keys) {
    static const Json absent;
    // The lambda's stated return type matters: without it the lambda would return a copy, and the
    // reference handed on would dangle.
    expectFigureValues(
        [&object](const char* key) -> const Json& {
            if (!object.is_object())
                return absent;
            const auto found = object.find(key);
            return found == object.end() ? absent : *found;
        },
        keys);
    return object;
}

}  // namespace vellutara
