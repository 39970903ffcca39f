// The data table with 10 000 and 100 000 rows of clients: time to the first frame, time per
// scroll step (cells built for the rows coming into view, cards repainted), and the cards and
// cell widgets alive.

#include "controls/v_table.h"
#include "core/formatting.h"
#include "core/theme.h"
#include "kit/lazy_list.h"
#include "support/bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace vellutara;

namespace {

// Counts the CellLabel objects alive in the whole process, raised by the constructor and lowered
// by the destructor. Both benchmarks read it, so labels that outlive their table would show up in
// the next figures.
int liveCells = 0;

class CellLabel : public QLabel {
public:
    explicit CellLabel(const QString& text) {
        ++liveCells;
        // Set before the text, so QLabel does not inspect the string for rich text.
        setTextFormat(Qt::PlainText);
        setText(text);
    }
    ~CellLabel() override { --liveCells; }
};

VTable::Config clients(int rows) {
    VTable::Config config;
    config.columns = {{QStringLiteral("Cliente"), 5, false},
                      {QStringLiteral("Città"), 3, false},
                      {QStringLiteral("Cantieri"), 2, true},
                      {QStringLiteral("Saldo"), 3, true}};
    config.rowCount = rows;
    config.cells = [](int row) -> QList<QWidget*> {
        // The balance is spread over 0.00 to 49999.99 by the row alone: row 1000 gives 7919000 %
        // 5000000 = 2919000, so 29190.00. The product is an int and fits up to row 271181, well
        // above the 100000 rows used here.
        return {new CellLabel(QStringLiteral("Costruzioni Rossi %1 S.r.l.").arg(row + 1)),
                new CellLabel(row % 2 ? QStringLiteral("Bergamo") : QStringLiteral("Milano")),
                new CellLabel(QString::number(row % 7)),
                new CellLabel(eur((row * 7919 % 5000000) / 100.0))};
    };
    // The layout makes both buttons children of the box, so deleting the box deletes them. They
    // are not CellLabels and stay out of liveCells.
    config.actions = [](int) -> QWidget* {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        for (const char16_t glyph : {u'\uE1F9', u'\uE18E'}) {
            auto* button = new QToolButton;
            button->setText(QString(QChar(glyph)));
            button->setFont(QFont(QStringLiteral("lucide"), 12));
            line->addWidget(button);
        }
        return box;
    };
    config.actionsWidth = 100;
    config.actionsLabel = QStringLiteral("Azioni");
    return config;
}

struct Shown {
    std::unique_ptr<VThemeScope> scope;
    VTable* table = nullptr;
};

// Delivers the posted events and repaints at once instead of waiting for an event loop, so the
// first frame is already painted on return.
Shown showTable(int rows) {
    Shown shown;
    shown.scope = std::make_unique<VThemeScope>(VTokens::light());
    applyToolkitTheme(shown.scope.get(), buildToolkitTheme(VTokens::light()));
    shown.table = new VTable(clients(rows));
    shown.scope->setChild(shown.table);
    shown.scope->resize(1100, 720);
    shown.scope->show();
    QCoreApplication::sendPostedEvents();
    shown.scope->repaint();
    return shown;
}

int liveCards(const VTable& table) {
    int cards = 0;
    // Adds 1 for a widget and 0 for any other object. Only direct children count, hidden ones
    // included, not the widgets nested in them.
    for (QObject* child : table.list()->viewport()->children()) cards += child->isWidgetType();
    return cards;
}

void firstFrame(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Shown shown = showTable(rows);
        // Taken before the counting and teardown, which stay out of the reported time; nanoseconds
        // become the seconds the library expects.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["cards"] = liveCards(*shown.table);
        state.counters["cells"] = liveCells;
        shown.scope.reset();
        // Deferred deletions need this explicit call, as no event loop runs here; labels still
        // waiting would be counted in the next iteration.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void scrollStep(benchmark::State& state) {
    const int rows = int(state.range(0));
    Shown shown = showTable(rows);
    kit::LazyList* list = shown.table->list();
    int mostCards = 0;
    int mostCells = 0;
    for (auto _ : state) {
        // With a maximum of 100 the positions go 40, 80, then 0, since 120 is past the end.
        int next = list->scrollPosition() + 40;
        if (next > list->maximumScrollPosition())
            next = 0;
        list->setScrollPosition(next);
        // Cells of rebound rows ask for their layout, and the ones replaced are deleted, once
        // events are processed.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        shown.scope->repaint();
        mostCards = std::max(mostCards, liveCards(*shown.table));
        mostCells = std::max(mostCells, liveCells);
    }
    state.counters["cards_max"] = mostCards;
    state.counters["cells_max"] = mostCells;
    state.counters["position"] = list->scrollPosition();
}

}  // namespace

BENCHMARK(firstFrame)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(scrollStep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.offscreen = true, .fonts = true});
}
