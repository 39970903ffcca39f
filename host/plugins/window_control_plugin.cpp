#include "window_control_plugin.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace vellutara::host {

void WindowControlPlugin::registerWith(platform::PluginRegistrar& registrar) {
    registrar.publish(std::make_unique<WindowControlPlugin>(registrar.view()));
}

WindowControlPlugin::WindowControlPlugin(QWidget* view) : view_(view) {
    if (QWidget* target = window())
        target->installEventFilter(this);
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

bool WindowControlPlugin::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window())
        return false;
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState().testFlag(Qt::WindowMaximized);
        const bool is = window()->windowState().testFlag(Qt::WindowMaximized);
        if (!was && is)
            emit maximized();
        if (was && !is)
            emit unmaximized();
    } else if (event->type() == QEvent::Resize) {
        emit resized(static_cast<QResizeEvent*>(event)->size());
    }
    return false;
}

}  // namespace vellutara::host
