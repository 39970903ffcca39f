// The notifications page with two thousand notifications, in the whole App over the stand-in
// service (in a process of its own): from the list's answer to the first painted card list,
// and a scroll step of the busiest card (set the position, deliver what it posted, count the
// paint), with the row widgets alive.

#include "../app/forked_stand_in.h"
#include "../app/signed_in_app.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "screens/notifiche/notifiche_category_card.h"
#include "screens/notifiche/notifiche_provider.h"
#include "screens/notifiche/notifiche_screen.h"
#include "store.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "vellutara_app.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace vellutara;

constexpr int kNotifications = 2'000;
constexpr qint64 kWaitMs = 20000;
// 2026-12-16 08:00 UTC, in milliseconds.
constexpr qint64 kNow = 1797408000000;

template <class Done>
bool _until(Done done) {
    return bench::until(std::move(done), kWaitMs);
}

// Nine in ten for "gestione", the rest "errore"; one in three read.
void fillNotifications(service::Store& store) {
    service::Json list = service::Json::array();
    const char* types[] = {"fattura_ricevuta", "estratto_conto_importato",
                           "documento_scadenza_reminder", "lock_released_can_retry"};
    for (int index = 0; index < kNotifications; ++index) {
        const bool error = index % 10 == 9;
        list.push_back(service::Json{
            {"id", 100'000 + index},
            {"type", error ? "lock_blocked" : types[index % 4]},
            {"category", error ? "errore" : "gestione"},
            {"payload",
             {{"message", "Notifica numero " + std::to_string(index) +
                              ": un messaggio abbastanza lungo da essere tagliato a fine riga "
                              "nella card della sua categoria."}}},
            {"created_at", kNow - qint64(index) * 60'000},
            {"read_at", index % 3 == 0 ? service::Json(kNow) : service::Json()}});
    }
    service::Json& area = store.area(QStringLiteral("notifications"));
    area["notifications"] = std::move(list);
    area["proposalsMerged"] = true;
}

QUrl gService;

struct NotificheBenchApp : bench::SignedInApp {
    bool start() {
        serviceUrl = gService;
        return serviceUrl.isValid() && SignedInApp::start(kWaitMs);
    }

    // The page on show: the one left before may still be on its way out.
    NotificheScreen* screen() const {
        if (!app->router())
            return nullptr;
        for (NotificheScreen* page : app->router()->findChildren<NotificheScreen*>()) {
            if (page->isVisible())
                return page;
        }
        return nullptr;
    }

    kit::LazyList* openList() {
        app->router()->go(QStringLiteral("/notifications"));
        if (!_until([&] {
                NotificheCategoryCard* card = screen() ? screen()->card("gestione") : nullptr;
                return card && card->list()->rowCount() > 1000 &&
                       card->list()->viewport()->isVisible();
            }))
            return nullptr;
        bench::settle(800);
        return screen()->card("gestione")->list();
    }
};

NotificheBenchApp* _app() {
    static NotificheBenchApp* app = [] {
        auto* made = new NotificheBenchApp;
        return made->start() ? made : nullptr;
    }();
    return app;
}

// From the list's answer (the page's provider taking its value) to the first paint of a card's
// rows.
void BM_OpenToFirstPaint(benchmark::State& state) {
    NotificheBenchApp* app = _app();
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    kit::ProviderContainer& container = kit::ProviderScope::of(&app->view);
    for (auto _ : state) {
        app->app->router()->go(QStringLiteral("/settings"));
        bench::settle(400);
        QElapsedTimer clock;
        bool answered = false;
        kit::ProviderSubscription<kit::AsyncValue<NotificationList>> answer;
        answer = container.watch(allNotificationsProvider, [&] {
            if (!answered && answer.read().value()) {
                answered = true;
                clock.start();
            }
        });
        bench::PaintClock paints(QStringLiteral("righe"));
        paints.clock = &clock;
        qApp->installEventFilter(&paints);
        app->app->router()->go(QStringLiteral("/notifications"));
        const bool painted = _until([&] { return answered && paints.firstNs >= 0; });
        qApp->removeEventFilter(&paints);
        answer = {};
        if (!painted) {
            state.SkipWithError("the list was never painted");
            break;
        }
        state.SetIterationTime(double(paints.firstNs) / 1e9);
        // Released with its last watcher: the next round reads anew.
        app->app->router()->go(QStringLiteral("/settings"));
        bench::settle(200);
    }
}

// One scroll step of the "gestione" card.
void BM_ScrollFrame(benchmark::State& state) {
    NotificheBenchApp* app = _app();
    kit::LazyList* list = app ? app->openList() : nullptr;
    if (!list) {
        state.SkipWithError("the list did not open");
        return;
    }
    bench::PaintClock paints;
    list->viewport()->installEventFilter(&paints);
    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        int position = list->scrollPosition() + 90;
        if (position > list->maximumScrollPosition())
            position = 0;
        list->setScrollPosition(position);
        QCoreApplication::sendPostedEvents();
        // The frame's paint, drawn now rather than at the window's next update.
        list->viewport()->repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.SetIterationTime(frames.back() / 1e3);
    }
    list->viewport()->removeEventFilter(&paints);
    std::sort(frames.begin(), frames.end());
    int rowWidgets = 0;
    for (int row = 0; row < list->rowCount(); ++row) rowWidgets += list->rowWidget(row) ? 1 : 0;
    state.counters["p95_ms"] = frames[size_t(double(frames.size() - 1) * 0.95)];
    state.counters["max_ms"] = frames.back();
    state.counters["painted"] = double(paints.count) / double(frames.size());
    state.counters["row_widgets"] = rowWidgets;
    state.counters["rows"] = list->rowCount();
    state.counters["visible"] = list->viewport()->isVisible() ? 1 : 0;
}

BENCHMARK(BM_OpenToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(8));
BENCHMARK(BM_ScrollFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(600));

}  // namespace

int main(int argc, char** argv) {
    gService = bench::forkStandIn("bench-notifiche-service",
                                  [](auto& store) { fillNotifications(store); });
    return bench::runBenchmarks(argc, argv, {.fonts = true});
}
