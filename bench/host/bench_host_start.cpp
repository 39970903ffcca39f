// The App's cold start as a user meets it: from starting the process to the splash's first
// painted frame, and to the sign-in page ready for input in a test run (which skips the
// update check, so the splash leaves after its minimum time); and the memory the process holds
// at that moment.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace {

constexpr int kWaitMs = 30000;

QProcessEnvironment _environment(const QString& until) {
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
qlonglong _awaitMoment(QProcess& probe, const QByteArray& moment) {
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

void _start(benchmark::State& state, const QByteArray& moment) {
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/host_start_probe");
    const QProcessEnvironment environment = _environment(QString::fromLatin1(moment));
    double residentKb = 0;
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.setProgram(program);
        QElapsedTimer clock;
        clock.start();
        probe.start();
        const qlonglong resident = _awaitMoment(probe, moment);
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

void BM_StartToSplash(benchmark::State& state) {
    _start(state, "splash");
}

void BM_StartToSignIn(benchmark::State& state) {
    _start(state, "sign-in");
}

// Each iteration is a whole process start, so a fixed, modest count.
BENCHMARK(BM_StartToSplash)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartToSignIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
