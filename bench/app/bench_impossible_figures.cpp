// Pages whose records carry figures and days no real record holds, in the whole App over the
// stand-in service (in a process of its own): every invoice of 1e16 €, every quote of
// 1.23e29 €, a month of the work register of 1e308 hours on 30 February, a turnover of
// 1e16 €, a price list of prices written "12,50". Each page is opened from the settings page
// as a press in the sidebar would: the time until it settled (on its rows or on its failure),
// the longest task the UI thread ran meanwhile, the peak resident memory, and whether the end
// of the range ("9.223.372.036.854,78 €") or another impossible figure was on show.
//
// VELLUTARA_LIST_COUNT sets how many records each list holds (10 000 when unset, 2 000 in the
// test run's single pass).

#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "filled_pages.h"
#include "forked_stand_in.h"
#include "kit/router.h"
#include "routes/fatture_generator.h"
#include "routes/preventivi_generator.h"
#include "signed_in_app.h"
#include "stand_in_service.h"
#include "store.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "support/opening_watch.h"
#include "test_control.h"
#include "vellutara_app.h"

#include <QDate>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace vellutara;
using service::Json;

using bench::listCount;

void answerAlways(service::StandInService& service, const char* path, Json body) {
    service.control().addRule(service::ControlRule::fromJson(Json{{"method", "GET"},
                                                                  {"path", path},
                                                                  {"action", "status"},
                                                                  {"status", 200},
                                                                  {"times", 1'000'000},
                                                                  {"body", std::move(body)}}));
}

void fillImpossibleFigures(service::StandInService& service) {
    const int count = listCount();
    service::Store& store = service.store();
    service::fillFatture(store, count);
    for (Json& fattura : store.area(QStringLiteral("fatture"))["fatture"])
        fattura["importo"] = 1e16;

    service::fillPreventivi(store, count);
    for (Json& quote : store.area(QStringLiteral("preventivi"))["preventivi"])
        quote["importo"] = 1.23e29;

    Json prices = Json::array();
    for (int index = 0; index < count; ++index) {
        prices.push_back(Json{{"id", 1'000'000 + index},
                              {"cliente_id", nullptr},
                              {"cantiere_id", nullptr},
                              {"categoria", "Generale"},
                              {"voce", "Voce " + std::to_string(index)},
                              {"unita", "ora"},
                              {"prezzo", "12,50"},
                              {"note", nullptr}});
    }
    store.area(QStringLiteral("tariffario"))["voci"] = std::move(prices);

    // The register asks for the month on show, whatever it is: every answer is the same month.
    const QDate today = QDate::currentDate();
    Json entries = Json::array();
    for (int index = 0; index < count; ++index) {
        const int day = 1 + index % today.daysInMonth();
        entries.push_back(Json{
            {"id", 1'000'000 + index},
            {"data",
             index == 0
                 ? std::string("2026-02-30")
                 : QDate(today.year(), today.month(), day).toString(Qt::ISODate).toStdString()},
            {"cliente_id", 1},
            {"cantiere_id", 1},
            {"ore_lavoro", 1e308},
            {"tariffa_lavoro", 27.5}});
    }
    answerAlways(service, "/api/webchat/registro-lavori", Json{{"voci", std::move(entries)}});
    answerAlways(service, "/api/webchat/dashboard-summary",
                 Json{{"fatturato", {{"anno", today.year()}, {"totale", 1e16}}},
                      {"salvadanaio", {{"totaleAccantonato", 1.23e29}, {"movimenti", 1}}}});
}

QUrl gService;

struct FiguresApp : bench::FilledPagesApp {
    // Whether any shown text holds a figure no real record holds, as the App prints one.
    bool showsImpossible() const {
        static const QStringList marks{QStringLiteral("9.223.372.036.854"),
                                       QStringLiteral("30/02/2026"), QStringLiteral("e+")};
        const auto impossible = [](const QString& text) {
            return std::any_of(marks.begin(), marks.end(),
                               [&text](const QString& mark) { return text.contains(mark); });
        };
        for (const ToneText* text : app->router()->findChildren<ToneText*>())
            if (text->isVisible() && impossible(text->text()))
                return true;
        for (const QLabel* label : app->router()->findChildren<QLabel*>())
            if (label->isVisible() && impossible(label->text()))
                return true;
        return false;
    }
    bool failed(const QList<StatusViewBase*>& before) const {
        for (const StatusViewBase* view : shownViews())
            if (!before.contains(view) && view->shown() == StatusViewBase::Shown::error)
                return true;
        return false;
    }
};

void BM_OpenImpossible(benchmark::State& state, const char* route) {
    FiguresApp* app = bench::filledPagesApp<FiguresApp>(gService);
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    const QString target = QString::fromLatin1(route);
    for (auto _ : state) {
        QList<StatusViewBase*> settings;
        if (!app->openFromSettings(state, target, settings).settled)
            break;
        bench::settle(300);
        const bool failed = app->failed(settings);
        const bool impossible = app->showsImpossible();
        state.counters["refused"] = failed;
        state.counters["shows_impossible"] = impossible;
        std::printf("  %s; impossible figure on show: %s\n",
                    failed ? "refused as the service's fault" : "shown", impossible ? "yes" : "no");
    }
}

BENCHMARK_CAPTURE(BM_OpenImpossible, fatture_1e16, "/fatture")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenImpossible, preventivi_1_23e29, "/preventivi")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenImpossible, registro_1e308_ore, "/registro-lavori")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenImpossible, tariffario_virgola, "/tariffario")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK_CAPTURE(BM_OpenImpossible, dashboard_1e16, "/")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));

}  // namespace

int main(int argc, char** argv) {
    gService = bench::forkStandIn("bench-impossible-figures-service", fillImpossibleFigures);
    return bench::runBenchmarks(
        argc, argv, {.application = bench::Application::Watched, .fonts = true, .stallMs = 50.0});
}
