/*
 * Turns decimal text, doubles and JSON numbers into whole millionths and back, and does the
 * arithmetic on them. Text takes one path: _readDecimal splits it into sign, digits and exponent,
 * then _micros shifts and rounds those digits into a qint64; fromDouble prints its double first so
 * as to join that path. Cents and products are rounded by _centsOf, in 128 bits. Results that do
 * not fit stop at kMin or kMax, except in parse, which returns nothing.
 */
#include "models/money.h"

#include "kit/saturating.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vellutara {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

using Wide = unsigned __int128;

// Digits of a decimal number as read from its text: the value is ±digits × 10^exponent.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    qint64 exponent = 0;
};

bool _isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads [+-]?(d+.?d*|.d+)([eE][+-]?d+)? exactly; nothing for anything else.
std::optional<DecimalDigits> _readDecimal(std::string_view text) {
    DecimalDigits read;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        read.negative = text[at++] == '-';
    std::size_t mantissaDigits = 0;
    qint64 fractionDigits = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (_isDigit(c)) {
            read.digits.push_back(c);
            ++mantissaDigits;
            if (point)
                ++fractionDigits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    qint64 exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negativeExponent = text[at++] == '-';
        // Stops "1e" and "1e+": the digit loop would run zero times and the end check below would
        // accept them as 1.
        if (at == text.size())
            return std::nullopt;
        for (; at < text.size() && _isDigit(text[at]); ++at) {
            // Any exponent past a few hundred already means zero or out of range.
            exponent = std::min<qint64>(exponent * 10 + (text[at] - '0'), 100'000);
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (at != text.size())
        return std::nullopt;
    // Each digit after the point lowers the exponent by one: "1.25e3" gives digits 125 and
    // exponent 3 - 2 = 1, which is 1250.
    read.exponent = exponent - fractionDigits;
    return read;
}

// The decimal as millionths, rounded half away from zero; nothing beyond the range.
std::optional<qint64> _micros(const DecimalDigits& decimal) {
    std::string digits = decimal.digits;
    // With zeros alone the search returns npos, which min() turns into the whole length, so the
    // text empties and counts as zero.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty())
        return 0;
    // Shift so the units are millionths.
    const qint64 shift = decimal.exponent + 6;
    bool roundUp = false;
    if (shift < 0) {
        const qint64 dropped = -shift;
        // More places dropped than digits held means less than a tenth of a millionth, so nothing
        // rounds up. With equal counts the first digit still decides: 0.0000005 is digit 5 with
        // shift -1, and rounds up to 1.
        if (dropped > qint64(digits.size())) {
            digits.clear();
        } else {
            roundUp = digits[digits.size() - dropped] >= '5';
            digits.resize(digits.size() - dropped);
        }
    } else {
        if (shift > 19)
            return std::nullopt;
        digits.append(std::size_t(shift), '0');
    }
    if (digits.size() > 19)
        return std::nullopt;
    Wide magnitude = 0;
    for (char c : digits) magnitude = magnitude * 10 + unsigned(c - '0');
    if (roundUp)
        ++magnitude;
    // The negative side reaches one further, to 2^63; that magnitude does not fit in a qint64 to
    // be negated, hence the separate kMin below.
    const unsigned __int128 limit = decimal.negative ? Wide(kMax) + 1 : Wide(kMax);
    if (magnitude > limit)
        return std::nullopt;
    if (decimal.negative)
        return magnitude == Wide(kMax) + 1 ? kMin : -qint64(magnitude);
    return qint64(magnitude);
}

// An exact product, in units of 10^-12 euro, rounded half away from zero to cents.
qint64 _centsOf(__int128 product, __int128 unitsPerCent) {
    // Division truncates toward zero and the rest keeps the product's sign, so each sign is tested
    // apart: 1005000 over 10000 is 100 rest 5000, which becomes 101, and -1005000 becomes -101.
    __int128 cents = product / unitsPerCent;
    const __int128 rest = product % unitsPerCent;
    if (rest * 2 >= unitsPerCent)
        ++cents;
    else if (rest * 2 <= -unitsPerCent)
        --cents;
    if (cents > kMax)
        return kMax;
    if (cents < kMin)
        return kMin;
    return qint64(cents);
}

}  // namespace

Money Money::fromDouble(double value) {
    if (std::isnan(value))
        return Money();
    // to_chars would write "inf", which _readDecimal refuses, and the amount would end as zero.
    if (std::isinf(value))
        return Money(value > 0 ? kMax : kMin);
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::optional<DecimalDigits> decimal =
        _readDecimal(std::string_view(buffer, written.ptr - buffer));
    if (!decimal)
        return Money();
    return Money(_micros(*decimal).value_or(value > 0 ? kMax : kMin));
}

std::optional<Money> Money::parse(QStringView text) {
    const QByteArray ascii = text.trimmed().toLatin1();
    const std::optional<DecimalDigits> decimal =
        _readDecimal(std::string_view(ascii.constData(), std::size_t(ascii.size())));
    if (!decimal)
        return std::nullopt;
    const std::optional<qint64> micros = _micros(*decimal);
    if (!micros)
        return std::nullopt;
    return Money(*micros);
}

std::optional<Money> Money::fromJson(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return Money(scaled(value.get<qint64>(), kScale));
        case Json::value_t::number_unsigned: {
            const quint64 whole = value.get<quint64>();
            // Compared as unsigned before the cast, which would turn a value above kMax negative;
            // a smaller one can still saturate in scaled().
            return Money(whole > quint64(kMax) ? kMax : scaled(qint64(whole), kScale));
        }
        case Json::value_t::number_float:
            return fromDouble(value.get<double>());
        default:
            return std::nullopt;
    }
}

qint64 Money::cents() const {
    return _centsOf(micros_, 10'000);
}

Money Money::operator-() const {
    return Money(micros_ == kMin ? kMax : -micros_);
}

Money Money::operator+(const Money& other) const {
    return Money(kit::saturatingAdd(micros_, other.micros_));
}

Money Money::operator-(const Money& other) const {
    return Money(kit::saturatingSub(micros_, other.micros_));
}

Money Money::times(double factor) const {
    // Both operands are in millionths, so the product is at most 2^126 and fits. For 0.125 × 3,
    // 125000 × 3000000 over 10^10 is 37 with exactly half left over, so 38 cents.
    const __int128 product = __int128(micros_) * fromDouble(factor).micros_;
    return fromCents(_centsOf(product, __int128(kScale) * 10'000));
}

Money Money::percent(double rate) const {
    // The extra 100 in the divisor applies the per cent before the single rounding: 22 % of 10.25
    // is 2.255, so 226 cents.
    const __int128 product = __int128(micros_) * fromDouble(rate).micros_;
    return fromCents(_centsOf(product, __int128(kScale) * 10'000 * 100));
}

double Money::toDouble() const {
    // Below 2^53 both operands are exact doubles and the division rounds once, correctly.
    constexpr qint64 kExact = qint64(1) << 53;
    if (micros_ > -kExact && micros_ < kExact)
        return double(micros_) / double(kScale);
    // Past that bound the conversion to double could round before the division rounds again;
    // parsing the decimal text rounds once.
    const std::string digits = text().toStdString();
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

Json Money::toJson() const {
    if (micros_ % kScale == 0)
        return Json(micros_ / kScale);
    return Json(toDouble());
}

QString Money::text() const {
    const quint64 magnitude = micros_ < 0 ? quint64(0) - quint64(micros_) : quint64(micros_);
    QString text = micros_ < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / quint64(kScale));
    // Padding keeps the zeros right after the point: 50000 millionths become "050000", then "05",
    // so the text is 0.05.
    QString fraction = QString::number(magnitude % quint64(kScale)).rightJustified(6, u'0');
    while (fraction.endsWith(u'0')) fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return text;
}

}  // namespace vellutara
