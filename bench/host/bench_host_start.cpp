// The App's cold start as a user meets it: from starting the process to the splash's first
// painted frame, side by side with a bare window that paints once (the two take turns, so a
// busy machine weighs on both alike), and to the sign-in page ready for input in a test run
// (which skips the update check, so the splash leaves after its minimum time); and the memory
// the process holds at that moment.

#include "support/bench_runs.h"
#include "support/google_benchmark.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <vector>

namespace {

constexpr int kWaitMs = 30000;

QProcessEnvironment environmentFor(const QString& until) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELLUTARA_PROBE_UNTIL"), until);
    if (until == QLatin1String("sign-in"))
        environment.insert(QStringLiteral("VN_TEST"), QStringLiteral("1"));
    if (!environment.contains(QStringLiteral("DISPLAY"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    return environment;
}

// The resident kB the probe reported, or -1 when it ended without reaching the moment.
qlonglong awaitMoment(QProcess& probe, const QByteArray& moment) {
    const QByteArray prefix = moment + ' ';
    for (;;) {
        while (probe.canReadLine()) {
            const QByteArray line = probe.readLine().trimmed();
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).toLongLong();
        }
        if (!probe.waitForReadyRead(kWaitMs))
            return -1;
    }
}

struct Start {
    double ms = 0.0;
    qlonglong residentKb = -1;
    QByteArray failure;
};

// One start of `program` (beside this benchmark) until it reports `moment`.
Start startOnce(const char* program, const QByteArray& moment) {
    QProcess probe;
    probe.setProcessEnvironment(environmentFor(QString::fromLatin1(moment)));
    probe.setProgram(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                     QString::fromLatin1(program));
    QElapsedTimer clock;
    clock.start();
    probe.start();
    Start start;
    start.residentKb = awaitMoment(probe, moment);
    start.ms = double(clock.nsecsElapsed()) / 1e6;
    if (start.residentKb < 0) {
        probe.kill();
        probe.waitForFinished(kWaitMs);
        start.failure = QByteArray(program) + ": " + probe.errorString().toUtf8() + ": " +
                        probe.readAllStandardError().right(400);
        return start;
    }
    probe.waitForFinished(kWaitMs);
    return start;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The App's splash, each start paired with a bare window's; the time is the App's, the
// counters the medians of both and their ratio.
void BM_StartToSplash(benchmark::State& state) {
    std::vector<double> appMs, bareMs, appKb, bareKb;
    bool appFirst = true;
    for (auto _ : state) {
        Start app, bare;
        if (appFirst) {
            app = startOnce("host_start_probe", "splash");
            bare = startOnce("bare_window_probe", "splash");
        } else {
            bare = startOnce("bare_window_probe", "splash");
            app = startOnce("host_start_probe", "splash");
        }
        appFirst = !appFirst;
        if (!app.failure.isEmpty() || !bare.failure.isEmpty()) {
            const QByteArray why = app.failure + bare.failure;
            state.SkipWithError(why.constData());
            break;
        }
        state.SetIterationTime(app.ms / 1e3);
        appMs.push_back(app.ms);
        bareMs.push_back(bare.ms);
        appKb.push_back(double(app.residentKb));
        bareKb.push_back(double(bare.residentKb));
    }
    const double app = median(appMs);
    const double bare = median(bareMs);
    state.counters["app_median_ms"] = app;
    state.counters["bare_median_ms"] = bare;
    state.counters["ratio"] = bare > 0.0 ? app / bare : 0.0;
    state.counters["rss_kB"] = median(appKb);
    state.counters["bare_rss_kB"] = median(bareKb);
}

void BM_StartToSignIn(benchmark::State& state) {
    std::vector<double> kb;
    for (auto _ : state) {
        const Start start = startOnce("host_start_probe", "sign-in");
        if (!start.failure.isEmpty()) {
            state.SkipWithError(start.failure.constData());
            break;
        }
        state.SetIterationTime(start.ms / 1e3);
        kb.push_back(double(start.residentKb));
    }
    state.counters["rss_kB"] = median(kb);
}

// Each iteration is a whole process start (two for the splash), so a fixed, modest count.
BENCHMARK(BM_StartToSplash)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vellutara::bench::runs(15));
BENCHMARK(BM_StartToSignIn)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vellutara::bench::runs(5));

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return vellutara::bench::runSpecifiedBenchmarks(argc, argv);
}
