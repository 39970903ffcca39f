/*
 * Draws a check box whose value belongs to its owner. A tap, Space or a screen reader's press goes
 * through toggle, which only reports the opposite value to onChanged; the box changes when the
 * owner answers with setValue. That call sets the spring's target, and each step of the spring
 * repaints the fill, the border and the mark. The assistant skips toggle and asks for a definite
 * value, which may be the one already held.
 */
#include "controls/v_checkbox.h"

#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/input_colours.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

constexpr char32_t kCheckboxGlyph = lucide::kCheck;

}  // namespace

VCheckbox::VCheckbox(VCheckboxOptions options, QWidget* parent)
    : Hoverable(parent),
      options_(std::move(options)),
      check_(new SpringValue(options_.value ? 1.0 : 0.0, VSpring::bouncy, this)) {
    setControlAccess(this, {.role = QAccessible::CheckBox,
                            .name = [this] { return UiFieldLabel::of(this).value_or(QString()); },
                            .checked = [this] { return options_.value; },
                            .press =
                                [this] {
                                    toggle();
                                }});
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // Always a tap: without onChanged it looks and feels the same, and changes nothing.
    setOnTap([this] { toggle(); });
    connect(check_, &SpringValue::valueChanged, this, [this] { update(); });
    // Named by the UiFieldLabel around it; the assistant gives "true" or anything else.
    field_ = UiField(
        this, QStringLiteral("check"),
        {.value =
             [this] { return options_.value ? QStringLiteral("true") : QStringLiteral("false"); },
         .action =
             [this](const QString& text) {
                 // Called through a local copy, so the function stays alive while it runs even if
                 // it replaces itself with setOnChanged. Only the exact text "true" ticks the box.
                 const auto changed = options_.onChanged;
                 if (changed)
                     changed(text == QLatin1String("true"));
             }});
}

VCheckbox::~VCheckbox() = default;

// Does not call onChanged, so the callback can call it without looping. An unchanged value returns
// early and notifies nobody.
void VCheckbox::setValue(bool value) {
    if (value == options_.value)
        return;
    options_.value = value;
    check_->setTarget(value ? 1.0 : 0.0);
    notifyAccessState(this);
    update();
}

void VCheckbox::setOnChanged(std::function<void(bool)> onChanged) {
    options_.onChanged = std::move(onChanged);
}

double VCheckbox::checkValue() const {
    return check_->value();
}

double VCheckbox::markScale() const {
    return 0.6 + 0.4 * check_->value();
}

void VCheckbox::toggle() {
    const auto changed = options_.onChanged;
    if (changed)
        changed(!options_.value);
}

QSize VCheckbox::sizeHint() const {
    const int side = int(std::ceil(options_.size));
    return {side, side};
}

void VCheckbox::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double v = check_->value();
    // The spring can pass 1, so colours and opacity use the clamped value while the mark's scale
    // keeps the raw one: at v = 1.1 the fill is plain primary and the mark is drawn at 0.6 + 0.44
    // = 1.04.
    const double c = std::clamp(v, 0.0, 1.0);
    const double size = options_.size;
    QRectF square((width() - size) / 2.0, (height() - size) / 2.0, size, size);
    const QPointF centre = square.center();
    if (isPressed()) {
        painter.translate(centre);
        painter.scale(kPressedScale, kPressedScale);
        painter.translate(-centre);
    }
    const QColor fill =
        mix(fixed::pick(tokens.isDark, fixed::kCheckFillDark, fixed::kCheckFillLight),
            tokens.primary, c);
    const QColor border =
        mix(fixed::pick(tokens.isDark, fixed::kCheckBorderDark, fixed::kCheckBorderLight),
            tokens.primary, c);
    // Half a pixel in on each side keeps the 1 px border inside the square: at size 18 the path
    // runs from 0.5 to 17.5 and the stroke covers 0 to 18. The radius shrinks by the same half.
    QPainterPath shape;
    shape.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1.0));
    painter.drawPath(shape);

    if (c <= 0.0)
        return;
    const double scale = markScale();
    painter.save();
    painter.setOpacity(c);
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    paintLucide(painter, square, kCheckboxGlyph, kMarkShare * size,
                QColor::fromRgba(fixed::kCheckMark));
    painter.restore();
}

// A press of Space is taken but changes nothing; the toggle waits for keyReleaseEvent.
void VCheckbox::keyPressEvent(QKeyEvent* event) {
    bool release = false;
    if (!takeSpace(event, release))
        Hoverable::keyPressEvent(event);
}

void VCheckbox::keyReleaseEvent(QKeyEvent* event) {
    bool release = false;
    if (!takeSpace(event, release))
        Hoverable::keyReleaseEvent(event);
    else if (release)
        toggle();
}

}  // namespace vellutara
