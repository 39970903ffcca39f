// The program vellutara-service as a developer runs it: its first lines, its options, its way
// out on a signal, and its refusal of a taken port.

#include "demo_accounts.h"
#include "http_probe.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace vellutara;
using service::Json;

namespace {

// The program is looked up beside the test binary, so both must be built into the same directory.
QString programPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vellutara-service");
}

// A running program, stopped (killed if need be) when the test ends.
class Program {
public:
    // Returns without waiting for the start. The caller learns how it went from lines() or
    // waitForExit().
    explicit Program(const QStringList& arguments) {
        process_.setProgram(programPath());
        process_.setArguments(arguments);
        process_.start();
    }
    // Reached with a live process when a check fails before stop(). Killing it here keeps a failed
    // test from leaving a service behind, and the wait is capped at five seconds.
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Waits for the first `count` lines on stdout.
    QStringList lines(int count) {
        // The wait also ends when the process does, so a program that quits early gives a short
        // list instead of using up the whole timeout. Callers check the size.
        test::waitUntil([&] {
            output_ += process_.readAllStandardOutput();
            return output_.count('\n') >= count || process_.state() == QProcess::NotRunning;
        });
        // The process may write its last output and exit between the read and the state check
        // above; this second read collects it.
        output_ += process_.readAllStandardOutput();
        // Output accumulates over calls, so the result holds everything printed since the start
        // and may be longer than asked for.
        return QString::fromUtf8(output_).split('\n', Qt::SkipEmptyParts);
    }
    // Sends `signal` and waits for the end; the exit code, or -1 when it did not end cleanly.
    int stop(int signal) {
        ::kill(static_cast<pid_t>(process_.processId()), signal);
        return waitForExit();
    }
    // Returns -1 both when the wait times out and when the process died of a signal, so neither
    // can be taken for a real exit code.
    int waitForExit() {
        if (!test::waitUntil([&] { return process_.state() == QProcess::NotRunning; }))
            return -1;
        if (process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    QByteArray errors() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    QByteArray output_;
};

// Returns 0 for a line of any other shape, because the missing capture is empty and converts to 0.
// Callers treat 0 as "not the listening line".
quint16 portOf(const QString& line) {
    static const QRegularExpression shape(
        QStringLiteral("^vellutara-service listening on http://127\\.0\\.0\\.1:(\\d+)$"));
    return static_cast<quint16>(shape.match(line).captured(1).toUInt());
}

QUrl urlOf(quint16 port, const char* path) {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)));
}

}  // namespace

class TestProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failure here skips the remaining tests, so a missing binary shows up once with its path
    // instead of as a series of timeouts.
    void initTestCase() { QVERIFY2(QFile::exists(programPath()), qPrintable(programPath())); }

    void announcesItselfServesAndStopsOnSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void announcesItselfServesAndStopsOnSignals() {
        QFETCH(int, signal);
        // Port 0 lets the system choose a free one, so parallel runs do not collide; the real
        // number is read from the first line.
        Program program({"--port", "0", "--quiet"});
        const QStringList lines = program.lines(2);
        QCOMPARE(lines.size(), 2);
        const quint16 port = portOf(lines[0]);
        QVERIFY2(port != 0, qPrintable(lines[0]));
        QCOMPARE(lines[1],
                 QString("Accesso demo: %1 / %2").arg(demo::kOwnerEmail, demo::kPassword));

        QNetworkAccessManager network;
        const test::HttpResult health = test::fetch(network, urlOf(port, "/api/health"));
        QCOMPARE(health.status, 200);
        QCOMPARE(health.json(), (Json{{"ok", true}}));
        // The control path is off unless asked for.
        QCOMPARE(test::fetch(network, urlOf(port, "/__test/requests")).status, 404);

        // Exit code 0 shows that the program handled the signal. Without a handler the signal
        // itself would end the process, and stop() would return -1.
        QCOMPARE(program.stop(signal), 0);
    }

    void optionsReachTheService() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile seed(dir.filePath("auth.json"));
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write(R"({"users":[{"id":7,"email":"capo@impresa.it","password":"Ponteggio1"}]})");
        // Closed before the program starts, so the seed is on disk in full when it is read.
        seed.close();
        const QString saveFile = dir.filePath("salvati/dati.json");
        QDir().mkpath(dir.filePath("salvati"));

        Program program({"--port", "0", "--data", dir.path(), "--save", saveFile,
                         "--enable-test-control", "--quiet"});
        const QStringList lines = program.lines(2);
        // The account printed is the seeded one, not the built-in demo account, which shows that
        // --data took effect.
        QCOMPARE(lines.value(1), QString("Accesso demo: capo@impresa.it / Ponteggio1"));
        const quint16 port = portOf(lines.value(0));

        QNetworkAccessManager network;
        // Made so that the log has something to hold. The count of one below also shows that the
        // control request does not list itself.
        test::fetch(network, urlOf(port, "/api/health"));
        const Json received = test::fetch(network, urlOf(port, "/__test/requests")).json();
        QCOMPARE(received.size(), 1u);
        QCOMPARE(received[0]["path"], "/api/health");

        // stop() returns after the process has ended, so the save file can be read without racing
        // the program that writes it.
        QCOMPARE(program.stop(SIGTERM), 0);
        QFile saved(saveFile);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const Json content = Json::parse(saved.readAll().toStdString(), nullptr, false);
        QCOMPARE(content["areas"]["auth"]["users"][0]["email"], "capo@impresa.it");
    }

    // The data folder is empty, so there is no user to announce and the listening line must stand
    // alone.
    void noDemoLineWithoutAUser() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Program program({"--port", "0", "--data", dir.path(), "--quiet"});
        const QStringList first = program.lines(1);
        QVERIFY(portOf(first.value(0)) != 0);
        // What it printed by the time it answers a request is all it prints at start.
        QNetworkAccessManager network;
        const quint16 port = portOf(first.value(0));
        QCOMPARE(test::fetch(network, urlOf(port, "/api/health")).status, 200);
        QCOMPARE(program.stop(SIGTERM), 0);
        // The process has ended, so this does not wait for a second line; it returns the complete
        // output, which is the first line alone.
        QCOMPARE(program.lines(2).size(), 1);
    }

    void takenPortIsRefused() {
        QTcpServer taken;
        // The test's own socket holds the port until the function ends, so the program cannot get
        // it at any moment of its start.
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        Program program({"--port", QString::number(taken.serverPort())});
        QCOMPARE(program.waitForExit(), 1);
        // The listening line must not appear before the port is really bound, or a script waiting
        // for it would go on with a dead service.
        QVERIFY(program.lines(1).isEmpty());
        const QByteArray errors = program.errors();
        QVERIFY2(
            errors.contains("cannot listen on 127.0.0.1:" + QByteArray::number(taken.serverPort())),
            errors.constData());
    }

    // Both port rows must name the option in the error. 70000 is a valid number but lies above
    // 65535, the highest port, and must not be wrapped into range.
    void badOptionsAreRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("port not a number") << QStringList{"--port", "otto"} << QByteArray("--port");
        QTest::newRow("port too large") << QStringList{"--port", "70000"} << QByteArray("--port");
        QTest::newRow("missing data folder")
            << QStringList{"--port", "0", "--data", "/nonexistent/dati"}
            << QByteArray("/nonexistent/dati");
    }

    void badOptionsAreRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        Program program(arguments);
        QCOMPARE(program.waitForExit(), 1);
        QVERIFY(program.errors().contains(message));
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
