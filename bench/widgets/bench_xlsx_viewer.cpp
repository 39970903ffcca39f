// The spreadsheet viewer on the largest sheet the reader gives (3000 rows × 60 columns of
// codes, descriptions, quantities and amounts): time from the sheets to the first painted
// frame, and the 95th percentile of a frame while scrolling down and sideways.

#include "core/app_fonts.h"
#include "core/theme.h"
#include "widgets/xlsx_viewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK(firstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(scrollFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
