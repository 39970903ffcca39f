#pragma once

// The activity spinner: the platform indicator of busy controls (eight ticks round a centre,
// the brightest stepping clockwise once a second) standing alone, in the tokens'
// mutedForeground. It runs on the App's one animation clock and only while shown.

#include "kit/animation_driver.h"

#include <QWidget>

namespace vellutara {

class VSpinner : public QWidget {
    Q_OBJECT
public:
    // `size` is the diameter (12 to 24 in the system).
    explicit VSpinner(double size = 20.0, QWidget* parent = nullptr);

    double diameter() const { return size_; }
    // The brightest tick, 0 (at the top) to 7 clockwise: one step every 125 ms.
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
    int activeTick_ = 0;
    kit::Ticker ticker_;
};

}  // namespace vellutara
