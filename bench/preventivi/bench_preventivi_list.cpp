// The quotes page with two thousand quotes, in the whole App over the stand-in service: from
// the list's answer to the first painted list, and from a search keystroke to the filtered
// list, with the rows built only for the part on show.

#include "../app/signed_in_app.h"
#include "kit/lazy_list.h"
#include "layout/module_scaffold.h"
#include "screens/preventivi/preventivi_screen.h"
#include "state/preventivi_lists.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace vellutara;

// Two thousand generated quotes go into the service's store, then a single App is started over it
// and shared by both benchmarks, so the second meets the App as the first left it. Opening is
// timed by the shared bench support and handed back in nanoseconds, while the keystroke is timed
// here. Both keep their samples in milliseconds for the counters and report seconds to the
// library.
constexpr int kQuotes = 2'000;
constexpr qint64 kWaitMs = 20000;

const char* const kClients[] = {"Condominio Le Betulle",   "Rossi Marco",
                                "Immobiliare Adda S.r.l.", "Parrocchia San Martino",
                                "Bianchi Costruzioni",     "Ferrosud S.p.A."};
const char* const kStatuses[] = {"bozza", "inviato", "accettato", "rifiutato"};

// Every field follows from the index, so each run has the same data. Quote 5 has id 10005, number
// 2026/0005, the sixth client, the second status and an amount of 1000 + 5 × 13.5 = 1067.5. The
// moduli 6 and 4 must match the lengths of the two name tables.
void fillQuotes(service::Json& area) {
    service::Json quotes = service::Json::array();
    for (int i = 0; i < kQuotes; ++i) {
        quotes.push_back(
            {{"id", 10'000 + i},
             {"numero", QStringLiteral("2026/%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()},
             {"anno", 2026},
             {"cliente_nome", kClients[i % 6]},
             {"titolo", "Lavori di manutenzione straordinaria, lotto " + std::to_string(i % 37)},
             {"status", kStatuses[i % 4]},
             {"importo", 1000.0 + i * 13.5}});
    }
    area["preventivi"] = std::move(quotes);
}

struct QuotesApp : bench::SignedInApp {
    bool start() {
        // The store is filled before the App starts, so that no read of the list can find it
        // without these quotes.
        fillQuotes(service().service().store().area(QStringLiteral("preventivi")));
        return SignedInApp::start(kWaitMs);
    }
    // Looked up on each call, not kept, so it follows whatever page the router holds; null while
    // there is none.
    PreventiviScreen* screen() const {
        return app->router() ? app->router()->findChild<PreventiviScreen*>() : nullptr;
    }
    // The list is passed as a function because the screen may not exist yet when the wait begins.
    kit::LazyList* openList() {
        return SignedInApp::openList(
            QStringLiteral("/preventivi"), [this] { return screen() ? screen()->list() : nullptr; },
            kQuotes, kWaitMs);
    }
};

// Started on the first call and kept for the process. A failed start is remembered as null, so
// later callers skip with an error and don't wait again.
QuotesApp* _app() {
    static QuotesApp* app = [] {
        auto* made = new QuotesApp;
        return made->start() ? made : nullptr;
    }();
    return app;
}

// From the list's answer (the shared list taking its value) to the list's first paint.
void BM_OpenAfterAnswer(benchmark::State& state) {
    QuotesApp* app = _app();
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    std::vector<double> frames;
    for (auto _ : state) {
        const qint64 ns = app->openAfterAnswer(preventiviProvider, QStringLiteral("/preventivi"),
                                               QStringLiteral("preventivi-list"), kWaitMs);
        if (ns < 0) {
            state.SkipWithError("the list was never painted");
            break;
        }
        // From nanoseconds to milliseconds, then to the seconds SetIterationTime takes: 8,000,000
        // ns is 8 ms, or 0.008 s.
        frames.push_back(double(ns) / 1e6);
        state.SetIterationTime(frames.back() / 1e3);
        state.counters["rows"] = app->screen()->list()->rowCount();
    }
    state.counters["max_ms"] = bench::percentile(frames, 1.0);
}

// A key in the search box to the filtered list laid out, the events it posted delivered.
void BM_SearchKeystroke(benchmark::State& state) {
    QuotesApp* app = _app();
    kit::LazyList* list = app ? app->openList() : nullptr;
    if (!list) {
        state.SkipWithError("the list did not open");
        return;
    }
    QWidget* editor = app->screen()->scaffold()->searchBox()->editor();
    editor->setFocus();
    std::vector<double> frames;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bench::pressSearchKey(editor, step++);
        // Delivers the events already posted, layout requests among them, without waiting for
        // timers or the window system; the sample therefore ends at the layout, not at a paint.
        QCoreApplication::sendPostedEvents();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.SetIterationTime(frames.back() / 1e3);
        // Lets remaining work run before the next key. Manual time keeps this pause out of the
        // result.
        bench::settle(30);
    }
    state.counters["p95_ms"] = bench::percentile(frames, 0.95);
    state.counters["max_ms"] = bench::percentile(frames, 1.0);
    state.counters["listed"] = app->screen()->list() ? app->screen()->list()->rowCount() : 0;
}

BENCHMARK(BM_OpenAfterAnswer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(8));
BENCHMARK(BM_SearchKeystroke)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(60, 6));

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.fonts = true});
}
