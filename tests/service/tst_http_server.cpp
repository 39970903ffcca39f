// The HTTP layer of the stand-in service, driven by QNetworkAccessManager and by a raw socket
// that sends what a polite client would not.

#include "http_probe.h"
#include "service_fixture.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QNetworkRequest>
#include <QtTest>

using namespace vellutara;
using service::Json;
using service::Responder;
using test::RawClient;
using test::ServiceFixture;

namespace {

// Callers of extraHeaders must end each of their header lines with CRLF themselves, since only the
// blank line that closes the head is added here. Tests also pass broken lines through it, such as
// "Accept : json\r\n".
QByteArray get(const QByteArray& path, const QByteArray& extraHeaders = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: test\r\n" + extraHeaders + "\r\n";
}

// The length is taken from the body, so another request can be appended right behind it:
// post("/echo", "abc") declares 3, and the byte after the c starts the next request line.
QByteArray post(const QByteArray& path, const QByteArray& body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: test\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

// The body goes out as given. The caller writes the sizes, the zero chunk and the closing blank
// line, which lets a test leave one of them wrong or cut off.
QByteArray chunkedPost(const QByteArray& path, const QByteArray& chunkedBody) {
    return "POST " + path + " HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunkedBody;
}

}  // namespace

// Each test function, and each data row of it, runs between init() and cleanup() with a service of
// its own. The routes talk back to the test through held_ and clientsGone_, so a test that uses
// them first waits until the handler has run.
class TestHttpServer : public QObject {
    Q_OBJECT

private:
    // Routes only these tests need; the held responder is answered by the test itself.
    void addTestRoutes(service::StandInService& service) {
        // Sends back the body as the server decoded it, so a test can compare the decoded bytes
        // with what it framed on the wire.
        service.router().post("/echo", [](const service::HttpRequest& request, Responder r) {
            r.send(200, request.body, "application/octet-stream");
        });
        // The copy kept in held_ outlives the handler and leaves the exchange open until the test
        // answers. Without that copy the route would behave like /forgotten below.
        service.router().get("/held", [this](const service::HttpRequest&, Responder r) {
            held_ = r;
            r.onClientGone([this] { ++clientsGone_; });
        });
        // The head and the first line go out while the handler runs; the stream then stays open
        // until the test calls endStream() on held_ or one side goes away.
        service.router().get("/stream", [this](const service::HttpRequest&, Responder r) {
            held_ = r;
            r.onClientGone([this] { ++clientsGone_; });
            r.beginStream(200, "application/x-ndjson");
            r.writeChunk("{\"line\":0}\n");
        });
        // The responder dies unanswered when the handler returns, which the server must turn into
        // a 500 and a warning.
        service.router().get("/forgotten", [](const service::HttpRequest&, Responder) {});
        // The text of the exception comes back in the warning that faultyHandlersStillAnswer()
        // expects, so the two strings must change together.
        service.router().get("/throws", [](const service::HttpRequest&, Responder) {
            throw std::runtime_error("route failed");
        });
    }

    // Unit for the timeout tests, which pass this value or multiples of it to setTimeouts() and
    // derive the trickle interval from it.
    static constexpr int kShortTimeoutMs = 200;

    std::unique_ptr<ServiceFixture> fixture_;
    // Shared by /held and /stream, so a test can hold one open exchange at a time; a second
    // request to either route overwrites it.
    Responder held_;
    // Counts the onClientGone calls of /held and /stream. Tests compare it with an exact number,
    // so a notice given twice would also show.
    int clientsGone_ = 0;

    // May be called again within a test to replace the service that init() started. The new
    // fixture is built before the old one is destroyed, so port() and url() must be read after
    // this call.
    void startService(service::StandInOptions options = ServiceFixture::defaultOptions()) {
        fixture_ = std::make_unique<ServiceFixture>(options);
        addTestRoutes(fixture_->service());
    }
    quint16 port() const { return fixture_->service().port(); }

    // The manager is created here, so the request does not travel on the connection the test has
    // just broken. A failing QCOMPARE leaves this helper but not its caller, which is why tests
    // call it as their last step.
    void checkStillServing() {
        QNetworkAccessManager network;
        const test::HttpResult health = test::fetch(network, fixture_->url("/api/health"));
        QCOMPARE(health.status, 200);
        QCOMPARE(health.json(), (Json{{"ok", true}}));
    }

private Q_SLOTS:
    // The responder and the counter are reset before the service starts, so nothing left from an
    // earlier row can satisfy a wait on held_ or clientsGone_.
    void init() {
        held_ = Responder();
        clientsGone_ = 0;
        startService();
    }
    // The responder is released while the service it came from still exists, then the service
    // itself goes.
    void cleanup() {
        held_ = Responder();
        fixture_.reset();
    }

    void keepAliveServesRequestsInSequenceAndPipelined() {
        RawClient client(port());
        // Three requests leave in one write, so the server finds the second and third behind the
        // first. The 404 comes last to show that an unknown path does not cost the client its
        // connection.
        client.send(get("/api/health") + post("/echo", "abc") + get("/nope"));
        const QList<test::RawResponse> first = client.responses(3);
        QCOMPARE(first.size(), 3);
        QCOMPARE(first[0].status, 200);
        QCOMPARE(first[0].body, QByteArray(R"({"ok":true})"));
        QCOMPARE(first[1].status, 200);
        QCOMPARE(first[1].body, QByteArray("abc"));
        QCOMPARE(first[2].status, 404);
        QVERIFY(client.isConnected());

        client.send(post("/echo", "second"));
        const QList<test::RawResponse> second = client.responses(1);
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0].body, QByteArray("second"));
        // Still one connection after four requests: the later answer came over the same socket,
        // with no second one left open beside it.
        QCOMPARE(fixture_->service().server().connectionCount(), 1);

        // Asking for close must not cost the client its answer: the 200 arrives first, names the
        // close in its own header, and then the socket ends.
        client.send(get("/api/health", "Connection: close\r\n"));
        const QList<test::RawResponse> last = client.responses(1);
        QCOMPARE(last.size(), 1);
        QCOMPARE(last[0].status, 200);
        QCOMPARE(last[0].header("connection"), QByteArray("close"));
        QVERIFY(client.waitForClosed());
    }

    // The fetches run one after another, so the manager has an idle connection to reuse if the
    // server left it open. A server that closed after each answer would fail the count or force a
    // reconnect.
    void networkManagerReusesOneConnection() {
        QNetworkAccessManager network;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(test::fetch(network, fixture_->url("/api/health")).status, 200);
        }
        QCOMPARE(fixture_->service().server().connectionCount(), 1);
    }

    // The health request could be answered at once, but HTTP/1.1 matches answers to requests by
    // order alone. If it overtook the held one, the client would take its body for the answer to
    // /held.
    void pipelinedRequestWaitsForTheEarlierAnswer() {
        RawClient client(port());
        client.send(get("/held") + get("/api/health"));
        // The handler has to have run before held_ can answer; until then it is the empty
        // responder set by init().
        QVERIFY(test::waitUntil([this] { return held_.isValid(); }));
        held_.send(200, "first", "text/plain");
        const QList<test::RawResponse> responses = client.responses(2);
        QCOMPARE(responses.size(), 2);
        QCOMPARE(responses[0].body, QByteArray("first"));
        QCOMPARE(responses[1].body, QByteArray(R"({"ok":true})"));
    }

    void http10ClosesUnlessAskedToKeepAlive() {
        RawClient plain(port());
        plain.send("GET /api/health HTTP/1.0\r\n\r\n");
        // value(0) yields a default response when none came, so a missing answer fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(plain.responses(1).value(0).status, 200);
        QVERIFY(plain.waitForClosed());

        RawClient kept(port());
        kept.send("GET /api/health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
        const test::RawResponse response = kept.responses(1).value(0);
        QCOMPARE(response.status, 200);
        QCOMPARE(response.header("connection"), QByteArray("keep-alive"));
        // The same connection without the header this time: keep-alive is decided per request, so
        // this one closes after its answer.
        kept.send("GET /api/health HTTP/1.0\r\n\r\n");
        QCOMPARE(kept.responses(1).value(0).status, 200);
        QVERIFY(kept.waitForClosed());
    }

    void chunkedRequestBody_data() {
        QTest::addColumn<QByteArray>("chunked");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("dribbled");
        // Sizes are hexadecimal, so A announces ten bytes. The rows also cover what the decoder
        // must skip: the text after a semicolon, trailer lines after the zero chunk, and a missing
        // carriage return.
        const struct {
            const char* name;
            QByteArray chunked;
            QByteArray expected;
        } cases[] = {
            {"two chunks", "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", "abcdefg"},
            {"extensions and trailers", "3;name=value\r\nabc\r\n0\r\nX-Sum: 1\r\n\r\n", "abc"},
            {"upper-case hex size", "A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
            {"bare line feeds", "2\nhi\n0\n\n", "hi"},
            {"no body at all", "0\r\n\r\n", ""},
        };
        // Five cases give ten rows. In one piece the decoder sees the whole body together; byte by
        // byte it must resume in the middle of a size, a line end or a trailer.
        for (const auto& entry : cases) {
            QTest::addRow("%s, in one piece", entry.name)
                << entry.chunked << entry.expected << false;
            QTest::addRow("%s, byte by byte", entry.name)
                << entry.chunked << entry.expected << true;
        }
    }

    void chunkedRequestBody() {
        QFETCH(QByteArray, chunked);
        QFETCH(QByteArray, expected);
        QFETCH(bool, dribbled);
        RawClient client(port());
        // A request after it on the same connection shows the body ended where it should.
        const QByteArray requests = chunkedPost("/echo", chunked) + post("/echo", "next");
        dribbled ? client.dribble(requests) : client.send(requests);
        const QList<test::RawResponse> responses = client.responses(2);
        QCOMPARE(responses.size(), 2);
        QCOMPARE(responses[0].status, 200);
        QCOMPARE(responses[0].body, expected);
        QCOMPARE(responses[1].body, QByteArray("next"));
    }

    // Expected codes follow the kind of fault: 400 for broken syntax or contradictory framing, 501
    // for a transfer coding the server does not know, 505 for another major version.
    void malformedRequestsAreRefusedAndClosed_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("not a request line") << QByteArray("HELLO\r\n\r\n") << 400;
        QTest::newRow("blank inside the target") << QByteArray("GET /a b HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("relative target") << QByteArray("GET api HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("HTTP/2 on this port") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
        QTest::newRow("header without colon") << get("/", "Accept json\r\n") << 400;
        QTest::newRow("blank before the colon") << get("/", "Accept : json\r\n") << 400;
        QTest::newRow("folded header") << get("/", "X-A: 1\r\n 2\r\n") << 400;
        QTest::newRow("length not a number")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 3x\r\n\r\nabc") << 400;
        QTest::newRow("two different lengths")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n")
            << 400;
        // The two headers give different ends for the body: three bytes after the head, or the
        // zero chunk. The request is refused rather than one of them preferred.
        QTest::newRow("length and chunked")
            << QByteArray(
                   "POST /echo HTTP/1.1\r\nContent-Length: 3\r\n"
                   "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
            << 400;
        QTest::newRow("unknown transfer coding")
            << QByteArray("POST /echo HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n") << 501;
        QTest::newRow("chunk size not hex")
            << chunkedPost("/echo", "zz\r\nab\r\n0\r\n\r\n") << 400;
        // A general number parser in base 16 may accept the 0x prefix and read 2, which would make
        // this body valid; the chunk grammar allows bare hex digits.
        QTest::newRow("chunk size with 0x")
            << chunkedPost("/echo", "0x2\r\nab\r\n0\r\n\r\n") << 400;
        // After the three announced bytes a line end must follow, but the decoder finds the d.
        QTest::newRow("chunk longer than its size")
            << chunkedPost("/echo", "3\r\nabcd\r\n0\r\n\r\n") << 400;
    }

    void malformedRequestsAreRefusedAndClosed() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        RawClient client(port());
        client.send(request);
        const QList<test::RawResponse> responses = client.responses(1);
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses[0].status, status);
        QCOMPARE(responses[0].header("connection"), QByteArray("close"));
        // An unparsable body falls back to a null Json, for which contains() is false, so the
        // check fails cleanly instead of touching an empty optional.
        QVERIFY(service::parseJson(responses[0].body).value_or(Json()).contains("message"));
        QVERIFY(client.waitForClosed());
        // A refused request must not show up among the received ones, which other tests rely on to
        // see what reached the service.
        QVERIFY(fixture_->received().isEmpty());
        checkStillServing();
    }

    void tooLargeIsRefused_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray atLimit(1024, 'x');
        // The limit itself is still allowed: 1024 bytes pass, and the next row with 1025 does not.
        QTest::newRow("length at the limit") << post("/echo", atLimit) << 200;
        // No body byte follows, so the 413 has to come from the declared length alone; a server
        // that waited for the data would leave the client hanging.
        QTest::newRow("length over the limit, body never sent")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 1025\r\n\r\n") << 413;
        // Twenty digits overflow a 64-bit integer. The value is still a well-formed length, so the
        // answer is 413 and not the 400 given for "3x".
        QTest::newRow("length beyond any number")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n")
            << 413;
        // Hex 200 and 201 are 512 and 513 bytes, together 1025. Neither chunk passes the limit by
        // itself, so the decoder has to keep a running total.
        QTest::newRow("chunks adding up over the limit")
            << chunkedPost("/echo", "200\r\n" + QByteArray(512, 'a') + "\r\n201\r\n" +
                                        QByteArray(513, 'b') + "\r\n0\r\n\r\n")
            << 413;
        // One header of 70 * 1024 = 71680 bytes exceeds 65536. The body limit of 1024 set by the
        // test plays no part here, as the request has no body.
        QTest::newRow("head over 64 KiB")
            << get("/api/health", "X-Big: " + QByteArray(70 * 1024, 'h') + "\r\n") << 431;
    }

    void tooLargeIsRefused() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        service::StandInOptions options = ServiceFixture::defaultOptions();
        options.bodyLimit = 1024;
        // Replaces the service from init(), whose default options do not carry the small limit.
        startService(options);
        RawClient client(port());
        client.send(request);
        const QList<test::RawResponse> responses = client.responses(1);
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses[0].status, status);
        // A refused request may still have unread body on the wire, so its connection ends. The
        // row at the limit is an ordinary HTTP/1.1 exchange and stays open.
        if (status != 200)
            QVERIFY(client.waitForClosed());
    }

    void expectContinueIsAnsweredBeforeTheBody() {
        RawClient client(port());
        client.send("POST /echo HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
        // The interim 100 is read as a response of its own before the body is sent. If the server
        // waited for the body first, both sides would wait for each other.
        QCOMPARE(client.responses(1).value(0).status, 100);
        client.send("hello");
        const test::RawResponse response = client.responses(1).value(0);
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("hello"));
    }

    void streamReachesTheClientChunkByChunkAndEnds() {
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(fixture_->url("/stream")));
        QByteArray received;
        connect(reply, &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });

        // The first line arrives while the stream is still open, which proves that the server
        // sends chunks as they are written and does not collect them until the end.
        QVERIFY(test::waitUntil([&] { return received == "{\"line\":0}\n"; }));
        QVERIFY(!reply->isFinished());
        QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("application/x-ndjson"));

        QByteArray expected = received;
        QVERIFY(held_.writeChunk({}));  // must not end the stream early
        for (int line = 1; line <= 200; ++line) {
            const QByteArray text = "{\"line\":" + QByteArray::number(line) + "}\n";
            QVERIFY(held_.writeChunk(text));
            expected += text;
        }
        QVERIFY(held_.endStream());
        QVERIFY(test::waitUntil([&] { return reply->isFinished(); }));
        // Picks up what readyRead did not hand over before the reply finished. Bytes already read
        // by the lambda are gone from the reply, so nothing is added twice.
        received += reply->readAll();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(received, expected);
        // For a responder, connected refers to its own exchange: after endStream() it is false
        // although the socket lives on and serves the next request below.
        QVERIFY(!held_.isConnected());
        QVERIFY(!held_.writeChunk("late\n"));
        reply->deleteLater();

        // The connection is still good for the next request.
        QCOMPARE(test::fetch(network, fixture_->url("/api/health")).status, 200);
        QCOMPARE(fixture_->service().server().connectionCount(), 1);
    }

    void clientLeavingMidStreamIsNoticed() {
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(fixture_->url("/stream")));
        // Waiting for the first bytes makes sure the handler ran and registered its notice; an
        // earlier abort could end the request before /stream was reached.
        QVERIFY(test::waitUntil([&] { return reply->bytesAvailable() > 0; }));
        reply->abort();
        reply->deleteLater();

        QVERIFY(test::waitUntil([this] { return clientsGone_ == 1; }));
        QVERIFY(!held_.isConnected());
        QVERIFY(!held_.writeChunk("nobody listens\n"));
        QVERIFY(!held_.endStream());
        checkStillServing();
    }

    void answerAfterTheClientLeftGoesNowhere() {
        RawClient client(port());
        client.send(get("/held"));
        QVERIFY(test::waitUntil([this] { return held_.isValid(); }));
        QVERIFY(held_.isConnected());
        client.abort();
        QVERIFY(test::waitUntil([this] { return clientsGone_ == 1; }));
        QVERIFY(!held_.isConnected());
        // Every way to answer is tried on the dead exchange: json() and beginStream() report
        // false, and drop() has to be harmless.
        QVERIFY(!held_.json(200, Json{{"late", true}}));
        QVERIFY(!held_.beginStream(200, "text/plain"));
        held_.drop();
        checkStillServing();
    }

    // Each row stops in a different state of the parser: request line, head, sized body, chunk
    // data and trailers.
    void clientLeavingMidRequestIsHarmless_data() {
        QTest::addColumn<QByteArray>("partial");
        QTest::newRow("half a request line") << QByteArray("GET /api/he");
        QTest::newRow("head without its end") << QByteArray("GET /api/health HTTP/1.1\r\nHost: a");
        QTest::newRow("body cut short")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n0123456789");
        QTest::newRow("chunk cut short") << chunkedPost("/echo", "10\r\nabc");
        QTest::newRow("trailers cut short") << chunkedPost("/echo", "1\r\na\r\n0\r\nX-T");
    }

    void clientLeavingMidRequestIsHarmless() {
        QFETCH(QByteArray, partial);
        {
            RawClient client(port());
            client.send(partial);
            // The connection must be seen as open first. Otherwise the later wait for zero could
            // succeed before the server had even accepted the client.
            QVERIFY(test::waitUntil(
                [this] { return fixture_->service().server().connectionCount() == 1; }));
            client.abort();
        }
        QVERIFY(test::waitUntil(
            [this] { return fixture_->service().server().connectionCount() == 0; }));
        QVERIFY(fixture_->received().isEmpty());
        checkStillServing();
    }

    // The 408 goes to clients that have begun a request. Silence, a finished exchange or mere
    // blank lines leave nothing to answer, so there the socket simply closes.
    void clientsThatKeepSilentAreClosed_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("answered");  // responses before the close
        QTest::addColumn<int>("timedOut");  // 0: the connection just ends
        QTest::newRow("nothing sent") << QByteArray() << 0 << 0;
        QTest::newRow("kept alive after an answer") << get("/api/health") << 1 << 0;
        QTest::newRow("blank lines only") << QByteArray("\r\n\r\n") << 0 << 0;
        QTest::newRow("half a request line") << QByteArray("GET /api/he") << 0 << 408;
        QTest::newRow("body cut short")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n0123") << 0 << 408;
        QTest::newRow("chunk cut short") << chunkedPost("/echo", "10\r\nabc") << 0 << 408;
        QTest::newRow("answer, then half a head")
            << get("/api/health") + "GET /api/health HTTP/1.1\r\nHost: a" << 1 << 408;
    }

    void clientsThatKeepSilentAreClosed() {
        QFETCH(QByteArray, sent);
        QFETCH(int, answered);
        QFETCH(int, timedOut);
        // Limits of 200 ms and 2000 ms keep the wait short; they are set before the client
        // connects.
        fixture_->service().server().setTimeouts(kShortTimeoutMs, 10 * kShortTimeoutMs);
        RawClient client(port());
        client.send(sent);
        QVERIFY(client.waitForClosed());
        // Asks for one response more than the row counts as answered, so a surplus 408 on a
        // quietly closed connection would be caught. The socket is already closed, so no further
        // answer can arrive.
        const QList<test::RawResponse> responses = client.responses(answered + 1);
        QCOMPARE(responses.size(), answered + (timedOut ? 1 : 0));
        if (timedOut) {
            QCOMPARE(responses.last().status, timedOut);
            QCOMPARE(responses.last().header("connection"), QByteArray("close"));
        }
        checkStillServing();
    }

    void headTricklingInIsClosedInTime() {
        // Each byte comes well within the idle time, but the head never ends.
        fixture_->service().server().setTimeouts(4 * kShortTimeoutMs, 2 * kShortTimeoutMs);
        RawClient client(port());
        // Declared after the client, so it is destroyed first and its callback cannot fire on a
        // dead reference.
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, this, [&client] {
            if (client.isConnected())
                client.send("X-A: 1\r\n");
        });
        client.send("GET /api/health HTTP/1.1\r\n");
        // One header line every 50 ms stays far below both limits, 800 and 400 ms. Silence
        // therefore cannot end this connection, only a limit on how long the head may take in
        // total.
        trickle.start(kShortTimeoutMs / 4);
        const QList<test::RawResponse> responses = client.responses(1);
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses[0].status, 408);
        QVERIFY(client.waitForClosed());
        QVERIFY(fixture_->received().isEmpty());
    }

    void streamOutlivesTheIdleTimeout() {
        fixture_->service().server().setTimeouts(kShortTimeoutMs, kShortTimeoutMs);
        RawClient streamed(port());
        streamed.send(get("/stream"));
        QVERIFY(test::waitUntil([this] { return held_.isValid(); }));
        // Serves as the clock: opened after the stream and under the same limits, its closing
        // shows that the timeout has run out while the stream was also silent.
        RawClient idle(port());
        QVERIFY(idle.waitForClosed());
        QVERIFY(held_.isConnected());
        QVERIFY(held_.endStream());
        QCOMPARE(streamed.responses(1).value(0).body, QByteArray("{\"line\":0}\n"));
    }

    void faultyHandlersStillAnswer_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("warning");
        QTest::newRow("handler that never answers")
            << QByteArray("/forgotten") << QString("no answer from the handler of GET /forgotten");
        QTest::newRow("handler that throws")
            << QByteArray("/throws") << QString("handler of GET /throws failed: route failed");
    }

    void faultyHandlersStillAnswer() {
        QFETCH(QByteArray, path);
        QFETCH(QString, warning);
        // Must be registered before the request. Qt Test then also fails the test if the warning
        // does not come, so this line checks the log text as well.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QNetworkAccessManager network;
        const test::HttpResult result = test::fetch(network, fixture_->url(path));
        QVERIFY(result.finished);
        QCOMPARE(result.status, 500);
        QVERIFY(result.json().contains("message"));
        QCOMPARE(test::fetch(network, fixture_->url("/api/health")).status, 200);
    }

    void stoppingTheServiceWithOpenExchangesIsSafe() {
        QNetworkAccessManager network;
        QNetworkReply* stream = network.get(QNetworkRequest(fixture_->url("/stream")));
        RawClient partial(port());
        partial.send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\n01");
        QVERIFY(test::waitUntil([&] { return stream->bytesAvailable() > 0; }));
        // Both exchanges have to be open on the server, one mid-stream and one mid-body, or the
        // shutdown below would test less than it claims.
        QVERIFY(test::waitUntil(
            [this] { return fixture_->service().server().connectionCount() == 2; }));

        // Destroys the service while held_ still refers to the stream. The responder must then
        // report a dead exchange instead of reaching into the server that is gone.
        fixture_.reset();
        QVERIFY(!held_.isConnected());
        QVERIFY(!held_.writeChunk("after shutdown\n"));
        QVERIFY(test::waitUntil([&] { return stream->isFinished(); }));
        QVERIFY(partial.waitForClosed());
        // The service ended these connections, not the clients, so the notice for a departed
        // client must stay silent.
        QCOMPARE(clientsGone_, 0);
        stream->deleteLater();
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestHttpServer)
#include "tst_http_server.moc"
