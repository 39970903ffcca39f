// The clients page with ten thousand clients, in the whole App over the stand-in service (in a
// process of its own): from the list's answer to the first painted list, from a search
// keystroke to the filtered list painted, and a scroll step (set the position, deliver what it
// posted, count the paint), with the row widgets alive and the resident memory of the whole App
// while the list is open (and, beside it, once signed in before the page opened).

#include "controls/status_view.h"
#include "core/anagrafiche_api.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/cred_store.h"
#include "fake_channels.h"
#include "forked_stand_in.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "kit/snapshot_animation.h"
#include "layout/app_shell.h"
#include "layout/module_scaffold.h"
#include "routes/clienti_generator.h"
#include "screens/anagrafiche/clienti_screen.h"
#include "service_fixture.h"
#include "signed_in_app.h"
#include "stand_in_service.h"
#include "state/auth_provider.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "vellutara_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

using namespace vellutara;

constexpr int kClients = 10'000;
constexpr qint64 kWaitMs = 20000;

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

// The stand-in with the ten thousand clients runs in a process of its own, so the resident
// memory read here is the App's alone.
QUrl gClientsService;

struct ClientsApp : bench::SignedInApp {
    bool start() {
        serviceUrl = gClientsService;
        if (!serviceUrl.isValid() || !SignedInApp::start(kWaitMs))
            return false;
        // The shell enters over pictures of itself: read once they are gone, or the figure
        // holds them or not as the measurement falls before or after they are taken.
        const auto entering = [this] {
            const auto layers = view.findChildren<kit::SnapshotLayer*>();
            return std::any_of(layers.begin(), layers.end(),
                               [](const kit::SnapshotLayer* layer) { return layer->isVisible(); });
        };
        if (!bench::until([&] { return !entering(); }, kWaitMs))
            return false;
        signedInMegabytes = residentMegabytes();
        return true;
    }

    ClientiScreen* screen() const {
        return app->router() ? app->router()->findChild<ClientiScreen*>() : nullptr;
    }

    // Resident memory once signed in, before the page opens.
    double signedInMegabytes = 0.0;

    // The page open with its whole list drawn.
    kit::LazyList* openList() {
        return SignedInApp::openList(
            QStringLiteral("/clienti"), [this] { return screen() ? screen()->list() : nullptr; },
            kClients, kWaitMs);
    }
};

ClientsApp* _app() {
    static ClientsApp* app = [] {
        auto* made = new ClientsApp;
        return made->start() ? made : nullptr;
    }();
    return app;
}

// From the list's answer (the shared list taking its value) to the list's first paint.
void BM_OpenToFirstPaint(benchmark::State& state) {
    ClientsApp* app = _app();
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    for (auto _ : state) {
        const qint64 ns = app->openAfterAnswer(clientiProvider, QStringLiteral("/clienti"),
                                               QStringLiteral("clienti-list"), kWaitMs);
        if (ns < 0) {
            state.SkipWithError("the list was never painted");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
        state.counters["rows"] = app->screen()->list()->rowCount();
    }
}

// A key in the search box to the filtered list painted.
void BM_SearchKeystroke(benchmark::State& state) {
    ClientsApp* app = _app();
    kit::LazyList* list = app ? app->openList() : nullptr;
    if (!list) {
        state.SkipWithError("the list did not open");
        return;
    }
    QWidget* editor = app->screen()->scaffold()->searchBox()->editor();
    editor->setFocus();
    std::vector<double> frames;
    int step = 0;
    int painted = 0;
    for (auto _ : state) {
        bench::PaintClock paints;
        QWidget* viewport = app->screen()->list() ? app->screen()->list()->viewport() : nullptr;
        if (viewport)
            viewport->installEventFilter(&paints);
        QElapsedTimer clock;
        clock.start();
        bench::pressSearchKey(editor, step++);
        QCoreApplication::sendPostedEvents();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        frames.push_back(ms);
        painted += paints.count > 0 ? 1 : 0;
        if (viewport)
            viewport->removeEventFilter(&paints);
        bench::settle(30);
    }
    state.counters["p95_ms"] = bench::percentile(frames, 0.95);
    state.counters["painted"] = double(painted) / double(frames.size());
    state.counters["listed"] = app->screen()->list() ? app->screen()->list()->rowCount() : 0;
}

// One scroll step: the position set, what it posted delivered, one paint counted.
void BM_ScrollFrame(benchmark::State& state) {
    ClientsApp* app = _app();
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
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.SetIterationTime(frames.back() / 1e3);
    }
    list->viewport()->removeEventFilter(&paints);
    int rowWidgets = 0;
    for (int row = 0; row < list->rowCount(); ++row) rowWidgets += list->rowWidget(row) ? 1 : 0;
    state.counters["p95_ms"] = bench::percentile(frames, 0.95);
    state.counters["max_ms"] = bench::percentile(frames, 1.0);
    state.counters["painted"] = double(paints.count) / double(frames.size());
    state.counters["row_widgets"] = rowWidgets;
    state.counters["rss_MB"] = residentMegabytes();
    state.counters["rss_signed_in_MB"] = app->signedInMegabytes;
}

BENCHMARK(BM_OpenToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(8));
BENCHMARK(BM_SearchKeystroke)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(60, 6));
BENCHMARK(BM_ScrollFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(600));

}  // namespace

int main(int argc, char** argv) {
    gClientsService = bench::forkStandIn(
        "bench-clienti-service", [](auto& store) { service::fillClienti(store, kClients); });
    return bench::runBenchmarks(argc, argv, {.fonts = true});
}
