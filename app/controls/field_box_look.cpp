/*
 * Supplies the fills, shadows and height that field-like controls share, and paints them. The work
 * is split at the widget's edge: paintFieldBox draws fill and border inside the rectangle, while
 * FieldBoxChrome, a graphics effect, asks its callback for the current look at each draw and lays
 * the shadows down before the widget. followTokens serves widgets that pass colours on to
 * children: an event filter and a scope watch both run the same callback.
 */
#include "controls/field_box_look.h"

#include "controls/input_colours.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/scoped_value.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

// Shows the widget's tokens to `apply` each time it is shown: a widget built before it was
// put under a scope picks its colours up then.
class TokenFollower final : public QObject {
public:
    TokenFollower(QWidget* widget, std::function<void(const VTokens&)> apply)
        : QObject(widget), widget_(widget), apply_(std::move(apply)) {
        widget->installEventFilter(this);
    }

    // With no scope above the widget nothing is applied; the next show or parent change tries
    // again.
    void run() {
        if (const VTokens* tokens = kit::ScopedValue<VTokens>::find(widget_))
            apply_(*tokens);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
            run();
        }
        // The event is only observed, so the widget still handles it itself.
        return false;
    }

private:
    QWidget* widget_;
    std::function<void(const VTokens&)> apply_;
};

}  // namespace

double fieldBoxHeight(double height, bool phone) {
    return phone && height == kFieldHeight ? kFieldPhoneHeight : height;
}

QColor fieldRestingFill(const VTokens& tokens) {
    return fixed::pick(tokens.isDark, fixed::kFieldFillDark, fixed::kFieldFillLight);
}

QColor fieldHoverFill(const VTokens& tokens) {
    return fixed::pick(tokens.isDark, fixed::kFieldHoverFillDark, fixed::kFieldHoverFillLight);
}

BoxShadow fieldHairline() {
    return {QColor::fromRgba(fixed::kFieldHairline), QPointF(0.0, 1.0), 1.0, 0.0};
}

// Strength scales opacity and spread together, so an animated ring grows as it fades in: at 0.5 it
// has opacity 0.14 and spread 1.75.
BoxShadow fieldFocusRing(const VTokens& tokens, double strength) {
    return {withOpacity(tokens.ring, kFieldRingOpacity * strength), QPointF(), 0.0,
            kFieldRingSpread * strength};
}

void paintFieldBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                   const QColor& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(squircle(rect, radius), fill);
    QPen pen(border, 1.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen is centred on its path, so the path moves in by half a pixel to keep the
    // border inside the rectangle. The radius shrinks by the same half (11 becomes 10.5) and stops
    // at zero for square boxes.
    painter.drawPath(squircle(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)));
    painter.restore();
}

FieldBoxChrome::FieldBoxChrome(QWidget* owner, std::function<FieldBoxLook()> look)
    : QGraphicsEffect(owner), look_(std::move(look)) {}

// Qt takes this as the area the effect paints in, so a look with a shadow reaching farther needs a
// larger reach here.
QRectF FieldBoxChrome::boundingRectFor(const QRectF& rect) const {
    // The widest any state throws: the full focus ring, or the hairline below.
    const double reach = std::max(kFieldRingSpread, shadowReach(fieldHairline())) + 1.0;
    return rect.adjusted(-reach, -reach, reach, reach);
}

void FieldBoxChrome::draw(QPainter* painter) {
    const FieldBoxLook look = look_();
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setOpacity(painter->opacity() * look.opacity);
    for (const BoxShadow& shadow : look.shadows) {
        if (shadow.color.alpha() > 0)
            paintBoxShadow(*painter, box, look.radius, shadow, ShadowCorners::Squircle);
    }
    painter->restore();
    if (look.opacity >= 1.0) {
        drawSource(painter);
        return;
    }
    // Drawn as one picture, so overlapping children do not show through each other.
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * look.opacity);
    // The pixmap and its offset are in device coordinates, so the painter's transform must go, or
    // it would be applied twice.
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

void followTokens(QWidget* widget, std::function<void(const VTokens&)> apply) {
    auto* follower = new TokenFollower(widget, std::move(apply));
    VThemeScope::watch(widget, [follower, target = QPointer<QWidget>(widget)] {
        follower->run();
        if (target)
            target->update();
    });
    follower->run();
}

}  // namespace vellutara
