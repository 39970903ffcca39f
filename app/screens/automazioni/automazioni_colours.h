#pragma once

// The fixed colour of the automations page: the green of the line and dot that say an
// automation runs by itself, a shade lighter over the dark theme so it reads on the glass.

#include <QColor>

namespace vellutara::fixed {

inline constexpr QRgb kAlwaysActiveLight = 0xFF15803D;
inline constexpr QRgb kAlwaysActiveDark = 0xFF4ADE80;

inline QColor alwaysActive(bool dark) {
    return QColor::fromRgba(dark ? kAlwaysActiveDark : kAlwaysActiveLight);
}

}  // namespace vellutara::fixed
