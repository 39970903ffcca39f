// The work of the quote editor's form on every keystroke, for a quote of 200 lines and 6
// instalments: the typed text lands in a line, then the totals, the plan's coverage and the
// change check (the whole form map as JSON text against the baseline) are computed again.

#include "core/preventivo_form.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vellutara;

PreventivoForm _largeQuote(int lines) {
    PreventivoForm form(2026);
    form.righe.clear();
    for (int i = 0; i < lines; ++i)
        form.righe.push_back(RigaPreventivo::nuova(
            QStringLiteral("Voce di lavorazione numero %1 con descrizione lunga").arg(i), 1 + i % 7,
            12.5 + i, QStringLiteral("mq")));
    form.scontoPercentuale = QStringLiteral("7,5");
    form.applicaModello(modelliPiano()[0]);
    for (int i = 0; i < 4; ++i) form.rate.push_back(RataPreventivo::nuova());
    return form;
}

void BM_KeystrokeInA200LineQuote(benchmark::State& state) {
    PreventivoForm form = _largeQuote(int(state.range(0)));
    const QString baseline = form.formMapText();
    int keystroke = 0;
    for (auto _ : state) {
        form.righe[std::size_t(keystroke % form.righe.size())].quantita =
            QString::number(2 + keystroke % 5);
        ++keystroke;
        const TotaliPreventivo totals = form.totali();
        const CoperturaRate coverage = form.copertura();
        const bool dirty = form.formMapText() != baseline;
        benchmark::DoNotOptimize(totals);
        benchmark::DoNotOptimize(coverage);
        benchmark::DoNotOptimize(dirty);
    }
}
BENCHMARK(BM_KeystrokeInA200LineQuote)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
