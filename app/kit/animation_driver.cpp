/*
 * Drives registered callbacks from one shared timer and turns elapsed time into values between 0
 * and 1. A controller's run records its start time and holds a Ticker; each frame interpolates
 * from that start rather than adding steps, so late frames do not stretch the animation. Dropping
 * the Ticker unregisters the callback, and the timer runs only while callbacks remain and the
 * clock is not manual.
 */
#include "kit/animation_driver.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vellutara::kit {

Ticker::~Ticker() { stop(); }

// The source is left with id 0, so its destructor does not unregister the callback that now
// belongs here.
Ticker::Ticker(Ticker&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

Ticker& Ticker::operator=(Ticker&& other) noexcept {
    if (this != &other) {
        stop();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Ticker::stop() {
    // The id is zeroed before the removal, so stopping again does nothing.
    if (id_ != 0) AnimationDriver::instance().remove(std::exchange(id_, 0));
}

AnimationDriver& AnimationDriver::instance() {
    static AnimationDriver driver;
    return driver;
}

AnimationDriver::AnimationDriver() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kFrameIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &AnimationDriver::frame);
    clock_.start();
}

qint64 AnimationDriver::now() const {
    return manual_ ? manualNow_ : clockOffset_ + clock_.elapsed();
}

Ticker AnimationDriver::addTicker(std::function<void(qint64)> onFrame) {
    const quint64 id = nextId_++;
    tickers_.push_back({id, std::move(onFrame)});
    updateTimer();
    return Ticker(id);
}

void AnimationDriver::remove(quint64 id) {
    const auto found = std::lower_bound(
        tickers_.begin(), tickers_.end(), id,
        [](const Entry& entry, quint64 wanted) { return entry.id < wanted; });
    // An id that is already gone is ignored.
    if (found != tickers_.end() && found->id == id) {
        // A frame in progress walks the list; there, clearing the callback is enough.
        if (inFrame_) {
            found->onFrame = nullptr;
        } else {
            tickers_.erase(found);
        }
    }
    updateTimer();
}

void AnimationDriver::frame() {
    const qint64 time = now();
    // Callbacks may add or drop tickers; walk a snapshot of the ids alive now.
    std::vector<quint64> ids;
    // A ticker added by a callback is not in this snapshot and first runs on the next frame.
    ids.reserve(tickers_.size());
    for (const Entry& entry : tickers_) {
        if (entry.onFrame) ids.push_back(entry.id);
    }
    inFrame_ = true;
    for (quint64 id : ids) {
        // Ids only grow and entries are appended, so the list stays sorted by id.
        const auto found = std::lower_bound(
            tickers_.begin(), tickers_.end(), id,
            [](const Entry& entry, quint64 wanted) { return entry.id < wanted; });
        // An earlier callback in this same frame may have removed this ticker.
        if (found == tickers_.end() || found->id != id || !found->onFrame) continue;
        auto callback = found->onFrame;  // the entry may go away while it runs
        callback(time);
    }
    inFrame_ = false;
    // Entries cleared during the walk are erased only now, when no iteration depends on them.
    std::erase_if(tickers_, [](const Entry& entry) { return !entry.onFrame; });
    updateTimer();
}

void AnimationDriver::updateTimer() {
    const bool any = std::any_of(tickers_.begin(), tickers_.end(),
                                 [](const Entry& entry) { return bool(entry.onFrame); });
    if (any && !manual_ && !timer_.isActive()) timer_.start();
    if ((!any || manual_) && timer_.isActive()) timer_.stop();
}

void AnimationDriver::setManualClock(bool manual) {
    if (manual == manual_) return;
    // The clock never runs backwards across the switch.
    if (manual) {
        // now() still reads the running clock here because manual_ changes only below.
        manualNow_ = now();
    } else {
        // Leaving manual mode at 500 makes the offset 500 and restarts the elapsed time at 0, so
        // now() continues from 500.
        clockOffset_ = manualNow_;
        clock_.restart();
    }
    manual_ = manual;
    updateTimer();
}

void AnimationDriver::advance(qint64 ms) {
    if (!manual_) return;
    const qint64 end = manualNow_ + std::max<qint64>(ms, 0);
    // From 0, advance(40) runs frames at 16, 32 and 40; advance(0) still runs one frame at the
    // current time.
    do {
        manualNow_ = std::min(end, manualNow_ + kFrameIntervalMs);
        frame();
    } while (manualNow_ < end);
}

void AnimationDriver::setReduceMotion(bool reduce) { reduceMotion_ = reduce; }

AnimationController::AnimationController(int durationMs, QObject* parent)
    : QObject(parent), duration_(durationMs) {}

void AnimationController::forward(std::optional<double> from) {
    if (from) setValue(*from);
    setStatus(Status::Forward);
    run(1.0);
}

void AnimationController::reverse(std::optional<double> from) {
    if (from) setValue(*from);
    setStatus(Status::Reverse);
    run(0.0);
}

void AnimationController::setValue(double value) {
    // An active run would overwrite the new value on its next frame.
    ticker_.stop();
    value = std::clamp(value, 0.0, 1.0);
    if (value != value_) {
        value_ = value;
        Q_EMIT valueChanged(value_);
    }
    // In-between values leave the status as it was, and reaching an end this way emits neither
    // completed() nor dismissed().
    if (value_ == 0.0) setStatus(Status::Dismissed);
    if (value_ == 1.0) setStatus(Status::Completed);
}

void AnimationController::stop() { ticker_.stop(); }

void AnimationController::run(double target) {
    const int base = (target < value_ && reverseDuration_) ? *reverseDuration_ : duration_;
    // A run that starts part-way takes the share of the duration that is left.
    runDuration_ = qint64(std::llround(base * std::abs(target - value_)));
    runDuration_ = AnimationDriver::instance().scaled(runDuration_);
    from_ = value_;
    target_ = target;
    start_ = AnimationDriver::instance().now();
    // With nothing to animate, the end is reached inside this call, so completed() or dismissed()
    // fires before forward() or reverse() returns.
    if (runDuration_ <= 0 || from_ == target_) {
        ticker_.stop();
        onFrame(start_);
        return;
    }
    // Assigning the new ticker stops the previous one, so a controller keeps at most one run.
    ticker_ = AnimationDriver::instance().addTicker([this](qint64 now) { onFrame(now); });
}

void AnimationController::onFrame(qint64 now) {
    const double t = runDuration_ <= 0 ? 1.0 : std::clamp(double(now - start_) / runDuration_,
                                                          0.0, 1.0);
    const double next = from_ + (target_ - from_) * t;
    if (next != value_) {
        value_ = next;
        Q_EMIT valueChanged(value_);
    }
    if (t >= 1.0) {
        ticker_.stop();
        if (target_ == 1.0) {
            setStatus(Status::Completed);
            Q_EMIT completed();
        } else {
            setStatus(Status::Dismissed);
            Q_EMIT dismissed();
        }
    }
}

void AnimationController::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    Q_EMIT statusChanged(status_);
}

}  // namespace vellutara::kit
