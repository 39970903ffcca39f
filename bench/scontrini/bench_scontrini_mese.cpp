// A month of receipts grouped as its page shows it (raggruppaScontrini, on the pool): by client
// and then by site, with counts and totals. Three shapes of 100 000 receipts: the plain month of
// three clients on four sites, and the months a hostile service may send, whose one client
// names a site per receipt, or that names a client per receipt. Reported: the time the pool
// takes for the month (iteration time), which the page waits on before it shows anything.

#include "core/scontrini_api.h"
#include "models/scontrino.h"

#include <benchmark/benchmark.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace vellutara;

constexpr int kReceipts = 100'000;

enum class Shape { fewSites, aSiteEach, aClientEach };

qint64 clientOf(Shape shape, int index, qint64 id) {
    switch (shape) {
        case Shape::fewSites:
            return 1 + index % 3;
        case Shape::aSiteEach:
            return 1;
        case Shape::aClientEach:
            return id;
    }
    return 0;
}

std::vector<Scontrino> receiptsOf(Shape shape, int count) {
    Json list = Json::array();
    for (int index = 0; index < count; ++index) {
        const qint64 id = 1'000'000 + index;
        list.push_back(Json{{"id", id},
                            {"data", "2026-12-10"},
                            {"importo", 10.0 + index % 400},
                            {"descrizione", "Scontrino numero " + std::to_string(index)},
                            {"clienteId", clientOf(shape, index, id)},
                            {"cantiereId", shape == Shape::fewSites ? 1 + index % 4 : id},
                            {"origine", "scontrino"}});
    }
    return Scontrino::list(std::move(list));
}

void BM_RaggruppaScontrini(benchmark::State& state, Shape shape) {
    const std::vector<Scontrino> receipts = receiptsOf(shape, kReceipts);
    for (auto _ : state) {
        std::vector<GruppoCliente> gruppi = raggruppaScontrini(receipts);
        benchmark::DoNotOptimize(gruppi.data());
        state.counters["clients"] = double(gruppi.size());
        state.counters["sites"] = double(std::accumulate(
            gruppi.begin(), gruppi.end(), std::size_t(0),
            [](std::size_t sum, const GruppoCliente& g) { return sum + g.cantieri.size(); }));
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_RaggruppaScontrini, fewSites, Shape::fewSites)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_RaggruppaScontrini, aSiteEach, Shape::aSiteEach)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_RaggruppaScontrini, aClientEach, Shape::aClientEach)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_MAIN();
