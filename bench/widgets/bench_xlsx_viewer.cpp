// The spreadsheet viewer on the largest sheet the reader gives (3000 rows × 60 columns of
// codes, descriptions, quantities and amounts): time from the sheets to the first painted
// frame, and the 95th percentile of a frame while scrolling down and sideways.
//
// Then the file viewer panel opening a hostile workbook of about a kilobyte, whose one shared
// string nests `levels` runs ("<t>") each holding a letter: the time until the panel shows its
// outcome, the longest UI-thread task meanwhile and the peak resident memory, printed per
// nesting (bench_xlsx_viewer --benchmark_filter=hostile); and one of a few kilobytes whose styles
// hold `formats` cell formats of one 100 000-character number format, with the time the
// background read goes on once the panel is closed at once.
//
// And hostile files that open at once but cost their view: workbooks whose sheets have names of
// thousands of characters, or a thousand sheets (--benchmark_filter=SheetNames), and text files
// of one line as long as the text view takes (--benchmark_filter=TextLine), each with the time of
// one more repaint.

#include "core/theme.h"
#include "kit/background_pool.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "support/opening_watch.h"
#include "widgets/file_viewer_panel.h"
#include "widgets/xlsx_viewer.h"
#include "xlsx_hostile.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <stdexcept>

#include <algorithm>
#include <vector>

using namespace vellutara;

namespace {

constexpr int kRows = 3000;
constexpr int kColumns = 60;

QList<XlsxSheet> largestSheets() {
    XlsxSheet sheet{QStringLiteral("Elenco prezzi"), {}, kColumns, true};
    sheet.rows.reserve(kRows);
    for (int row = 0; row < kRows; ++row) {
        QStringList cells;
        cells.reserve(kColumns);
        for (int column = 0; column < kColumns; ++column) {
            switch (column % 4) {
                case 0:
                    cells.append(QStringLiteral("%1.A%2.B%3").arg(column).arg(row % 100).arg(row));
                    break;
                case 1:
                    cells.append(QStringLiteral("Muratura in blocchi di laterizio portante, "
                                                "voce %1 della colonna %2")
                                     .arg(row)
                                     .arg(column));
                    break;
                case 2:
                    cells.append(QStringLiteral("%1,%2").arg(row % 900).arg(column % 100));
                    break;
                default:
                    cells.append(QStringLiteral("%1%").arg(row % 100));
            }
        }
        sheet.rows.append(cells);
    }
    return {sheet, XlsxSheet{QStringLiteral("Note"), {}, 0, false}};
}

struct Window {
    VThemeScope scope{VTokens::light()};
    QVBoxLayout* column;

    Window() {
        auto* page = new QWidget;
        scope.setChild(page);
        column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        scope.resize(1280, 800);
        scope.show();
        QCoreApplication::processEvents();
    }
};

void firstFrame(benchmark::State& state) {
    const QList<XlsxSheet> sheets = largestSheets();
    for (auto _ : state) {
        Window window;
        QElapsedTimer timer;
        timer.start();
        auto* viewer = new XlsxViewer(sheets);
        window.column->addWidget(viewer);
        QCoreApplication::sendPostedEvents();
        window.scope.repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["rows"] = viewer->grid()->model()->rowCount();
    }
}

void scrollFrame(benchmark::State& state) {
    Window window;
    auto* viewer = new XlsxViewer(largestSheets());
    window.column->addWidget(viewer);
    QCoreApplication::processEvents();
    QScrollBar* down = viewer->grid()->verticalScrollBar();
    QScrollBar* across = viewer->grid()->horizontalScrollBar();
    std::vector<double> frames;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Mostly down, a screen's worth at a time, and sideways every fifth frame.
        int next = down->value() + 84;
        down->setValue(next > down->maximum() ? 0 : next);
        if (++step % 5 == 0) {
            next = across->value() + 240;
            across->setValue(next > across->maximum() ? 0 : next);
        }
        QCoreApplication::sendPostedEvents();
        window.scope.repaint();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["p95_ms"] = frames[size_t(double(frames.size() - 1) * 0.95)];
    state.counters["max_ms"] = frames.back();
}

QCoro::Task<QByteArray> bytesAtOnce(QByteArray bytes) {
    co_return bytes;
}

QCoro::Task<QByteArray> noPdf() {
    throw std::runtime_error("no conversion in the benchmark");
    co_return {};
}

// The panel opening `bytes` as a file of that `name` in the window, until it shows what it made
// of them; then the time of one repaint of the window showing it, when `repaintMs` is given.
bench::OpeningFigures openInPanel(Window& window, const QByteArray& bytes,
                                  const QString& name = QStringLiteral("Ostile.xlsx"),
                                  double* repaintMs = nullptr) {
    QPointer<FileViewerPanel> panel;
    bench::OpeningFigures figures = bench::watchOpening(
        [&] {
            panel = new FileViewerPanel([bytes] { return bytesAtOnce(bytes); }, name,
                                        [] { return noPdf(); });
            window.column->addWidget(panel);
        },
        [&] { return panel && panel->hasBytes() && !panel->isPreparing(); });
    figures.outcome = panel ? int(panel->corpo()) : -1;
    if (repaintMs) {
        QElapsedTimer timer;
        timer.start();
        window.scope.repaint();
        *repaintMs = double(timer.nsecsElapsed()) / 1e6;
    }
    delete panel;
    return figures;
}

// Opened and painted once more, with the figures of both.
void reportOpening(benchmark::State& state, const QByteArray& bytes, const QString& name,
                   const QString& what) {
    Window window;
    openInPanel(window, test::nestedRunsWorkbook(1));
    double repaintMs = 0;
    const bench::OpeningFigures figures = openInPanel(window, bytes, name, &repaintMs);
    figures.report(state, bytes.size(), what + QStringLiteral(", body %1").arg(figures.outcome));
    state.counters["repaint_ms"] = repaintMs;
    std::printf("  one more repaint: %.0f ms\n", repaintMs);
}

// Workbooks of a few kilobytes whose sheets are named with thousands of characters each.
void hostileSheetNames(benchmark::State& state) {
    const int sheets = int(state.range(0));
    const int nameLength = int(state.range(1));
    const QByteArray bytes = test::longSheetNamesWorkbook(sheets, nameLength);
    if (bytes.isEmpty()) {
        state.SkipWithError("cannot zip the workbook");
        return;
    }
    for (auto _ : state)
        reportOpening(state, bytes, QStringLiteral("Ostile.xlsx"),
                      QStringLiteral("%1 sheets named with %2 characters (%3 bytes)")
                          .arg(sheets)
                          .arg(nameLength)
                          .arg(bytes.size()));
}

// A text file of one line as long as the text viewer shows: letters, NUL bytes, or one letter
// under a run of combining accents.
void hostileTextLine(benchmark::State& state) {
    constexpr qsizetype kBytes = FileViewerPanel::kTextCapBytes;
    QByteArray bytes;
    QString what;
    switch (state.range(0)) {
        case 0:
            bytes = QByteArray(kBytes, 'a');
            what = QStringLiteral("letters");
            break;
        case 1:
            bytes = QByteArray(kBytes, '\0');
            what = QStringLiteral("NUL bytes");
            break;
        default:
            bytes = "a" + QByteArray("\xcc\x81").repeated((kBytes - 1) / 2);
            what = QStringLiteral("combining accents");
    }
    for (auto _ : state)
        reportOpening(state, bytes, QStringLiteral("Ostile.txt"),
                      QStringLiteral("one line of %1 (%2 bytes)").arg(what).arg(bytes.size()));
}

void hostileWorkbook(benchmark::State& state) {
    const int levels = int(state.range(0));
    const QByteArray bytes = test::nestedRunsWorkbook(levels);
    if (bytes.isEmpty()) {
        state.SkipWithError("cannot zip the workbook");
        return;
    }
    for (auto _ : state) {
        Window window;
        // The panel's first showing in the process (faces, caches) is not the file's cost.
        openInPanel(window, test::nestedRunsWorkbook(1));
        const bench::OpeningFigures figures = openInPanel(window, bytes);
        figures.report(state, bytes.size(),
                       QStringLiteral("%1 nested runs (%2 bytes), body %3")
                           .arg(levels)
                           .arg(bytes.size())
                           .arg(figures.outcome));
    }
}

void hostileStyles(benchmark::State& state) {
    const int formats = int(state.range(0));
    const QByteArray bytes = test::stylesBombWorkbook(formats, 100'000);
    if (bytes.isEmpty()) {
        state.SkipWithError("cannot zip the workbook");
        return;
    }
    for (auto _ : state) {
        Window window;
        openInPanel(window, test::nestedRunsWorkbook(1));
        const bench::OpeningFigures figures = openInPanel(window, bytes);
        figures.report(state, bytes.size(),
                       QStringLiteral("%1 cell formats (%2 bytes), body %3")
                           .arg(formats)
                           .arg(bytes.size())
                           .arg(figures.outcome));
        // Closed as soon as its read has started: how long the pool stays busy after.
        QPointer<FileViewerPanel> panel =
            new FileViewerPanel([bytes] { return bytesAtOnce(bytes); },
                                QStringLiteral("Ostile.xlsx"), [] { return noPdf(); });
        window.column->addWidget(panel);
        while (panel && !panel->letturaFogli())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QElapsedTimer closing;
        closing.start();
        delete panel;
        kit::backgroundPool().waitForDone();
        const double afterCloseMs = double(closing.nsecsElapsed()) / 1e6;
        state.counters["after_close_ms"] = afterCloseMs;
        std::printf("  closed while read: the read ended %.0f ms after\n", afterCloseMs);
    }
}

}  // namespace

BENCHMARK(hostileSheetNames)
    ->Args({2, 1'000'000})
    ->Args({1000, 20'000})
    ->Args({1000, 10})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(hostileTextLine)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(hostileStyles)
    ->Arg(65'536)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(hostileWorkbook)
    ->Arg(20000)
    ->Arg(60000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));
BENCHMARK(firstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(10));
BENCHMARK(scrollFrame)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(300));

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv,
                                {.application = bench::Application::Watched,
                                 .offscreen = true,
                                 .fonts = true,
                                 .stallMs = 50.0});
}
