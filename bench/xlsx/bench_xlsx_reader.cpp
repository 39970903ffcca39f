// Reading a 10 000-row x 12-column workbook (text, numbers, dates) off the UI thread, on the
// pool the App reads spreadsheets on: capped at the product's 3000 rows, and with the row cap
// lifted, every cell read, for a fair comparison with readers that have no cap.
//
//   bench_xlsx_reader [--benchmark_repetitions=9 ...]

#include "core/xlsx_reader.h"
#include "kit/background_pool.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <limits>
#include <stdexcept>

using namespace vellutara;

namespace {

const QByteArray& workbook() {
    static const QByteArray bytes = [] {
        QFile file(QStringLiteral(VELLUTARA_XLSX_BENCH_FILE));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " VELLUTARA_XLSX_BENCH_FILE);
        return file.readAll();
    }();
    return bytes;
}

void read(benchmark::State& state, const detail::XlsxLimits& limits, qsizetype expectedRows) {
    const QByteArray bytes = workbook();
    for (auto _ : state) {
        // A copy of the bytes goes to the pool, as the viewer hands it over.
        QList<XlsxSheet> sheets = QtConcurrent::run(&kit::backgroundPool(), [bytes, &limits] {
                                      return detail::parseXlsx(bytes, limits);
                                  }).result();
        if (sheets.size() != 1 || sheets[0].rows.size() != expectedRows ||
            sheets[0].columnCount != 12) {
            state.SkipWithError("the workbook was not read whole");
            return;
        }
        benchmark::DoNotOptimize(sheets);
    }
    state.counters["rows"] = double(expectedRows);
}

void BM_ReadCapped(benchmark::State& state) {
    read(state, detail::XlsxLimits{}, 3000);
}

void BM_ReadAllRows(benchmark::State& state) {
    detail::XlsxLimits limits;
    limits.maxRows = std::numeric_limits<int>::max();
    read(state, limits, 10000);
}

}  // namespace

BENCHMARK(BM_ReadCapped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAllRows)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
