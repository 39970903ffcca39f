// The lazy list with 10 000 and 100 000 rows: time to the first frame, time per scroll step,
// the row widgets alive and the resident memory.

#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "support/bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vellutara::kit;

namespace {

// Times a virtualised list in two ways, with one fake invoice row type shared by both. firstFrame
// builds, shows and paints a new list in each iteration, while scrollStep keeps one list and moves
// it on step by step. Both go through showList, which hands the list the callbacks that make and
// refill rows. The row's constructor and destructor keep this count, so it tells how many row
// widgets exist at the moment it is read, however many rows the list stands for.
int liveRows = 0;

// A row as the registers and tables have it: a title that may wrap, an amount and an action.
class InvoiceRow : public QWidget {
public:
    InvoiceRow() {
        ++liveRows;
        title_ = new QLabel;
        title_->setWordWrap(true);
        amount_ = new QLabel;
        amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Row{padding(16, 11), spacing(8), Flex(1, title_), Sized({.width = 90}, amount_),
            new QPushButton(QStringLiteral("Apri"))}
            .applyTo(this);
    }
    ~InvoiceRow() override { --liveRows; }

    // Sets all the text that depends on the row, so a reused widget keeps nothing of the row it
    // showed before.
    void bind(int row) {
        // Every seventh title is long enough to wrap, so rows differ in height.
        title_->setText(row % 7 == 0
                            ? QStringLiteral("Fattura %1 — lavori di ristrutturazione del bagno e "
                                             "della cucina, via Roma 12, secondo piano")
                                  .arg(row)
                            : QStringLiteral("Fattura %1").arg(row));
        // Amounts run from 100 to 999 and then repeat: row 950 gives 100 + 50, shown as 150,00 €.
        amount_->setText(QStringLiteral("%1,00 €").arg(100 + row % 900));
    }

private:
    QLabel* title_;
    QLabel* amount_;
};

RowBuilder invoiceRows() {
    RowBuilder builder;
    builder.build = [](int row) {
        auto* widget = new InvoiceRow;
        widget->bind(row);
        return widget;
    };
    builder.rebind = [](QWidget* widget, int row) {
        // The cast holds because build above makes nothing but InvoiceRow widgets.
        static_cast<InvoiceRow*>(widget)->bind(row);
    };
    return builder;
}

double residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Takes the number out of a line such as "VmRSS:  51234 kB", giving 51234; 0 when the file
    // can't be opened or has no such line.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

std::unique_ptr<LazyList> showList(int rows) {
    auto list = std::make_unique<LazyList>();
    list->resize(480, 720);
    list->setSpacing(6);
    list->setRows(invoiceRows(), rows);
    list->show();
    // Delivers the pending layout requests first, then paints at once, so the whole first frame
    // falls within the caller's timing.
    QCoreApplication::sendPostedEvents();
    list->repaint();
    return list;
}

void firstFrame(benchmark::State& state) {
    const int rows = int(state.range(0));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto list = showList(rows);
        // The iteration time is given in seconds: 8 000 000 ns become 0.008. The clean-up below is
        // left out of it.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["row_widgets"] = liveRows;
        list.reset();
        // Deletes whatever was left to a deferred delete, so one iteration's widgets don't pile up
        // into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rss_kB"] = residentKilobytes();
}

void scrollStep(benchmark::State& state) {
    const int rows = int(state.range(0));
    auto list = showList(rows);
    int mostRows = 0;
    for (auto _ : state) {
        int next = list->scrollPosition() + 40;
        // Past the end the list jumps back to the top, so any number of iterations has somewhere
        // to scroll.
        if (next > list->maximumScrollPosition())
            next = 0;
        list->setScrollPosition(next);
        // The rows bound in this step ask for a layout once events are processed.
        QCoreApplication::sendPostedEvents();
        list->repaint();
        mostRows = std::max(mostRows, liveRows);
    }
    state.counters["row_widgets_max"] = mostRows;
    state.counters["rss_kB"] = residentKilobytes();
    state.counters["position"] = list->scrollPosition();
}

}  // namespace

BENCHMARK(firstFrame)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(scrollStep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return vellutara::bench::runBenchmarks(argc, argv, {.offscreen = true});
}
