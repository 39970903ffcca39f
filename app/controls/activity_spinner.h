#pragma once

// The activity indicator of busy controls: eight ticks round a centre, the brightest one
// stepping clockwise once a second, on the App's animation clock.

#include <QColor>
#include <QPointF>

class QPainter;

namespace vellutara {

inline constexpr int kSpinnerTicks = 8;
inline constexpr int kSpinnerPeriodMs = 1000;

// Which tick is the brightest at `nowMs` on the animation clock.
int spinnerStep(qint64 nowMs);

// Paints the indicator of `radius` (the ticks' outer ends) at `centre` in `color`.
void paintActivitySpinner(QPainter& painter, const QPointF& centre, double radius,
                          const QColor& color, qint64 nowMs);

}  // namespace vellutara
