#pragma once

// The fixed colours of the palette chips and the sidebar editor's rows: white veils whose
// strength depends on the theme, and the tick drawn on a palette's swatch.

#include <QColor>

namespace vellutara::fixed {

// A chip's tile is white at this alpha times its hover value (0 to 1).
inline constexpr double kPaletteChipHoverAlphaDark = 0.08;
inline constexpr double kPaletteChipHoverAlphaLight = 0.4;
inline QColor paletteChipFill(bool dark, double hover) {
    QColor white(Qt::white);
    white.setAlphaF(
        float((dark ? kPaletteChipHoverAlphaDark : kPaletteChipHoverAlphaLight) * hover));
    return white;
}

// The tick on the chosen palette's swatch, whatever the swatch.
inline constexpr QRgb kPaletteMark = 0xFFFFFFFF;

// The tile of one sidebar entry: white at this alpha.
inline constexpr double kSidebarRowAlphaDark = 0.06;
inline constexpr double kSidebarRowAlphaLight = 0.5;
inline QColor sidebarRowFill(bool dark) {
    QColor white(Qt::white);
    white.setAlphaF(float(dark ? kSidebarRowAlphaDark : kSidebarRowAlphaLight));
    return white;
}

}  // namespace vellutara::fixed
