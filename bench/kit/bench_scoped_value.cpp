// Scoped lookups run in paint events: the cost of finding a value from deep in a widget tree.

#include "kit/scoped_value.h"
#include "support/bench_main.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

using vellutara::kit::ScopedValue;

namespace {

struct Tokens {
    int colours[24] = {};
};
struct Density {
    int rowHeight = 36;
};
struct Session {
    int companyId = 1;
};

// A chain of `depth` widgets under a root that provides the tokens; a few providers of other
// types on the way, as a real window has.
void findFromDepth(benchmark::State& state) {
    const int depth = int(state.range(0));
    QWidget root;
    ScopedValue<Tokens>::provide(&root, {});
    QWidget* leaf = &root;
    for (int i = 0; i < depth; ++i) {
        leaf = new QWidget(leaf);
        if (i % 8 == 3)
            ScopedValue<Density>::provide(leaf, {});
        if (i % 8 == 5)
            ScopedValue<Session>::provide(leaf, {});
    }
    for (auto _ : state) benchmark::DoNotOptimize(ScopedValue<Tokens>::find(leaf));
}
BENCHMARK(findFromDepth)->Arg(1)->Arg(10)->Arg(30);

}  // namespace

int main(int argc, char** argv) {
    return vellutara::bench::runBenchmarks(argc, argv, {.offscreen = true});
}
