#pragma once

// The fixed colours of the field box, the choice controls, popovers and menus, in one place.
// Colours that differ between themes come in pairs chosen by VTokens::isDark.

#include <QColor>

namespace vellutara::fixed {

// The field box: resting and hovered fills, and its hairline shadow.
inline constexpr QRgb kFieldFillLight = 0xB8FFFFFF;
inline constexpr QRgb kFieldFillDark = 0x1AFFFFFF;
inline constexpr QRgb kFieldHoverFillLight = 0xE6FFFFFF;
inline constexpr QRgb kFieldHoverFillDark = 0x2EFFFFFF;
inline constexpr QRgb kFieldHairline = 0x0A000000;

// The check box while unchecked, and its mark.
inline constexpr QRgb kCheckFillLight = 0xB3FFFFFF;
inline constexpr QRgb kCheckFillDark = 0x1AFFFFFF;
inline constexpr QRgb kCheckBorderLight = 0x33000000;
inline constexpr QRgb kCheckBorderDark = 0x40FFFFFF;
inline constexpr QRgb kCheckMark = 0xFFFFFFFF;

// The switch: the platform's off track, its white thumb and the thumb's two shadows.
inline constexpr QRgb kSwitchTrackLight = 0x28787880;
inline constexpr QRgb kSwitchTrackDark = 0x51787880;
inline constexpr QRgb kSwitchThumb = 0xFFFFFFFF;
inline constexpr QRgb kSwitchThumbShadow = 0x26000000;
inline constexpr QRgb kSwitchThumbEdge = 0x0F000000;

// The segmented control: track, sliding thumb, its edge and shadow.
inline constexpr QRgb kSegmentTrackLight = 0x14000000;
inline constexpr QRgb kSegmentTrackDark = 0x24FFFFFF;
inline constexpr QRgb kSegmentThumbLight = 0xFFFFFFFF;
inline constexpr QRgb kSegmentThumbDark = 0x4DFFFFFF;
inline constexpr QRgb kSegmentEdgeLight = 0x14000000;
inline constexpr QRgb kSegmentEdgeDark = 0x24FFFFFF;
inline constexpr QRgb kSegmentShadow = 0x14000000;

// The popover surface: its fill, edge and the pair of shadows under it.
inline constexpr QRgb kPopoverFillLight = 0xF5F7F7FB;
inline constexpr QRgb kPopoverFillDark = 0xF21B201D;
inline constexpr QRgb kPopoverEdgeLight = 0x80FFFFFF;
inline constexpr QRgb kPopoverEdgeDark = 0x33FFFFFF;
inline constexpr QRgb kPopoverShadowFar = 0x33000000;
inline constexpr QRgb kPopoverShadowNear = 0x14000000;

inline QColor pick(bool dark, QRgb darkColour, QRgb lightColour) {
    return QColor::fromRgba(dark ? darkColour : lightColour);
}

}  // namespace vellutara::fixed
