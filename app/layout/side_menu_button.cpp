/*
 * Draws one sidebar row from two springs, one for hover and one for the active state, and from t,
 * which takes the row from icon alone at 0 to icon with label at 1. Setters store the new value
 * and request a repaint; insets and opacities are worked out afresh from t and the springs. A row
 * does not paint its own shadow: paintShadows draws them on the list behind, so a spring change
 * repaints part of the parent too.
 */
#include "layout/side_menu_button.h"

#include "controls/lucide_icon.h"
#include "controls/v_tooltip.h"
#include "core/box_shadow.h"
#include "core/springs.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "layout/sidebar_colours.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

constexpr double kRadius = 11.0;
constexpr double kLabelGap = 10.0;
constexpr double kLabelWidth = 190.0;
constexpr double kLabelPixels = 14.0;
constexpr double kLabelLineHeight = 20.0;

// Holds a spring value that runs past its ends within 0 to 1, as the results feed opacities.
double buttonProgress(double value) {
    return std::clamp(value, 0.0, 1.0);
}

}  // namespace

SideMenuButton::SideMenuButton(SideMenuButtonOptions options, QWidget* parent)
    : Hoverable(parent),
      options_(std::move(options)),
      hover_(new HoverSpring(VSpring::snappy, this)),
      active_(new SpringValue(options_.active ? 1.0 : 0.0, VSpring::smooth, this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setOnTap([this] {
        // The local copy keeps the callable alive even if running it destroys this row.
        const std::function<void()> run = options_.onTap;
        if (run)
            run();
    });
    connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
    const auto repaint = [this] {
        update();
        // The shadow lies on the list behind the row.
        if (parentWidget())
            parentWidget()->update(geometry().adjusted(-8, -8, 8, 12));
    };
    connect(hover_, &SpringValue::valueChanged, this, repaint);
    connect(active_, &SpringValue::valueChanged, this, repaint);
    setAccessibleName(options_.label);
    updateTooltip();
}

SideMenuButton::~SideMenuButton() = default;

void SideMenuButton::setActive(bool active) {
    if (options_.active == active)
        return;
    options_.active = active;
    // Fill and edge follow the spring gradually, while icon colour and label weight read
    // options_.active and switch at once.
    active_->setTarget(active ? 1.0 : 0.0);
    update();
}

void SideMenuButton::setT(double t) {
    if (options_.t == t)
        return;
    options_.t = t;
    updateTooltip();
    update();
}

double SideMenuButton::activeValue() const {
    return buttonProgress(active_->value());
}

double SideMenuButton::hoverValue() const {
    return buttonProgress(hover_->value());
}

double SideMenuButton::leftInset() const {
    const double width = this->width() > 0 ? this->width() : double(kHeight);
    const double t = options_.t;
    // Blends from centring a 19 pixel icon to a fixed inset of 10: at width 59 and t 0.5 it gives
    // 10 + 5 = 15.
    return (width - 19.0) / 2.0 * (1.0 - t) + 10.0 * t;
}

double SideMenuButton::rightInset() const {
    return (options_.trailingSpace + 10.0) * options_.t;
}

double SideMenuButton::labelOpacity() const {
    // The label stays invisible until t passes 0.15, then fades in: t 0.575 gives 0.425 / 0.85 =
    // 0.5.
    return options_.t > 0.001 ? buttonProgress((options_.t - 0.15) / 0.85) : 0.0;
}

VTooltip* SideMenuButton::tooltip() const {
    return tooltip_;
}

QSize SideMenuButton::sizeHint() const {
    return QSize(kHeight, kHeight);
}

QSize SideMenuButton::minimumSizeHint() const {
    return QSize(0, kHeight);
}

// The tooltip exists only while the row is collapsed. Both branches test tooltip_, so repeated
// calls in the same state change nothing.
void SideMenuButton::updateTooltip() {
    const bool collapsed = options_.t < kCollapsedBelow;
    if (collapsed && !tooltip_) {
        tooltip_ = new VTooltip(options_.label, this, {.right = true});
    } else if (!collapsed && tooltip_) {
        delete tooltip_.data();
    }
}

void SideMenuButton::paintShadows(QPainter& painter, QWidget* list) {
    for (SideMenuButton* row : list->findChildren<SideMenuButton*>()) {
        const double opacity = 0.08 * row->activeValue();
        if (opacity <= 0.0 || !row->isVisible())
            continue;
        // Rows are found at any depth below the list, so their position must be mapped to it.
        const QRectF box(row->mapTo(list, QPoint(0, 0)), row->size());
        paintBoxShadow(
            painter, box, kRadius,
            {.color = fixed::sidebarShadow(opacity), .offset = QPointF(0, 2), .blurRadius = 6.0},
            ShadowCorners::Squircle);
    }
}

void SideMenuButton::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    const double a = activeValue();
    const double h = hoverValue();
    const double t = options_.t;
    const QRectF box(rect());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (isPressed()) {
        // Scales about the centre; without the two shifts the pressed row would shrink towards its
        // top left corner.
        painter.translate(box.center());
        painter.scale(kPressedScale, kPressedScale);
        painter.translate(-box.center());
    }

    // Hover counts for less as the row becomes active, so the two never add up in full: in the
    // light theme a 0.5 and h 1 give 0.29 + 0.16 = 0.45.
    const double fill =
        tokens.isDark ? 0.16 * a + 0.09 * h * (1.0 - a) : 0.58 * a + 0.32 * h * (1.0 - a);
    const double edge = tokens.isDark ? 0.18 * a : 0.7 * a;
    if (fill > 0.0 || edge > 0.0) {
        // The half pixel inset keeps the one pixel outline inside the widget.
        const QPainterPath shape = squircle(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius);
        painter.setPen(edge > 0.0 ? QPen(fixed::sidebarVeil(edge), 1.0) : QPen(Qt::NoPen));
        painter.setBrush(fixed::sidebarVeil(fill));
        painter.drawPath(shape);
    }

    const double left = leftInset();
    const QRectF iconBox(left, (box.height() - kIconSize) / 2.0, kIconSize, kIconSize);
    paintLucide(painter, iconBox, options_.icon, kIconSize,
                options_.active ? tokens.primary : tokens.foreground);

    if (t <= 0.001)
        return;
    const double labelLeft = left + kIconSize + kLabelGap;
    const double room = box.width() - rightInset() - labelLeft;
    if (room <= 0.0)
        return;
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(int(kLabelPixels));
    font.setWeight(options_.active ? QFont::DemiBold : QFont::Normal);
    QColor colour = tokens.foreground;
    colour.setAlphaF(colour.alphaF() * float(labelOpacity()));
    painter.setFont(font);
    painter.setPen(colour);
    // The text box keeps its fixed width while the sidebar slides; the clip cuts the label at the
    // room left.
    painter.setClipRect(QRectF(labelLeft, 0, room, box.height()));
    const QRectF textBox(labelLeft, (box.height() - kLabelLineHeight) / 2.0, kLabelWidth,
                         kLabelLineHeight);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     options_.label);
}

}  // namespace vellutara
