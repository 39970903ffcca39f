#pragma once

// Short messages in the bottom-right corner of the window, above everything else, that leave
// by themselves: how screens report the outcome of an operation ("Cliente salvato.") and its
// failures (the error look, which stays longer).

#include "kit/animation_driver.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace vellutara {

class Hoverable;
class SpringValue;

namespace kit {
class OverlayEntry;
}

struct ToastOptions {
    // A tappable text after the message; tapping it runs onAction, then hides the toast.
    QString actionLabel;
    // The error look and the longer life.
    bool error = false;
    std::function<void()> onAction;
};

// Shows `message` in the overlay layer of `context`'s window, with the design tokens `context`
// sees now. Never fails: without a context, or without tokens above it, nothing is shown.
//
//   toast(this, QStringLiteral("Cliente salvato."));
//   toast(this, apiMessage(error), {.error = true});
//   toast(this, QStringLiteral("Bozza scartata."),
//         {.actionLabel = QStringLiteral("Annulla"), .onAction = [this] { ripristina(); }});
void toast(QWidget* context, const QString& message, ToastOptions options = {});

// One toast on screen, the content of its overlay entry. toast() makes it; the layer owns it.
// It enters on the bouncy spring, lives 4 s (6 s for errors) or until tapped, leaves on the
// snappy spring and is removed 260 ms after it started leaving. Screen readers read it as an
// alert holding its message; the action is a button.
class VToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLifeMs = 4000;
    static constexpr int kErrorLifeMs = 6000;
    static constexpr int kRemovalDelayMs = 260;
    // From the window's right and bottom edges to the body; one slot higher per older toast.
    static constexpr int kEdge = 20;
    static constexpr int kSlotPitch = 62;
    // The twelfth and later toasts lie on the eleventh.
    static constexpr int kTopSlot = 10;
    static constexpr int kMinWidth = 220;
    static constexpr int kMaxWidth = 420;
    // How far right of its place the body starts its entrance.
    static constexpr double kEntranceShift = 40.0;

    ~VToast() override;

    int id() const { return id_; }
    const QString& message() const { return message_; }
    bool isError() const { return error_; }
    const QString& actionLabel() const { return actionLabel_; }
    // The visibility flag: true from the start until a tap or the end of its life.
    bool isShown() const { return shown_; }
    // Its place in the stack: 0 for the oldest toast on screen, at most kTopSlot.
    int slot() const;
    // The spring's value: 0 off screen, 1 in place (the bouncy entrance passes 1 on the way).
    double motion() const;
    // The tappable action text; null without an action label.
    Hoverable* actionButton() const { return action_; }
    kit::OverlayEntry* entry() const;

    // Hides it now: it leaves and is removed 260 ms later. Hiding again does nothing.
    void dismiss();

    QSize sizeHint() const override;

Q_SIGNALS:
    void shownChanged(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend void toast(QWidget*, const QString&, ToastOptions);
    struct Layout;

    VToast(int id, const QString& message, ToastOptions options);
    void attach(kit::OverlayEntry* entry);
    QRect placeIn(const QRect& bounds);
    void layOut(double maxWidth);
    void onMotion();
    void onFrame(qint64 nowMs);
    void forget();
    void syncShadow();

    int id_;
    QString message_;
    QString actionLabel_;
    std::function<void()> onAction_;
    bool error_;
    bool shown_ = true;
    bool pressed_ = false;
    std::unique_ptr<Layout> layout_;
    SpringValue* spring_;
    Hoverable* action_ = nullptr;
    QPointer<kit::AnimationController> removal_;
    QPointer<QWidget> shadow_;
    QPointer<QWidget> entry_;  // a kit::OverlayEntry
    qint64 bornMs_ = 0;
    kit::Ticker life_;
};

}  // namespace vellutara
