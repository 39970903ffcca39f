#pragma once

// The figures the stand-in computes from amounts, in exact decimals, as the App computes them:
// a number is read through its shortest decimal text (19.99 is nineteen euro and ninety-nine
// cents, never the double just below it), products and sums keep every decimal, and a figure
// is rounded once, to cents and half away from zero, where it is reported (1.005 gives 1.01).
//
//   const qint64 lavoro = decimal::productInCents(*decimal::millionths(ore),
//                                                 *decimal::millionths(tariffa));
//   row["compenso_lavoro"] = decimal::euro(lavoro);

#include "responder.h"
#include "service_export.h"

#include <QtGlobal>

#include <optional>

namespace vellutara::service::decimal {

// Millionths in one unit (a euro, an hour, a kilometre, a per cent).
inline constexpr qint64 kMillion = 1'000'000;

// A JSON number, or a text that reads as one ("12.5", " 3 ", "1e3"), in millionths, rounded half
// away from zero past the sixth decimal. Nothing for anything else, and for a magnitude of a
// thousand billion or more, which no amount of the service reaches.
VELLUTARA_SERVICE_EXPORT std::optional<qint64> millionths(const Json& value);

// The same in whole cents, 0 for what is not a number.
VELLUTARA_SERVICE_EXPORT qint64 cents(const Json& value);

// round(numerator / denominator), half away from zero; the denominator is above zero.
VELLUTARA_SERVICE_EXPORT qint64 roundedQuotient(__int128 numerator, __int128 denominator);

// a × b in whole cents, both given in millionths: hours × rate, kilometres × refund.
VELLUTARA_SERVICE_EXPORT qint64 productInCents(qint64 a, qint64 b);

// Cents as the service writes euro: a whole number when whole, else the real of two decimals.
VELLUTARA_SERVICE_EXPORT Json euro(qint64 cents);

}  // namespace vellutara::service::decimal
