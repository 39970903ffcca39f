#pragma once

// An amount of euro that is never rounded. A quote's figures are sums of price × quantity and a
// percentage of that sum; rounding each line to cents and the discount again drifts by up to a
// cent a line (a 355-line quote came out 1,69 € high). An ExactAmount holds such a figure as a
// whole number of 10⁻²⁰ euro: a product of two amounts of six decimals is exact in it, and so
// is a percentage (six decimals) of such a product, so sums and differences lose nothing. It is
// rounded once, to cents, where it is shown or printed.
//
//   ExactAmount subtotale;
//   for (const Riga& riga : righe) subtotale += ExactAmount::product(riga.prezzo, riga.qta);
//   const ExactAmount totale = subtotale - subtotale.percent(5);
//   label->setText(eur(totale.roundedToCents().toDouble()));
//
// Beyond about 1.7 × 10¹⁸ euro the amount stops at the ends of the range instead of
// overflowing. A plain value: copy it freely.

#include "models/money.h"

#include <QString>

#include <compare>
#include <optional>

namespace vellutara {

class ExactAmount {
public:
    // Units of an ExactAmount in one euro.
    static constexpr __int128 kScale = __int128(10'000'000'000) * 10'000'000'000;

    // Zero.
    constexpr ExactAmount() = default;

    static ExactAmount of(const Money& amount);
    // `price` × `factor`, exactly; the factor is read through its shortest decimal text to six
    // decimals, as Money reads amounts (a quantity of 2.5, 0.333333).
    static ExactAmount product(const Money& price, double factor);

    // `rate` per cent of the amount, exactly (the rate read to six decimals).
    ExactAmount percent(double rate) const;

    // Rounded half away from zero to whole cents: what is shown and printed.
    Money roundedToCents() const;
    // The nearest double, for a comparison with a typed number; never for showing.
    double toDouble() const;
    // Plain decimal text with a point and every decimal it has ("89.991", "-0.0108"), for
    // logs and test messages.
    QString text() const;

    // round(numerator × scale ÷ denominator), half away from zero: a share of a whole in
    // cents, or a part of a total in hundredths of a per cent. Nothing when the denominator
    // is zero.
    static std::optional<qint64> ratio(const ExactAmount& numerator, const ExactAmount& denominator,
                                       qint64 scale);

    bool isZero() const { return units_ == 0; }
    bool isNegative() const { return units_ < 0; }
    ExactAmount abs() const { return isNegative() ? -*this : *this; }

    ExactAmount operator-() const;
    ExactAmount operator+(const ExactAmount& other) const;
    ExactAmount operator-(const ExactAmount& other) const;
    ExactAmount& operator+=(const ExactAmount& other) { return *this = *this + other; }
    ExactAmount& operator-=(const ExactAmount& other) { return *this = *this - other; }

    std::strong_ordering operator<=>(const ExactAmount& other) const {
        return units_ <=> other.units_;
    }
    bool operator==(const ExactAmount& other) const { return units_ == other.units_; }

private:
    constexpr explicit ExactAmount(__int128 units) : units_(units) {}

    __int128 units_ = 0;
};

}  // namespace vellutara
