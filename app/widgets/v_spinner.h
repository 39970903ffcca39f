#pragma once

// The activity spinner: eight ticks round a centre, the brightest stepping clockwise once a
// second, in the tokens' mutedForeground. It runs on the App's one animation clock and only
// while shown.

#include "kit/animation_driver.h"

#include <QWidget>

namespace vellutara {

class VSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickCount = 8;
    static constexpr int kPeriodMs = 1000;

    // `size` is the diameter (12 to 24 in the system).
    explicit VSpinner(double size = 20.0, QWidget* parent = nullptr);

    double diameter() const { return size_; }
    // The indicator's phase, 0..7: one step every 125 ms moves the lit tick clockwise.
    int activeTick() const { return activeTick_; }
    bool isRunning() const { return ticker_.active(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onFrame(qint64 nowMs);

    double size_;
    qint64 startMs_ = 0;
    int activeTick_ = 0;
    kit::Ticker ticker_;
};

}  // namespace vellutara
