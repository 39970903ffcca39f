#pragma once

// The few fixed colours the controls draw besides the design tokens, in one place. Colours
// that differ between themes come in pairs chosen by VTokens::isDark.

#include <QColor>

namespace vellutara::fixed {

// The overlay tint of neutral fills and edges: white over a dark theme, black over a light
// one (secondary and ghost buttons, icon-button hover).
inline QColor tint(bool dark) {
    return dark ? QColor(Qt::white) : QColor(Qt::black);
}

// Text and icons on the solid buttons (primary, destructive) and the inner edge over them.
inline constexpr QRgb kOnSolid = 0xFFFFFFFF;

// The glow under primary buttons: the same violet whatever the palette.
inline constexpr QRgb kPrimaryGlow = 0xFF6A47D8;

// Tooltip body, translucent near-black in both themes, and its shadow and text.
inline constexpr QRgb kTooltipFillDark = 0xE62A2D2B;
inline constexpr QRgb kTooltipFillLight = 0xE61C1C1E;
inline constexpr QRgb kTooltipShadow = 0x33000000;
inline constexpr QRgb kTooltipText = 0xFFFFFFFF;

// Text on the pill badges, on primary or destructive alike.
inline constexpr QRgb kBadgeText = 0xFFFFFFFF;

// The round initials badge of the user button: a white disc with dark grey initials and a
// faint shadow.
inline constexpr QRgb kAvatarFill = 0xFFFFFFFF;
inline constexpr QRgb kAvatarText = 0xFF404040;
inline constexpr QRgb kAvatarShadow = 0x1A000000;

// Frame and dialog surfaces: the confirmation and dialog card, the full-window sheet, and the
// inner box of a panel-mode full-screen frame.
inline constexpr QRgb kDialogFillDark = 0xFA181C1A;
inline constexpr QRgb kDialogFillLight = 0xFAF8F8FC;
inline constexpr QRgb kSheetFillDark = 0xF20F1512;
inline constexpr QRgb kSheetFillLight = 0xF2E9EAF9;
inline constexpr QRgb kPanelBoxFillDark = 0x12FFFFFF;
inline constexpr QRgb kPanelBoxFillLight = 0x73FFFFFF;
inline QColor dialogFill(bool dark) {
    return QColor::fromRgba(dark ? kDialogFillDark : kDialogFillLight);
}
inline QColor sheetFill(bool dark) {
    return QColor::fromRgba(dark ? kSheetFillDark : kSheetFillLight);
}
inline QColor panelBoxFill(bool dark) {
    return QColor::fromRgba(dark ? kPanelBoxFillDark : kPanelBoxFillLight);
}

}  // namespace vellutara::fixed

namespace vellutara::fixed {

// Toasts: the success icon's green, the body (a dark glass in the dark theme, a whitish one in
// the light), the faint white hairline of toasts that are not errors, and the soft shadow.
inline constexpr QRgb kToastSuccess = 0xFF16A34A;
inline constexpr QRgb kToastFillDark = 0xE0202127;
inline constexpr QRgb kToastFillLight = 0xE6FFFFFF;
inline constexpr QRgb kToastHairline = 0x3DFFFFFF;
inline constexpr QRgb kToastShadowDark = 0x66000000;
inline constexpr QRgb kToastShadowLight = 0x29000000;

// The bars of the loading placeholder: white over a dark theme, a dark grey-violet over a
// light one (drawn at a few percent of alpha).
inline constexpr QRgb kSkeletonDark = 0xFFFFFFFF;
inline constexpr QRgb kSkeletonLight = 0xFF3A3450;

}  // namespace vellutara::fixed

namespace vellutara::fixed {

// The content card of a page: a whitish veil with a faint dark hairline in the light theme, a
// barely lighter veil with a faint white hairline in the dark one.
inline constexpr QRgb kContentCardFillLight = 0x8CFFFFFF;
inline constexpr QRgb kContentCardFillDark = 0x0AFFFFFF;
inline constexpr QRgb kContentCardBorderLight = 0x14000000;
inline constexpr QRgb kContentCardBorderDark = 0x14FFFFFF;
inline QColor contentCardFill(bool dark) {
    return QColor::fromRgba(dark ? kContentCardFillDark : kContentCardFillLight);
}
inline QColor contentCardBorder(bool dark) {
    return QColor::fromRgba(dark ? kContentCardBorderDark : kContentCardBorderLight);
}

// The faint shadow under the boxes of the one-time code that are not active: black at 5 %.
inline constexpr QRgb kOtpRestShadow = 0x0D000000;

}  // namespace vellutara::fixed

namespace vellutara::fixed {

// The update overlay: its card, the dialog colours made nearly opaque so nothing of the aurora
// blurs the notes, and the track of its progress bar.
inline constexpr QRgb kUpdateCardFillDark = 0xFC181C1A;
inline constexpr QRgb kUpdateCardFillLight = 0xFCF8F8FC;
inline constexpr QRgb kUpdateTrackDark = 0x1AFFFFFF;
inline constexpr QRgb kUpdateTrackLight = 0xB8FFFFFF;
inline QColor updateCardFill(bool dark) {
    return QColor::fromRgba(dark ? kUpdateCardFillDark : kUpdateCardFillLight);
}
inline QColor updateTrack(bool dark) {
    return QColor::fromRgba(dark ? kUpdateTrackDark : kUpdateTrackLight);
}

// The credentials prompt: the backdrop over the window (black at 40 %) and the box holding
// the e-mail, a white veil faint in the dark theme and stronger in the light one.
inline constexpr QRgb kPromptBackdrop = 0x66000000;
inline constexpr QRgb kPromptBoxFillDark = 0x12FFFFFF;
inline constexpr QRgb kPromptBoxFillLight = 0x73FFFFFF;
inline QColor promptBoxFill(bool dark) {
    return QColor::fromRgba(dark ? kPromptBoxFillDark : kPromptBoxFillLight);
}

}  // namespace vellutara::fixed

namespace vellutara::fixed {

// The zoom pill over images: a nearly opaque dark green-grey or white, and its soft shadow.
inline constexpr QRgb kZoomPillFillDark = 0xE6262B28;
inline constexpr QRgb kZoomPillFillLight = 0xE6FFFFFF;
inline constexpr QRgb kZoomPillShadow = 0x26000000;
inline QColor zoomPillFill(bool dark) {
    return QColor::fromRgba(dark ? kZoomPillFillDark : kZoomPillFillLight);
}

// The veil of a hovered picker row (VListRow): white in both themes, fainter over the dark.
inline constexpr QRgb kListRowHover = 0xFFFFFFFF;

// The tiles of the module customisation lists: a white veil, faint over a dark theme (6 %) and
// half opaque over a light one.
inline constexpr QRgb kCustomizeTileDark = 0x0FFFFFFF;
inline constexpr QRgb kCustomizeTileLight = 0x80FFFFFF;
inline QColor customizeTileFill(bool dark) {
    return QColor::fromRgba(dark ? kCustomizeTileDark : kCustomizeTileLight);
}

// A mail body and a signature preview are drawn as a recipient's mail program shows them: dark
// ink on white paper, in either theme.
inline constexpr QRgb kMailPaper = 0xFFFFFFFF;
inline constexpr QRgb kMailInk = 0xFF1F2937;

}  // namespace vellutara::fixed
