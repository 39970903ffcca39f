#pragma once

// The fixed colours of the chat's own surfaces besides the design tokens, in one place.

#include <QColor>

namespace vellutara::chat_colours {

// The floating button: its white icon, the thin light ring round its gradient, and its soft
// violet shadow (the same violet whatever the palette).
inline constexpr QRgb kFabIcon = 0xFFFFFFFF;
inline constexpr QRgb kFabRing = 0x59FFFFFF;
inline constexpr QRgb kFabShadow = 0x596A47D8;
inline constexpr QRgb kFabShadowHovered = 0x806A47D8;

}  // namespace vellutara::chat_colours
