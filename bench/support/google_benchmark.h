#pragma once

// Google Benchmark's own start, run and end, for a main that has made its application (see
// bench_main.h, which makes it for the benches built with the App).

#include <benchmark/benchmark.h>

namespace vellutara::bench {

// Runs the benchmarks the arguments name, once Qt has taken its own; 1 for an argument
// neither knows.
inline int runSpecifiedBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vellutara::bench
