/*
 * Shows a value that its owner controls. A tap, Space or an accessibility press goes through
 * toggle(), which reports the opposite value to onChanged and changes nothing here; the owner
 * answers with setValue(), which moves the spring's target, and the spring repaints the switch as
 * it runs. The assistant's field calls the same callback with the value it wants. Without a
 * callback the switch is inactive, and refresh() brings taps, focus and accessibility into line
 * whenever that changes.
 */
#include "controls/v_switch.h"

#include "controls/control_access.h"
#include "controls/input_colours.h"
#include "controls/mix.h"
#include "core/box_shadow.h"
#include "core/springs.h"
#include "core/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vellutara {

VSwitch::VSwitch(VSwitchOptions options, QWidget* parent)
    : Hoverable(parent),
      options_(std::move(options)),
      position_(new SpringValue(options_.value ? 1.0 : 0.0, VSpring::snappy, this)) {
    setControlAccess(this, {.role = QAccessible::CheckBox,
                            .name = [this] { return UiFieldLabel::of(this).value_or(QString()); },
                            .checked = [this] { return options_.value; },
                            .active = [this] { return bool(options_.onChanged); },
                            .press =
                                [this] {
                                    toggle();
                                }});
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(position_, &SpringValue::valueChanged, this, [this] { update(); });
    field_ = UiField(
        this, QStringLiteral("check"),
        {.value =
             [this] { return options_.value ? QStringLiteral("true") : QStringLiteral("false"); },
         .action =
             [this](const QString& text) {
                 // Unlike toggle(), this passes the value asked for, which may equal the current
                 // one; any text but "true" means off.
                 const auto changed = options_.onChanged;
                 if (changed)
                     changed(text == QLatin1String("true"));
             }});
    refresh();
}

VSwitch::~VSwitch() = default;

void VSwitch::setValue(bool value) {
    // Setting a value does not call onChanged, so a handler can pass back the value it received
    // without starting a loop.
    if (value == options_.value)
        return;
    options_.value = value;
    position_->setTarget(value ? 1.0 : 0.0);
    notifyAccessState(this);
    update();
}

void VSwitch::setOnChanged(std::function<void(bool)> onChanged) {
    options_.onChanged = std::move(onChanged);
    refresh();
}

void VSwitch::refresh() {
    const bool active = bool(options_.onChanged);
    // An empty function takes the tap handler away when there is no callback to report to.
    setOnTap(active ? std::function<void()>([this] { toggle(); }) : std::function<void()>());
    setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
    notifyAccessState(this);
    update();
}

double VSwitch::position() const {
    return position_->value();
}

void VSwitch::toggle() {
    // Works on a copy, so a handler that replaces onChanged does not destroy the function while it
    // is running.
    const auto changed = options_.onChanged;
    if (changed)
        changed(!options_.value);
}

QSize VSwitch::sizeHint() const {
    return {int(kWidth), int(kHeight)};
}

void VSwitch::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!options_.onChanged)
        painter.setOpacity(kDisabledOpacity);
    const QPointF centre = QRectF(rect()).center();
    // Moves the origin to the centre, scales, and moves it back, so the drawing shrinks in place:
    // the 51 by 31 track shows as 43.35 by 26.35.
    painter.translate(centre);
    painter.scale(kScale, kScale);
    painter.translate(-centre);

    // Should the spring run past its target, the thumb still stops at the track's end and the
    // colour mix stays in range.
    const double t = std::clamp(position_->value(), 0.0, 1.0);
    const QRectF track(centre.x() - kTrackWidth / 2.0, centre.y() - kTrackHeight / 2.0, kTrackWidth,
                       kTrackHeight);
    QPainterPath pill;
    pill.addRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    painter.fillPath(
        pill, mix(fixed::pick(tokens.isDark, fixed::kSwitchTrackDark, fixed::kSwitchTrackLight),
                  tokens.primary, t));

    // The thumb's centre runs between the track's two round ends.
    const double inset = kTrackHeight / 2.0;
    // The inset is 15.5, leaving a run of 20: halfway, the centre is 25.5 from the track's left
    // edge. The radius of 14 leaves a rim of 1.5.
    const double x = track.left() + inset + (kTrackWidth - 2.0 * inset) * t;
    const QRectF thumb(x - kThumbRadius, centre.y() - kThumbRadius, 2.0 * kThumbRadius,
                       2.0 * kThumbRadius);
    paintBoxShadow(painter, thumb, kThumbRadius,
                   {QColor::fromRgba(fixed::kSwitchThumbShadow), QPointF(0.0, 3.0), 8.0, 0.0});
    paintBoxShadow(painter, thumb, kThumbRadius,
                   {QColor::fromRgba(fixed::kSwitchThumbEdge), QPointF(0.0, 3.0), 1.0, 0.0});
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(fixed::kSwitchThumb));
    painter.drawEllipse(thumb);
}

void VSwitch::keyPressEvent(QKeyEvent* event) {
    // Left unread here: a press of Space is taken without toggling, which waits for the key's
    // release.
    bool release = false;
    if (!takeSpace(event, release))
        Hoverable::keyPressEvent(event);
}

void VSwitch::keyReleaseEvent(QKeyEvent* event) {
    bool release = false;
    if (!takeSpace(event, release))
        Hoverable::keyReleaseEvent(event);
    else if (release)
        toggle();
}

}  // namespace vellutara
