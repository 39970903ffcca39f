#pragma once

// A short text shown beside a control once the pointer has rested on it for 450 ms. It lives
// in the window's overlay layer, above every page, panel and dialog, follows the control,
// takes no pointer input and never takes the focus.

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include "kit/animation_driver.h"

class QWidget;

namespace vellutara {

namespace kit {
class OverlayEntry;
}

// Where the tip goes: above the control unless `below`; `right` wins over both.
struct VTooltipOptions {
    bool below = false;
    bool right = false;
};

// Attached to its control and deleted with it:
//
//   new VTooltip(QStringLiteral("Riduci"), zoomOut, {.below = true});
//
// Pressing the control takes the tip away until the pointer comes back.
class VTooltip : public QObject {
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 450;
    // From the tip's edge to the control's: beside it, and above or below it.
    static constexpr int kRightGap = 8;
    static constexpr int kVerticalGap = 6;

    enum class State { Idle, Waiting, Shown };

    VTooltip(const QString& message, QWidget* child, VTooltipOptions options = {});
    ~VTooltip() override;

    // The face a tip's text is drawn in, for a caller that cuts its message to a width.
    static QFont textFont();

    QString message() const { return message_; }
    void setMessage(const QString& message);
    QWidget* child() const { return child_; }
    VTooltipOptions options() const { return options_; }
    State state() const;
    // The overlay entry while the tip is shown.
    kit::OverlayEntry* entry() const;

    // Starts the wait (again from the start when one runs); the tip appears at its end if the
    // control is still shown and the wait was not cancelled.
    void show();
    // Cancels a waiting show and takes the tip away.
    void hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFrame(qint64 nowMs);
    void insertTip();

    QString message_;
    QPointer<QWidget> child_;
    VTooltipOptions options_;
    int generation_ = 0;
    int waitingFor_ = 0;
    qint64 waitStart_ = 0;
    kit::Ticker wait_;
    QPointer<QWidget> entry_;  // a kit::OverlayEntry
};

}  // namespace vellutara
