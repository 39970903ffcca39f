// The host's start as a user meets it: from starting the process to the first painted frame
// of the App's page, and the memory the process holds at that moment.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace {

constexpr int kWaitMs = 30000;

QProcessEnvironment _environment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("DISPLAY"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    return environment;
}

// The resident kB the probe reported, or -1 when it ended without a frame.
qlonglong _awaitFirstFrame(QProcess& probe) {
    for (;;) {
        while (probe.canReadLine()) {
            const QByteArray line = probe.readLine().trimmed();
            if (line.startsWith("first-frame "))
                return line.mid(12).toLongLong();
        }
        if (!probe.waitForReadyRead(kWaitMs))
            return -1;
    }
}

void BM_HostStart(benchmark::State& state) {
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/host_start_probe");
    const QProcessEnvironment environment = _environment();
    double residentKb = 0;
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.setProgram(program);
        QElapsedTimer clock;
        clock.start();
        probe.start();
        const qlonglong resident = _awaitFirstFrame(probe);
        const qint64 elapsed = clock.nsecsElapsed();
        if (resident < 0) {
            probe.kill();
            probe.waitForFinished(kWaitMs);
            const QByteArray why =
                probe.errorString().toUtf8() + ": " + probe.readAllStandardError().right(400);
            state.SkipWithError(why.constData());
            break;
        }
        state.SetIterationTime(double(elapsed) / 1e9);
        residentKb += double(resident);
        probe.waitForFinished(kWaitMs);
    }
    state.counters["rss_kB"] = benchmark::Counter(residentKb, benchmark::Counter::kAvgIterations);
}

// Each iteration is a whole process start, so a fixed, modest count.
BENCHMARK(BM_HostStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
