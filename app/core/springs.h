#pragma once

// The motion model of the design system: every animated change follows a damped spring,
// given by its period and damping ratio and played as an easing curve over 1.35 periods.
// Only the three presets of VSpring are used anywhere.

#include "kit/animation_driver.h"

#include <QEasingCurve>
#include <QObject>

namespace vellutara {

// A damped spring as an easing curve: elapsed fraction 0..1 to progress 0..1, evaluated in
// closed form. Progress may pass 1 before the end and is exactly 1 at the end.
class SpringCurve {
public:
    // The damping ratio is clamped into 0.05..1 when the curve is evaluated.
    constexpr SpringCurve(double response, double damping)
        : response_(response), damping_(damping) {}

    // Seconds: the period of the undamped spring.
    constexpr double response() const { return response_; }
    constexpr double damping() const { return damping_; }

    // 1.35 spring periods, in whole milliseconds (rounded to the nearest).
    constexpr int duration() const {
        const double ms = response_ * 1000.0 * 1.35;
        return ms <= 0.0 ? 0 : int(ms + 0.5);
    }

    // Progress for the elapsed fraction x: 0 at x <= 0, exactly 1 at x >= 1.
    double transform(double x) const;

    // The same curve for QEasingCurve users (AnimationController::setCurve). QEasingCurve
    // takes a plain function, so each distinct spring gets one of a few fixed slots; the
    // presets always have theirs.
    QEasingCurve easingCurve() const;

    friend constexpr bool operator==(const SpringCurve&, const SpringCurve&) = default;

private:
    double response_;
    double damping_;
};

// The three springs of the whole system.
struct VSpring {
    // Hover and press feedback of controls; exits of toasts and popovers. 351 ms.
    static constexpr SpringCurve snappy{0.26, 0.9};
    // Sidebar and shell movements, drawers, collapsibles, card and row hover, bars. 540 ms.
    static constexpr SpringCurve smooth{0.4, 0.88};
    // Entries of toasts, popovers and tooltips; the checkbox tick. 621 ms.
    static constexpr SpringCurve bouncy{0.46, 0.74};
    static constexpr int smoothD = smooth.duration();
};

// One number springing towards its target on the App's animation clock. Each change of
// target starts a movement from the value shown at that moment, over the curve's full
// duration; the shown value may pass the target on the way (bouncy overshoots by about 3%).
// To enter from another value, construct at that value and then set the target.
// Paint from value() and repaint on valueChanged.
class SpringValue : public QObject {
    Q_OBJECT
public:
    explicit SpringValue(double value, SpringCurve curve = VSpring::smooth,
                         QObject* parent = nullptr);
    ~SpringValue() override;

    // The value to show now.
    double value() const;
    double target() const { return end_; }
    SpringCurve curve() const { return curve_; }
    bool isMoving() const { return ticker_.active(); }

    // Springs from the shown value to `target`; the same target again changes nothing.
    // With reduced motion the value jumps to the target at once.
    void setTarget(double target);
    // Applies from the next movement on; the running one keeps its curve and duration.
    void setCurve(SpringCurve curve) { curve_ = curve; }

Q_SIGNALS:
    void valueChanged(double value);
    // A movement has reached its target.
    void settled();

private:
    void onFrame(qint64 nowMs);
    void finish();

    SpringCurve curve_;
    SpringCurve moving_;
    double start_;
    double end_;
    double progress_ = 1.0;
    qint64 startMs_ = 0;
    qint64 durationMs_ = 0;
    kit::Ticker ticker_;
};

// The hover flag of a surface as a spring: 1 while hovered, 0 otherwise (snappy for buttons
// and fields, smooth for cards and rows). The flag itself comes from the surface's
// pointer tracking.
class HoverSpring : public SpringValue {
    Q_OBJECT
public:
    explicit HoverSpring(SpringCurve curve = VSpring::snappy, QObject* parent = nullptr);

    bool isHovered() const { return hovered_; }
    void setHovered(bool hovered);

private:
    bool hovered_ = false;
};

}  // namespace vellutara
