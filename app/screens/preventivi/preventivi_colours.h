#pragma once

// The fixed colours of the quotes page: the amber of "Da recuperare" and the red of a row's
// delete button.

#include <QColor>

namespace vellutara::fixed {

inline constexpr QRgb kDaRecuperare = 0xFFF59E0B;
inline constexpr QRgb kEliminaRiga = 0xFFE7000B;

}  // namespace vellutara::fixed
