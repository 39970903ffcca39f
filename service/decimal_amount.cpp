#include "decimal_amount.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <string>

namespace vellutara::service::decimal {

namespace {

// Past this many significant digits a text is not an amount.
constexpr int kMostDigits = 30;
// A scaled value stays below this: a thousand billion units in millionths.
constexpr __int128 kBound = __int128(1'000'000'000'000'000'000);

// round(numerator / denominator), half away from zero.
__int128 quotientHalfAway(__int128 numerator, __int128 denominator) {
    const bool negative = numerator < 0;
    const __int128 magnitude = negative ? -numerator : numerator;
    const __int128 quotient = (magnitude * 2 + denominator) / (denominator * 2);
    return negative ? -quotient : quotient;
}

__int128 tenTo(int power) {
    __int128 result = 1;
    for (int i = 0; i < power; ++i) result *= 10;
    return result;
}

// round(value × 10^decimals), half away from zero, of a decimal text as a person writes it or
// as the shortest form of a double gives it ("-12.5", "1e-07", "1.2345e+15").
std::optional<qint64> scaledText(const std::string& text, int decimals) {
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    };
    skipBlanks();
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    __int128 mantissa = 0;
    int significant = 0;
    int exponent = 0;
    bool anyDigit = false;
    bool afterPoint = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        anyDigit = true;
        if (mantissa != 0 || c != '0')
            ++significant;
        if (significant > kMostDigits)
            return std::nullopt;
        mantissa = mantissa * 10 + (c - '0');
        if (afterPoint)
            --exponent;
    }
    if (!anyDigit)
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negativePower = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            negativePower = text[at++] == '-';
        int power = 0;
        bool anyPowerDigit = false;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            anyPowerDigit = true;
            power = std::min(power * 10 + (text[at] - '0'), 1000);
        }
        if (!anyPowerDigit)
            return std::nullopt;
        exponent += negativePower ? -power : power;
    }
    skipBlanks();
    if (at != text.size())
        return std::nullopt;

    const int shift = exponent + decimals;
    __int128 scaled = 0;
    if (mantissa == 0) {
        scaled = 0;
    } else if (shift >= 0) {
        if (shift > 18 || mantissa >= kBound / tenTo(shift))
            return std::nullopt;
        scaled = mantissa * tenTo(shift);
    } else {
        // Below half a unit once shifted past every digit the mantissa can have.
        scaled = -shift > kMostDigits + 1 ? 0 : quotientHalfAway(mantissa, tenTo(-shift));
    }
    if (scaled >= kBound)
        return std::nullopt;
    return qint64(negative ? -scaled : scaled);
}

std::optional<qint64> scaled(const Json& value, int decimals) {
    if (value.is_number_integer()) {
        const __int128 whole = value.is_number_unsigned() ? __int128(value.get<quint64>())
                                                          : __int128(value.get<qint64>());
        const __int128 result = whole * tenTo(decimals);
        if (result >= kBound || result <= -kBound)
            return std::nullopt;
        return qint64(result);
    }
    if (value.is_number_float()) {
        // The shortest text that reads back as the double: the decimal the sender meant.
        return scaledText(
            QString::number(value.get<double>(), 'g', QLocale::FloatingPointShortest).toStdString(),
            decimals);
    }
    if (value.is_string())
        return scaledText(value.get_ref<const std::string&>(), decimals);
    return std::nullopt;
}

}  // namespace

std::optional<qint64> millionths(const Json& value) {
    return scaled(value, 6);
}

qint64 cents(const Json& value) {
    return scaled(value, 2).value_or(0);
}

qint64 roundedQuotient(__int128 numerator, __int128 denominator) {
    return qint64(quotientHalfAway(numerator, denominator));
}

qint64 productInCents(qint64 a, qint64 b) {
    return roundedQuotient(__int128(a) * b, __int128(kMillion) * kMillion / 100);
}

Json euro(qint64 cents) {
    if (cents % 100 == 0)
        return Json(cents / 100);
    return Json(double(cents) / 100.0);
}

}  // namespace vellutara::service::decimal
