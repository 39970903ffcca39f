// The work register page in the signed-in App with a month of 200 entries: from the month's
// list arriving with one entry changed to its day's cell and the month's totals painted again.
// Each change is timed on its own; the median and the 95th percentile are reported.

#include "../app/signed_in_app.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "core/registro_api.h"
#include "core/theme.h"
#include "screens/registro_lavori/registro_calendar.h"
#include "screens/registro_lavori/registro_lavori_screen.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "widgets/splash_gate.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace vellutara;

// Hands the register page months built here and times each until paint events have reached both
// the changed entry's day cell and the hours total. One page, placed over the App under its theme
// scope, serves the whole process. Every month is generated, grouped by MeseLavori::of and given
// to the page's body through setLoadState, so no request is part of a sample. Event filters on the
// two widgets tell when the paints come.
constexpr int kEntries = 200;
constexpr qint64 kWaitMs = 20000;
const QDate kMonth(2030, 1, 1);

// Counts the paint events of the widget it is installed on. It returns false so that the widget
// still gets the event and paints itself; the count rises just before that.
class PaintCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// A month of entries for twenty clients on forty sites; entry `changed` has `ore` hours.
std::vector<Rec> month(int changed, double ore) {
    // Days repeat every 31 entries, so entry 31 is back on the first. Over 200 entries the first
    // 14 days get seven each and the others six.
    Json list = Json::array();
    for (int i = 0; i < kEntries; ++i) {
        const int cliente = 1 + i % 20;
        // Every entry but the changed one has 8 hours; passing -1 matches none and gives the plain
        // month.
        const double hours = i == changed ? ore : 8.0;
        list.push_back({{"id", 1000 + i},
                        {"data", isoDay(kMonth.addDays(i % 31)).toStdString()},
                        {"cliente_id", cliente},
                        {"cantiere_id", 1 + i % 30},
                        {"ore_lavoro", hours},
                        {"ore_viaggio", i % 3 == 0 ? 1.0 : 0.0},
                        {"km", 20},
                        {"totale_giornata", hours * 32 + 9},
                        {"stato_fatturazione", "Da fatturare"}});
    }
    return Rec::list(list);
}

struct RegistroBench : bench::SignedInApp {
    RegistroLavoriScreen* screen = nullptr;

    bool open() {
        if (!start(kWaitMs) ||
            !bench::until([&] { return app->splash() && app->splash()->isGone(); }, kWaitMs)) {
            std::fprintf(stderr, "the App did not come up\n");
            return false;
        }
        auto* theme = app->findChild<VThemeScope*>();
        if (!theme)
            return false;
        screen = new RegistroLavoriScreen;
        // Setting a parent hides a widget, so show() has to come after it; raise() then puts the
        // page above the App's own.
        screen->setParent(theme);
        screen->setGeometry(theme->rect());
        screen->show();
        screen->raise();
        screen->setMonth(kMonth);
        // Waits for the page's own load of the month to end, so that its answer doesn't replace
        // the entries handed over next.
        if (!bench::until(
                [&] {
                    return screen->calendar() && screen->calendar()->month() == kMonth &&
                           screen->body()->shown() == StatusViewBase::Shown::content;
                },
                kWaitMs)) {
            std::fprintf(stderr, "month %d %d\n", int(bool(screen->calendar())),
                         int(screen->body()->shown()));
            return false;
        }
        screen->body()->setLoadState(
            false, std::nullopt, std::make_shared<const MeseLavori>(MeseLavori::of(month(-1, 0))));
        bench::settle(500);
        if (screen->mese().voci.size() != std::size_t(kEntries))
            std::fprintf(stderr, "entries %zu\n", screen->mese().voci.size());
        return screen->mese().voci.size() == std::size_t(kEntries);
    }
};

// Opened once, on the first call; a failure is kept as null and not tried again.
RegistroBench* _app() {
    static RegistroBench* app = [] {
        auto* made = new RegistroBench;
        return made->open() ? made : nullptr;
    }();
    return app;
}

double _percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, std::size_t(fraction * double(samples.size())))];
}

void BM_OneEntryToRepaintedCalendarAndTotals(benchmark::State& state) {
    RegistroBench* app = _app();
    if (!app) {
        state.SkipWithError("the register did not open");
        return;
    }
    ToneText* totale = nullptr;
    for (ToneText* text : app->screen->findChildren<ToneText*>())
        if (text->accessibleName() == u"Ore lavoro" && text->isVisible())
            totale = text;
    if (!totale) {
        state.SkipWithError("no totals on show");
        return;
    }
    PaintCount totalPaints;
    totale->installEventFilter(&totalPaints);
    std::vector<double> ms;
    std::vector<double> sync;
    int edit = 0;
    for (auto _ : state) {
        // 37 shares no factor with 200, so 200 edits in a row touch every entry once. Edit 1
        // changes entry 37, which falls on 7 January (37 % 31 = 6).
        const int changed = (edit * 37) % kEntries;
        // Grouped as the month's read groups it, on the pool, before it reaches the page.
        const auto next = std::make_shared<const MeseLavori>(
            MeseLavori::of(month(changed, edit % 2 == 0 ? 9.5 : 6.0)));
        ++edit;
        // The day is worked out as month() does it; the two must agree, or the wait would watch
        // the wrong cell.
        DayCell* cell = app->screen->calendar()->cell(isoDay(kMonth.addDays(changed % 31)));
        PaintCount cellPaints;
        cell->installEventFilter(&cellPaints);
        // The total's counter runs through all the edits, so it is compared with its value before
        // this one; the cell's counter is new each time and starts at zero.
        const int totalsBefore = totalPaints.count;
        QElapsedTimer clock;
        clock.start();
        app->screen->body()->setLoadState(false, std::nullopt, next);
        sync.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!bench::until([&] { return cellPaints.count > 0 && totalPaints.count > totalsBefore; },
                          2000)) {
            state.SkipWithError("the cell and the totals were not painted again");
            break;
        }
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        cell->removeEventFilter(&cellPaints);
    }
    totale->removeEventFilter(&totalPaints);
    state.counters["median_ms"] = _percentile(ms, 0.5);
    state.counters["p95_ms"] = _percentile(ms, 0.95);
    state.counters["changes"] = double(ms.size());
    // The part spent before the event loop paints: the page's own update.
    state.counters["update_median_ms"] = _percentile(sync, 0.5);
}
// The iteration's real time also takes in generating and grouping the month; the counters in
// milliseconds leave that out.
BENCHMARK(BM_OneEntryToRepaintedCalendarAndTotals)
    ->Iterations(bench::runs(200))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.fonts = true});
}
