// A drop-down choice of 10 000 clients, as the work register's, the invoice editor's and the
// receipt form's client pickers are for a busy firm: building the select with its items, then
// opening its list (the time until the list is on show, the longest UI-thread task meanwhile,
// the peak resident memory) and the menu items alive once it is open.

#include "app/process_memory.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_select.h"
#include "core/theme.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "support/opening_watch.h"

#include <QElapsedTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace vellutara;

namespace {

QList<VSelectItem> clients(int count) {
    QList<VSelectItem> items;
    items.reserve(count);
    for (int index = 0; index < count; ++index)
        items.append({qint64(index + 1), QStringLiteral("Costruzioni Rossi %1 S.r.l.").arg(index)});
    return items;
}

struct Shown {
    std::unique_ptr<VThemeScope> scope;
    VSelect* select = nullptr;
};

// The select alone in a window of a form's width, its value the first client.
Shown showSelect(int count) {
    Shown shown;
    shown.scope = std::make_unique<VThemeScope>(VTokens::light());
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    shown.select = new VSelect({.value = qint64(1),
                                .items = clients(count),
                                .onChanged = [](const QVariant&) {},
                                .placeholder = QStringLiteral("Seleziona un cliente")});
    column->addWidget(shown.select);
    column->addStretch(1);
    shown.scope->setChild(page);
    shown.scope->resize(720, 760);
    shown.scope->show();
    QCoreApplication::processEvents();
    return shown;
}

void BM_SelectOpen(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        QElapsedTimer built;
        built.start();
        Shown shown = showSelect(count);
        const double buildMs = double(built.nsecsElapsed()) / 1e6;
        VPopoverState& list = shown.select->popover();
        const bench::OpeningFigures opened = bench::watchOpening(
            [&] { list.open(); }, [&] { return list.surface() && list.surface()->isVisible(); });
        opened.report(state, 0, QStringLiteral("Selezione di %1 clienti aperta").arg(count));
        const qsizetype items = shown.select->menuItems().size();
        state.counters["build_ms"] = buildMs;
        state.counters["menu_items"] = double(items);
        std::printf("  built in %.0f ms; %lld menu items alive while open\n", buildMs,
                    static_cast<long long>(items));
        list.close();
        shown.scope.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

BENCHMARK(BM_SelectOpen)
    ->Arg(100)
    ->Arg(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(3));

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv,
                                {.application = bench::Application::Watched,
                                 .offscreen = true,
                                 .fonts = true,
                                 .stallMs = 50.0});
}
