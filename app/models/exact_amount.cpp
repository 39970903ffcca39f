/*
 * Fixed-point arithmetic on 128-bit whole numbers. Money values, factors and rates enter as
 * millionths, are scaled up to the finer unit, and return to Money only in roundedToCents. Sums,
 * differences, products and percentages go through exactTimes and exactPlus, which stop at an end
 * of the range instead of wrapping. Every whole-number division that must round uses
 * exactRoundedDivision, so cents, percentages and ratios treat halves alike.
 */
#include "models/exact_amount.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellutara {

namespace {

using ExactUnits = __int128;

// All 128 bits set, shifted right by one, give 2^127 - 1. The minimum lies one unit further from
// zero, so its negation does not fit.
constexpr ExactUnits kExactMax = ExactUnits((unsigned __int128)(-1) >> 1);
constexpr ExactUnits kExactMin = -kExactMax - 1;
// Money's millionths to units of an ExactAmount.
constexpr ExactUnits kExactPerMicro = ExactAmount::kScale / Money::kScale;
// Units in a cent.
constexpr ExactUnits kExactPerCent = ExactAmount::kScale / 100;
// A product of two millionths is in 10⁻¹² euro: that many units each.
constexpr ExactUnits kExactPerMicroSquared =
    ExactAmount::kScale / (ExactUnits(Money::kScale) * Money::kScale);
// A rate in millionths of a per cent is a fraction of 10⁸.
constexpr ExactUnits kExactRateDivisor = ExactUnits(Money::kScale) * 100;

ExactUnits exactEnd(bool negative) {
    return negative ? kExactMin : kExactMax;
}

// On overflow the true product's sign decides the end: negative when exactly one factor is
// negative.
ExactUnits exactTimes(ExactUnits a, ExactUnits b) {
    ExactUnits result = 0;
    return __builtin_mul_overflow(a, b, &result) ? exactEnd((a < 0) != (b < 0)) : result;
}

// A sum can overflow only when both terms have the same sign, so the sign of b alone picks the
// end.
ExactUnits exactPlus(ExactUnits a, ExactUnits b) {
    ExactUnits result = 0;
    return __builtin_add_overflow(a, b, &result) ? exactEnd(b < 0) : result;
}

// round(numerator ÷ denominator), half away from zero; denominator > 0.
ExactUnits exactRoundedDivision(ExactUnits numerator, ExactUnits denominator) {
    ExactUnits quotient = numerator / denominator;
    const ExactUnits rest = numerator % denominator;
    // Comparing rest with denominator - rest avoids doubling rest, which could overflow. For 5 ÷ 2
    // the quotient is 2 and the rest 1, and 1 >= 2 - 1 gives 3; -5 ÷ 2 gives -3 by the mirrored
    // branch.
    if (rest > 0 && rest >= denominator - rest)
        ++quotient;
    else if (rest < 0 && -rest >= denominator + rest)
        --quotient;
    return quotient;
}

}  // namespace

ExactAmount ExactAmount::of(const Money& amount) {
    return ExactAmount(ExactUnits(amount.micros()) * kExactPerMicro);
}

ExactAmount ExactAmount::product(const Money& price, double factor) {
    // The price is widened before multiplying, so the product is formed in 128 bits. 2.50 × 3
    // gives 2,500,000 × 3,000,000 = 7.5 × 10¹², and scaling by 10⁸ makes 7.5 × 10²⁰ units, or 7.5
    // euro.
    const ExactUnits product = ExactUnits(price.micros()) * Money::fromDouble(factor).micros();
    return ExactAmount(exactTimes(product, kExactPerMicroSquared));
}

ExactAmount ExactAmount::percent(double rate) const {
    const ExactUnits micros = Money::fromDouble(rate).micros();
    // units × rate ÷ 10⁸, in two parts so that a large amount does not overflow on the way.
    const ExactUnits whole = exactTimes(units_ / kExactRateDivisor, micros);
    // Only the remainder below 10⁸ needs rounding, since the other part is already whole. Both
    // parts carry the same sign, so rounding this one half away from zero rounds the whole result
    // that way.
    const ExactUnits part =
        exactRoundedDivision((units_ % kExactRateDivisor) * micros, kExactRateDivisor);
    return ExactAmount(exactPlus(whole, part));
}

Money ExactAmount::roundedToCents() const {
    const ExactUnits cents = exactRoundedDivision(units_, kExactPerCent);
    // The 128-bit range holds about 1.7 × 10²⁰ cents, more than a qint64 can, so the count is
    // clamped before it is narrowed.
    if (cents > std::numeric_limits<qint64>::max())
        return Money::fromCents(std::numeric_limits<qint64>::max());
    if (cents < std::numeric_limits<qint64>::min())
        return Money::fromCents(std::numeric_limits<qint64>::min());
    return Money::fromCents(qint64(cents));
}

double ExactAmount::toDouble() const {
    return double((long double)(units_) / (long double)(kScale));
}

QString ExactAmount::text() const {
    // Negating in unsigned arithmetic also yields the right magnitude for kExactMin, which has no
    // positive signed counterpart.
    unsigned __int128 magnitude =
        units_ < 0 ? (unsigned __int128)(0) - (unsigned __int128)(units_) : units_;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    constexpr int kDecimals = 20;
    // Padding to 21 digits leaves at least one before the point. For -0.0108 the 19 digits gain
    // two zeros, the fraction is trimmed to 0108, and the text is "-0.0108".
    if (digits.size() <= kDecimals)
        digits = QString(kDecimals + 1 - digits.size(), u'0') + digits;
    QString fraction = digits.right(kDecimals);
    while (fraction.endsWith(u'0')) fraction.chop(1);
    QString text = units_ < 0 ? QStringLiteral("-") : QString();
    text += digits.left(digits.size() - kDecimals);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return text;
}

std::optional<qint64> ExactAmount::ratio(const ExactAmount& numerator,
                                         const ExactAmount& denominator, qint64 scale) {
    ExactUnits top = numerator.units_;
    ExactUnits bottom = denominator.units_;
    if (bottom == 0)
        return std::nullopt;
    // The sign moves to the numerator because exactRoundedDivision needs a positive denominator.
    if (bottom < 0) {
        top = -top;
        bottom = -bottom;
    }
    // Amounts made of prices and quantities end in many zeros: dropping those the two share
    // keeps the product below the range for any real quote.
    while (top % 10 == 0 && bottom % 10 == 0 && bottom >= 10) {
        top /= 10;
        bottom /= 10;
    }
    // 25 euro of 200 with scale 10,000 is reduced to 25 and 200 above, then 250,000 ÷ 200 gives
    // 1250, which is 12.50 per cent.
    ExactUnits product = 0;
    if (!__builtin_mul_overflow(top, ExactUnits(scale), &product))
        return qint64(std::clamp<ExactUnits>(exactRoundedDivision(product, bottom),
                                             std::numeric_limits<qint64>::min(),
                                             std::numeric_limits<qint64>::max()));
    // Reached only when the product overflows 128 bits: the share is then approximated in floating
    // point, still rounded half away from zero and clamped.
    const long double share = (long double)(top)*scale / (long double)(bottom);
    return qint64(std::clamp<long double>(std::round(share),
                                          (long double)std::numeric_limits<qint64>::min(),
                                          (long double)std::numeric_limits<qint64>::max()));
}

ExactAmount ExactAmount::operator-() const {
    // The minimum has no exact opposite, so it becomes the maximum, one unit short.
    return ExactAmount(units_ == kExactMin ? kExactMax : -units_);
}

ExactAmount ExactAmount::operator+(const ExactAmount& other) const {
    return ExactAmount(exactPlus(units_, other.units_));
}

ExactAmount ExactAmount::operator-(const ExactAmount& other) const {
    return *this + -other;
}

}  // namespace vellutara
