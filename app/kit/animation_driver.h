#pragma once

// One clock for all motion in the App: every animation ticks from the same precise timer, so
// frames line up, tests can replace the clock with a manual one, and "reduce motion" can
// make every duration zero in one place.

#include <QEasingCurve>
#include <QObject>
#include <QTimer>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellutara::kit {

class AnimationDriver;

// Keeps a frame callback registered for as long as it lives.
class Ticker {
public:
    Ticker() = default;
    ~Ticker();
    Ticker(Ticker&& other) noexcept;
    Ticker& operator=(Ticker&& other) noexcept;
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    bool active() const { return id_ != 0; }
    void stop();

private:
    friend class AnimationDriver;
    explicit Ticker(quint64 id) : id_(id) {}
    quint64 id_ = 0;
};

class AnimationDriver : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 16;

    static AnimationDriver& instance();

    // Milliseconds on the animation clock.
    qint64 now() const;

    // Calls `onFrame` with the clock's time on every frame until the ticker is dropped.
    [[nodiscard]] Ticker addTicker(std::function<void(qint64 nowMs)> onFrame);
    int tickerCount() const { return int(tickers_.size()); }

    // Tests: the clock stands still until advance() moves it; advance() runs the frames in
    // between, one per frame interval, so animations see the same steps as in real time.
    void setManualClock(bool manual);
    bool manualClock() const { return manual_; }
    void advance(qint64 ms);

    // With reduced motion every animation jumps to its end on the next frame.
    void setReduceMotion(bool reduce);
    bool reduceMotion() const { return reduceMotion_; }
    qint64 scaled(qint64 durationMs) const { return reduceMotion_ ? 0 : durationMs; }

private:
    friend class Ticker;
    AnimationDriver();
    void remove(quint64 id);
    void frame();
    void updateTimer();

    struct Entry {
        quint64 id;
        std::function<void(qint64)> onFrame;
    };
    std::vector<Entry> tickers_;
    quint64 nextId_ = 1;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 manualNow_ = 0;
    qint64 clockOffset_ = 0;
    bool manual_ = false;
    bool reduceMotion_ = false;
    bool inFrame_ = false;
};

// A value running from 0 to 1 (forward) or back to 0 (reverse) over a duration, on the
// driver's clock. The counterpart of an animation controller: screens map its value through
// their own curves.
class AnimationController : public QObject {
    Q_OBJECT
public:
    enum class Status { Dismissed, Forward, Reverse, Completed };

    explicit AnimationController(int durationMs, QObject* parent = nullptr);

    void setDuration(int durationMs) { duration_ = durationMs; }
    // Reverse runs take this duration when set (dialogs leave faster than they enter).
    void setReverseDuration(int durationMs) { reverseDuration_ = durationMs; }
    void setCurve(QEasingCurve curve) { curve_ = std::move(curve); }

    double value() const { return value_; }
    // The value through the curve.
    double curvedValue() const { return curve_.valueForProgress(value_); }
    Status status() const { return status_; }
    bool isAnimating() const { return ticker_.active(); }

    void forward(std::optional<double> from = std::nullopt);
    void reverse(std::optional<double> from = std::nullopt);
    void setValue(double value);
    void stop();

Q_SIGNALS:
    void valueChanged(double value);
    void statusChanged(vellutara::kit::AnimationController::Status status);
    // Emitted when a run reaches its end (forward: 1, reverse: 0), not when stopped.
    void completed();
    void dismissed();

private:
    void run(double target);
    void onFrame(qint64 now);
    void setStatus(Status status);

    int duration_;
    std::optional<int> reverseDuration_;
    QEasingCurve curve_{QEasingCurve::Linear};
    double value_ = 0.0;
    double from_ = 0.0;
    double target_ = 0.0;
    qint64 start_ = 0;
    qint64 runDuration_ = 0;
    Status status_ = Status::Dismissed;
    Ticker ticker_;
};

}  // namespace vellutara::kit
