#pragma once

// 64-bit arithmetic that stops at the ends of the range instead of overflowing. Numbers from
// outside (a service that sends 1e300 where an id belongs, a date of -9e18 seconds) go through
// these before they meet qint64 arithmetic, whose overflow is undefined.

#include <QtGlobal>

#include <limits>

namespace vellutara::kit {

// The whole part of `value` (toward zero, as a cast does); NaN gives 0, anything beyond the
// range gives the nearer end.
constexpr qint64 saturatingInt64(double value) {
    // 2^63 is a double; the largest qint64 is not, and would round up to 2^63 in a comparison.
    constexpr double kEnd = 9223372036854775808.0;
    if (value != value)
        return 0;
    if (value >= kEnd)
        return std::numeric_limits<qint64>::max();
    if (value < -kEnd)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

namespace detail {

// The end an overflowing result lies beyond, from the sign it should have had.
constexpr qint64 saturatedEnd(bool negative) {
    return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

}  // namespace detail

constexpr qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? detail::saturatedEnd(b < 0) : sum;
}

constexpr qint64 saturatingSub(qint64 a, qint64 b) {
    qint64 difference = 0;
    return __builtin_sub_overflow(a, b, &difference) ? detail::saturatedEnd(b > 0) : difference;
}

constexpr qint64 saturatingMul(qint64 a, qint64 b) {
    qint64 product = 0;
    return __builtin_mul_overflow(a, b, &product) ? detail::saturatedEnd((a < 0) != (b < 0))
                                                  : product;
}

}  // namespace vellutara::kit
