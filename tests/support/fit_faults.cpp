/*
 * Walks a widget tree and words a fault for each visible widget that leaves its parent's box or
 * gets less room than its content asks for. Both checks first drop what a person cannot see, so
 * rows clipped away in a list raise nothing. Geometry is read as it stands, so the layout must
 * have settled before a call.
 */
#include "fit_faults.h"

#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>

#include <limits>

namespace vellutara::test {

namespace {

QString box(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// The scroll area whose viewport `widget` is, or null.
const QAbstractScrollArea* scrollingParent(const QWidget* widget) {
    // A viewport is a child of its area, and so are other parts of the area; comparing with
    // viewport() picks out the one that holds the content.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget ? area : nullptr;
}

// On show, with some of it inside every holder up to the window: what a person can see. A row
// a list keeps built below its view is not.
bool shown(const QWidget* widget) {
    if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return false;
    const QWidget* window = widget->window();
    // Each holder's box is cut away in window coordinates: a row at y 500 in a viewport ending at
    // 400 leaves an empty rectangle. The window's own box is not applied, so a widget running past
    // the window still counts as shown and can be reported.
    QRect seen(widget->mapTo(window, QPoint()), widget->size());
    for (const QWidget* up = widget->parentWidget(); up && !seen.isEmpty() && up != window;
         up = up->parentWidget())
        seen &= QRect(up->mapTo(window, QPoint()), up->size());
    return !seen.isEmpty();
}

// " in" the nearest holder a person can name, so a fault deep in a row says which row.
QString whereIn(const QWidget* widget) {
    // The search starts above `widget`, which the message has already named.
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (!up->accessibleName().isEmpty())
            return QStringLiteral(" in \"") + up->accessibleName() + QLatin1Char('"');
    }
    return QString();
}

}  // namespace

QString describeWidget(const QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    QString detail = widget->objectName();
    if (detail.isEmpty())
        detail = widget->accessibleName();
    // The widget's own text is used only when it has neither an object name nor an accessible
    // name.
    if (detail.isEmpty()) {
        if (const auto* text = qobject_cast<const ToneText*>(widget))
            detail = text->text();
        else if (const auto* button = qobject_cast<const VButton*>(widget))
            detail = button->options().label;
        else if (const auto* badge = qobject_cast<const VBadge*>(widget))
            detail = badge->options().label;
        else if (const auto* label = qobject_cast<const QLabel*>(widget))
            detail = label->text();
    }
    if (!detail.isEmpty())
        name += QStringLiteral(" \"") + detail + QLatin1Char('"');
    return name;
}

QStringList overflowFaults(const QWidget* root) {
    QStringList faults;
    QList<const QWidget*> widgets{root};
    for (const QWidget* child : root->findChildren<QWidget*>()) widgets << child;
    for (const QWidget* widget : std::as_const(widgets)) {
        // A window is placed on the screen and not inside its parent, so its geometry cannot be
        // compared with the parent's box.
        const QWidget* parent = widget->parentWidget();
        if (widget->isWindow() || !parent || !shown(widget) || !shown(parent))
            continue;
        // A decoration drawn around a control (a shadow) masks itself to what it paints and
        // lets presses through: it reaches past the holder by design.
        if (widget->testAttribute(Qt::WA_TransparentForMouseEvents) && !widget->mask().isEmpty())
            continue;
        // The parent's rectangle starts at 0,0, the same coordinates in which the child's geometry
        // is given.
        QRect room = parent->rect();
        // What a viewport holds may stand out of it along an axis the area scrolls on.
        if (const QAbstractScrollArea* area = scrollingParent(parent)) {
            // Only an axis with a scroll range is opened up. In a viewport 300 wide and 400 high,
            // content of 300x2000 passes once the vertical bar has a range, but content 310 wide
            // is a fault while the horizontal maximum is 0.
            if (area->horizontalScrollBar()->maximum() > 0) {
                room.setLeft(std::numeric_limits<int>::min() / 2);
                room.setRight(std::numeric_limits<int>::max() / 2);
            }
            if (area->verticalScrollBar()->maximum() > 0) {
                room.setTop(std::numeric_limits<int>::min() / 2);
                room.setBottom(std::numeric_limits<int>::max() / 2);
            }
        }
        // Touching the edge is allowed, and one pixel past it is a fault.
        if (!room.contains(widget->geometry())) {
            faults << QStringLiteral("%1 at %2 runs out of %3 (%4)%5")
                          .arg(describeWidget(widget), box(widget->geometry()),
                               describeWidget(parent), box(parent->rect()), whereIn(parent));
        }
    }
    return faults;
}

QStringList squeezedFaults(const QWidget* root) {
    QStringList faults;
    for (const VButton* button : root->findChildren<VButton*>()) {
        // A collapsed button is left out because it is meant to be smaller than its labelled form.
        if (!shown(button) || button->isCollapsed())
            continue;
        const QSize wanted = button->sizeHint();
        if (button->width() < wanted.width() || button->height() < wanted.height())
            faults << QStringLiteral("%1 is %2x%3 for its %4x%5")
                          .arg(describeWidget(button))
                          .arg(button->width())
                          .arg(button->height())
                          .arg(wanted.width())
                          .arg(wanted.height());
    }
    for (const QWidget* text : root->findChildren<QWidget*>()) {
        // The two text types are picked out of all widgets so that one loop serves both.
        if (!qobject_cast<const ToneText*>(text) && !qobject_cast<const QLabel*>(text))
            continue;
        // Text whose height does not depend on its width has no wrapped height to compare.
        if (!shown(text) || !text->hasHeightForWidth())
            continue;
        // The height needed follows from the width actually given: if the text wraps to three
        // lines of 20 at this width it needs 60, and a height of 40 is a fault.
        const int wanted = text->heightForWidth(text->width());
        if (text->height() < wanted)
            faults << QStringLiteral("%1 is %2 high for its %3 at %4 wide")
                          .arg(describeWidget(text))
                          .arg(text->height())
                          .arg(wanted)
                          .arg(text->width());
    }
    for (const VBadge* badge : root->findChildren<VBadge*>()) {
        // A badge is judged by the label it really draws, so a shortened one is found whatever the
        // badge's size.
        if (shown(badge) && badge->shownLabel() != badge->options().label)
            faults << QStringLiteral("%1 shows \"%2\"")
                          .arg(describeWidget(badge), badge->shownLabel());
    }
    return faults;
}

QString fitFault(const QWidget* root) {
    // One widget can appear in both lists, once for each kind of fault.
    const QStringList faults = overflowFaults(root) + squeezedFaults(root);
    return faults.join(QStringLiteral("; "));
}

}  // namespace vellutara::test
