/*
 * Draws a round button around one glyph and runs its action. The setters store into options_ and
 * then either repaint, when only the look changes, or call refresh(), which brings the tap
 * handler, tooltip, accessible name and geometry back in line with the options. Hovering drives a
 * spring whose value sets the strength of the tint at each paint, and a change between phone and
 * desktop runs refresh() because the side depends on it. At rest the picture comes from a cache; a
 * hovered or pressed button is drawn live.
 */
#include "controls/v_icon_button.h"

#include "controls/fixed_colours.h"
#include "controls/lucide_icon.h"
#include "controls/v_tooltip.h"
#include "core/cached_picture.h"
#include "core/responsive.h"
#include "core/springs.h"
#include "core/theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellutara {

VIconButton::VIconButton(VIconButtonOptions options, QWidget* parent)
    : Hoverable(parent),
      options_(std::move(options)),
      phone_(new PhoneObserver(this)),
      hover_(new HoverSpring(VSpring::snappy, this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    // A click leaves the keyboard focus where it was, and Tab passes the button by.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] { refresh(); });
    refresh();
}

VIconButton::~VIconButton() = default;

void VIconButton::setIcon(char32_t icon) {
    options_.icon = icon;
    update();
}

void VIconButton::setOnPressed(std::function<void()> onPressed) {
    options_.onPressed = std::move(onPressed);
    refresh();
}

void VIconButton::setTooltip(const QString& tooltip) {
    options_.tooltip = tooltip;
    refresh();
}

void VIconButton::setSize(double size) {
    options_.size = size;
    refresh();
}

// Neither side() nor the size hint depends on the glyph's size, so a repaint is enough.
void VIconButton::setIconSize(double iconSize) {
    options_.iconSize = iconSize;
    update();
}

void VIconButton::setColor(std::function<QColor(const VTokens&)> color) {
    options_.color = std::move(color);
    update();
}

void VIconButton::setDestructive(bool destructive) {
    options_.destructive = destructive;
    update();
}

// On a phone a size of 30 becomes 40 and one of 48 stays 48; elsewhere both are kept.
double VIconButton::side() const {
    return phone_->isPhone() ? std::max(options_.size, kPhoneMinimumSide) : options_.size;
}

double VIconButton::hoverValue() const {
    return hover_->value();
}

double VIconButton::drawOpacity() const {
    return options_.onPressed ? 1.0 : kDisabledOpacity;
}

QSize VIconButton::sizeHint() const {
    const int pixels = int(std::ceil(side()));
    return QSize(pixels, pixels);
}

void VIconButton::refresh() {
    // Always interactive: without an action it still tints and shows its tooltip.
    setOnTap(options_.onPressed ? [this] {
        // Run from a copy: the action may call setOnPressed(), which would replace the function
        // while it is still running.
        const std::function<void()> run = options_.onPressed;
        run();
    } : std::function<void()>());
    // The tooltip object exists only while there is text: made at the first one, reused for later
    // ones, deleted when the text becomes empty.
    if (!options_.tooltip.isEmpty()) {
        if (!tooltip_)
            tooltip_ = new VTooltip(options_.tooltip, this, {.below = true});
        tooltip_->setMessage(options_.tooltip);
    } else if (tooltip_) {
        delete std::exchange(tooltip_, nullptr);
    }
    // Compared first, so that a change of size or action announces no new name.
    if (accessibleName() != options_.tooltip)
        setAccessibleName(options_.tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void VIconButton::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const double hover = hover_->value();
    const QRectF box(rect());
    // The largest circle that fits, centred: a 60 by 40 widget gets a diameter of 40 with 10 free
    // on either side.
    const double diameter = std::min(box.width(), box.height());
    const QRectF circle(box.center().x() - diameter / 2.0, box.center().y() - diameter / 2.0,
                        diameter, diameter);
    const QColor color = options_.color
                             ? options_.color(tokens)
                             : (options_.destructive ? tokens.destructive : tokens.foreground);

    QPainter painter(this);
    painter.setOpacity(drawOpacity());
    // The key holds the resolved colour, so a theme change finds another picture. The opacity
    // stays out of it: it is set on the painter that copies, so enabled and disabled buttons can
    // share a picture.
    if (hover == 0.0 && !isPressed()) {
        // At rest only the icon shows, the same in every row of a list: drawn once, copied.
        const QString key = QStringLiteral("iconbutton:%1:%2:%3")
                                .arg(quint32(options_.icon))
                                .arg(options_.iconSize)
                                .arg(color.rgba());
        painter.drawPixmap(0, 0,
                           cachedPicture(key, size(), devicePixelRatioF(), [&](QPainter& face) {
                               paintLucide(face, circle, options_.icon, options_.iconSize, color);
                           }));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (isPressed()) {
        // Held down: smaller at once, with no spring.
        painter.translate(circle.center());
        // Scaled between two translations so that it shrinks about its centre, not towards the top
        // left corner; a circle of 30 shows as 27.6.
        painter.scale(kPressedScale, kPressedScale);
        painter.translate(-circle.center());
    }
    QColor fill = options_.destructive ? tokens.destructive : fixed::tint(tokens.isDark);
    // Half hovered, the alpha is 0.04, or 0.06 when destructive. The clamp keeps it valid if the
    // spring passes its target.
    fill.setAlphaF(float(std::clamp((options_.destructive ? 0.12 : 0.08) * hover, 0.0, 1.0)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    paintLucide(painter, circle, options_.icon, options_.iconSize, color);
}

}  // namespace vellutara
