/*
 * Blends two colours in RGB, whatever colour model each was given in.
 */
#include "controls/mix.h"

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

// From 200 to 100 at 0.25 gives 175; the clamp keeps the result a valid channel value.
int channel(int from, int to, double t) {
    return std::clamp(int(std::lround(from + (to - from) * t)), 0, 255);
}

}  // namespace

QColor mix(const QColor& from, const QColor& to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor(channel(a.red(), b.red(), t), channel(a.green(), b.green(), t),
                  channel(a.blue(), b.blue(), t), channel(a.alpha(), b.alpha(), t));
}

}  // namespace vellutara
