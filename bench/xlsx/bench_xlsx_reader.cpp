// Reading a 10 000-row x 12-column workbook (text, numbers, dates) off the UI thread, on the
// pool the App reads spreadsheets on: capped at the product's 3000 rows, and with the row cap
// lifted, every cell read, for a fair comparison with readers that have no cap.
//
// Then hostile workbooks of a few kilobytes, read with the product's limits: a styles part of
// `formats` cell formats all of one number format of `codeLength` characters. Each case prints how
// long the read took to end and how (sheets, refused, called off), the peak resident memory, and
// how long a read called off 100 ms after it started went on, as a viewer closed at once would see.
//
//   bench_xlsx_reader [--benchmark_repetitions=9 ...]
//   bench_xlsx_reader --benchmark_filter=hostile

#include "app/process_memory.h"
#include "core/xlsx_reader.h"
#include "kit/background_pool.h"
#include "models/app_error.h"
#include "xlsx_hostile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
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

// How one read on the pool ended: its time and what it gave.
struct Ending {
    double ms = 0;
    QString outcome;
};

// Reads `bytes` on the pool with the product's limits; when `cancelAfterMs` is given, calls the
// read off that long after it started and times the rest from the call.
Ending readOnPool(const QByteArray& bytes, std::optional<int> cancelAfterMs) {
    auto control = std::make_shared<XlsxReadControl>();
    QElapsedTimer clock;
    clock.start();
    QFuture<QString> reading = QtConcurrent::run(&kit::backgroundPool(), [bytes, control] {
        try {
            const QList<XlsxSheet> sheets =
                detail::parseXlsx(bytes, detail::XlsxLimits{}, control.get());
            return QStringLiteral("%1 sheet(s)").arg(sheets.size());
        } catch (const AppError& error) {
            return error.message();
        }
    });
    if (cancelAfterMs) {
        QThread::msleep(unsigned(*cancelAfterMs));
        control->cancel();
        clock.restart();
    }
    Ending ending;
    ending.outcome = reading.result();
    ending.ms = double(clock.nsecsElapsed()) / 1e6;
    return ending;
}

void hostileStyles(benchmark::State& state) {
    const int formats = int(state.range(0));
    const int codeLength = int(state.range(1));
    const QByteArray bytes = test::stylesBombWorkbook(formats, codeLength);
    if (bytes.isEmpty()) {
        state.SkipWithError("cannot zip the workbook");
        return;
    }
    for (auto _ : state) {
        bench::resetPeakMemory();
        const Ending whole = readOnPool(bytes, std::nullopt);
        const double peakMb = bench::statusMegabytes("VmHWM:");
        const Ending calledOff = readOnPool(bytes, 100);
        state.SetIterationTime(whole.ms / 1e3);
        state.counters["bytes"] = double(bytes.size());
        state.counters["peak_rss_mb"] = peakMb;
        state.counters["after_cancel_ms"] = calledOff.ms;
        std::printf(
            "%d cell formats of a %d-character code (%lld bytes): ended in %.0f ms with «%s», peak "
            "resident "
            "memory %.0f MB; called off after 100 ms, ended %.0f ms later with «%s»\n",
            formats, codeLength, qint64(bytes.size()), whole.ms, qPrintable(whole.outcome), peakMb,
            calledOff.ms, qPrintable(calledOff.outcome));
    }
}

}  // namespace

BENCHMARK(hostileStyles)
    ->Args({10'000, 100'000})
    ->Args({65'536, 100'000})
    ->Args({100'000, 100'000})
    ->Args({1'000'000, 100'000})
    ->Args({1, 30'000'000})
    ->Args({1, 60'000'000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ReadCapped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAllRows)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
