// The request log: one line per request with method, path, status and time, and never a body,
// a cookie, an Authorization header or a query value.

#include "http_probe.h"
#include "service_fixture.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QRegularExpression>
#include <QtTest>

using namespace vellutara;
using service::Json;
using test::ServiceFixture;

namespace {

// File-level state, because a Qt message handler is a plain function pointer and cannot carry an
// object. init() empties the list before each test.
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;

// Keeps the lines of the service's own category and hands everything else to the handler that was
// there before, so Qt Test still sees its own messages and warnings.
void captureServiceLines(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    if (context.category && qstrcmp(context.category, "vellutara.service") == 0) {
        capturedLines << message;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

class TestRequestLog : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServiceFixture> start(bool quiet) {
        service::StandInOptions options = ServiceFixture::defaultOptions();
        options.quiet = quiet;
        return std::make_unique<ServiceFixture>(options);
    }

private Q_SLOTS:
    void init() {
        capturedLines.clear();
        // The handler returned here serves twice: captureServiceLines() forwards to it, and
        // cleanup() puts it back.
        previousHandler = qInstallMessageHandler(captureServiceLines);
    }
    void cleanup() { qInstallMessageHandler(previousHandler); }

    void oneLinePerRequestWithoutSecrets() {
        const auto fixture = start(false);
        fixture->addRule(Json{{"path", "/api/dropped"}, {"action", "drop"}});
        QNetworkAccessManager network;
        const QList<QPair<QByteArray, QByteArray>> secrets = {
            {"Cookie", "vn_session=SECRETCOOKIE"}, {"Authorization", "Bearer SECRETTOKEN"}};

        // Every place a secret could sit holds a value with the word SECRET: query, cookie,
        // Authorization header and, below, the body. One search per line then covers them all.
        test::fetch(network, fixture->url("/api/health?code=SECRETQUERY"), "GET", {}, secrets);
        test::fetch(network, fixture->url("/api/accesso?otp=SECRETOTP"), "POST",
                    R"({"password":"SECRETBODY"})", secrets);
        test::RawClient dropped(fixture->service().port());
        dropped.send("GET /api/dropped?t=SECRETDROP HTTP/1.1\r\nCookie: a=SECRETRAW\r\n\r\n");
        // Waiting for each connection to end before the next request keeps the log lines in the
        // order the checks below expect.
        QVERIFY(dropped.waitForClosed());
        test::RawClient malformed(fixture->service().port());
        malformed.send("POST /api/x?k=SECRETBAD HTTP/1.1\r\nContent-Length: nope\r\n\r\n");
        QVERIFY(malformed.waitForClosed());

        // A line may be logged after the client has its answer, so the test waits for four and
        // then demands exactly four, which would expose a duplicate.
        QVERIFY(test::waitUntil([] { return capturedLines.size() >= 4; }));
        // The third part may be a status or words, as in "GET /api/dropped dropped 3 ms", so it is
        // matched loosely, between the path and the time.
        const QRegularExpression shape(QStringLiteral("^[A-Z]+ /\\S* \\S.* \\d+ ms$"));
        QCOMPARE(capturedLines.size(), 4);
        QVERIFY(capturedLines[0].startsWith("GET /api/health 200 "));
        QVERIFY(capturedLines[1].startsWith("POST /api/accesso 404 "));
        QVERIFY(capturedLines[2].startsWith("GET /api/dropped dropped "));
        QVERIFY(capturedLines[3].startsWith("POST /api/x 400 "));
        for (const QString& line : std::as_const(capturedLines)) {
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
            QVERIFY2(!line.contains("SECRET"), qPrintable(line));
        }
    }

    void clientLeavingIsLogged() {
        const auto fixture = start(false);
        fixture->addRule(Json{{"path", "/api/health"}, {"action", "hang"}});
        {
            test::RawClient client(fixture->service().port());
            client.send("GET /api/health?x=SECRET HTTP/1.1\r\n\r\n");
            // The request must have arrived whole before the client leaves; otherwise this would
            // be a cut-off request and not an exchange abandoned during the hang.
            QVERIFY(test::waitUntil([&] { return fixture->received().size() == 1; }));
            client.abort();
        }
        QVERIFY(test::waitUntil([] { return !capturedLines.isEmpty(); }));
        QVERIFY(capturedLines.first().startsWith("GET /api/health client left "));
    }

    // Covers a success and a 404, since a failed request must not break the silence either.
    void quietLogsNothing() {
        const auto fixture = start(true);
        QNetworkAccessManager network;
        QCOMPARE(test::fetch(network, fixture->url("/api/health")).status, 200);
        QCOMPARE(test::fetch(network, fixture->url("/nope")).status, 404);
        QVERIFY(capturedLines.isEmpty());
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestRequestLog)
#include "tst_request_log.moc"
