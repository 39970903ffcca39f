#pragma once

// Colour interpolation for hover and press tints: a colour moved part of the way towards
// another (a fill brightened towards white as the pointer rests on it).

#include <QColor>

namespace vellutara {

// The colour at `t` on the straight line from `from` to `to`, channel by channel (alpha
// included), with `t` clamped to 0..1 and each channel rounded to the nearest byte, since
// the design tokens are 32-bit colours.
QColor mix(const QColor& from, const QColor& to, double t);

}  // namespace vellutara
