#pragma once

// What the benches of hostile inputs report for one opening: the time until the view settled,
// the longest task the UI thread ran meanwhile (the stall watch, which the bench's main starts
// in a WatchedApplication) and the process's peak resident memory over that opening alone.
//
//   const OpeningFigures figures = bench::watchOpening([&] { show(bytes); }, [&] { return done();
//   });

#include "app/process_memory.h"
#include "kit/stall_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace vellutara::bench {

struct OpeningFigures {
    double settledMs = 0;
    double longestUiMs = 0;
    QString longestUiTask;
    double peakMb = 0;
    bool settled = false;
    // What the view ended showing, in the bench's own terms.
    int outcome = -1;

    // The figures as the iteration's time and counters, and in a line of their own.
    void report(benchmark::State& state, qsizetype inputBytes, const QString& what) const {
        state.SetIterationTime(settledMs / 1e3);
        state.counters["bytes"] = double(inputBytes);
        state.counters["longest_ui_ms"] = longestUiMs;
        state.counters["peak_rss_mb"] = peakMb;
        std::printf(
            "%s: %s in %.0f ms, longest UI-thread task %.1f ms (%s), peak resident "
            "memory %.0f MB\n",
            qPrintable(what), settled ? "settled" : "NOT settled", settledMs, longestUiMs,
            qPrintable(longestUiTask), peakMb);
    }
};

// Runs `open` from a queued call, as a press would, then turns the event loop until `settled`
// answers true or `limitMs` pass.
inline OpeningFigures watchOpening(const std::function<void()>& open,
                                   const std::function<bool()>& settled, int limitMs = 600'000) {
    QCoreApplication::processEvents();
    resetPeakMemory();
    kit::StallWatch::takeLongest();
    OpeningFigures figures;
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop below while the work it waits for goes on elsewhere.
    QTimer tick;
    tick.start(5);
    QMetaObject::invokeMethod(qApp, open, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    while (!(figures.settled = settled()) && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    figures.settledMs = double(clock.nsecsElapsed()) / 1e6;
    // The frame that shows the outcome.
    QCoreApplication::processEvents();
    if (const auto longest = kit::StallWatch::takeLongest()) {
        figures.longestUiMs = longest->ms;
        figures.longestUiTask = longest->what;
    }
    figures.peakMb = statusMegabytes("VmHWM:");
    return figures;
}

}  // namespace vellutara::bench
