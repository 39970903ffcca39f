/*
 * Draws a clickable field-like box with a text widget and an icon in a row. Hover changes feed a
 * spring, and each new spring value repaints the box with a fill mixed between the resting and
 * hover colours. The height follows the phone state, so a change there renews both layout and
 * paint.
 */
#include "controls/v_field_box.h"

#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/mix.h"
#include "core/responsive.h"
#include "core/springs.h"
#include "core/theme.h"
#include "kit/layout_builder.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>

#include <cmath>

namespace vellutara {

VFieldBox::VFieldBox(VFieldBoxOptions options, QWidget* parent)
    : Hoverable(parent),
      options_(std::move(options)),
      phone_(new PhoneObserver(this)),
      hover_(new HoverSpring(VSpring::snappy, this)) {
    // Screen readers hear the text shown, when it is a label.
    setControlAccess(this, {.role = QAccessible::Button,
                            .name =
                                [this] {
                                    // The cast gives null for a missing text or another kind of
                                    // widget, and the name is then empty. The label is read at
                                    // each call, so later text changes are picked up.
                                    const auto* label = qobject_cast<QLabel*>(options_.text);
                                    return label ? label->text() : QString();
                                },
                            .active = [this] { return isActive(); },
                            .press =
                                [this] {
                                    activate();
                                }});
    setAttribute(Qt::WA_NoSystemBackground);
    // With a Fixed vertical policy layouts take the height from sizeHint(), which must therefore
    // include boxHeight().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a text widget the spacer takes up the free width, keeping the icon at the row's end.
    kit::Row{kit::padding(kPaddingX, 0), kit::spacing(kIconGap),
             options_.text ? kit::Flex(1, options_.text) : kit::Spacer(),
             kit::Align(Qt::AlignVCenter, options_.icon)}
        .applyTo(this);
    setOnTap(options_.onTap);
    setGraphicsEffect(new FieldBoxChrome(this, [] {
        FieldBoxLook look;
        look.shadows.append(fieldHairline());
        return look;
    }));
    connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] {
        // boxHeight() depends on isPhone(), so the parent layout must ask for the size hints
        // again; update() alone would only repaint at the old height.
        updateGeometry();
        update();
    });
}

VFieldBox::~VFieldBox() = default;

double VFieldBox::hoverValue() const {
    return hover_->value();
}

double VFieldBox::boxHeight() const {
    return fieldBoxHeight(options_.height, phone_->isPhone());
}

QSize VFieldBox::sizeHint() const {
    const QSize content = layout() ? layout()->sizeHint() : QSize();
    // Rounded up so a fractional height is not cut: 43.5 gives 44, while content 50 high gives 50.
    return {content.width(), std::max(content.height(), int(std::ceil(boxHeight())))};
}

QSize VFieldBox::minimumSizeHint() const {
    const QSize content = layout() ? layout()->minimumSize() : QSize();
    return {content.width(), std::max(content.height(), int(std::ceil(boxHeight())))};
}

void VFieldBox::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    const QColor fill = mix(fieldRestingFill(tokens), fieldHoverFill(tokens), hover_->value());
    paintFieldBox(painter, QRectF(rect()), kFieldRadius, fill, tokens.controlBorder());
}

}  // namespace vellutara
