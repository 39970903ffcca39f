#include "kit/clock_timer.h"

#include <algorithm>
#include <limits>

namespace vellutara::kit {

ClockTimer::ClockTimer() = default;
ClockTimer::~ClockTimer() = default;

void ClockTimer::start(qint64 ms, std::function<void()> fire) {
    stop();
    auto& driver = kit::AnimationDriver::instance();
    fire_ = std::move(fire);
    deadline_ = driver.now() + std::max<qint64>(ms, 0);
    armed_ = true;
    if (driver.manualClock()) {
        ticker_ = driver.addTicker([this](qint64 now) { check(now); });
        return;
    }
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        // The clock is the judge; a timer that came a hair early waits a little more.
        const qint64 now = kit::AnimationDriver::instance().now();
        if (now < deadline_) {
            timer_->start(int(deadline_ - now));
            return;
        }
        check(now);
    });
    timer_->start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

void ClockTimer::stop() {
    armed_ = false;
    ++generation_;
    ticker_.stop();
    if (timer_) {
        timer_->stop();
        // Not deleted here: stop() may run inside the timer's own signal.
        timer_.release()->deleteLater();
    }
}

void ClockTimer::check(qint64 now) {
    if (!armed_ || now < deadline_)
        return;
    auto fire = std::move(fire_);
    stop();
    if (fire)
        fire();
}

}  // namespace vellutara::kit
