/*
 * Sizes, paints and handles input for menu rows, and paints the headings and hairlines between
 * them. A row's highlight has two sources, the pointer and the keyboard focus; both go through
 * updateHighlight() into one spring, which paintEvent() reads back. The size methods and
 * paintEvent() step over the same columns with the same constants, so they have to be changed
 * together. The separator leaves its line to its parent's surface, drawing it from an event filter
 * on the parent's paint event.
 */
#include "controls/v_menu.h"

#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/scoped_value.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

constexpr char32_t kMenuCheckGlyph = lucide::kCheck;

// Whatever is not listed counts as keyboard, so a plain setFocus() from code lights the row as Tab
// does. A row that regains the focus because its window became active is not lit by it.
bool isKeyboardReason(Qt::FocusReason reason) {
    return reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::ActiveWindowFocusReason;
}

}  // namespace

// ---- VMenuItem ----

VMenuItem::VMenuItem(VMenuItemOptions options, QWidget* parent)
    : Hoverable(parent),
      options_(std::move(options)),
      hover_(new HoverSpring(VSpring::snappy, this)) {
    // The lambdas read the row when they are called, so later calls to setLabel() or setSelected()
    // need no new registration.
    ControlAccess access{.role = QAccessible::MenuItem,
                         .name = [this] { return options_.label; },
                         .active = [this] { return isActive(); },
                         .press =
                             [this] {
                                 activate();
                             }};
    if (options_.checkable)
        access.checked = [this] {
            return options_.selected;
        };
    setControlAccess(this, std::move(access));
    setAttribute(Qt::WA_NoSystemBackground);
    setCursorShape(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // No layout manages this widget: placeTrailing() positions it at each resize.
    if (options_.trailing)
        options_.trailing->setParent(this);
    connect(this, &Hoverable::hoveredChanged, this, [this](bool hovered) {
        // The pointer takes the highlight over from the keyboard.
        if (hovered && isActive()) {
            // The focus is taken only from another row under the same parent, so a search field in
            // the menu keeps it. The mouse reason leaves keyboardFocus_ false, so this row goes
            // dark once the pointer leaves.
            auto* focused = qobject_cast<VMenuItem*>(QApplication::focusWidget());
            if (focused && focused != this && focused->parentWidget() == parentWidget())
                setFocus(Qt::MouseFocusReason);
        }
        updateHighlight();
    });
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    VMenuItem::setOnTap(options_.onTap);
}

VMenuItem::~VMenuItem() = default;

// Reports the choice as `selected`, where the constructor reports `checked` and only for checkable
// rows; a chosen row without a check column is thus announced too.
void setListItemAccess(VMenuItem* row) {
    setControlAccess(row, {.role = QAccessible::ListItem,
                           .name = [row] { return row->options().label; },
                           .selected = [row] { return row->options().selected; },
                           .active = [row] { return row->isActive(); },
                           .press =
                               [row] {
                                   row->activate();
                               }});
}

void VMenuItem::setLabel(const QString& label) {
    if (label == options_.label)
        return;
    options_.label = label;
    updateGeometry();
    update();
}

void VMenuItem::setSelected(bool selected) {
    if (selected == options_.selected)
        return;
    options_.selected = selected;
    notifyAccessState(this);
    // Selection can change the label's weight, and with it the width the row asks for.
    updateGeometry();
    update();
}

void VMenuItem::setOnTap(std::function<void()> onTap) {
    // Copied before the move below empties the argument. The focus policy comes last, so that
    // isActive() is asked once the base has the new action.
    options_.onTap = onTap;
    Hoverable::setOnTap(std::move(onTap));
    setFocusPolicy(isActive() ? Qt::TabFocus : Qt::NoFocus);
}

// Focus gained by a click does not count: once the pointer leaves, such a row is dark though still
// focused.
bool VMenuItem::isHighlighted() const {
    return isHovered() || (keyboardFocus_ && hasFocus());
}

double VMenuItem::highlightValue() const {
    // The highlight fades in with the spring and goes at once when the pointer leaves.
    return isHighlighted() ? std::clamp(hover_->value(), 0.0, 1.0) : 0.0;
}

void VMenuItem::updateHighlight() {
    hover_->setHovered(isHighlighted());
    // Repaints without waiting for the spring, because highlightValue() falls to 0 at once when
    // the highlight ends.
    update();
}

QFont VMenuItem::labelFont() const {
    // Checkable rows show their choice with the mark and keep the normal weight, so toggling one
    // does not change its width.
    const bool bold = options_.selected && !options_.checkable;
    return interFont(text_size::kBody, bold ? QFont::DemiBold : QFont::Normal);
}

// Starts at 10; a check column makes it 30, and an icon as well makes it 54. paintEvent() advances
// its own x by the same steps.
int VMenuItem::labelLeft() const {
    int x = kPaddingX;
    if (options_.checkable)
        x += kCheckColumn;
    if (options_.icon != 0)
        x += kIconSize + kIconGap;
    return x;
}

// The tallest part, without padding. The check counts as its 13-pixel glyph, not as the 20-pixel
// column, so the column alone never makes a row taller. Text 17 high beside a 16-pixel icon gives
// 17, and a row of 31 once padded.
int VMenuItem::rowHeight() const {
    int height = int(std::ceil(QFontMetricsF(labelFont()).height()));
    if (options_.icon != 0)
        height = std::max(height, kIconSize);
    if (options_.checkable)
        height = std::max(height, kCheckSize);
    if (options_.trailing)
        height = std::max(height, options_.trailing->sizeHint().height());
    return height;
}

// With an icon, a label 60.2 wide and a trailing widget of 20, the width is 34 + 61 + 20 + 10 =
// 125. Rounding up leaves the label enough room at this width.
QSize VMenuItem::sizeHint() const {
    const int label = int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(options_.label)));
    const int trailing = options_.trailing ? options_.trailing->sizeHint().width() : 0;
    return {labelLeft() + label + trailing + kPaddingX, rowHeight() + 2 * kPaddingY};
}

// The label is left out, so a layout may squeeze the row below the label's width; paintEvent()
// then elides it.
QSize VMenuItem::minimumSizeHint() const {
    const int trailing = options_.trailing ? options_.trailing->sizeHint().width() : 0;
    return {labelLeft() + trailing + kPaddingX, rowHeight() + 2 * kPaddingY};
}

void VMenuItem::placeTrailing() {
    QWidget* trailing = options_.trailing;
    if (!trailing)
        return;
    const QSize size = trailing->sizeHint();
    // In a row 200 wide, a trailing widget of 20 starts at 170, leaving the right padding free.
    trailing->setGeometry(width() - kPaddingX - size.width(), (height() - size.height()) / 2,
                          size.width(), size.height());
}

void VMenuItem::resizeEvent(QResizeEvent* event) {
    placeTrailing();
    Hoverable::resizeEvent(event);
}

void VMenuItem::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const double lit = highlightValue();
    if (lit > 0.0) {
        QColor fill = options_.destructive ? withOpacity(tokens.destructive, kDestructiveTint)
                                           : tokens.accent;
        // Multiplied, not replaced, so a translucent fill keeps its own share: an alpha of 0.14 at
        // half light becomes 0.07.
        fill.setAlphaF(float(fill.alphaF() * lit));
        painter.fillPath(squircle(QRectF(rect()), kRadius), fill);
    }

    const QColor text = options_.destructive ? tokens.destructive : tokens.foreground;
    const double middle = height() / 2.0;
    double x = kPaddingX;
    if (options_.checkable) {
        if (options_.selected) {
            const QRectF column(x, middle - kCheckColumn / 2.0, kCheckColumn, kCheckColumn);
            paintLucide(painter, column, kMenuCheckGlyph, kCheckSize, text);
        }
        // Stepped over even without a mark, so the labels of checked and unchecked rows line up.
        x += kCheckColumn;
    }
    if (options_.icon != 0) {
        // Takes the spring itself rather than highlightValue(), so the icon's colour eases back
        // after the pointer leaves while the fill is already gone.
        const QColor icon = options_.destructive
                                ? tokens.destructive
                                : mix(tokens.mutedForeground, tokens.foreground, hover_->value());
        paintLucide(painter, QRectF(x, middle - kIconSize / 2.0, kIconSize, kIconSize),
                    options_.icon, kIconSize, icon);
        x += kIconSize + kIconGap;
    }
    const int trailing = options_.trailing ? options_.trailing->width() : 0;
    // What the columns, padding and trailing widget leave: 200 - 34 - 10 - 20 = 136 with an icon.
    // The lower bound keeps a very narrow row from getting a negative width.
    const QRectF room(x, 0, std::max(0.0, width() - x - kPaddingX - trailing), height());
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(text);
    const QString shown =
        kit::elidedLine(QFontMetricsF(font), options_.label, Qt::ElideRight, room.width());
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void VMenuItem::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Repeats are not taken, so holding the key down runs the action once.
            if (isActive() && !event->isAutoRepeat()) {
                event->accept();
                // The action may close the menu this row lives in, so nothing after it touches the
                // row.
                tap();
                return;
            }
            break;
        default:
            break;
    }
    Hoverable::keyPressEvent(event);
}

void VMenuItem::focusInEvent(QFocusEvent* event) {
    // Set before updateHighlight(), which reads it through isHighlighted().
    keyboardFocus_ = isKeyboardReason(event->reason());
    updateHighlight();
    Hoverable::focusInEvent(event);
}

void VMenuItem::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    updateHighlight();
    Hoverable::focusOutEvent(event);
}

// ---- VMenuLabel ----

namespace {
constexpr int kLabelPaddingX = 10;
constexpr int kLabelPaddingY = 6;

// Shared by sizeHint() and paintEvent(), so that the text is measured in the font it is drawn
// with.
QFont menuLabelFont() {
    return interFont(text_size::kCaption, QFont::Medium);
}
}  // namespace

VMenuLabel::VMenuLabel(const QString& text, bool grouped, QWidget* parent)
    : QWidget(parent), text_(text) {
    Q_UNUSED(grouped);
    setControlAccess(this, {.role = QAccessible::StaticText, .name = [this] {
                                return text_;
                            }});
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The text's width is rounded up before the padding is added: 40.3 gives 41 + 20 = 61, so at its
// own hint the heading is not cut short.
QSize VMenuLabel::sizeHint() const {
    const QFontMetricsF metrics(menuLabelFont());
    return {int(std::ceil(metrics.horizontalAdvance(text_))) + 2 * kLabelPaddingX,
            int(std::ceil(metrics.height())) + 2 * kLabelPaddingY};
}

void VMenuLabel::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    const QFont font = menuLabelFont();
    painter.setFont(font);
    painter.setPen(tokens.mutedForeground);
    const QRectF room =
        QRectF(rect()).adjusted(kLabelPaddingX, kLabelPaddingY, -kLabelPaddingX, -kLabelPaddingY);
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     kit::elidedLine(QFontMetricsF(font), text_, Qt::ElideRight, room.width()));
}

// ---- VMenuSeparator ----

VMenuSeparator::VMenuSeparator(QWidget* parent) : QWidget(parent) {
    setControlAccess(this, {.role = QAccessible::Separator});
    setAttribute(Qt::WA_NoSystemBackground);
    // Presses on the strip go to the parent beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The line lies on the parent, partly outside this widget, so a new theme has to repaint it
    // there.
    VThemeScope::watch(this, [this] {
        if (watched_)
            watched_->update(lineRect());
    });
    // The parent passed to the constructor brings no ParentChange to event() below, so the first
    // filter is installed by hand.
    watchParent();
}

// Placed at (12, 50) and 200 wide, the separator gives a line at (8, 54), 208 wide and 1 high.
QRect VMenuSeparator::lineRect() const {
    return QRect(x() - kReach, y() + kReach, width() + 2 * kReach, 1);
}

void VMenuSeparator::watchParent() {
    if (watched_ == parentWidget())
        return;
    // Without this a former parent would go on drawing the line. watched_ is a QPointer, so a
    // parent already destroyed reads as null here.
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = parentWidget();
    if (watched_)
        watched_->installEventFilter(this);
}

bool VMenuSeparator::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            watchParent();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched_)
                watched_->update();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

bool VMenuSeparator::eventFilter(QObject* watched, QEvent* event) {
    // A filter runs ahead of the parent's own paintEvent(), so a parent that fills itself there
    // would cover the line. The visibility check leaves out the line of a hidden separator.
    if (watched == watched_ && event->type() == QEvent::Paint && isVisible()) {
        // The parent is being painted: its painter may be opened here.
        const auto* tokens = kit::ScopedValue<VTokens>::find(this);
        if (tokens) {
            QPainter painter(watched_);
            painter.fillRect(lineRect(), tokens->border);
        }
    }
    // The base returns false, so the parent still gets its paint event; returning true would leave
    // it undrawn.
    return QWidget::eventFilter(watched, event);
}

}  // namespace vellutara
