#pragma once

// The fixed colours of the work register: what kind of day a calendar cell is, and the green
// of worked hours and of a register saved.

#include <QColor>

namespace vellutara::registro_colours {

// Day cells, the first kind that applies: worked, holiday, weekend.
inline constexpr QRgb kWorked = 0x2610B981;
inline constexpr QRgb kHoliday = 0x1A0EA5E9;
inline constexpr QRgb kWeekend = 0x1AEF4444;
// Any other day: the muted text colour at this opacity; a hovered site tile deepens it.
inline constexpr double kPlainOpacity = 0.07;
inline constexpr double kHoverOpacity = 0.12;

// The day's hours in the phone form of a cell.
inline constexpr QRgb kHoursGreen = 0xFF047857;

// The monthly register's copy on OneDrive, once saved.
inline constexpr QRgb kSaved = 0xFF059669;

}  // namespace vellutara::registro_colours
