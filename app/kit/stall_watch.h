#pragma once

// The stall watch: times every task the UI thread runs (an event, a timer, a queued call, a
// layout, a paint) and keeps those over a threshold with what they were, so the tours and the
// benchmarks can say which task held the window up longest. Off unless switched on; the host
// and the test mains run their application as a WatchedApplication so the watch sees every
// task from the first.
//
//   kit::StallWatch::start(50.0);
//   ...
//   if (const auto longest = kit::StallWatch::longest()) qInfo() << longest->summary();

#include "kit/channels_export.h"

#include <QApplication>
#include <QString>

#include <optional>
#include <vector>

namespace vellutara::kit {

struct VELLUTARA_CHANNELS_EXPORT Stall {
    double ms = 0.0;
    // "Timer to QTimer 'poll' (in SplashGate)", "LayoutRequest to QWidget 'sign-in'", …
    QString what;

    // "63.4 ms: <what>"
    QString summary() const;
};

class VELLUTARA_CHANNELS_EXPORT StallWatch {
public:
    StallWatch() = delete;

    // Starts timing, forgetting what was seen before; tasks of `thresholdMs` or longer are kept.
    static void start(double thresholdMs);
    static void stop();
    static bool isOn();
    // The switch the programs read: "VN_STALL_MS" (with "VN_TEST" = "1") as the threshold.
    static std::optional<double> thresholdFromEnvironment();

    // The longest task timed since start, whatever its length; nothing before any task ran.
    static std::optional<Stall> longest();
    // The longest task since the last call (or since start), then starts that count anew: the
    // tours give each stretch its own.
    static std::optional<Stall> takeLongest();
    // The tasks at or over the threshold, in the order they ran (the first 1000).
    static std::vector<Stall> stalls();

    // What a task was, in words, for the lines above.
    static QString describe(const QObject* receiver, const QEvent* event);
};

// QApplication that hands the outermost delivery of every event to the watch while it is on.
class VELLUTARA_CHANNELS_EXPORT WatchedApplication : public QApplication {
    Q_OBJECT
public:
    WatchedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    int depth_ = 0;
};

}  // namespace vellutara::kit
