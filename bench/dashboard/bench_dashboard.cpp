// The home page in the whole App over the stand-in service (in a process of its own), with
// every section shown and eight chart cards: from the last of its three answers to the first
// frame painted with its content, and the entrance cascade's frames, each the longest task the
// UI thread ran while it played (the goal is under 16 ms).

#include "../app/forked_stand_in.h"
#include "../app/signed_in_app.h"
#include "core/dashboard_api.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "kit/stall_watch.h"
#include "screens/dashboard/dashboard_cascade.h"
#include "screens/dashboard/dashboard_chart.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "store.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace vellutara;

constexpr qint64 kWaitMs = 20000;
// The signed-in benchmark user and company (ufficio@, Ferri Restauri).
constexpr char kUserKey[] = "4";
constexpr char kCompany[] = "ferri-restauri";

QUrl gService;

// The office user gets the demo owner's eight chart cards and a full summary.
void fillDashboard(service::Store& store) {
    service::Json& area = store.area(QStringLiteral("dashboard"));
    area["widgets"][kUserKey] = area["widgets"]["1"];
    area["summary"][kCompany] = area["summary"]["edil-ferri"];
    store.changed();
}

// Notes the first paint of a chart once the clock runs.
class ChartPaints : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    qint64 firstNs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && firstNs < 0 && clock && clock->isValid() &&
            qobject_cast<DashboardChart*>(watched))
            firstNs = clock->nsecsElapsed();
        return false;
    }
};

struct DashboardBench : bench::SignedInApp {
    bool start() {
        serviceUrl = gService;
        return serviceUrl.isValid() && SignedInApp::start(kWaitMs);
    }
    DashboardScreen* screen() const {
        return app->router() ? app->router()->findChild<DashboardScreen*>() : nullptr;
    }
};

DashboardBench* _app() {
    static DashboardBench* app = [] {
        auto* made = new DashboardBench;
        if (!made->start())
            return static_cast<DashboardBench*>(nullptr);
        // The start's own splash fades out first: what is measured is the page.
        bench::settle(1500);
        return made;
    }();
    return app;
}

// From the last of the three answers to the first painted frame that holds the chart cards
// (the content's last part to come in).
void BM_AnswersToFirstFrame(benchmark::State& state) {
    DashboardBench* app = _app();
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    kit::ProviderContainer& container = kit::ProviderScope::of(&app->view);
    int cards = 0;
    for (auto _ : state) {
        app->app->router()->go(QStringLiteral("/settings"));
        bench::settle(400);
        QElapsedTimer clock;
        int answered = 0;
        const auto arrived = [&](bool has) {
            if (has && ++answered == 3)
                clock.start();
        };
        bool summaryIn = false, prefsIn = false, widgetsIn = false;
        kit::ProviderSubscription<kit::AsyncValue<Rec>> summary, prefs;
        kit::ProviderSubscription<kit::AsyncValue<std::vector<Rec>>> widgets;
        summary = container.watch(dashboardSummaryProvider, [&] {
            if (!summaryIn && summary.read().value() && !summary.read().isLoading())
                arrived(summaryIn = true);
        });
        prefs = container.watch(dashboardSectionPrefsProvider, [&] {
            if (!prefsIn && prefs.read().value() && !prefs.read().isLoading())
                arrived(prefsIn = true);
        });
        widgets = container.watch(dashboardWidgetsProvider, [&] {
            if (!widgetsIn && widgets.read().value() && !widgets.read().isLoading())
                arrived(widgetsIn = true);
        });
        // Nobody else watched them on the other page: these watches ask the service anew.
        container.invalidate(dashboardSummaryProvider);
        container.invalidate(dashboardSectionPrefsProvider);
        container.invalidate(dashboardWidgetsProvider);
        ChartPaints paints;
        paints.clock = &clock;
        qApp->installEventFilter(&paints);
        app->app->router()->go(QStringLiteral("/"));
        const bool painted =
            bench::until([&] { return answered == 3 && paints.firstNs >= 0; }, kWaitMs);
        qApp->removeEventFilter(&paints);
        if (!painted) {
            state.SkipWithError("the page was never painted with its cards");
            break;
        }
        state.SetIterationTime(double(paints.firstNs) / 1e9);
        cards = app->screen() && app->screen()->widgets()
                    ? int(app->screen()->widgets()->cards().size())
                    : 0;
    }
    state.counters["chart_cards"] = cards;
    std::printf("answers to first frame: %d chart cards on show\n", cards);
}

// The cascade from start to end; each iteration's time is its longest UI-thread task.
void BM_CascadeFrames(benchmark::State& state) {
    DashboardBench* app = _app();
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    double longest = 0.0;
    QString what;
    for (auto _ : state) {
        app->app->router()->go(QStringLiteral("/settings"));
        bench::settle(400);
        // Read anew, so the answers come while the cascade plays, as on the first open.
        kit::ProviderContainer& container = kit::ProviderScope::of(&app->view);
        container.invalidate(dashboardSummaryProvider);
        container.invalidate(dashboardSectionPrefsProvider);
        container.invalidate(dashboardWidgetsProvider);
        app->app->router()->go(QStringLiteral("/"));
        DashboardScreen* screen = nullptr;
        if (!bench::until(
                [&] {
                    screen = app->screen();
                    return screen && screen->cascade()->controller();
                },
                kWaitMs)) {
            state.SkipWithError("the cascade never started");
            break;
        }
        kit::AnimationController* run = screen->cascade()->controller();
        kit::StallWatch::start(1000.0);
        bench::until([&] { return !run->isAnimating(); }, kWaitMs);
        const std::optional<kit::Stall> stall = kit::StallWatch::longest();
        kit::StallWatch::stop();
        const double ms = stall ? stall->ms : 0.0;
        state.SetIterationTime(ms / 1e3);
        if (ms > longest) {
            longest = ms;
            what = stall->what;
        }
    }
    state.counters["max_frame_ms"] = longest;
    std::printf("cascade: longest frame %.2f ms (%s)\n", longest, qPrintable(what));
}

BENCHMARK(BM_AnswersToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(8));
BENCHMARK(BM_CascadeFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(6));

}  // namespace

int main(int argc, char** argv) {
    gService = bench::forkStandIn("bench-dashboard-service", fillDashboard);
    return bench::runBenchmarks(argc, argv,
                                {.application = bench::Application::Watched, .fonts = true});
}
