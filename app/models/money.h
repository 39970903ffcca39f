#pragma once

// An exact amount of euro. Amounts travel as JSON numbers, but a binary double cannot hold
// 0.1 or 1.005, so sums drift (0.1 + 0.2 is 0.30000000000000004) and rounding to cents goes
// the wrong way (1.005 × 100 is 100.4999…). A Money holds the amount as a whole number of
// millionths of a euro, read from the shortest decimal text of the number the service sent,
// so it is exactly the amount written in the answer; sums are exact and every product
// (price × quantity, VAT) is rounded once, half away from zero, to cents.
//
//   Money totale;
//   for (const FatturaRiga& riga : righe) totale += riga.importoCalcolato();
//   const bool bollo = totale > Money::fromCents(7747);  // exact, whatever the sum's path
//   body["totale"] = totale.toJson();
//
// Amounts beyond about nine thousand billion euro stop at the ends of the range instead of
// overflowing. A Money is a plain value: copy it freely.

#include "models/rec.h"

#include <QString>
#include <QStringView>

#include <compare>
#include <limits>
#include <optional>

namespace vellutara {

class Money {
public:
    // Millionths of a euro in one euro: amounts keep six decimals, enough for unit prices
    // such as 0.125 €/km and for every amount the service writes.
    static constexpr qint64 kScale = 1'000'000;

    // Zero.
    constexpr Money() = default;

    static constexpr Money fromCents(qint64 cents) { return Money(scaled(cents, 10'000)); }
    static constexpr Money fromMicros(qint64 micros) { return Money(micros); }
    // The amount a double stands for: its shortest round-trip decimal text (0.1 is 0.1, not
    // 0.1000000000000000055…), rounded half away from zero to six decimals. NaN is zero.
    static Money fromDouble(double value);
    // A number written with a decimal point ("123.45", "-0.5", "1e3", blanks around);
    // nothing for any other text, for "1.234,56" and for a number beyond the range.
    static std::optional<Money> parse(QStringView text);
    // A JSON number as written in the answer (whole numbers exactly, reals by their shortest
    // text); nothing for a value that is not a number.
    static std::optional<Money> fromJson(const Json& value);

    constexpr qint64 micros() const { return micros_; }
    // Rounded half away from zero to whole cents.
    qint64 cents() const;
    Money roundedToCents() const { return fromCents(cents()); }

    constexpr bool isZero() const { return micros_ == 0; }
    constexpr bool isNegative() const { return micros_ < 0; }
    Money abs() const { return micros_ < 0 ? -*this : *this; }

    Money operator-() const;
    Money operator+(const Money& other) const;
    Money operator-(const Money& other) const;
    Money& operator+=(const Money& other) { return *this = *this + other; }
    Money& operator-=(const Money& other) { return *this = *this - other; }

    // The amount of `factor` units at this price (a quantity, a number of hours): the exact
    // product rounded once, half away from zero, to cents. The factor is read through its
    // shortest decimal text, as fromDouble reads amounts.
    Money times(double factor) const;
    // `rate` per cent of the amount (VAT at 22, a 10 % discount), rounded as times() rounds.
    Money percent(double rate) const;

    constexpr auto operator<=>(const Money&) const = default;

    // The nearest double, for the JSON boundary and for the formatting helpers (eur, num2),
    // which read a double back through its shortest text and so show the exact amount.
    double toDouble() const;
    // A JSON number: a whole amount as an integer (12), any other as a real (12.5).
    Json toJson() const;
    // Plain decimal text with a point and no needless zeros ("12", "0.3", "-1234567.89"), as
    // query values carry amounts.
    QString text() const;

private:
    constexpr explicit Money(qint64 micros) : micros_(micros) {}
    static constexpr qint64 scaled(qint64 value, qint64 factor) {
        qint64 result = 0;
        if (__builtin_mul_overflow(value, factor, &result))
            return value < 0 ? std::numeric_limits<qint64>::min()
                             : std::numeric_limits<qint64>::max();
        return result;
    }

    qint64 micros_ = 0;
};

}  // namespace vellutara
