#pragma once

// The fixed colours of the Openapi page: the warning red of a low credit or a nearly used
// allowance, and the amber of paid calls.

#include <QColor>

namespace vellutara::fixed {

inline constexpr QRgb kOpenapiWarning = 0xFFDC2626;
inline constexpr QRgb kOpenapiPaid = 0xFFD97706;

}  // namespace vellutara::fixed
