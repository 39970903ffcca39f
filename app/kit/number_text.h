#pragma once

// Exact decimal text of numbers. Doubles are read through their shortest round-trip decimal
// digits, so rounding works on what the user sees (1.005 rounds to 1.01) rather than on the
// binary value just below it.

#include <QString>

#include <optional>

namespace vellutara {

// A finite number as decimal digits, rounded half away from zero.
struct DecimalParts {
    bool negative = false;
    QString whole;     // at least one digit, no leading zeros beyond one
    QString fraction;  // between minFraction and maxFraction digits
};

// Rounds to at most `maxFraction` decimals, dropping trailing zeros beyond `minFraction`.
// A result of zero is never negative.
DecimalParts decimalParts(double value, int maxFraction, int minFraction);

// Groups the whole part by three with `separator` ("1234567" -> "1.234.567").
QString groupThousands(const QString& whole, QChar separator);

// Italian digits: "-" when negative, thousands dots, decimal comma. Without
// `groupFourDigits` a whole part of exactly four digits is written without its dot (1234,5).
QString italianDigits(const DecimalParts& parts, bool groupFourDigits = true);

// The text form the service's own runtime gives a double: integral values keep ".0" (3.0),
// others their shortest digits (12.5, 0.30000000000000004), exponents from 1e21 and below 1e-6.
QString doubleText(double value);

// Reads a number written with a decimal point: optional sign, digits with an optional point,
// an optional exponent, blanks around. Nothing for anything else, including nan and inf.
std::optional<double> parseDotDecimal(const QString& text);

}  // namespace vellutara
