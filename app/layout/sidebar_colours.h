#pragma once

// The fixed colours of the sidebar: the white veils of its rows and cards, and the black of
// the active row's shadow, drawn at the opacities the rows compute.

#include <QColor>

namespace vellutara::fixed {

inline constexpr QRgb kSidebarVeil = 0xFFFFFFFF;
inline constexpr QRgb kSidebarShadow = 0xFF000000;

inline QColor sidebarVeil(double opacity) {
    QColor color = QColor::fromRgba(kSidebarVeil);
    color.setAlphaF(float(opacity));
    return color;
}

inline QColor sidebarShadow(double opacity) {
    QColor color = QColor::fromRgba(kSidebarShadow);
    color.setAlphaF(float(opacity));
    return color;
}

}  // namespace vellutara::fixed
