/*
 * Adapts a second set of options and widgets to the library's controls. The buttons, the text
 * field and the dialog frame translate their options and leave the work to VButton, VTextField and
 * VDialogFrame. The icon button and the list row are built on Hoverable: its hover signal drives a
 * spring, and the spring's value becomes the opacity of the fill they paint. Text colours in the
 * alert dialog and the list row travel through palettes, so they are set again on theme changes
 * and on each show.
 */
#include "controls/v_compat.h"

#include "controls/accessible_role.h"
#include "controls/fixed_colours.h"
#include "controls/tone_text.h"
#include "controls/v_tooltip.h"
#include "core/springs.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/readable_text.h"

#include <QLabel>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

VButtonOptions buttonOptions(VCompatButtonOptions options, VVariant variant, VSize size) {
    VButtonOptions button;
    button.keepLabel = false;
    button.onPressed = std::move(options.onPressed);
    // Just one of the two labels is filled, since VButton looks at richLabel only when label is
    // empty. A rich child therefore makes a button that is not offered to the assistant.
    if (options.child.isRich)
        button.richLabel = options.child.richText;
    else
        button.label = options.child.plain;
    button.icon = options.icon;
    button.variant = variant;
    button.size = size;
    button.loading = false;
    button.expand = false;
    return button;
}

// The ends of the user-perceived characters of `text`, in order.
QList<int> characterEnds(const QString& text) {
    QList<int> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at 0 and returns -1 past the end, so an empty text gives an empty list.
    // The ends are positions in the string, not counts: "e" with a combining accent followed by
    // "a" gives 2 and 3, two characters.
    for (int at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) ends.append(at);
    return ends;
}

// At most `maxLength` characters: an edit that would pass it is refused when the text was
// already full, else cut to the limit (a long paste keeps its beginning).
VTextInputFormatter lengthLimit(int maxLength) {
    return [maxLength](const QString& before, const QString& after) {
        const QList<int> ends = characterEnds(after);
        if (ends.size() <= maxLength)
            return after;
        // With a limit of 3, typing into "abc" gives back "abc" unchanged, while pasting "cd"
        // after "ab" is cut to "abc". A text that was already over the limit is cut as well, even
        // by an edit that shortens it from 5 to 4.
        if (characterEnds(before).size() == maxLength)
            return before;
        // A limit of 0 or less has no last character to look up, so it is answered before the
        // index is used.
        return maxLength <= 0 ? QString() : after.left(ends.at(maxLength - 1));
    };
}

// Finds a plain-text name for a title or child of any kind, for screen readers. Labels and
// ToneText give their own text, other widgets their accessible name, and null an empty string.
QString textOf(const QWidget* element) {
    if (!element)
        return {};
    if (const auto* label = qobject_cast<const QLabel*>(element)) {
        // Decides as QLabel itself does: AutoText counts as rich only when the text looks like
        // markup. Markup is stripped so that no tags are read aloud.
        const bool rich =
            label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        return rich
                   ? kit::readableText(QTextDocumentFragment::fromHtml(label->text()).toPlainText())
                   : label->text();
    }
    if (const auto* tone = qobject_cast<const ToneText*>(element))
        return tone->text();
    return element->accessibleName();
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // Setting a palette sends change events to the widget and on to its children, so an unchanged
    // colour stops here. The restyle methods run on each show, often with nothing new.
    if (palette.color(QPalette::WindowText) == colour && palette.color(QPalette::Text) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

}  // namespace

// Buttons

VOutlineButton::VOutlineButton(VCompatButtonOptions options, QWidget* parent)
    : VButton(buttonOptions(std::move(options), VVariant::outline, VSize::sm), parent) {}

VFilledButton::VFilledButton(VCompatButtonOptions options, QWidget* parent)
    : VButton(buttonOptions(std::move(options), VVariant::primary, VSize::normal), parent) {}

VTextButton::VTextButton(VCompatButtonOptions options, QWidget* parent)
    : VButton(buttonOptions(std::move(options), VVariant::ghost, VSize::normal), parent) {}

// VTextFormField

namespace {

VTextFieldOptions textFieldOptions(VTextFormFieldOptions options) {
    VTextFieldOptions field;
    field.initialValue = std::move(options.initialValue);
    field.placeholder = std::move(options.decoration.hintText);
    field.obscure = false;
    field.autofocus = false;
    field.onChanged = std::move(options.onChanged);
    field.enabled = options.enabled;
    field.maxLines = options.maxLines;
    field.minLines = options.minLines;
    field.textAlign = options.textAlign;
    // An absent limit adds no formatter; a given one stands in the list ahead of the caller's own.
    if (options.maxLength)
        field.inputFormatters.append(lengthLimit(*options.maxLength));
    field.inputFormatters.append(options.inputFormatters);
    field.height = 36.0;
    field.radius = 11.0;
    return field;
}

}  // namespace

VTextFormField::VTextFormField(VTextFormFieldOptions options, QWidget* parent)
    : VTextField(textFieldOptions(std::move(options)), parent) {}

// Dialogs

VDialogFrameBody::VDialogFrameBody(VDialogFrameBodyOptions options, QWidget* parent)
    : VDialogFrame({.title = QString(),
                    .titleLabel = options.title,
                    .body = options.content,
                    .maxWidth = options.maxWidth,
                    .actions = options.actionRow},
                   parent) {
    // The frame is named by its title for screen readers, whatever element holds it.
    setAccessibleName(textOf(options.title));
}

namespace {

// The spacer in front pushes the buttons to the end of the row. Without actions the result is
// null, not an empty row.
QWidget* actionRowOf(const QList<QWidget*>& actions) {
    if (actions.isEmpty())
        return nullptr;
    std::vector<kit::Node> row{kit::spacing(VAlertDialog::kActionGap), kit::Spacer()};
    row.insert(row.end(), actions.begin(), actions.end());
    return kit::Row(row).build();
}

}  // namespace

VAlertDialog::VAlertDialog(VAlertDialogOptions options, QWidget* parent) : QWidget(parent) {
    // The frame is itself the box of the dialog: 520 wide unless asked wider (never past the
    // alert's 600) with 16 pixels of room and the window's height − 48, so it fills the alert.
    actionRow_ = actionRowOf(options.actions);
    // A larger request is capped: with kMaxWidth at 600, asking for 720 gives 600 and asking for
    // 520 gives 520.
    frame_ = new VDialogFrameBody({.title = options.title,
                                   .content = options.content,
                                   .actionRow = actionRow_,
                                   .maxWidth = std::min(options.maxWidth, kMaxWidth)});
    kit::Column{kit::Flex(1, frame_)}.applyTo(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFont(interFont(text_size::kBody));
    setAccessibleRole(this, QAccessible::Dialog);
    // The frame's constructor has already named itself from the title, so this must come after the
    // frame is created. The name is copied once.
    setAccessibleName(frame_->accessibleName());
    VThemeScope::watch(this, [this] { restyle(); });
}

void VAlertDialog::showEvent(QShowEvent* event) {
    restyle();
    QWidget::showEvent(event);
}

void VAlertDialog::restyle() {
    // Children without a text colour of their own inherit this one through the palette.
    setTextColour(this, VThemeScope::of(this).foreground);
}

// VIconButtonW

VIconButtonW::VIconButtonW(VIconButtonWOptions options, QWidget* parent)
    : Hoverable(parent), hover_(new HoverSpring(VSpring::snappy, this)), icon_(options.icon) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(kSide, kSide);
    setOnTap(std::move(options.onPressed));
    if (icon_) {
        kit::Row{kit::Flex(1, kit::Align(Qt::AlignCenter, icon_))}.applyTo(this);
        // Mouse events pass through the icon to the button, which needs them for hover, press and
        // tap over its whole area.
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (!options.tooltip.isEmpty()) {
        new VTooltip(options.tooltip, this, {.below = true});
        setAccessibleName(options.tooltip);
    }
    connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    connect(this, &Hoverable::pressedChanged, this, [this](bool pressed) {
        // Held down: smaller at once, with no spring. The icon is drawn from its picture
        // then, so it shrinks with the circle.
        if (icon_) {
            if (pressed) {
                // The picture is taken before the icon is hidden. Hiding matters because the child
                // widget would otherwise still be drawn at full size over the shrunken picture;
                // release drops the picture and shows the icon again.
                pressedIcon_ = icon_->grab();
                icon_->hide();
            } else {
                pressedIcon_ = QPixmap();
                icon_->show();
            }
        }
        update();
    });
}

double VIconButtonW::hoverValue() const {
    return hover_->value();
}

void VIconButtonW::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.translate(box.center());
    if (isPressed())
        painter.scale(kPressedScale, kPressedScale);
    painter.translate(-box.center());
    QColor fill = fixed::tint(tokens.isDark);
    // Full hover gives an opacity of 0.08, half of it 0.04. The clamp keeps the alpha in range if
    // the spring leaves 0 to 1.
    fill.setAlphaF(float(std::clamp(0.08 * hover_->value(), 0.0, 1.0)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(box);
    // Drawn under the same transform as the circle, so both shrink about the same centre. A hidden
    // widget keeps its geometry, which still tells where the icon was.
    if (!pressedIcon_.isNull() && icon_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(icon_->geometry().topLeft(), pressedIcon_);
    }
}

// VInkWell

VInkWell::VInkWell(QWidget* child, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent) {
    setOnTap(std::move(onTap));
    // The child fills the whole well and lends it its text as accessible name; without a child the
    // well has neither layout nor name.
    if (child) {
        kit::Column{kit::Flex(1, child)}.applyTo(this);
        setAccessibleName(textOf(child));
    }
}

// VListRow

VListRow::VListRow(VListRowOptions options, QWidget* parent)
    : Hoverable(parent),
      hover_(new HoverSpring(VSpring::snappy, this)),
      subtitle_(options.subtitle),
      selected_(options.selected),
      enabled_(options.enabled) {
    setAccessibleRole(this, QAccessible::ListItem);
    setAttribute(Qt::WA_NoSystemBackground);
    // A disabled row gets no tap handler, and the hover connection below keeps its spring at rest.
    if (enabled_)
        setOnTap(std::move(options.onTap));

    if (subtitle_)
        subtitle_->setFont(interFont(text_size::kCaption));
    // The title and the subtitle share the row's height when the leading or trailing widget
    // is the taller.
    kit::Row{
        kit::padding(12, 9),
        kit::Align(Qt::AlignVCenter, options.leading),
        kit::Gap(12),
        kit::Flex(1, kit::Column{kit::Flex(1, options.title), subtitle_ ? kit::Gap(2) : kit::Node(),
                                 kit::Flex(1, subtitle_)}),
        options.trailing ? kit::Gap(8) : kit::Node(),
        kit::Align(Qt::AlignVCenter, options.trailing)}
        .applyTo(this);
    // The row is named by its title alone; the subtitle is not part of the name.
    setAccessibleName(textOf(options.title));

    VThemeScope::watch(this, [this] { restyle(); });
    connect(this, &Hoverable::hoveredChanged, hover_,
            [this](bool hovered) { hover_->setHovered(enabled_ && hovered); });
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
}

double VListRow::hoverValue() const {
    return hover_->value();
}

QColor VListRow::background() const {
    const VTokens& tokens = VThemeScope::of(const_cast<VListRow*>(this));
    // Selection wins over hover: a selected row keeps one constant fill, whatever the spring does.
    // Otherwise the opacity follows the spring, so a row at rest has an alpha of 0 and paints
    // nothing visible.
    if (selected_) {
        QColor fill = tokens.primary;
        fill.setAlphaF(float(kSelectedOpacity));
        return fill;
    }
    QColor fill = QColor::fromRgba(fixed::kListRowHover);
    const double share = tokens.isDark ? kHoverOpacityDark : kHoverOpacityLight;
    fill.setAlphaF(float(std::clamp(share * hover_->value(), 0.0, 1.0)));
    return fill;
}

void VListRow::showEvent(QShowEvent* event) {
    restyle();
    Hoverable::showEvent(event);
}

void VListRow::restyle() {
    const VTokens& tokens = VThemeScope::of(this);
    // The row's colour comes first and reaches the title by inheritance; the subtitle then gets
    // its own muted colour, which the row's palette does not override.
    setTextColour(this, tokens.foreground);
    if (subtitle_)
        setTextColour(subtitle_, tokens.mutedForeground);
    update();
}

void VListRow::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), background());
}

// VDivider

VDivider::VDivider(QWidget* parent) : QWidget(parent) {
    setAccessibleRole(this, QAccessible::Separator);
    // One pixel tall at any width, matching the single line that paintEvent fills.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VDivider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(QRect(0, 0, width(), 1), VThemeScope::of(this).border);
}

}  // namespace vellutara
