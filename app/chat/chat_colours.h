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

// The user's bubble: white text on the button gradient, a translucent white selection that
// stays visible on it, and the share of the gradient's first colour in its glow.
inline constexpr QRgb kUserBubbleText = 0xFFFFFFFF;
inline constexpr QRgb kUserBubbleSelection = 0x73FFFFFF;
inline constexpr double kUserBubbleGlowAlpha = 0.35;

// The assistant's bubble: a translucent light veil over the page in both themes.
inline constexpr QRgb kAnswerFillLight = 0x99FFFFFF;
inline constexpr QRgb kAnswerFillDark = 0x0FFFFFFF;

// The kinds of the assistant's activity, one colour each in both themes: plans, hook outputs
// and errors; to-do lists; reasoning; tool calls and their results.
inline constexpr QRgb kActivityBlue = 0xFF3B82F6;
inline constexpr QRgb kActivityAmber = 0xFFF59E0B;
inline constexpr QRgb kActivityPurple = 0xFFA855F7;
inline constexpr QRgb kActivityGreen = 0xFF10B981;

// The entries of a to-do card: done in green, under way in blue (with the form it is being
// done in, in amber), and the count line in dark amber.
inline constexpr QRgb kTodoDoneIcon = 0xFF16A34A;
inline constexpr QRgb kTodoDoneText = 0xFF15803D;
inline constexpr QRgb kTodoActiveIcon = 0xFF2563EB;
inline constexpr QRgb kTodoActiveText = 0xFF1D4ED8;
inline constexpr QRgb kTodoActiveForm = 0xFFD97706;
inline constexpr QRgb kTodoCount = 0xFFB45309;

// The answer's Markdown: the fill of code on the dark and the light token sets, the hairline
// of table cells, and the grey tint that marks a quotation.
inline constexpr QRgb kCodeFillDark = 0x1AFFFFFF;
inline constexpr QRgb kCodeFillLight = 0x14000000;
inline constexpr QRgb kTableRule = 0x59808080;
inline constexpr QRgb kQuoteTint = 0x1F808080;

}  // namespace vellutara::chat_colours
