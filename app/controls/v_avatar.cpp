#include "controls/v_avatar.h"

#include "controls/accessible_role.h"
#include "core/box_shadow.h"
#include "core/glass.h"
#include "core/squircle.h"

#include <QPainter>

namespace vellutara {
namespace {

constexpr double kInitialsPixelSize = 12.8;
constexpr double kShadowBlurRadius = 3.0;

}  // namespace

VAvatar::VAvatar(const QString& initials, VAvatarStyle style, QWidget* parent)
    : QWidget(parent), text_(initials), style_(std::move(style)) {
    setFixedSize(style_.size, style_.size);
    // A decoration's shadow, blurred as paintBoxShadow blurs (sigma 0.57735 r + 0.5); the
    // layer beside the avatar takes its blur radius as twice the sigma.
    const BoxShadow shadow{QColor::fromRgba(fixed::kAvatarShadow), QPointF(0, 1),
                           2.0 * blurSigma(kShadowBlurRadius), 0};
    setOuterShadows(this, style_.size / 2.0, {shadow});
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(text_);
}

void VAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(squircle(bounds, bounds.width() / 2.0), style_.background);

    // QFont takes whole pixel sizes only; a point size reaches 12.8 px on this device.
    QFont font(QStringLiteral("Inter"));
    font.setPointSizeF(kInitialsPixelSize * 72.0 / logicalDpiY());
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(style_.textColor);
    painter.drawText(bounds, Qt::AlignCenter, text_);
}

}  // namespace vellutara
