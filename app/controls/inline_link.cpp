/*
 * Draws a phrase as an underlined link and runs a callback when it is clicked. The pointer
 * entering or leaving flips one flag, whose change asks for a repaint, and painting picks its
 * colour from that flag. A press is remembered until the release, which decides whether the two
 * make a click. Measuring and painting start from the same font, so the size hint fits the drawn
 * text.
 */
#include "controls/inline_link.h"

#include "controls/accessible_role.h"
#include "core/theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace vellutara {

InlineLink::InlineLink(const QString& text, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), text_(text), onTap_(std::move(onTap)) {
    setAccessibleRole(this, QAccessible::Link);
    setAccessibleName(text_);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont InlineLink::linkFont() {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(kTextSize);
    return font;
}

QColor InlineLink::inkColor() const {
    const VTokens& tokens = VThemeX::v(const_cast<InlineLink*>(this));
    return hovered_ ? tone::link(tokens) : tokens.mutedForeground;
}

// The advance is rounded up, since a width of 80.2 cut to 80 would clip the last letter; it
// becomes 81.
QSize InlineLink::sizeHint() const {
    const double width = QFontMetricsF(linkFont()).horizontalAdvance(text_);
    return {int(std::ceil(width)), kLineHeight};
}

void InlineLink::paintEvent(QPaintEvent*) {
    QFont font = linkFont();
    font.setUnderline(true);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(inkColor());
    // One line, never wrapped: the phrase keeps its width and is cut rather than broken.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

void InlineLink::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void InlineLink::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void InlineLink::mousePressEvent(QMouseEvent* event) {
    // A press of another button clears the flag, so a right press while the left is held cancels
    // the click.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void InlineLink::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // so the position is checked too.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // The tap usually navigates away, which may delete this link: nothing after it.
    if (click && onTap_)
        onTap_();
}

void InlineLink::setHovered(bool hovered) {
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    update();
}

}  // namespace vellutara
