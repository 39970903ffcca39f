/*
 * Follows the shared animation clock while shown and repaints when the clock reaches another tick.
 * Showing sets the tick and adds a ticker; hiding stops it.
 */
#include "controls/v_spinner.h"

#include "controls/accessible_role.h"
#include "controls/activity_spinner.h"
#include "core/theme.h"

#include <QPainter>

#include <cmath>

namespace vellutara {

VSpinner::VSpinner(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleRole(this, QAccessible::Animation);
}

QSize VSpinner::sizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

void VSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    auto& driver = kit::AnimationDriver::instance();
    // Set before the first frame, so the first paint does not show the tick left from the last
    // time it was visible.
    activeTick_ = spinnerStep(driver.now());
    ticker_ = driver.addTicker([this](qint64 now) { onFrame(now); });
}

void VSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ticker_.stop();
}

void VSpinner::onFrame(qint64 nowMs) {
    // Eight steps a second: repaint only when the bright tick moves.
    const int step = spinnerStep(nowMs);
    if (step == activeTick_)
        return;
    activeTick_ = step;
    update();
}

void VSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Uses the start of the step, not the present time, so repaints within one step look alike: at
    // 125 ms a step, tick 3 gives 375.
    const qint64 stepStart = qint64(activeTick_) * kSpinnerPeriodMs / kSpinnerTicks;
    paintActivitySpinner(painter, QRectF(rect()).center(), size_ / 2.0,
                         VThemeScope::of(this).mutedForeground, stepStart);
}

}  // namespace vellutara
