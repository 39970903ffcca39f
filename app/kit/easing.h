#pragma once

// The easing curves of the App's motion, each under the name it has in CSS. The "cubic" ones
// are Qt's polynomial curves; ease-in, ease-out and ease-in-out are CSS's cubic Béziers, which
// Qt has no preset for. Progress outside [0, 1] is clamped.

#include <QEasingCurve>

namespace vellutara::kit {

double easeOutCubic(double progress);
double easeInCubic(double progress);
double easeInOutCubic(double progress);

// cubic-bezier(0.42, 0, 1, 1)
const QEasingCurve& easeInCurve();
// cubic-bezier(0, 0, 0.58, 1)
const QEasingCurve& easeOutCurve();
// cubic-bezier(0.42, 0, 0.58, 1)
const QEasingCurve& easeInOutCurve();

double easeIn(double progress);
double easeOut(double progress);
double easeInOut(double progress);

}  // namespace vellutara::kit
