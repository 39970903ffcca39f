#pragma once

// How long a benchmark measures. The figures come from the counts each benchmark names; with
// VELLUTARA_BENCH_ONCE set (the test run's check that every benchmark still starts and comes to
// its end) each case runs once, so a benchmark that aborts is seen without paying for figures.
//
//   BENCHMARK(scroll)->Iterations(bench::runs(300));
//   BENCHMARK(document)->MinTime(bench::minTime(2));

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace vellutara::bench {

inline bool runOnce() {
    static const bool once = std::getenv("VELLUTARA_BENCH_ONCE") != nullptr;
    return once;
}

// `once` for a case whose steps come in a cycle that must end where it began (a search typed and
// erased), so the cases after it find the page as they expect.
inline benchmark::IterationCount runs(benchmark::IterationCount measured,
                                      benchmark::IterationCount once = 1) {
    return runOnce() ? once : measured;
}

inline double minTime(double seconds) {
    return runOnce() ? 1e-6 : seconds;
}

}  // namespace vellutara::bench
