#pragma once

// The App's window, seen through the view it lives in: size, title bar, dragging, maximising,
// and the window's state changes and resizes as signals. Without a system title bar the
// window has no system border either, so the plug-in lets its edges resize it.

#include "kit/platform_channels.h"

#include <QPointer>
#include <QWindow>

namespace vellutara::host {

class WindowControlPlugin final : public platform::WindowControl {
    Q_OBJECT
public:
    static void registerWith(platform::PluginRegistrar& registrar);

    // Acts on the top-level window holding `view`, which is already in it.
    explicit WindowControlPlugin(QWidget* view);
    ~WindowControlPlugin() override;

    void setTitle(const QString& title) override;
    QSize size() const override;
    void setSize(const QSize& logicalSize) override;
    void setMinimumSize(const QSize& logicalSize) override;
    void center() override;
    void setTitleBarHidden(bool hidden) override;
    void show() override;
    void focus() override;
    bool isVisible() const override;
    void startDragging() override;
    bool isMaximized() const override;
    void maximize() override;
    void unmaximize() override;
    void minimize() override;
    void close() override;
    void startResizing(Qt::Edges edges) override;

    // How far in from the border a press resizes the window, and how far along a side the
    // corner reaches, in logical pixels.
    static constexpr int kResizeBorder = 5;
    static constexpr int kResizeCorner = 12;
    // The edges a point of a window of `size` resizes from: none inside the border or outside
    // the window, one along a side, two in a corner.
    static Qt::Edges resizeEdgesAt(QPoint position, QSize size);
    static Qt::CursorShape resizeCursor(Qt::Edges edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window() const;
    void watchHandle();
    // Frameless, neither maximised nor full screen, and not of fixed size.
    bool resizableByEdges() const;
    bool filterHandleEvent(QEvent* event);
    void showResizeCursor(Qt::Edges edges);

    QPointer<QWidget> view_;
    QPointer<QWindow> handle_;
    bool cursorOverridden_ = false;
};

}  // namespace vellutara::host
