// What a change costs the state container: one provider with many watchers (the session or
// the theme watched by every visible widget), many providers with one watcher each, and many
// providers recomputed from one they all watch.

#include "kit/providers.h"
#include "support/bench_main.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <vector>

using namespace vellutara::kit;

namespace {

// Measures how fast a state change reaches its watchers, in three shapes: one source to many
// callbacks, many sources to one callback each, and one source through many derived providers.
// Each benchmark subscribes first, then changes the value in the timed loop while the callbacks
// count their calls. All three use this same count, so each iteration stands for a thousand
// notifications and the items per second can be compared.
constexpr int kCount = 1000;

class Counter : public Notifier<int> {
public:
    // Opens setState to the benchmarks, which change the value from outside the notifier.
    void set(int value) { setState(value); }

protected:
    int build() override { return 0; }
};

void BM_OneProviderThousandWatchers(benchmark::State& state) {
    NotifierProvider<Counter> counter;
    ProviderContainer container;
    long long calls = 0;
    // Holds the subscriptions for the whole run. Declared after the provider, the container and
    // the counter, they are destroyed before them.
    std::vector<ProviderSubscription<int>> watchers;
    watchers.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        watchers.push_back(container.watch(counter, [&calls] { ++calls; }));
    }
    Counter& notifier = container.notifier(counter);
    int value = 0;
    // The state starts at 0 and the value at 1, so every set is a real change.
    for (auto _ : state) notifier.set(++value);
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_OneProviderThousandWatchers);

void BM_ThousandProvidersOneWatcherEach(benchmark::State& state) {
    std::vector<NotifierProvider<Counter>> counters(kCount);
    ProviderContainer container;
    long long calls = 0;
    std::vector<ProviderSubscription<int>> watchers;
    std::vector<Counter*> notifiers;
    for (const auto& counter : counters) {
        watchers.push_back(container.watch(counter, [&calls] { ++calls; }));
        notifiers.push_back(&container.notifier(counter));
    }
    int value = 0;
    for (auto _ : state) {
        ++value;
        for (Counter* notifier : notifiers) notifier->set(value);
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ThousandProvidersOneWatcherEach);

// Each change marks the thousand dependents and the next turn recomputes them, once each.
void BM_ThousandDependentsRecomputedOnTheNextTurn(benchmark::State& state) {
    NotifierProvider<Counter> source;
    // Each offset makes a provider of its own: with the source at 5, offset 3 gives 8. The lambda
    // refers to the source, which must outlive the family.
    ProviderFamily<int, int> derived(
        [&source](Ref ref, int offset) { return ref.watch(source) + offset; });
    ProviderContainer container;
    long long calls = 0;
    std::vector<ProviderSubscription<int>> watchers;
    for (int i = 0; i < kCount; ++i) {
        watchers.push_back(container.watch(derived(i), [&calls] { ++calls; }));
    }
    Counter& notifier = container.notifier(source);
    int value = 0;
    for (auto _ : state) {
        notifier.set(++value);
        // The recomputation waits in the event queue; sending it here puts its cost inside the
        // timed iteration and keeps two changes from merging into one.
        QCoreApplication::sendPostedEvents();
    }
    // Three iterations must give exactly 3000 calls; any other count turns the result into an
    // error.
    if (calls != state.iterations() * kCount)
        state.SkipWithError("a dependent was not recomputed");
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ThousandDependentsRecomputedOnTheNextTurn);

}  // namespace

int main(int argc, char** argv) {
    return vellutara::bench::runBenchmarks(argc, argv,
                                           {.application = vellutara::bench::Application::Core});
}
