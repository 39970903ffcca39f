#pragma once

#include "kit/animation_driver.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace vellutara::kit {

// Calls back once when the animation clock has moved on by the given time: a frame ticker
// while the clock is manual (tests), a plain timer otherwise, so a long wait costs no frames.
// Stopped when destroyed.
class ClockTimer {
public:
    ClockTimer();
    ~ClockTimer();
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    // Replaces any wait still running.
    void start(qint64 ms, std::function<void()> fire);
    void stop();
    bool isActive() const { return armed_; }

private:
    void check(qint64 now);

    std::function<void()> fire_;
    qint64 deadline_ = 0;
    bool armed_ = false;
    quint64 generation_ = 0;
    Ticker ticker_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace vellutara::kit
