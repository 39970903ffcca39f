/*
 * Turns a damped spring into progress over time and moves one number along it. A movement runs
 * from start_ to end_: setTarget opens it at the value now shown, each tick maps the elapsed time
 * through moving_ into progress_, and finish lands on the target. QEasingCurve calls a bare
 * function with no context, so easingCurve stores the spring in a process-wide table and hands out
 * the function bound to that slot's index.
 */
#include "core/springs.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <utility>

namespace vellutara {
namespace {

// QEasingCurve only takes a plain function pointer, so curves live in fixed slots, each with
// its own function. The system uses three springs; a few more leave room for experiments.
constexpr std::size_t kEasingSlots = 16;

// The presets are placed before any lookup, so they hold slots 0 to 2 whatever other springs come
// first. A filled slot must not be cleared or rewritten, since curves already handed out reach it
// by index.
struct EasingSlots {
    EasingSlots() {
        curves[0] = VSpring::snappy;
        curves[1] = VSpring::smooth;
        curves[2] = VSpring::bouncy;
    }
    std::array<std::optional<SpringCurve>, kEasingSlots> curves;
    std::mutex mutex;
    bool warned = false;
};

EasingSlots& easingSlots() {
    static EasingSlots table;
    return table;
}

template <std::size_t Index>
qreal slotEasing(qreal progress) {
    return easingSlots().curves[Index]->transform(progress);
}

template <std::size_t... Index>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(Index)> easingTable(
    std::index_sequence<Index...>) {
    return {&slotEasing<Index>...};
}

constexpr auto kEasingFunctions = easingTable(std::make_index_sequence<kEasingSlots>{});

// Slots fill from the front without gaps, so the first empty one proves the spring is not stored
// yet. The lock spans search and fill, or two threads could claim the same slot.
std::size_t slotFor(const SpringCurve& curve) {
    EasingSlots& table = easingSlots();
    std::lock_guard lock(table.mutex);
    std::size_t nearest = 0;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t index = 0; index < kEasingSlots; ++index) {
        const std::optional<SpringCurve>& slot = table.curves[index];
        if (!slot) {
            table.curves[index] = curve;
            return index;
        }
        if (*slot == curve)
            return index;
        const double distance =
            std::hypot(slot->response() - curve.response(), slot->damping() - curve.damping());
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = index;
        }
    }
    if (!std::exchange(table.warned, true)) {
        qWarning(
            "SpringCurve: more than %d distinct springs as easing curves; using the "
            "nearest one",
            int(kEasingSlots));
    }
    return nearest;
}

}  // namespace

double SpringCurve::transform(double x) const {
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0 || response_ <= 0.0)
        return 1.0;
    const double t = x * 1.35 * response_;  // real seconds into the movement
    // omega * t is 2 pi * 1.35 * x, about 8.48 at the end: response cancels out and sets only the
    // duration, while damping alone shapes the curve.
    const double omega = 2.0 * std::numbers::pi / response_;
    const double zeta = std::clamp(damping_, 0.05, 1.0);
    // Close to critical damping omegaD tends to 0 and the formula below would divide by it, so the
    // critically damped form takes over.
    if (zeta >= 0.999)
        return 1.0 - std::exp(-omega * t) * (omega * t + 1.0);
    const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
    return 1.0 - std::exp(-zeta * omega * t) *
                     (std::cos(omegaD * t) + (zeta * omega / omegaD) * std::sin(omegaD * t));
}

QEasingCurve SpringCurve::easingCurve() const {
    QEasingCurve easing;
    easing.setCustomType(kEasingFunctions[slotFor(*this)]);
    return easing;
}

SpringValue::SpringValue(double value, SpringCurve curve, QObject* parent)
    : QObject(parent), curve_(curve), moving_(curve), start_(value), end_(value) {}

SpringValue::~SpringValue() = default;

double SpringValue::value() const {
    return start_ == end_ ? end_ : start_ + (end_ - start_) * progress_;
}

void SpringValue::setTarget(double target) {
    if (target == end_)
        return;
    // Must come before end_ and progress_ change, as value() reads both. Turned back to 0 at
    // progress 0.4 of a move from 0 to 1, the new movement starts at 0.4.
    start_ = value();
    end_ = target;
    progress_ = 0.0;
    moving_ = curve_;
    auto& driver = kit::AnimationDriver::instance();
    startMs_ = driver.now();
    durationMs_ = driver.scaled(moving_.duration());
    if (durationMs_ <= 0 || start_ == end_) {
        finish();
        return;
    }
    // A movement redirected midway keeps its ticker; onFrame picks up the new start and duration.
    if (!ticker_.active())
        ticker_ = driver.addTicker([this](qint64 now) { onFrame(now); });
}

void SpringValue::onFrame(qint64 nowMs) {
    const qint64 elapsed = nowMs - startMs_;
    // Reduced motion switched on mid-way ends the movement on this frame.
    if (elapsed >= durationMs_ || kit::AnimationDriver::instance().reduceMotion()) {
        finish();
        return;
    }
    const double before = value();
    progress_ = moving_.transform(double(elapsed) / double(durationMs_));
    const double now = value();
    if (now != before)
        Q_EMIT valueChanged(now);
}

void SpringValue::finish() {
    // Taken before the state lands, because afterwards value() is the target and the last change
    // could not be detected.
    const double before = value();
    ticker_.stop();
    // Land exactly on the target, not on start + (end - start) rounded.
    start_ = end_;
    progress_ = 1.0;
    if (end_ != before)
        Q_EMIT valueChanged(end_);
    Q_EMIT settled();
}

HoverSpring::HoverSpring(SpringCurve curve, QObject* parent) : SpringValue(0.0, curve, parent) {}

void HoverSpring::setHovered(bool hovered) {
    // Set before the target, so that a valueChanged handler called during a jump already reads the
    // new flag.
    hovered_ = hovered;
    setTarget(hovered ? 1.0 : 0.0);
}

}  // namespace vellutara
