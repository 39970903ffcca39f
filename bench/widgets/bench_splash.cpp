// Frames of the splash screen at 1440 × 900: every frame the tile breathes (its glow and
// scale), the phrase types and the cursor blinks, so this is what the splash costs per frame.

#include "core/theme.h"
#include "kit/animation_driver.h"
#include "support/bench_main.h"
#include "widgets/splash_parts.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace vellutara;

namespace {

constexpr int kFrame = kit::AnimationDriver::kFrameIntervalMs;

struct SplashWindow {
    VThemeScope scope{VTokens::darkTokens()};
    splash::Splash* screen = new splash::Splash(&scope);

    SplashWindow() {
        scope.setChild(screen);
        scope.resize(1440, 900);
        screen->setShown(0.4, QStringLiteral("Sto caricando i servizi… Preventivi"), 40);
        // Past the entrance, and the aurora drawn.
        kit::AnimationDriver::instance().advance(splash::Splash::kEntranceMs + kFrame);
        QCoreApplication::processEvents();
    }
};

void splashFrame(benchmark::State& state) {
    SplashWindow window;
    QImage frame(window.scope.size(), QImage::Format_ARGB32_Premultiplied);
    window.scope.render(&frame);
    for (auto _ : state) {
        kit::AnimationDriver::instance().advance(kFrame);
        window.scope.render(&frame);
    }
}
BENCHMARK(splashFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv,
                                {.offscreen = true, .fonts = true, .manualClock = true});
}
