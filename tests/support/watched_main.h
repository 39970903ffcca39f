#pragma once

// The main of a suite that tours the whole App: QTEST_MAIN's, with the application run as a
// WatchedApplication and the stall watch on, and the longest UI-thread task of the whole run
// printed at its end (a figure to read, never a pass or fail: timing is for benchmarks).

#include "kit/stall_watch.h"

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

#define VELLUTARA_WATCHED_TEST_MAIN(TestObject, tour)                          \
    int main(int argc, char** argv) {                                          \
        vellutara::kit::WatchedApplication application(argc, argv);            \
        application.setAttribute(Qt::AA_Use96Dpi, true);                       \
        vellutara::kit::StallWatch::start(vellutara::test::kStallThresholdMs); \
        TestObject testObject;                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                             \
        const int result = QTest::qExec(&testObject, argc, argv);              \
        vellutara::test::printLongestTask(tour);                               \
        return result;                                                         \
    }
