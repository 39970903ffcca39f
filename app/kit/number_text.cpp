/*
 * Writes doubles as decimal text and reads them back. Both ways of writing start from the shortest
 * digits that round-trip, not from the binary value, so rounding acts on the number as a person
 * would read it. One path rounds to parts (sign, whole, fraction) that are then grouped and
 * joined; the other writes every digit.
 */
#include "kit/number_text.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vellutara {

namespace {

// Shortest round-trip digits of |value| and the power of ten of the first digit:
// 1.005 -> ("1005", 0), 0.0012 -> ("12", -3).
struct Shortest {
    std::string digits;
    int exponent = 0;
};

// Takes the digits from scientific text such as "1.005e+00": those before the "e" without the
// point, then the signed exponent after it. The sign of the value is dropped, so callers add it.
// The value must be finite, which both callers check, since "inf" has no exponent to find.
Shortest _shortest(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    Shortest shortest;
    for (char c : text.substr(0, e)) {
        if (c != '.')
            shortest.digits.push_back(c);
    }
    shortest.exponent = std::atoi(text.c_str() + e + 1);
    return shortest;
}

}  // namespace

DecimalParts decimalParts(double value, int maxFraction, int minFraction) {
    DecimalParts parts;
    if (!std::isfinite(value))
        return parts;
    // This comes first because clamp needs its lower bound, 0, not to exceed maxFraction. A larger
    // minFraction is then lowered to maxFraction.
    maxFraction = std::max(maxFraction, 0);
    minFraction = std::clamp(minFraction, 0, maxFraction);

    // Place the digits on a grid of whole positions: index i holds the digit of 10^(exponent-i).
    const Shortest s = value == 0.0 ? Shortest{"0", 0} : _shortest(value);
    const int wholeDigits = std::max(s.exponent + 1, 1);
    // 0.0012 has exponent -3 and so gets three zeros, one for the whole part and two for the
    // fraction: "00012".
    const int leadingZeros = std::max(-s.exponent - 1, 0) + (s.exponent < 0 ? 1 : 0);
    std::string grid(s.exponent < 0 ? leadingZeros : 0, '0');
    grid += s.digits;
    // Pads one place beyond the last digit kept, so the digit that decides the rounding can always
    // be read: 1.5 at two places becomes "1500".
    if (int(grid.size()) < wholeDigits + maxFraction + 1) {
        grid.append(wholeDigits + maxFraction + 1 - grid.size(), '0');
    }
    // grid[0 .. wholeDigits) is the whole part; then the fraction.
    const bool roundUp = grid[wholeDigits + maxFraction] >= '5';
    std::string kept = grid.substr(0, wholeDigits + maxFraction);
    // Rounds halves away from zero, as the sign is not in the digits: 1.005 at two places keeps
    // "100" and becomes "101". Nines carry leftwards, so 9.99 at one place goes from "99" to "00"
    // and then gains a leading 1.
    if (roundUp) {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i >= 0) {
            ++kept[i];
        } else {
            kept.insert(kept.begin(), '1');
        }
    }
    // Counted from the end because a carry may have added a whole digit.
    const int whole = int(kept.size()) - maxFraction;
    std::string wholeText = kept.substr(0, whole);
    std::string fraction = kept.substr(whole);
    wholeText.erase(0, std::min(wholeText.find_first_not_of('0'), wholeText.size() - 1));
    while (int(fraction.size()) > minFraction && fraction.back() == '0') fraction.pop_back();

    // Tested after rounding, so -0.004 at two places shows no minus sign.
    const bool zero = wholeText == "0" && fraction.find_first_not_of('0') == std::string::npos;
    parts.negative = value < 0 && !zero;
    parts.whole = QString::fromStdString(wholeText);
    parts.fraction = QString::fromStdString(fraction);
    return parts;
}

// Puts a separator wherever the digits left are a multiple of three. Expects digits alone, since a
// sign would be counted as one.
QString groupThousands(const QString& whole, QChar separator) {
    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped.append(separator);
        grouped.append(whole.at(i));
    }
    return grouped;
}

QString italianDigits(const DecimalParts& parts, bool groupFourDigits) {
    QString text = parts.negative ? QStringLiteral("-") : QString();
    const bool keepWhole = !groupFourDigits && parts.whole.size() == 4;
    text += keepWhole ? parts.whole : groupThousands(parts.whole, QLatin1Char('.'));
    if (!parts.fraction.isEmpty())
        text += QLatin1Char(',') + parts.fraction;
    return text;
}

// Uses plain notation for exponents from -6 to 20 and an "e" form outside them, as in "1e+21" and
// "1.5e-7". Plain whole numbers end in ".0".
QString doubleText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Negative zero is not less than 0, so only signbit can tell it apart.
    if (value == 0.0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    const Shortest s = _shortest(value);
    QString text = value < 0 ? QStringLiteral("-") : QString();
    const QString digits = QString::fromStdString(s.digits);
    if (s.exponent >= 21 || s.exponent < -6) {
        text += digits.left(1);
        if (digits.size() > 1)
            text += QLatin1Char('.') + digits.mid(1);
        text += QLatin1Char('e') + (s.exponent > 0 ? QStringLiteral("+") : QString()) +
                QString::number(s.exponent);
        return text;
    }
    if (s.exponent < 0) {
        return text + QStringLiteral("0.") + QString(-s.exponent - 1, QLatin1Char('0')) + digits;
    }
    const int whole = s.exponent + 1;
    // 1500 has the digits "15" and four whole places, so two zeros are added.
    if (digits.size() <= whole) {
        return text + digits + QString(whole - digits.size(), QLatin1Char('0')) +
               QStringLiteral(".0");
    }
    return text + digits.left(whole) + QLatin1Char('.') + digits.mid(whole);
}

// The pattern admits "5." and ".5" but refuses empty text, "nan" and a decimal comma.
std::optional<double> parseDotDecimal(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    const std::string ascii = trimmed.toStdString();
    const char* first = ascii.c_str();
    // from_chars accepts a leading minus but no plus.
    if (*first == '+')
        ++first;
    double value = 0;
    const auto result = std::from_chars(first, ascii.c_str() + ascii.size(), value);
    // Text of the right shape can still be out of range, such as "1e999".
    if (result.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace vellutara
