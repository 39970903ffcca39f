// Moving about the signed-in shell as a user does, in the whole App over the stand-in service:
// from a press on a sidebar entry to the new module page's first painted frame, from a move to
// each built page to its first painted frame, and from a toggle of the sidebar to the shell's
// next painted frame. The stall watch runs throughout: each tour (the sign-in included) prints
// its longest UI-thread task. Presses go through the event loop, as a user's do, so each is a
// task of its own.

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/cred_store.h"
#include "fake_channels.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "kit/stall_watch.h"
#include "layout/app_shell.h"
#include "layout/module_scaffold.h"
#include "layout/side_menu_button.h"
#include "layout/sidebar_column.h"
#include "screens/module_placeholder.h"
#include "service_fixture.h"
#include "signed_in_app.h"
#include "state/auth_provider.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "vellutara_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace vellutara;

constexpr qint64 kWaitMs = 10000;
constexpr double kStallMs = 50.0;

// The longest UI-thread task since the last call, for the named tour.
void _printLongest(const char* tour) {
    const std::optional<kit::Stall> longest = kit::StallWatch::takeLongest();
    std::printf("longest task of the %s: %s\n", tour,
                longest ? qPrintable(longest->summary()) : "none");
}

// Runs `press` as a task of the event loop rather than inside the caller's.
template <class Press>
void _pressLater(QObject* context, Press press) {
    QMetaObject::invokeMethod(context, std::move(press), Qt::QueuedConnection);
}

// Sets `painted` when a widget passing `matches` paints.
class PaintWatch : public QObject {
public:
    std::function<bool(QObject*)> matches;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && matches && matches(watched))
            painted = true;
        return false;
    }
};

template <class Done>
bool _until(Done done) {
    return bench::until(std::move(done), kWaitMs);
}

void _settle(qint64 ms) {
    bench::settle(ms);
}

// The App signed in as the office user, its shell on show.
struct SignedInShell : bench::SignedInApp {
    bool start() { return SignedInApp::start(kWaitMs); }

    SideMenuButton* entry(const QString& label) const {
        for (SideMenuButton* button : shell()->findChildren<SideMenuButton*>()) {
            if (button->label() == label && button->isVisible())
                return button;
        }
        return nullptr;
    }
};

// Started once for both benchmarks; null when it could not start.
SignedInShell* _shell() {
    static SignedInShell* shell = [] {
        auto* made = new SignedInShell;
        return made->start() ? made : nullptr;
    }();
    return shell;
}

void BM_SwitchModule(benchmark::State& state) {
    SignedInShell* shell = _shell();
    if (!shell) {
        state.SkipWithError("the shell did not start");
        return;
    }
    kit::StallWatch::takeLongest();
    const QStringList modules{QStringLiteral("Clienti"), QStringLiteral("Preventivi"),
                              QStringLiteral("Fatture di Vendita"),
                              QStringLiteral("Registro Lavori"), QStringLiteral("Dashboard")};
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    int next = 0;
    for (auto _ : state) {
        const QString label = modules[next++ % modules.size()];
        SideMenuButton* button = nullptr;
        if (!_until([&] { return (button = shell->entry(label)) != nullptr; })) {
            state.SkipWithError("no sidebar entry");
            break;
        }
        watch.painted = false;
        watch.matches = [label](QObject* object) {
            // A module still to be written shows its placeholder, a written one its frame.
            if (auto* scaffold = qobject_cast<ModuleScaffold*>(object))
                return scaffold->title() == label;
            auto* page = qobject_cast<ModulePlaceholder*>(object);
            return page && page->name() == label;
        };
        QElapsedTimer clock;
        clock.start();
        _pressLater(button, [button] { button->activate(); });
        if (!_until([&] { return watch.painted; })) {
            state.SkipWithError("the page was never painted");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The page's entrance runs out before the next press, as between a user's clicks.
        _settle(400);
    }
    qApp->removeEventFilter(&watch);
    _printLongest("sidebar entries tour");
}

// The pages built so far, each from the one before, to its frame's first paint once its data
// has come (the stand-in answers at once, so the data is there for the first paint or soon
// after it).
void BM_PageTour(benchmark::State& state) {
    SignedInShell* shell = _shell();
    if (!shell) {
        state.SkipWithError("the shell did not start");
        return;
    }
    kit::StallWatch::takeLongest();
    const QStringList pages{QStringLiteral("/documents"),      QStringLiteral("/openapi"),
                            QStringLiteral("/commercialista"), QStringLiteral("/my-stuff"),
                            QStringLiteral("/moduli/11"),      QStringLiteral("/profile"),
                            QStringLiteral("/settings")};
    PaintWatch watch;
    watch.matches = [](QObject* object) {
        return qobject_cast<ModuleScaffold*>(object);
    };
    qApp->installEventFilter(&watch);
    int next = 0;
    for (auto _ : state) {
        const QString page = pages[next++ % pages.size()];
        kit::Router* router = shell->app->router();
        watch.painted = false;
        QElapsedTimer clock;
        clock.start();
        _pressLater(router, [router, page] { router->go(page); });
        if (!_until([&] { return watch.painted && router->location() == page; })) {
            state.SkipWithError("the page was never painted");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        _settle(600);
    }
    qApp->removeEventFilter(&watch);
    _printLongest("page tour");
}

void BM_ToggleSidebar(benchmark::State& state) {
    SignedInShell* shell = _shell();
    if (!shell) {
        state.SkipWithError("the shell did not start");
        return;
    }
    PaintWatch watch;
    kit::StallWatch::takeLongest();
    AppShell* frame = shell->shell();
    watch.matches = [frame](QObject* object) {
        return object == frame->sidebarColumn();
    };
    qApp->installEventFilter(&watch);
    for (auto _ : state) {
        watch.painted = false;
        QElapsedTimer clock;
        clock.start();
        _pressLater(frame, [frame] { frame->toggleSidebar(); });
        if (!_until([&] { return watch.painted; })) {
            state.SkipWithError("the sidebar was never painted");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        _settle(400);
    }
    qApp->removeEventFilter(&watch);
    _printLongest("sidebar tour");
}

BENCHMARK(BM_SwitchModule)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(10));
BENCHMARK(BM_PageTour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(14));
BENCHMARK(BM_ToggleSidebar)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(10));

}  // namespace

int main(int argc, char** argv) {
    const auto signIn = []() -> std::optional<int> {
        if (_shell())
            _printLongest("sign-in");
        return std::nullopt;
    };
    return bench::runBenchmarks(argc, argv,
                                {.application = bench::Application::Watched,
                                 .fonts = true,
                                 .stallMs = kStallMs,
                                 .before = signIn});
}
