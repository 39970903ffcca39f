// The sales invoices page with ten thousand invoices, in the whole App over the stand-in service
// (in a process of its own): from the list's answer to the first painted list (month bands and
// sums included), from a search keystroke to the filtered list painted, and a scroll step (set
// the position, deliver what it posted, count the paint), with the row widgets alive, whether
// the bands were computed again while scrolling, and the resident memory of the whole App.

#include "../app/forked_stand_in.h"
#include "../app/signed_in_app.h"
#include "controls/status_view.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/cred_store.h"
#include "fake_channels.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/app_shell.h"
#include "layout/module_scaffold.h"
#include "routes/fatture_generator.h"
#include "screens/fatture/fatture_screen.h"
#include "service_fixture.h"
#include "stand_in_service.h"
#include "state/auth_provider.h"
#include "state/fatture_list.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "vellutara_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

using namespace vellutara;

constexpr int kInvoices = 10'000;
constexpr qint64 kWaitMs = 20000;

template <class Done>
bool _until(Done done) {
    return bench::until(std::move(done), kWaitMs);
}

void _settle(qint64 ms) {
    bench::settle(ms);
}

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

// Counts the paints of one widget (or, set on the application, of the invoice list's viewport)
// and notes when the first came.
class PaintClock : public QObject {
public:
    int count = 0;
    QElapsedTimer* clock = nullptr;
    qint64 firstNs = -1;
    bool anyList = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && (!anyList || isListViewport(watched))) {
            ++count;
            // The first paint once the clock runs (a list kept from before may paint sooner).
            if (firstNs < 0 && clock && clock->isValid())
                firstNs = clock->nsecsElapsed();
        }
        return false;
    }

private:
    // The viewport or a row in it: drawn into an entering page's snapshot, the rows are
    // painted while the viewport itself may not be.
    static bool isListViewport(QObject* watched) {
        for (QObject* at = watched; at && at->parent(); at = at->parent()) {
            QObject* parent = at->parent();
            if (parent->objectName() == u"fatture-list")
                return static_cast<kit::LazyList*>(parent)->viewport() == at;
        }
        return false;
    }
};

// The stand-in with the ten thousand invoices runs in a process of its own, so the resident
// memory read here is the App's alone.
QUrl gInvoicesService;

struct InvoicesApp : bench::SignedInApp {
    bool start() {
        serviceUrl = gInvoicesService;
        if (!serviceUrl.isValid() || !SignedInApp::start(kWaitMs))
            return false;
        signedInMegabytes = residentMegabytes();
        return true;
    }

    FattureScreen* screen() const {
        return app->router() ? app->router()->findChild<FattureScreen*>() : nullptr;
    }

    // Resident memory once signed in, before the page opens.
    double signedInMegabytes = 0.0;

    // The page open with its whole list drawn.
    kit::LazyList* openList() {
        app->router()->go(QStringLiteral("/fatture"));
        // Every invoice and a band per month of work.
        if (!_until([&] {
                return screen() && screen()->list() && screen()->list()->rowCount() > kInvoices;
            }))
            return nullptr;
        _settle(500);
        return screen()->list();
    }
};

InvoicesApp* _app() {
    static InvoicesApp* app = [] {
        auto* made = new InvoicesApp;
        return made->start() ? made : nullptr;
    }();
    return app;
}

// From the list's answer (the shared list taking its value) to the list's first paint.
void BM_OpenToFirstPaint(benchmark::State& state) {
    InvoicesApp* app = _app();
    if (!app) {
        state.SkipWithError("the App did not start");
        return;
    }
    kit::ProviderContainer& container = kit::ProviderScope::of(&app->view);
    for (auto _ : state) {
        app->app->router()->go(QStringLiteral("/settings"));
        _settle(400);
        // Nobody watches the list now: opening the page asks the service again.
        container.invalidate(fattureListProvider(QStringLiteral("vendita")));
        QElapsedTimer clock;
        bool answered = false;
        kit::ProviderSubscription<kit::AsyncValue<FattureLista>> answer;
        answer = container.watch(fattureListProvider(QStringLiteral("vendita")), [&] {
            if (!answered && answer.read().value()) {
                answered = true;
                clock.start();
            }
        });
        PaintClock paints;
        paints.clock = &clock;
        paints.anyList = true;
        qApp->installEventFilter(&paints);
        app->app->router()->go(QStringLiteral("/fatture"));
        const bool painted = _until([&] { return answered && paints.firstNs >= 0; });
        qApp->removeEventFilter(&paints);
        if (!painted) {
            std::printf("answered %d, paints %d, list %d\n", int(answered), paints.count,
                        int(app->screen() && app->screen()->list()));
            state.SkipWithError("the list was never painted");
            break;
        }
        state.SetIterationTime(double(paints.firstNs) / 1e9);
        kit::LazyList* list = app->screen()->list();
        state.counters["rows"] = list->rowCount();
    }
}

// A key in the search box to the filtered list painted.
void BM_SearchKeystroke(benchmark::State& state) {
    InvoicesApp* app = _app();
    kit::LazyList* list = app ? app->openList() : nullptr;
    if (!list) {
        state.SkipWithError("the list did not open");
        return;
    }
    QWidget* editor = app->screen()->scaffold()->searchBox()->editor();
    editor->setFocus();
    // Narrowing the search key by key, then widening it again.
    const QList<int> keys{Qt::Key_R,         Qt::Key_O,         Qt::Key_S,
                          Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace};
    const QString texts = QStringLiteral("ros");
    std::vector<double> frames;
    std::vector<double> repainted;
    int next = 0;
    int painted = 0;
    for (auto _ : state) {
        const int key = keys[next % keys.size()];
        const QString text = key == Qt::Key_Backspace ? QString() : texts.mid(next % 3, 1);
        ++next;
        PaintClock paints;
        QWidget* viewport = app->screen()->list() ? app->screen()->list()->viewport() : nullptr;
        if (viewport)
            viewport->installEventFilter(&paints);
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &release);
        QCoreApplication::sendPostedEvents();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        frames.push_back(ms);
        // A key that leaves the rows in view as they were paints nothing: those with a new
        // list to show are also counted apart.
        if (paints.count > 0) {
            ++painted;
            repainted.push_back(ms);
        }
        if (viewport)
            viewport->removeEventFilter(&paints);
        _settle(30);
    }
    std::sort(frames.begin(), frames.end());
    std::sort(repainted.begin(), repainted.end());
    state.counters["p95_ms"] = frames[size_t(double(frames.size() - 1) * 0.95)];
    state.counters["p95_painted_ms"] =
        repainted.empty() ? 0.0 : repainted[size_t(double(repainted.size() - 1) * 0.95)];
    state.counters["painted"] = double(painted) / double(frames.size());
    state.counters["listed"] = app->screen()->list() ? app->screen()->list()->rowCount() : 0;
}

// One scroll step: the position set, what it posted delivered, one paint counted.
void BM_ScrollFrame(benchmark::State& state) {
    InvoicesApp* app = _app();
    kit::LazyList* list = app ? app->openList() : nullptr;
    if (!list) {
        state.SkipWithError("the list did not open");
        return;
    }
    PaintClock paints;
    list->viewport()->installEventFilter(&paints);
    std::vector<double> frames;
    // The bands and their sums belong to the answer: scrolling never computes them again.
    const VoceElenco* bands = app->screen()->voci().data();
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
    std::sort(frames.begin(), frames.end());
    int rowWidgets = 0;
    for (int row = 0; row < list->rowCount(); ++row) rowWidgets += list->rowWidget(row) ? 1 : 0;
    state.counters["p95_ms"] = frames[size_t(double(frames.size() - 1) * 0.95)];
    state.counters["max_ms"] = frames.back();
    state.counters["painted"] = double(paints.count) / double(frames.size());
    state.counters["row_widgets"] = rowWidgets;
    state.counters["bands_recomputed"] = app->screen()->voci().data() != bands ? 1 : 0;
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
    gInvoicesService = bench::forkStandIn(
        "bench-fatture-service", [](auto& store) { service::fillFatture(store, kInvoices); });
    return bench::runBenchmarks(argc, argv, {.fonts = true});
}
