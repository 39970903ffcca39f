// Motion and shape costs paid every frame: many springs ticking at once on the one clock,
// a spring curve sampled, and the squircle outline built for a surface.

#include "core/springs.h"
#include "core/squircle.h"
#include "kit/animation_driver.h"
#include "support/bench_main.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using vellutara::SpringCurve;
using vellutara::SpringValue;
using vellutara::VSpring;
using vellutara::kit::AnimationDriver;

namespace {

// One frame of `count` springs in flight (a long list of rows fading their hover). When a
// movement ends they all turn round, so every measured frame has every spring moving.
void springsPerFrame(benchmark::State& state) {
    auto& driver = AnimationDriver::instance();
    driver.setManualClock(true);
    const int count = int(state.range(0));
    std::vector<std::unique_ptr<SpringValue>> springs;
    double painted = 0.0;
    for (int i = 0; i < count; ++i) {
        springs.push_back(std::make_unique<SpringValue>(0.0, VSpring::smooth));
        QObject::connect(springs.back().get(), &SpringValue::valueChanged,
                         [&painted](double value) { painted += value; });
    }
    double target = 1.0;
    for (auto _ : state) {
        if (!springs.front()->isMoving()) {
            state.PauseTiming();
            for (auto& spring : springs) spring->setTarget(target);
            target = 1.0 - target;
            state.ResumeTiming();
        }
        driver.advance(AnimationDriver::kFrameIntervalMs);
    }
    benchmark::DoNotOptimize(painted);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(springsPerFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void springCurveSample(benchmark::State& state) {
    double x = 0.0;
    double sum = 0.0;
    for (auto _ : state) {
        sum += VSpring::bouncy.transform(x);
        x = x >= 1.0 ? 0.0 : x + 0.001;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(springCurveSample);

void squircleBuild(benchmark::State& state) {
    const QRectF rect(0, 0, double(state.range(0)), double(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(vellutara::squircle(rect, 22));
}
BENCHMARK(squircleBuild)->Args({320, 180})->Args({40, 30})->Args({1200, 800});

}  // namespace

int main(int argc, char** argv) {
    return vellutara::bench::runBenchmarks(argc, argv, {.offscreen = true});
}
