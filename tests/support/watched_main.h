#pragma once

// The main of a suite that tours the whole App: QTEST_MAIN's, with the application run as a
// WatchedApplication and the stall watch on, and the longest UI-thread task of the whole run
// printed at its end (a figure to read, never a pass or fail: timing is for benchmarks).

#include "kit/stall_watch.h"
#include "suite_main.h"

#include <QScopeGuard>
#include <QTest>

#include <cstdio>
#include <optional>

namespace vellutara::test {

inline constexpr double kStallThresholdMs = 50.0;

inline void printLongestTask(const char* tour) {
    const std::optional<kit::Stall> longest = kit::StallWatch::longest();
    std::printf("longest task of the %s: %s\n", tour,
                longest ? qPrintable(longest->summary()) : "none");
    for (const kit::Stall& stall : kit::StallWatch::stalls())
        std::printf("  over %.0f ms: %s\n", kStallThresholdMs, qPrintable(stall.summary()));
}

}  // namespace vellutara::test

// The application is a WatchedApplication with the stall watch on; the longest task of the run
// is printed once the suite has run.
#define VELLUTARA_WATCHED_SUITE_APP(tour)                                          \
    vellutara::kit::WatchedApplication app(argc, argv);                           \
    app.setAttribute(Qt::AA_Use96Dpi, true);                                      \
    vellutara::kit::StallWatch::start(vellutara::test::kStallThresholdMs);        \
    const auto printLongest = qScopeGuard([] { vellutara::test::printLongestTask(tour); });

#define VELLUTARA_WATCHED_TEST_MAIN(TestObject, tour) \
    VELLUTARA_SUITE_WRAPPER(TestObject, VELLUTARA_WATCHED_SUITE_APP(tour))
