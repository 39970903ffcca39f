/*
 * Draws the indicator as a pure function of the clock: the time picks the leading tick, and each
 * tick's distance behind it picks its opacity. No state is kept between frames.
 */
#include "controls/activity_spinner.h"

#include <QPainter>
#include <QPainterPath>

namespace vellutara {
namespace {

// Share of the colour's alpha per tick, from the brightest backwards: a short fading tail
// behind the leading tick over a dim ring.
constexpr double kTickAlpha[kSpinnerTicks] = {1.0, 0.83, 0.66, 0.49, 0.32, 0.32, 0.32, 0.32};

}  // namespace

int spinnerStep(qint64 nowMs) {
    // The second modulo keeps a negative clock in range: -250 becomes 750, which is step 6.
    const qint64 within = ((nowMs % kSpinnerPeriodMs) + kSpinnerPeriodMs) % kSpinnerPeriodMs;
    return int(within * kSpinnerTicks / kSpinnerPeriodMs);
}

void paintActivitySpinner(QPainter& painter, const QPointF& centre, double radius,
                          const QColor& color, qint64 nowMs) {
    const int leading = spinnerStep(nowMs);
    const double width = radius / 5.0;
    const QRectF tick(-width / 2.0, -radius, width, radius * 2.0 / 3.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(centre);
    for (int index = 0; index < kSpinnerTicks; ++index) {
        // Counted backwards round the ring: with tick 2 leading, tick 1 is 1 behind (0.83) and
        // tick 3 is 7 behind (0.32).
        const int behind = (leading - index + kSpinnerTicks) % kSpinnerTicks;
        QColor shade = color;
        shade.setAlphaF(float(color.alphaF() * kTickAlpha[behind]));
        painter.save();
        painter.rotate(360.0 * index / kSpinnerTicks);
        painter.setBrush(shade);
        painter.drawRoundedRect(tick, width / 2.0, width / 2.0);
        painter.restore();
    }
    painter.restore();
}

}  // namespace vellutara
