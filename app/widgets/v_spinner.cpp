#include "widgets/v_spinner.h"

#include "core/theme.h"
#include "widgets/accessible_role.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <numbers>

namespace vellutara {
namespace {

// The platform indicator's tick opacities, from the tick just lit round to the faded ones.
constexpr std::array<int, VSpinner::kTickCount> kTickAlpha{47, 47, 47, 47, 72, 106, 140, 174};
// Reference radius the tick proportions are given for.
constexpr double kReferenceRadius = 10.0;

}  // namespace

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
    startMs_ = driver.now();
    activeTick_ = 0;
    ticker_ = driver.addTicker([this](qint64 now) { onFrame(now); });
}

void VSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    ticker_.stop();
}

void VSpinner::onFrame(qint64 nowMs) {
    const qint64 phase = (nowMs - startMs_) % kPeriodMs;
    const int tick = int(phase * kTickCount / kPeriodMs);
    // Eight steps a second: repaint only when the lit tick moves.
    if (tick == activeTick_)
        return;
    activeTick_ = tick;
    update();
}

void VSpinner::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const double radius = size_ / 2.0;
    const double half = radius / kReferenceRadius;
    // A tick: a rounded bar from a third of the radius out to the rim, pointing up.
    const QRectF tick(-half, -radius, 2.0 * half, radius - radius / 3.0);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kTickCount; ++i) {
        const int age = ((i - activeTick_) % kTickCount + kTickCount) % kTickCount;
        QColor color = tokens.mutedForeground;
        color.setAlpha(kTickAlpha[std::size_t(age)]);
        painter.setBrush(color);
        painter.drawRoundedRect(tick, half, half);
        painter.rotate(360.0 / kTickCount);
    }
}

}  // namespace vellutara
