/*
 * Draws a round icon button and keeps a count badge over its corner. The badge reaches outside the
 * button, so it is not the button's child but is hung in an ancestor with enough room. Because of
 * that, the button filters the events of its ancestors up to the window and runs placeBadge
 * whenever one of them, or the button itself, moves, resizes, shows, hides or changes parent.
 */
#include "layout/bell_button.h"

#include "controls/lucide_icon.h"
#include "controls/v_badge_ui.h"
#include "controls/v_tooltip.h"
#include "core/theme.h"

#include <QEvent>
#include <QPainter>

namespace vellutara {

// 99 gives "99", 100 gives "99+", and zero or a negative count gives an empty string.
QString bellBadgeText(qint64 count) {
    if (count <= 0)
        return QString();
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

BellButton::BellButton(char32_t icon, qint64 count, std::function<void()> onTap, QString tooltip,
                       QWidget* parent)
    : Hoverable(parent), icon_(icon) {
    setAccessibleName(tooltip);
    setOnTap(std::move(onTap));
    setFixedSize(kSide, kSide);
    tooltip_ = new VTooltip(tooltip, this, {.below = true});
    badge_ = new VBadgeUi(QString(), /*destructive=*/true, /*compact=*/true);
    // The badge covers part of the bell, so presses on it must fall through to what lies below.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->hide();
    connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    setCount(count);
}

// The badge may hang in an ancestor that outlives the bell, so it is deleted here. If that
// ancestor went first, the QPointer is already null and the delete does nothing.
BellButton::~BellButton() {
    delete badge_.data();
}

void BellButton::setCount(qint64 count) {
    count_ = count;
    const QString text = bellBadgeText(count);
    setAccessibleDescription(text);
    if (badge_)
        badge_->setText(text);
    // After the text, since the badge's width, and with it its place, depends on it.
    placeBadge();
}

// Drops the filters from the old chain before following the new one, so an ancestor the bell has
// left no longer triggers it. Ancestors already destroyed read as null and are skipped.
void BellButton::watchAncestors() {
    for (const QPointer<QWidget>& widget : watched_) {
        if (widget)
            widget->removeEventFilter(this);
    }
    watched_.clear();
    for (QWidget* at = parentWidget(); at; at = at->parentWidget()) {
        at->installEventFilter(this);
        watched_ << at;
        if (at->isWindow())
            break;
    }
}

void BellButton::placeBadge() {
    if (!badge_)
        return;
    if (count_ <= 0 || !isVisible()) {
        badge_->hide();
        return;
    }
    const QSize size = badge_->sizeHint();
    // In the bell's coordinates: a badge 20 wide starts at 36 + 4 - 20 = 20 and ends at 40, 4
    // beyond the right edge, and its top is 4 above the bell.
    const QRect inBell(width() + kBadgeOut - size.width(), -kBadgeOut, size.width(), size.height());
    // The nearest ancestor with room for it, so that it is not cut where it leaves the bell.
    QWidget* host = nullptr;
    for (QWidget* at = parentWidget(); at; at = at->parentWidget()) {
        host = at;
        const QRect there(mapTo(at, inBell.topLeft()), inBell.size());
        if (at->rect().contains(there) || at->isWindow())
            break;
    }
    if (!host)
        return;
    // Changing the parent hides a widget, so it is done only for a new host and show() follows.
    if (badge_->parentWidget() != host)
        badge_->setParent(host);
    badge_->setGeometry(QRect(mapTo(host, inBell.topLeft()), inBell.size()));
    badge_->show();
    badge_->raise();
}

bool BellButton::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            watchAncestors();
            placeBadge();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            placeBadge();
            break;
        default:
            break;
    }
    return Hoverable::event(event);
}

// The badge is placed in an ancestor's coordinates, so a move of any widget in between shifts the
// bell away from it without the bell itself getting a move event.
bool BellButton::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
            placeBadge();
            break;
        case QEvent::ParentChange:
            watchAncestors();
            placeBadge();
            break;
        default:
            break;
    }
    return Hoverable::eventFilter(watched, event);
}

void BellButton::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = isHovered();
    if (hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.accent);
        painter.drawEllipse(QRectF(rect()));
    }
    paintLucide(painter, QRectF(rect()), icon_, kIconSize,
                hovered ? tokens.accentForeground : tokens.foreground);
}

}  // namespace vellutara
