// The printed price list of 500 items in 12 categories, a fifth of them with notes that wrap
// and a few single words too wide for their cell: drawn (cell fitting included) and then
// written to bytes. The goal is under 300 ms for both together, in Release.

#include "core/jspdf.h"
#include "core/tariffario_pdf.h"
#include "support/bench_main.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace vellutara;

namespace {

// Each field depends on n alone, so both benchmarks draw the same list on every run. Of 500 items,
// 56 have a null price (n = 0, 9, … 495) and 72 are priced in "%". Item 0 meets every special case
// at once.
std::vector<Rec> items(int count) {
    std::vector<Rec> voci;
    for (int n = 0; n < count; ++n) {
        Json voce{
            {"id", n + 1},
            {"categoria", QStringLiteral("Categoria %1").arg(n % 12).toStdString()},
            {"voce",
             QStringLiteral("Fornitura e posa in opera, voce %1 del listino").arg(n).toStdString()},
            {"unita", n % 7 == 0 ? "%" : "€/ora"},
            {"prezzo", n % 9 == 0 ? Json(nullptr) : Json(12.5 + n)}};
        if (n % 5 == 0)
            voce["note"] = "Compresi trasporto, montaggio e smontaggio a fine lavori";
        // Replaces the description set above with one word that has no space to break at.
        // Multiples of 50 are multiples of 5 too, so these 10 rows of 500 also carry the note.
        if (n % 50 == 0)
            voce["voce"] = "Sovraimpermeabilizzazionecontrotettoventilato";
        voci.push_back(Rec::of(std::move(voce)));
    }
    return voci;
}

const UserCompany kCompany{.slug = QStringLiteral("edil"),
                           .name = QStringLiteral("Edil Ferri S.r.l."),
                           .piva = QStringLiteral("04821730167")};

// The list is built before the loop and stays out of the timing, while creating the document is
// timed in each iteration.
void drawOnly(benchmark::State& state) {
    const std::vector<Rec> voci = items(int(state.range(0)));
    int pages = 0;
    for (auto _ : state) {
        auto pdf = JsPdf::createNow();
        tariffario_pdf::disegna(*pdf, voci, kCompany, std::nullopt, std::nullopt, std::nullopt);
        pages = pdf->getNumberOfPages();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(drawOnly)->Arg(500)->Unit(benchmark::kMillisecond);

// Repeats drawOnly's steps and adds the output, so the difference between the two times is roughly
// the cost of writing the bytes.
void drawAndWrite(benchmark::State& state) {
    const std::vector<Rec> voci = items(int(state.range(0)));
    qint64 size = 0;
    for (auto _ : state) {
        auto pdf = JsPdf::createNow();
        tariffario_pdf::disegna(*pdf, voci, kCompany, std::nullopt, std::nullopt, std::nullopt);
        size = pdf->outputNow().size();
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(drawAndWrite)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.offscreen = true, .before = [] {
                                                 // Creates one document untimed, so that any
                                                 // first-use cost falls outside the first benchmark.
                                                 benchmark::DoNotOptimize(JsPdf::createNow());
                                                 // Empty lets the benchmarks run; a number here would
                                                 // end the program with that exit code.
                                                 return std::optional<int>();
                                             }});
}
