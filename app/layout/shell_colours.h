#pragma once

// The fixed colours of the signed-in shells, beside the design tokens: the phone's modules
// sheet and the dimming under it. Pairs differ between the themes, chosen by VTokens::isDark.

#include <QColor>

namespace vellutara::shell_colours {

// The modules sheet's nearly opaque fill.
inline constexpr QRgb kSheetFillLight = 0xF2F8F8FC;
inline constexpr QRgb kSheetFillDark = 0xF2181C1A;
// The scrim over the phone shell while the modules sheet is open.
inline constexpr QRgb kSheetScrim = 0x66000000;
// The base of the modules tiles' resting fill; its opacity comes from the tile's state.
inline constexpr QRgb kTileFill = 0xFFFFFFFF;

inline QColor sheetFill(bool dark) {
    return QColor::fromRgba(dark ? kSheetFillDark : kSheetFillLight);
}

}  // namespace vellutara::shell_colours
