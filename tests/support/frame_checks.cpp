/*
 * Measures in window coordinates whether the frame around a page gets in the way: controls lying
 * under the floating chat button, and a top bar title that meets its neighbours. The chat checks
 * build on each other, from finding covered controls to wording them to repeating the test with
 * each scrolling area at its end. They find nothing when there is no page or no visible button,
 * whereas the title check reports a missing shell. Positions are read as they stand, so the layout
 * must have settled first.
 */
#include "frame_checks.h"

#include "chat/chat_overlay.h"
#include "controls/hoverable.h"
#include "layout/app_shell.h"
#include "layout/mobile_shell.h"
#include "layout/notification_bells.h"
#include "layout/top_bar.h"
#include "layout/top_bar_chips.h"
#include "shots.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>

#include <cmath>

namespace vellutara::test {

namespace {

// Of the circle's box, the share under which a control still counts as in sight.
constexpr double kCoveredShare = 0.1;

// Takes a press or typing: what a person would reach for under the button.
bool takesInput(const QWidget* widget) {
    // Presses go through such a widget to whatever lies beneath it, so it cannot be what a person
    // reaches for.
    if (widget->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    // Each of these type tests settles the answer, so an inactive surface or a read-only editor
    // never reaches the list at the end.
    if (const auto* surface = qobject_cast<const Hoverable*>(widget))
        return surface->isActive();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (qobject_cast<const QScrollBar*>(widget))
        return false;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// The part of `widget` its ancestors up to `window` do not clip away, in `window`'s
// coordinates.
QRect unclipped(const QWidget* widget, const QWidget* window) {
    // Starts from the whole box and cuts it by each holder in turn; the result is empty when the
    // widget is scrolled out of sight.
    QRect shown = placeIn(widget, window);
    for (const QWidget* above = widget->parentWidget(); above && above != window;
         above = above->parentWidget())
        shown &= placeIn(above, window);
    return shown;
}

// The share of `area` inside the circle.
double shareInCircle(const QRect& area, const QRectF& circle) {
    // Only the pixels shared with the circle's box can be inside it, which keeps the count below
    // short.
    const QRect box = area & circle.toAlignedRect();
    // Also keeps the division at the end from meeting an area of zero.
    if (area.isEmpty() || box.isEmpty())
        return 0.0;
    const QPointF centre = circle.center();
    const double radius = circle.width() / 2.0;
    int inside = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            // The half pixel measures from the centre of each pixel, not from its corner.
            if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) <= radius)
                ++inside;
        }
    }
    // The share is of the control's area, not the circle's: 160 pixels inside the circle make 0.1
    // of a 40x40 control, but only 0.004 of an 800x50 row. A wide row that merely passes under the
    // button therefore stays below the limit.
    return double(inside) / (double(area.width()) * area.height());
}

QString nameOf(const QWidget* widget) {
    QString name = widget->accessibleName();
    if (name.isEmpty())
        name = widget->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget->metaObject()->className());
    return name;
}

QString describe(const QRect& box) {
    return QStringLiteral("%1x%2 at %3,%4")
        .arg(box.width())
        .arg(box.height())
        .arg(box.x())
        .arg(box.y());
}

// How far the scrolling areas above `widget` can still carry it up.
int scrollLeft(const QWidget* widget) {
    int left = 0;
    // Nested areas add up: one at 120 of 500 and an outer one at 0 of 60 leave 380 + 60 = 440.
    for (const QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(above))
            left += area->verticalScrollBar()->maximum() - area->verticalScrollBar()->value();
    }
    return left;
}

// The floating button's circle in `window`'s coordinates; null when no button shows.
QRectF chatButtonCircle(const AppShell* shell) {
    ChatOverlay* overlay = shell ? shell->chatOverlay() : nullptr;
    // The null rectangle returned here is what callers test to skip their checks.
    if (!overlay || !overlay->button()->isVisible())
        return {};
    ChatFab* button = overlay->button();
    // The button gives its circle in its own coordinates, so it is moved by the button's place in
    // the window.
    return button->circle().translated(QPointF(button->mapTo(shell->window(), QPoint(0, 0))));
}

}  // namespace

QStringList controlsUnderChatButton(const AppShell* shell) {
    QWidget* page = shell ? shell->page() : nullptr;
    const QRectF circle = chatButtonCircle(shell);
    if (!page || circle.isNull())
        return {};
    const QWidget* window = shell->window();
    QList<QWidget*> widgets = page->findChildren<QWidget*>();
    // findChildren leaves out the page itself, which may take input too.
    widgets.prepend(page);
    QStringList covered;
    for (const QWidget* widget : std::as_const(widgets)) {
        if (!widget->isVisible() || !widget->isEnabled() || !takesInput(widget))
            continue;
        const QRect shown = unclipped(widget, window);
        // A control clipped out of sight has an empty box and a share of 0, so it is dropped here
        // as well.
        if (shareInCircle(shown, circle) < kCoveredShare)
            continue;
        // A control the page can still scroll up past the circle is only passing under it.
        const int toClear = placeIn(widget, window).bottom() - int(std::floor(circle.top())) + 1;
        // With the control's bottom at 850 and the circle's top at 800.4, toClear is 850 - 800 + 1
        // = 51. An area with at least 51 left to scroll can bring the control's last pixel to 799,
        // above the circle.
        if (scrollLeft(widget) >= toClear)
            continue;
        covered << QStringLiteral("%1 (%2)").arg(nameOf(widget), describe(shown));
    }
    return covered;
}

QString chatButtonFault(const AppShell* shell, const QString& where) {
    const QStringList covered = controlsUnderChatButton(shell);
    if (covered.isEmpty())
        return {};
    return QStringLiteral("%1: the chat button hides %2")
        .arg(where, covered.join(QStringLiteral(", ")));
}

QString chatButtonFaultAtScrollEnds(const AppShell* shell, const QString& where,
                                    const std::function<void()>& settle) {
    QWidget* page = shell ? shell->page() : nullptr;
    // Measured once, before any scrolling, and used only to choose the areas worth trying.
    const QRectF circle = chatButtonCircle(shell);
    if (!page || circle.isNull())
        return {};
    const QWidget* window = shell->window();
    QStringList faults;
    // A page may build its areas anew while it settles: each is held only while it lives.
    QList<QPointer<QAbstractScrollArea>> areas;
    for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) areas << area;
    for (const QPointer<QAbstractScrollArea>& area : std::as_const(areas)) {
        if (!area)
            continue;
        // Held weakly like the area, since settling may destroy the bar before its position is put
        // back.
        QPointer<QScrollBar> bar = area->verticalScrollBar();
        // An area with no range, or whose visible viewport stays clear of the circle, is skipped
        // without scrolling or settling.
        if (!area->isVisible() || bar->maximum() == 0 ||
            !QRectF(unclipped(area->viewport(), window)).intersects(circle))
            continue;
        const int position = bar->value();
        // At its end the area has nothing left to scroll, so it no longer excuses a control under
        // the button: what is still covered here cannot be moved clear by this area.
        bar->setValue(bar->maximum());
        settle();
        const QString fault = chatButtonFault(
            shell, QStringLiteral("%1, %2 scrolled to its end")
                       .arg(where, QString::fromLatin1(area->metaObject()->className())));
        if (!fault.isEmpty())
            faults << fault;
        if (bar)
            bar->setValue(position);
        // Settling again lets the next area be measured with this one back in its place.
        settle();
    }
    return faults.join(u'\n');
}

QString topBarTitleFault(const AppShell* shell, const QString& where) {
    if (!shell)
        return QStringLiteral("%1: no shell").arg(where);
    const QWidget* window = shell->window();
    // On a phone the title's only neighbour checked is the bell, and a missing title or bell is
    // itself a fault.
    if (shell->isPhoneLayout()) {
        QWidget* bar = shell->mobileShell()->topBar();
        auto* title = bar->findChild<BarTitle*>();
        auto* bell = bar->findChild<MailNotifications*>();
        if (!title || !bell)
            return QStringLiteral("%1: the phone bar has no title or no bell").arg(where);
        const QRect titleBox = placeIn(title, window);
        const QRect bellBox = placeIn(bell, window);
        if (titleBox.intersects(bellBox))
            return QStringLiteral("%1: the title %2 runs into the bell %3")
                .arg(where, describe(titleBox), describe(bellBox));
        return {};
    }
    TopBar* bar = shell->topBar();
    // A bar that shows no title has nothing to collide, so it passes.
    if (!bar || !bar->showsTitle())
        return {};
    auto* title = bar->findChild<BarTitle*>();
    ChipRow* row = bar->chipRow();
    const QRect titleBox = placeIn(title, window);
    // Only the part of the row that its holders leave visible counts as drawn.
    const QRect rowBox = unclipped(row->viewport(), window);
    // right() is the last pixel inside, so this starts one past the row's edge. If no item is
    // drawn, the gap below is measured to the end of the row.
    int firstDrawn = rowBox.right() + 1;
    QStringList chipsDrawn;
    for (const QWidget* item : row->items()) {
        if (!item->isVisible())
            continue;
        const QRect box = placeIn(item, window);
        const QRect drawn = box & rowBox;
        if (drawn.isEmpty())
            continue;
        firstDrawn = std::min(firstDrawn, drawn.left());
        // Only quota chips are listed, so a shortened title is held against them and not against
        // other items in the row.
        if (qobject_cast<const QuotaChip*>(item))
            chipsDrawn << nameOf(item);
        // Where the row is cut it starts at a whole chip; a sliver of one reads as a stray mark.
        if (drawn != box)
            return QStringLiteral("%1: the chip %2 is cut at the row's edge to %3 of %4")
                .arg(where, nameOf(item), describe(drawn), describe(box));
    }
    // With the title's last pixel at 299 and the first chip at 312, the gap is 312 - 300 = 12. An
    // overlap gives a negative gap and fails the same test.
    const int gap = firstDrawn - (titleBox.right() + 1);
    if (gap < ChipRow::kGap)
        return QStringLiteral("%1: the title \"%2\" ends %3 px before the chips (%4)")
            .arg(where, title->text())
            .arg(gap)
            .arg(describe(titleBox));
    const QStringList lines = title->shownLines();
    // Comparing the first line with the full text catches any shortening; a title with no lines
    // drawn does not count as cut.
    const bool titleCut = !lines.isEmpty() && lines.first() != title->text();
    // A cut title passes when no quota chip is drawn, as none is then holding room it could use.
    if (titleCut && !chipsDrawn.isEmpty())
        return QStringLiteral(
                   "%1: the title \"%2\" is cut to \"%3\" while the chips %4 keep "
                   "their room")
            .arg(where, title->text(), lines.first(), chipsDrawn.join(QStringLiteral(", ")));
    return {};
}

}  // namespace vellutara::test
