#pragma once

// The main of a benchmark program built with the App: the application it needs, then Google
// Benchmark's own start, run and end. A bench that reads the App's memory alone forks its
// stand-in (app/forked_stand_in.h) before, while no thread exists yet.
//
//   int main(int argc, char** argv) {
//       gService = bench::forkStandIn("bench-clienti-service", fillClienti);
//       return bench::runBenchmarks(argc, argv, {.fonts = true, .stallMs = 50.0});
//   }

#include "core/app_fonts.h"
#include "kit/animation_driver.h"
#include "kit/stall_watch.h"
#include "support/google_benchmark.h"

#include <QApplication>
#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>

namespace vellutara::bench {

enum class Application {
    // No widgets, no fonts.
    Core,
    Widgets,
    // Widgets, with every task the UI thread runs handed to the stall watch.
    Watched,
};

struct BenchSetUp {
    Application application = Application::Widgets;
    // Draws nowhere unless QT_QPA_PLATFORM names a platform.
    bool offscreen = false;
    bool fonts = false;
    // Animations step only when a benchmark steps them.
    bool manualClock = false;
    // Starts the stall watch (in a Watched application) with this threshold; 0 leaves it off.
    double stallMs = 0;
    // Runs once the application stands, before the benchmarks: a warm-up whose cost is not
    // theirs, or a run of its own that ends the program with the code it gives.
    std::function<std::optional<int>()> before;
};

inline int runBenchmarks(int argc, char** argv, const BenchSetUp& setUp = {}) {
    if (setUp.offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application;
    switch (setUp.application) {
        case Application::Core:
            application = std::make_unique<QCoreApplication>(argc, argv);
            break;
        case Application::Widgets:
            application = std::make_unique<QApplication>(argc, argv);
            break;
        case Application::Watched:
            application = std::make_unique<kit::WatchedApplication>(argc, argv);
            break;
    }
    // The watch before the fonts: what a bench reads from its start (the shell's sign-in)
    // counts from the same moment whatever it asks for.
    if (setUp.stallMs > 0)
        kit::StallWatch::start(setUp.stallMs);
    if (setUp.fonts)
        registerBundledFonts();
    if (setUp.manualClock)
        kit::AnimationDriver::instance().setManualClock(true);
    if (setUp.before) {
        if (const std::optional<int> ended = setUp.before())
            return *ended;
    }
    return runSpecifiedBenchmarks(argc, argv);
}

}  // namespace vellutara::bench
