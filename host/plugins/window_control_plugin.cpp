/*
 * Acts on the top-level window around a given view and lets the edges of a frameless one resize
 * it. Commands look the window up afresh through window() and do nothing once it is gone. In the
 * other direction, one event filter sits on two objects: events of the window widget become
 * signals and announce a new native window, while events of the native window, kept in handle_,
 * turn pointer moves into cursor shapes and presses into system resizes. cursorOverridden_ records
 * whether an application-wide cursor is set and has to be taken back.
 */
#include "window_control_plugin.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <utility>

namespace vellutara::host {

void WindowControlPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<WindowControlPlugin>(registrar.view()));
}

WindowControlPlugin::WindowControlPlugin(QWidget* view) : view_(view) {
    // The widget's filter is installed once, here, so the view has to sit in its window already.
    if (QWidget* target = window())
        target->installEventFilter(this);
    // Finds nothing while there is no native window; a later Show or WinIdChange event tries
    // again.
    watchHandle();
}

WindowControlPlugin::~WindowControlPlugin() {
    // The override cursor belongs to the application and would outlive this object if left set.
    showResizeCursor({});
}

QWidget* WindowControlPlugin::window() const {
    return view_ ? view_->window() : nullptr;
}

void WindowControlPlugin::setTitle(const QString& title) {
    if (QWidget* target = window())
        target->setWindowTitle(title);
}

QSize WindowControlPlugin::size() const {
    const QWidget* target = window();
    return target ? target->size() : QSize();
}

void WindowControlPlugin::setSize(const QSize& logicalSize) {
    if (QWidget* target = window())
        target->resize(logicalSize);
}

void WindowControlPlugin::setMinimumSize(const QSize& logicalSize) {
    if (QWidget* target = window())
        target->setMinimumSize(logicalSize);
}

void WindowControlPlugin::center() {
    QWidget* target = window();
    if (!target)
        return;
    const QScreen* screen = target->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Both frameGeometry() and move() count the system's frame, so the whole window is centred,
    // not just its content. An 800 by 600 frame in an available area of 1920 by 1040 at the origin
    // lands at (560, 220).
    QRect frame = target->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    target->move(frame.topLeft());
}

void WindowControlPlugin::setTitleBarHidden(bool hidden) {
    QWidget* target = window();
    if (!target)
        return;
    // Changing the flags hides a visible window, as reparenting would.
    const bool wasVisible = target->isVisible();
    target->setWindowFlag(Qt::FramelessWindowHint, hidden);
    if (wasVisible)
        target->show();
}

void WindowControlPlugin::show() {
    if (QWidget* target = window())
        target->show();
}

void WindowControlPlugin::focus() {
    if (QWidget* target = window()) {
        // Raising changes only the stacking order; the keyboard focus has to be asked for
        // separately.
        target->raise();
        target->activateWindow();
    }
}

bool WindowControlPlugin::isVisible() const {
    const QWidget* target = window();
    return target && target->isVisible();
}

void WindowControlPlugin::startDragging() {
    const QWidget* target = window();
    if (QWindow* handle = target ? target->windowHandle() : nullptr)
        handle->startSystemMove();
}

bool WindowControlPlugin::isMaximized() const {
    const QWidget* target = window();
    return target && target->isMaximized();
}

void WindowControlPlugin::maximize() {
    if (QWidget* target = window())
        target->showMaximized();
}

void WindowControlPlugin::unmaximize() {
    if (QWidget* target = window())
        target->showNormal();
}

void WindowControlPlugin::minimize() {
    if (QWidget* target = window())
        target->showMinimized();
}

void WindowControlPlugin::close() {
    if (QWidget* target = window())
        target->close();
}

void WindowControlPlugin::startResizing(Qt::Edges edges) {
    const QWidget* target = window();
    QWindow* handle = target ? target->windowHandle() : nullptr;
    if (handle && edges)
        handle->startSystemResize(edges);
}

Qt::Edges WindowControlPlugin::resizeEdgesAt(QPoint position, QSize size) {
    const int x = position.x();
    const int y = position.y();
    const int width = size.width();
    const int height = size.height();
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};
    const bool nearLeft = x < kResizeBorder;
    const bool nearRight = x >= width - kResizeBorder;
    const bool nearTop = y < kResizeBorder;
    const bool nearBottom = y >= height - kResizeBorder;
    // In a window narrower than two borders, the nearer side wins.
    const bool leftHalf = x < width - x;
    // With a height of 8, y = 4 lies in both borders (4 < 5 and 4 >= 3); 4 < 8 - 4 is false, so
    // the bottom wins.
    const bool topHalf = y < height - y;
    const bool onSide = nearLeft || nearRight;
    const bool onTopOrBottom = nearTop || nearBottom;
    if (!onSide && !onTopOrBottom)
        return {};
    // Along a side, the corner reaches further in than the border does.
    const bool cornerLeft = x < kResizeCorner && leftHalf;
    const bool cornerRight = x >= width - kResizeCorner && !leftHalf;
    const bool cornerTop = y < kResizeCorner && topHalf;
    const bool cornerBottom = y >= height - kResizeCorner && !topHalf;
    // In an 800 by 600 window, (10, 2) touches the top border and 10 < 12, so it gives top and
    // left; (20, 2) gives top alone; (10, 10) is near a corner but on no border and was turned
    // away above.
    Qt::Edges edges;
    if ((nearLeft && leftHalf) || (onTopOrBottom && cornerLeft))
        edges |= Qt::LeftEdge;
    if ((nearRight && !leftHalf) || (onTopOrBottom && cornerRight))
        edges |= Qt::RightEdge;
    if ((nearTop && topHalf) || (onSide && cornerTop))
        edges |= Qt::TopEdge;
    if ((nearBottom && !topHalf) || (onSide && cornerBottom))
        edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape WindowControlPlugin::resizeCursor(Qt::Edges edges) {
    const bool left = edges.testFlag(Qt::LeftEdge);
    const bool right = edges.testFlag(Qt::RightEdge);
    const bool top = edges.testFlag(Qt::TopEdge);
    const bool bottom = edges.testFlag(Qt::BottomEdge);
    // Corners are tested first, since the single-edge tests below would match them too.
    if ((left && top) || (right && bottom))
        return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom))
        return Qt::SizeBDiagCursor;
    if (left || right)
        return Qt::SizeHorCursor;
    if (top || bottom)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

// The native window comes and goes with the widget's (a change of flags makes a new one), and
// only it sees the pointer before the widget under it does.
void WindowControlPlugin::watchHandle() {
    const QWidget* target = window();
    QWindow* handle = target ? target->windowHandle() : nullptr;
    if (handle == handle_)
        return;
    if (handle_)
        handle_->removeEventFilter(this);
    // The cursor was chosen for a point in the old window, whose Leave event will no longer arrive
    // here.
    showResizeCursor({});
    handle_ = handle;
    if (handle_)
        handle_->installEventFilter(this);
}

bool WindowControlPlugin::resizableByEdges() const {
    const QWidget* target = window();
    if (!target || !target->windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    const Qt::WindowStates fixedStates =
        Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
    if (target->windowState() & fixedStates)
        return false;
    return target->minimumSize() != target->maximumSize();
}

// True swallows the event before the widget sees it, which happens only for a press that started a
// system resize.
bool WindowControlPlugin::filterHandleEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // While a button is held the press belongs to whatever took it.
            if (mouse->buttons() != Qt::NoButton)
                return false;
            showResizeCursor(resizableByEdges()
                                 ? resizeEdgesAt(mouse->position().toPoint(), handle_->size())
                                 : Qt::Edges());
            return false;
        }
        // The second press of a double click has its own event type and would otherwise reach the
        // content under the border.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !resizableByEdges())
                return false;
            const Qt::Edges edges = resizeEdgesAt(mouse->position().toPoint(), handle_->size());
            // Where the system cannot resize, the press goes to the content as usual.
            return edges && handle_->startSystemResize(edges);
        }
        // An override cursor applies to the whole application, so it would follow the pointer out
        // of the window.
        case QEvent::Leave:
            showResizeCursor({});
            return false;
        default:
            return false;
    }
}

void WindowControlPlugin::showResizeCursor(Qt::Edges edges) {
    if (!edges) {
        // Restores only what was set here: a call too many would pop a cursor that other code had
        // pushed.
        if (std::exchange(cursorOverridden_, false))
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    const QCursor cursor(resizeCursor(edges));
    if (cursorOverridden_) {
        // Replaces the entry on the cursor stack. Pushing one per mouse move would pile up entries
        // that a single restore could not undo.
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        cursorOverridden_ = true;
    }
}

bool WindowControlPlugin::eventFilter(QObject* watched, QEvent* event) {
    if (handle_ && watched == handle_)
        return filterHandleEvent(event);
    if (watched != window())
        return false;
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // The event carries the old state and the window already has the new one. Comparing just
        // the maximised bit keeps quiet on other changes, such as from normal to minimised.
        const bool was = change->oldState().testFlag(Qt::WindowMaximized);
        const bool is = window()->windowState().testFlag(Qt::WindowMaximized);
        if (!was && is)
            emit maximized();
        if (was && !is)
            emit unmaximized();
        // The window can be maximised without a pointer move, and then a resize cursor still
        // showing has to go.
        if (!resizableByEdges())
            showResizeCursor({});
    } else if (event->type() == QEvent::Resize) {
        emit resized(static_cast<QResizeEvent*>(event)->size());
    } else if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
        watchHandle();
    }
    return false;
}

}  // namespace vellutara::host
