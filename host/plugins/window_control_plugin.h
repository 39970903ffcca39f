#pragma once

// The App's window, seen through the view it lives in: size, title bar, dragging, maximising,
// and the window's state changes and resizes as signals.

#include "kit/platform_channels.h"

#include <QPointer>

namespace vellutara::host {

class WindowControlPlugin final : public platform::WindowControl {
    Q_OBJECT
public:
    static void registerWith(platform::PluginRegistrar& registrar);

    // Acts on the top-level window holding `view`, which is already in it.
    explicit WindowControlPlugin(QWidget* view);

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window() const;

    QPointer<QWidget> view_;
};

}  // namespace vellutara::host
