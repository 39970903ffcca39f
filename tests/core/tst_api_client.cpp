/*
 * Runs the API client end to end against a local service made for each test: a test sets what a
 * scripted route answers, sends a request through the client, then checks the decoded value or the
 * error raised. The routes read one shared answer that answerOnce() overwrites, while control
 * rules make chosen paths hang, drop, delay or trickle. Helpers build bodies of a given depth,
 * size or key count and work out separately what must come back. A few tests skip the service and
 * call the decoder or the cookie store directly.
 */
#include "core/api_client.h"
#include "core/cookie_store.h"
#include "demo_accounts.h"
#include "kit/background_pool.h"
#include "pool_hold.h"
#include "service_fixture.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <algorithm>

using namespace vellutara;
using service::ControlRule;
using test::runTask;

namespace {

// Runs the operation and gives the ApiError it raised; fails the test when it succeeded.
template <class T>
ApiError apiErrorOf(QCoro::Task<T> task) {
    // Only an ApiError is caught. A DataError, for one, leaves this helper and reaches the test,
    // so a caller also checks that the failure was of the right kind.
    try {
        runTask(std::move(task));
    } catch (const ApiError& error) {
        return error;
    }
    // Reached only when the task gave a value. It stands outside the try block and is no ApiError,
    // so no caller can take it for the failure it waits for.
    throw std::runtime_error("the request was expected to fail");
}

// Lists (or objects) nested `depth` deep around `inner`.
QByteArray nested(int depth, const QByteArray& inner = {}, bool objects = false) {
    const QByteArray open = objects ? QByteArray("{\"a\":") : QByteArray("[");
    const QByteArray close = objects ? QByteArray("}") : QByteArray("]");
    QByteArray text;
    // The whole size is known beforehand: 100 000 lists take 2 bytes each, so 200 000 bytes are
    // reserved once instead of growing through the two loops.
    text.reserve(depth * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < depth; ++i) text += open;
    // An empty list is valid JSON but a member without a value is not, so objects get a 0:
    // nested(2) gives [[]], while nested(2, {}, true) gives {"a":{"a":0}}.
    text += objects && inner.isEmpty() ? QByteArray("0") : inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

// Gives the JSON library's name for the kind of value the error carries. "none" means that the
// error has no data at all, which differs from data holding a JSON null.
QString dataKind(const ApiError& error) {
    if (!error.data())
        return QStringLiteral("none");
    return QString::fromUtf8(error.data()->type_name());
}

// An object of `count` members "k0", "k1", … whose values are their numbers; with `distinct`
// keys the later members take the keys of the first ones again ("k0" again after
// "k<distinct - 1>"), each with its own number.
QByteArray manyKeys(int count, int distinct) {
    QByteArray text = "{";
    // Sixteen bytes a member are enough for 100 000 of them: the longest, "k99999":99999 with its
    // comma, takes 15. The cast keeps the product out of int arithmetic.
    text.reserve(qsizetype(count) * 16);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        // The key wraps round while the value goes on counting: manyKeys(5, 2) gives k0:0, k1:1,
        // k0:2, k1:3, k0:4. The remainder needs `distinct` to be at least 1.
        text += "\"k" + QByteArray::number(i % distinct) + "\":" + QByteArray::number(i);
    }
    return text + '}';
}

// The members of `object`, each as "key=value", in the order the object holds them.
QStringList membersOf(const Json& object) {
    QStringList members;
    // dump() writes the value as JSON, so a nested object shows its own members and a text would
    // keep its quotes.
    for (const auto& [key, value] : object.items())
        members << QString::fromStdString(key) + u'=' + QString::fromStdString(value.dump());
    return members;
}

// What manyKeys(count, distinct) must decode to: one member per key, in the order the keys
// first came, with the number of the last member of that key.
QStringList expectedMembers(int count, int distinct) {
    QStringList members;
    // With fewer members than distinct keys, the later keys never come up, so they must not be
    // expected.
    const int keys = std::min(count, distinct);
    for (int key = 0; key < keys; ++key) {
        // Finds the last number that leaves the remainder `key`. For expectedMembers(5, 2), key 0
        // gives 0 + (4 / 2) * 2 = 4 and key 1 gives 1 + (3 / 2) * 2 = 3, the division dropping its
        // remainder.
        const int last = key + ((count - 1 - key) / distinct) * distinct;
        members << QStringLiteral("k%1=%2").arg(key).arg(last);
    }
    return members;
}

// A list answer of `rows` records, well past the size decoded on the pool for a few thousand.
QByteArray rowsAnswer(int rows, const QByteArray& extra = {}) {
    // `extra` goes in as it stands before the list, so it must be whole members ending in a comma,
    // or empty. At about 60 bytes a row, 4 000 rows make some 250 kilobytes.
    QByteArray text = "{" + extra + "\"righe\":[";
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            text += ',';
        text += "{\"id\":" + QByteArray::number(i) + ",\"nome\":\"Cantiere di via Roma " +
                QByteArray::number(i) + "\",\"importo\":1250.5}";
    }
    return text + "]}";
}

// Waits for `task` and writes `name` in `log` once its caller has its answer or its failure.
template <class T>
QCoro::Task<> noteDelivery(QCoro::Task<T> task, QString name, std::shared_ptr<QStringList> log) {
    // The parameters are taken by value because the coroutine outlives the call that starts it: a
    // reference to the caller's temporary name or log would dangle after the first suspension.
    try {
        co_await std::move(task);
    } catch (const AppError&) {
        name += QStringLiteral(" (errore)");
    }
    // Runs only once the awaited task has resumed this coroutine, so the order of the names is the
    // order in which the callers got their outcomes. A caller that is never resumed leaves no
    // name.
    log->append(name);
}

// `bytes` zero bytes in gzip coding: a few hundred kilobytes that unpack to as many as asked.
QByteArray gzippedZeros(qint64 bytes) {
    z_stream stream{};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its
    // own, as "Content-Encoding: gzip" calls for.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    // One block of a mebibyte is fed again and again, so that packing a gigabyte never needs a
    // gigabyte of memory.
    const QByteArray zeros(1 << 20, '\0');
    QByteArray packed;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    // The loop has no condition of its own and ends at the break below. For 1 << 30 bytes it makes
    // 1 024 rounds, the last leaving 0 and asking for Z_FINISH; for 0 bytes the first round
    // finishes at once.
    for (qint64 left = bytes;;) {
        const qint64 take = std::min<qint64>(left, zeros.size());
        left -= take;
        // zlib declares its input pointer without const, though deflate() only reads from it,
        // hence the cast.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = uInt(take);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        // A full output chunk may mean that more is waiting, so deflate() is called again until it
        // leaves room. Only then has it taken all its input, and next_in may be pointed at the
        // block again.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = uInt(chunk.size());
            result = deflate(&stream, flush);
            // What was written is the chunk less the room left over; the rest of the chunk is
            // uninitialized and must not be appended.
            packed.append(chunk.constData(), chunk.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH && result == Z_STREAM_END)
            break;
    }
    // Frees the state that deflateInit2 allocated; the packed bytes are already copied out.
    deflateEnd(&stream);
    return packed;
}

// Packed at the first call and kept until the program ends, so the later calls cost nothing and
// the reference stays valid.
const QByteArray& gigabyteBomb() {
    static const QByteArray bomb = gzippedZeros(qint64(1) << 30);
    return bomb;
}

// A file that cannot be opened reads as empty, just like an empty one. A comparison of before and
// after therefore needs a file known to have content.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each test and
// each row of a table. A slot ending in _data fills the table for the slot of the same name, and
// runs before init(), so it cannot use the service or the client.
class TestApiClient : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceFixture> service_;
    // Made once with the test object and not in init(), so the files in it stay from one test to
    // the next, and tests that need a clean place use a subfolder of their own.
    QTemporaryDir folder_;
    std::unique_ptr<ApiClient> client_;

    // The long default receive time keeps it out of the way of ordinary tests; those about a
    // silent service pass a few hundred milliseconds.
    ApiClientConfig config(const QUrl& base, int receiveTimeoutMs = 120'000) const {
        ApiClientConfig config;
        config.baseUrl = base;
        config.cookieFolder = folder_.filePath(QStringLiteral("cookies"));
        config.receiveTimeoutMs = receiveTimeoutMs;
        return config;
    }

    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray type;
    };
    // The route handlers hold copies of this pointer. answerOnce() must therefore write into the
    // object it points to: a new pointer put here would leave the handlers of the current service
    // with the old answer.
    std::shared_ptr<Answer> answer_ = std::make_shared<Answer>();

    // What "/api/test/answer" sends from now on.
    void answerOnce(int status, const QByteArray& body, const QByteArray& type) {
        *answer_ = Answer{status, body, type};
    }

private Q_SLOTS:
    void init() {
        // The service comes first, since the client at the end of this method is built on its
        // address.
        service_ = std::make_unique<test::ServiceFixture>();
        // The answer outlives the service, so it is put back here, or a test would start with what
        // the one before it had set.
        answerOnce(200, "{}", "application/json");
        // The pointer is captured by value and read at each request, so a test can change the
        // answer between two requests without registering the route again.
        const auto respond = [answer = answer_](const service::HttpRequest&,
                                                service::Responder responder) {
            responder.send(answer->status, answer->body, answer->type);
        };
        service_->service().router().get("/api/test/answer", respond);
        service_->service().router().post("/api/test/answer", respond);
        service_->service().router().get("/api/test/answer/:id", respond);
        // A 307 to the address in "to".
        const auto redirect = [](const service::HttpRequest& request,
                                 service::Responder responder) {
            // The optional is dereferenced directly, so each request to this route must carry
            // "to".
            responder.addHeader("Location", request.query(QStringLiteral("to"))->toUtf8());
            responder.send(307);
        };
        service_->service().router().get("/api/test/redirect", redirect);
        // A redirect to itself, for ever.
        service_->service().router().get("/api/test/loop", [](const service::HttpRequest& request,
                                                              service::Responder responder) {
            // The number goes up at each hop: /api/test/loop, then ?n=1, then ?n=2. No address
            // comes twice, so comparing addresses would not reveal the loop.
            const int n = request.query(QStringLiteral("n")).value_or(QStringLiteral("0")).toInt();
            responder.addHeader("Location", "/api/test/loop?n=" + QByteArray::number(n + 1));
            responder.send(302);
        });
        // A gigabyte of nothing, packed into a megabyte.
        service_->service().router().get(
            "/api/test/bomb", [](const service::HttpRequest&, service::Responder responder) {
                // The body is sent already packed; this header is what tells the receiving side to
                // unpack it.
                responder.addHeader("Content-Encoding", "gzip");
                responder.send(200, gigabyteBomb(), "application/json");
            });
        // Status 307 has the client repeat the same method with the same body, which is why the
        // redirect is registered for POST as well: redirects() sends a body through it, twice in
        // one row.
        service_->service().router().post("/api/test/redirect", redirect);
        client_ = std::make_unique<ApiClient>(config(service_->baseUrl()));
    }
    void cleanup() {
        // The reverse of the order in init(): the client goes while the service it talks to is
        // still there.
        client_.reset();
        service_.reset();
    }

    void failureMessages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data");
        QTest::newRow("message") << 500 << QByteArray(R"({"message":"Cliente già presente"})")
                                 << "Cliente già presente"
                                 << "object";
        // A "message" that is present but empty ends the search: "error" is not consulted and the
        // sentence with the status is used.
        QTest::newRow("empty message does not fall back to error")
            << 500 << QByteArray(R"({"message":"","error":"Boom"})")
            << "Richiesta non riuscita (500)."
            << "object";
        QTest::newRow("absent message falls back to error")
            << 422 << QByteArray(R"({"error":"Dati non validi"})") << "Dati non validi"
            << "object";
        // A null "message" counts as absent, unlike an empty text, so "error" is used here.
        QTest::newRow("null message falls back to error")
            << 400 << QByteArray(R"({"message":null,"error":"Manca la data"})") << "Manca la data"
            << "object";
        // A value that is not a text is not turned into one: 42 must not be shown to the user.
        QTest::newRow("message not a text")
            << 409 << QByteArray(R"({"message":42})") << "Richiesta non riuscita (409)."
            << "object";
        QTest::newRow("list body")
            << 500 << QByteArray(R"(["message"])") << "Richiesta non riuscita (500)."
            << "array";
        // A JSON text is kept as the error's data, but it is not taken as the message.
        QTest::newRow("json text body")
            << 503 << QByteArray(R"("in manutenzione")") << "Richiesta non riuscita (503)."
            << "string";
        QTest::newRow("no body") << 404 << QByteArray() << "Richiesta non riuscita (404)."
                                 << "none";
    }

    void failureMessages() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, data);
        answerOnce(status, body, "application/json");
        const ApiError error = apiErrorOf(client_->get(QStringLiteral("/api/test/answer")));
        QCOMPARE(error.status(), std::optional<int>(status));
        QCOMPARE(error.message(), message);
        // what() must hold the message in UTF-8: the accented letters in some rows would show any
        // other encoding.
        QCOMPARE(QString::fromUtf8(error.what()), message);
        QCOMPARE(dataKind(error), data);
    }

    void plainTextBodiesNeverGiveTheMessage() {
        answerOnce(500, "Errore interno", "text/plain");
        const ApiError error = apiErrorOf(client_->get(QStringLiteral("/api/test/answer")));
        QCOMPARE(error.message(), QStringLiteral("Richiesta non riuscita (500)."));
        // The text is not lost: it is kept in the error's data as a JSON string, while the message
        // stays the general one.
        QVERIFY(error.data() == std::optional<Json>(Json("Errore interno")));
    }

    void transportFailures() {
        // Nobody listens on a port that was just released.
        QTcpServer probe;
        // With no port given the system picks a free one, which is then read before the probe
        // closes.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        ApiClient unreachable(config(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort))));
        ApiError error = apiErrorOf(unreachable.get(QStringLiteral("/api/health")));
        // No status means that no HTTP answer came; a caller can tell this from a service that
        // answered with an error.
        QCOMPARE(error.status(), std::nullopt);
        QCOMPARE(error.message(), QStringLiteral("Impossibile raggiungere il server."));
        QVERIFY(!error.data());

        ApiClient impatient(config(service_->baseUrl(), /*receiveTimeoutMs=*/300));
        service_->addRule(ControlRule{.path = "/api/health", .action = ControlRule::Action::Hang});
        error = apiErrorOf(impatient.get(QStringLiteral("/api/health")));
        QCOMPARE(error.status(), std::nullopt);
        QCOMPARE(error.message(), QStringLiteral("Il server non risponde: riprova tra poco."));

        // A closed connection is retried once by the transport for a GET; both attempts fail.
        service_->addRule(
            ControlRule{.path = "/api/health", .action = ControlRule::Action::Drop, .times = 2});
        error = apiErrorOf(client_->get(QStringLiteral("/api/health")));
        QCOMPARE(error.status(), std::nullopt);
        QCOMPARE(error.message(), QStringLiteral("Richiesta non riuscita (errore di rete)."));
    }

    // Answers that never come whole, or come as what no reader should take, are refused with
    // a sentence that says why: a service that keeps the connection busy with a byte now and
    // then is given up like one that says nothing, a redirect that comes back to itself is
    // not followed for ever, and a packed answer that unpacks past all measure is not read.
    void answersThatCannotBeReadSayWhy_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("trickle") << QStringLiteral("/api/health")
                                 << QStringLiteral("Il server non risponde: riprova tra poco.");
        QTest::newRow("redirect loop")
            << QStringLiteral("/api/test/loop")
            << QStringLiteral(
                   "Richiesta non riuscita: il servizio la rimanda da un indirizzo "
                   "all’altro senza fine.");
        QTest::newRow("gzip bomb")
            << QStringLiteral("/api/test/bomb")
            << QStringLiteral(
                   "Richiesta non riuscita: la risposta del servizio è danneggiata "
                   "o troppo grande per essere letta.");
    }

    void answersThatCannotBeReadSayWhy() {
        QFETCH(QString, path);
        QFETCH(QString, message);
        // A blank every 50 ms restarted the old receive time for ever.
        service_->addRule(
            ControlRule{.path = "/api/health", .action = ControlRule::Action::Trickle, .ms = 50});
        gigabyteBomb();  // packed before the clock runs
        // At a blank every 50 ms, about twelve arrive within the 600 ms, so a limit on the gap
        // between bytes would never expire. The limit has to cover the answer as a whole.
        ApiClient impatient(config(service_->baseUrl(), /*receiveTimeoutMs=*/600));
        const ApiError error = apiErrorOf(impatient.get(path));
        QCOMPARE(error.message(), message);
        QCOMPARE(error.status(), std::nullopt);
        QVERIFY(!error.data());
    }

    // After a change of company the reads still on their way end, each with its failure, and
    // free their connections: more of them than the transport opens to one host, never answered,
    // would otherwise hold up every later request. A write on its way goes on to its answer.
    void abandonedReadsEndAndWritesGoOn() {
        constexpr int kHung = 8;
        service_->addRule(ControlRule{.method = "GET",
                                      .path = "/api/test/answer",
                                      .action = ControlRule::Action::Hang,
                                      .times = kHung});
        // The delay keeps the write unanswered for a while, so that the reads can be abandoned
        // while it is still on its way.
        service_->addRule(ControlRule{.method = "POST",
                                      .path = "/api/test/answer",
                                      .action = ControlRule::Action::Delay,
                                      .ms = 300});
        // The tasks are kept because each must be awaited below. QCoro tasks start when they are
        // made, so the requests go out without anybody waiting for them yet.
        std::vector<QCoro::Task<Json>> reads;
        for (int i = 0; i < kHung; ++i)
            reads.push_back(client_->get(QStringLiteral("/api/test/answer")));
        QCoro::Task<Json> write = client_->post(QStringLiteral("/api/test/answer"), Json::object());
        // Nine requests are made, but Qt opens at most six connections to one host at a time over
        // HTTP/1.1, and the hung reads keep theirs. Waiting here for more than six could only time
        // out.
        QVERIFY(test::waitUntil([&] { return service_->received().size() >= 6; }));

        client_->abandonReads();
        for (QCoro::Task<Json>& read : reads) {
            // Each read must end, whether it had reached the service or was still queued behind
            // the others.
            const ApiError error = apiErrorOf(std::move(read));
            QCOMPARE(error.status(), std::nullopt);
            QCOMPARE(error.message(),
                     QStringLiteral("Lettura interrotta: l’azienda o l’utente è cambiato."));
        }
        // The empty object is the answer set in init(), so the write has been answered by the
        // route itself.
        QVERIFY(runTask(std::move(write)) == Json::object());
        // Asked after the change, a read is the new company's, answered as usual.
        service_->service().control().clearRules();
        answerOnce(200, R"({"dopo":true})", "application/json");
        // The inner parentheses are for the macro: the preprocessor would otherwise take the comma
        // between the braces as the start of another argument.
        QVERIFY(runTask(client_->get(QStringLiteral("/api/test/answer"))) ==
                (Json{{"dopo", true}}));
    }

    void successWithoutBody() {
        for (int status : {200, 204}) {
            answerOnce(status, QByteArray(), "application/json");
            // An empty body gives a JSON null, not a failure to decode, even when the answer is
            // declared as JSON.
            QVERIFY(runTask(client_->get(QStringLiteral("/api/test/answer"))).is_null());
        }
        // A successful answer declared as plain text is not parsed; it comes back as a JSON
        // string.
        answerOnce(200, "ciao", "text/plain");
        QVERIFY(runTask(client_->get(QStringLiteral("/api/test/answer"))) == Json("ciao"));
        QVERIFY(runTask(client_->get(QStringLiteral("/api/health"))) == (Json{{"ok", true}}));
    }

    void malformedAnswerIsADataError() {
        // The HTTP status is a success here, so the failure belongs to the data and not to the
        // request: it must arrive as a DataError.
        service_->addRule(
            ControlRule{.path = "/api/health", .action = ControlRule::Action::Malformed});
        try {
            runTask(client_->get(QStringLiteral("/api/health")));
            QFAIL("a malformed answer must fail");
        } catch (const DataError& error) {
            QCOMPARE(error.message(), QStringLiteral("Risposta del server non valida."));
        }
    }

    void nestingIsBounded_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        // The innermost pair of brackets counts as a level: nested(1) is [] and has depth 1, so
        // nested(kMaxAnswerDepth) lies exactly on the bound.
        QTest::newRow("lists at the bound") << nested(kMaxAnswerDepth) << true;
        QTest::newRow("lists one past the bound") << nested(kMaxAnswerDepth + 1) << false;
        QTest::newRow("objects at the bound") << nested(kMaxAnswerDepth, {}, true) << true;
        QTest::newRow("objects one past the bound")
            << nested(kMaxAnswerDepth + 1, {}, true) << false;
        // The object around the lists adds the level that goes past the bound. The flat first
        // member makes sure that the depth is watched through the whole text.
        QTest::newRow("past the bound in a later member")
            << QByteArray("{\"a\":1,\"b\":") + nested(kMaxAnswerDepth) + '}' << false;
        QTest::newRow("100 000 deep") << nested(100'000) << false;
        // Brackets in texts are no nesting, whatever quotes and backslashes come before them.
        // (Plain literals: moc reads raw ones as if they were plain.)
        QTest::newRow("opening brackets in texts")
            << nested(kMaxAnswerDepth - 1, "[\"[[[{{{\", \"\\\"[[[[\", \"\\\\\", \"[{[{\"]")
            << true;
        // The outer list sits at the bound and [0] goes one past it. A count that took the eight
        // closing brackets in the text as real would drop by eight and let [0] through.
        QTest::newRow("closing brackets in a text, then one list too many")
            << nested(kMaxAnswerDepth - 1, "[\"]]]]}}}}\", [0]]") << false;
        // The text holds one escaped backslash, so the quote after it closes the text. Reading
        // that quote as escaped would leave [0] inside the text, and uncounted.
        QTest::newRow("a text ending in a backslash, then one list too many")
            << nested(kMaxAnswerDepth - 1, "[\"\\\\\", [0]]") << false;
    }

    void nestingIsBounded() {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        try {
            const Json decoded = decodeAnswer(body, "application/json");
            QVERIFY2(accepted, "a body nested past the bound must be refused");
            // What the bound protects: copying and printing recurse.
            const Json copy = decoded;
            QVERIFY(!jsonText(copy).isEmpty());
        } catch (const DataError& error) {
            // The same catch serves both kinds of row: a refusal is right only where the row says
            // so, and otherwise the decoder's own detail is printed.
            QVERIFY2(!accepted, qPrintable(error.detail()));
            QCOMPARE(error.message(), QStringLiteral("Risposta del server non valida."));
        }
    }

    void deepAnswersThroughTheClient() {
        answerOnce(200, nested(100'000), "application/json");
        try {
            runTask(client_->get(QStringLiteral("/api/test/answer")));
            QFAIL("an answer nested 100 000 deep must be refused");
        } catch (const DataError&) {
        }
        // A failed answer's body is kept as text when it cannot be decoded.
        answerOnce(500, nested(100'000), "application/json");
        // apiErrorOf() lets a DataError pass, so this also checks that a body that cannot be
        // decoded does not hide the failed status behind a decoding error.
        const ApiError error = apiErrorOf(client_->get(QStringLiteral("/api/test/answer")));
        QCOMPARE(error.status(), std::optional<int>(500));
        QCOMPARE(error.message(), QStringLiteral("Richiesta non riuscita (500)."));
        QCOMPARE(dataKind(error), QStringLiteral("string"));

        // The bound itself must still get through the client, not only through the decoder called
        // directly.
        answerOnce(200, nested(kMaxAnswerDepth), "application/json");
        QVERIFY(runTask(client_->get(QStringLiteral("/api/test/answer"))).is_array());
    }

    // The decoder's answer for objects of many members: every member kept in the order its key
    // first came, a key that comes again keeping that place and taking the value that came
    // last, and the depth bound as before around an object of 100 000 members.
    void manyMembers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("members");  // empty: the text is refused
        QTest::newRow("100 000 keys, each once")
            << manyKeys(100'000, 100'000) << expectedMembers(100'000, 100'000);
        QTest::newRow("100 000 members over 1 000 keys")
            << manyKeys(100'000, 1'000) << expectedMembers(100'000, 1'000);
        QTest::newRow("100 000 members of one key")
            << manyKeys(100'000, 1) << expectedMembers(100'000, 1);
        // "b" keeps its first place but takes its last value, so the result is b=3, a=2 and not
        // a=2, b=3.
        QTest::newRow("a few members, one twice")
            << QByteArray(R"({"b":1,"a":2,"b":3})") << QStringList{"b=3", "a=2"};
        // The replaced value may be of another kind and have repeated keys of its own. The list
        // under "x" goes away whole, and inside the new "z" the second "w" wins again.
        QTest::newRow("a list replaced by a number, a number by an object")
            << QByteArray(R"({"x":[1,{"y":1,"y":2}],"z":0,"x":7,"z":{"w":[],"w":null}})")
            << QStringList{"x=7", R"(z={"w":null})"};
        // "nested" is no member but a mark telling manyMembers() to go down through the lists
        // first. The object is the last level: kMaxAnswerDepth - 1 lists and itself.
        QTest::newRow("100 000 keys at the depth bound")
            << nested(kMaxAnswerDepth - 1, manyKeys(100'000, 100'000))
            << QStringList{QStringLiteral("nested")};
        QTest::newRow("100 000 keys one past the depth bound")
            << nested(kMaxAnswerDepth, manyKeys(100'000, 100'000)) << QStringList();
        // Only the final brace is missing: all the members are read before the text proves
        // invalid, and none of them may be handed out.
        QTest::newRow("100 000 keys, cut short")
            << manyKeys(100'000, 100'000).chopped(1) << QStringList();
    }
    void manyMembers() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, members);
        // Filled inside the try block but used after it, hence the optional.
        std::optional<Json> decoded;
        try {
            decoded = decodeJson(text);
        } catch (const DataError& error) {
            QVERIFY2(members.isEmpty(), qPrintable(error.detail()));
            return;
        }
        QVERIFY2(!members.isEmpty(), "the text must be refused");
        if (members == QStringList{QStringLiteral("nested")}) {
            // A pointer goes down the lists, each holding one element, until it meets the object.
            // Assigning the inner value instead would copy all 100 000 members at each level.
            const Json* inner = &*decoded;
            while (inner->is_array()) inner = &inner->front();
            QCOMPARE(membersOf(*inner), expectedMembers(100'000, 100'000));
            return;
        }
        QCOMPARE(membersOf(*decoded), members);
        // Both ways into the decoder must agree: an empty optional from tryDecodeJson() would
        // differ from the decoded value and fail here.
        QVERIFY(tryDecodeJson(text) == decoded);
    }

    // An answer decoded on the pool gives what it gives on the UI thread: its value, a
    // DataError for a malformed one, the service's message and data for a failed one.
    void largeAnswersDecodeAsSmallOnes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        const QByteArray large = rowsAnswer(4'000);
        // Keeps the large rows honest: if kDecodeAwayBytes were raised to half their size or more,
        // the table would fail here instead of quietly testing small answers only.
        QVERIFY(large.size() > 2 * kDecodeAwayBytes);
        QTest::newRow("small answer") << 200 << rowsAnswer(3) << "value";
        QTest::newRow("large answer") << 200 << large << "value";
        // Two bytes fewer drop the closing ]} and nothing else, so the fault shows only at the
        // very end of the text.
        QTest::newRow("large answer cut short")
            << 200 << large.chopped(2) << "Risposta del server non valida.";
        // The message stands before 4 000 rows, so the body is as large as the others and the
        // failure too has to go through the decoding of large bodies.
        QTest::newRow("large failure with the service's message")
            << 422 << rowsAnswer(4'000, R"("message":"Troppe righe",)") << "Troppe righe";
        QTest::newRow("large failure that is no JSON")
            << 500 << large.chopped(2) << "Richiesta non riuscita (500).";
    }
    void largeAnswersDecodeAsSmallOnes() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        answerOnce(status, body, "application/json");
        try {
            const Json answer = runTask(client_->get(QStringLiteral("/api/test/answer")));
            // A value where the row expects a failure ends here, because the outcome then holds an
            // error sentence.
            QCOMPARE(outcome, QStringLiteral("value"));
            // The same bytes decoded directly are the measure, so the client may change nothing in
            // the value.
            QVERIFY(answer == decodeJson(body));
        } catch (const ApiError& error) {
            QCOMPARE(error.message(), outcome);
            QCOMPARE(error.status(), std::optional<int>(status));
            // The failed answer's body is kept: decoded, or as its text when it is no JSON.
            QVERIFY(error.data().has_value());
            // Among the failed rows only the one cut short cannot be decoded; its data is a JSON
            // string and not an object.
            QCOMPARE(error.data()->is_object(),
                     outcome != QStringLiteral("Richiesta non riuscita (500)."));
        } catch (const DataError& error) {
            QCOMPARE(error.message(), outcome);
        }
    }

    // A large answer is decoded on the pool, and the answers whose replies end after its own
    // wait for it: an answer, a failure or a download reaches its caller after it, never
    // before, whichever way it is decoded.
    void answersKeepTheirOrder_data() {
        QTest::addColumn<QString>("second");
        QTest::newRow("a small answer") << "answer";
        QTest::newRow("a failure") << "failure";
        QTest::newRow("a download") << "download";
    }
    void answersKeepTheirOrder() {
        QFETCH(QString, second);
        const QByteArray large = rowsAnswer(4'000);
        // The large body has a route of its own, so that the shared answer is free for the second
        // request. The handler captures a copy, since it stays registered with the service.
        service_->service().router().get(
            "/api/test/grande", [large](const service::HttpRequest&, service::Responder responder) {
                responder.send(200, large, "application/json");
            });
        answerOnce(second == QStringLiteral("failure") ? 500 : 200, R"({"ok":true})",
                   "application/json");
        const auto log = std::make_shared<QStringList>();
        // The network manager is the parent of its replies, so none left among its children means
        // that the transport has finished, whether or not the caller has its answer.
        const auto repliesGone = [this] {
            return client_->http().findChildren<QNetworkReply*>().isEmpty();
        };

        // With the pool held, the large answer cannot be decoded before release(). This fixes the
        // order of events instead of leaving it to the speed of the machine.
        test::PoolHold hold;
        QVERIFY(hold.holding());
        QCoro::Task<> first =
            noteDelivery(client_->get(QStringLiteral("/api/test/grande")), "grande", log);
        // The second request goes out only after the first reply has ended, so which of the two
        // ended first is certain.
        QVERIFY(test::waitUntil(repliesGone));
        QCoro::Task<> next =
            second == QStringLiteral("download")
                ? noteDelivery(client_->bytes(QStringLiteral("/api/test/answer")), second, log)
                : noteDelivery(client_->get(QStringLiteral("/api/test/answer")), second, log);
        QVERIFY(test::waitUntil(repliesGone));
        // Gives a delivery that comes too early the chance to reach the log before the log is
        // found empty.
        test::settle();
        // Both replies have ended; the large one waits for the pool, the other for it.
        QCOMPARE(*log, QStringList());

        hold.release();
        QVERIFY(test::waitUntil([&] { return log->size() == 2; }));
        // noteDelivery() adds the suffix when the task raised an error, so the failure is expected
        // to be logged as "failure (errore)".
        const QString secondNoted =
            second == QStringLiteral("failure") ? second + QStringLiteral(" (errore)") : second;
        QCOMPARE(*log, (QStringList{QStringLiteral("grande"), secondNoted}));
    }

    // A client that goes while its answer is decoded takes the request with it: its caller is
    // never resumed, as when a reply goes with its client, and nothing runs on what is gone.
    void clientGoneWhileDecoding() {
        answerOnce(200, rowsAnswer(4'000), "application/json");
        const auto log = std::make_shared<QStringList>();
        test::PoolHold hold;
        QCoro::Task<> waiting =
            noteDelivery(client_->get(QStringLiteral("/api/test/answer")), "lista", log);
        // Once the reply is gone, what the caller still waits for is the decoding, which the held
        // pool keeps from running.
        QVERIFY(test::waitUntil(
            [this] { return client_->http().findChildren<QNetworkReply*>().isEmpty(); }));
        test::settle();
        QCOMPARE(*log, QStringList());
        // The client goes with the decoding still pending; only then may the pool run, so the work
        // ends when there is no client to return to.
        client_.reset();
        hold.release();
        // The job has to be over before the log is checked, or an empty log would only show that
        // it had not run yet. settle() then leaves room for whatever the job may have posted.
        kit::backgroundPool().waitForDone();
        test::settle();
        QCOMPARE(*log, QStringList());
    }

    // Each row posts a sign-in body to "/api/test/redirect?to=<target>"; "{port}" is the
    // stand-in's.
    void redirects_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        // Names ending in .invalid are reserved and never resolve, so no row can reach a real
        // host.
        const QString invalid = QStringLiteral("vellutara-redirect.invalid/api/test/answer");
        QTest::newRow("plain http elsewhere") << "http://" + invalid << false;
        QTest::newRow("https elsewhere") << "https://" + invalid << false;
        // The first hop stays on the service and only the second leaves it, so every hop must be
        // checked. The inner address is encoded here because it is itself the value of a query.
        QTest::newRow("a second hop elsewhere")
            << QStringLiteral("/api/test/redirect?to=") +
                   QString::fromLatin1(QUrl::toPercentEncoding("http://" + invalid))
            << false;
        QTest::newRow("the same service") << QStringLiteral("/api/test/answer") << true;
        QTest::newRow("a loopback address")
            << QStringLiteral("http://127.0.0.1:{port}/api/test/answer") << true;
        QTest::newRow("localhost")
            << QStringLiteral("http://localhost:{port}/api/test/answer") << true;
    }

    void redirects() {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        // The table was filled before init() had made the service, so the port can only be put in
        // now.
        target.replace(QStringLiteral("{port}"), QString::number(service_->baseUrl().port()));
        answerOnce(200, R"({"ok":true})", "application/json");
        const Json signIn{{"email", demo::kOwnerEmail}, {"password", demo::kPassword}};
        QCoro::Task<Json> posting =
            client_->post(QStringLiteral("/api/test/redirect?to=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(target)),
                          signIn);
        // Counts the requests the redirect route gets: two when the target is that route again,
        // one otherwise. A followed redirect adds one more, for the final address.
        const qsizetype hops = target.startsWith(QStringLiteral("/api/test/redirect")) ? 2 : 1;
        if (followed) {
            QVERIFY(runTask(std::move(posting)) == (Json{{"ok", true}}));
            QCOMPARE(service_->received().size(), hops + 1);
            // The body must come through the redirect unchanged, not be dropped as when a POST
            // turns into a GET.
            QVERIFY(Json::parse(service_->received().last().body.toStdString()) == signIn);
            return;
        }
        // Refused before any look-up: an attempt would fail with "host not found" instead.
        const ApiError error = apiErrorOf(std::move(posting));
        QCOMPARE(error.message(),
                 QStringLiteral(
                     "Richiesta bloccata: il servizio la rimandava a un indirizzo non sicuro."));
        QCOMPARE(error.status(), std::nullopt);
        QVERIFY(!error.data());
        // Only the redirecting requests are there: one, or two for the second hop, and nothing
        // after the refusal.
        QCOMPARE(service_->received().size(), hops);
    }

    void bytesDownloads() {
        answerOnce(200, QByteArray(), "application/octet-stream");
        QCOMPARE(runTask(client_->bytes(QStringLiteral("/api/test/answer"))), QByteArray());
        // The length is given because the data begins with a zero byte, where a constructor that
        // looks for the end of the text would stop. The 0xff byte is not valid UTF-8, so a detour
        // through text would change it.
        answerOnce(200, QByteArray("\x00\x01\xff", 3), "application/pdf");
        QCOMPARE(runTask(client_->bytes(QStringLiteral("/api/test/answer"))),
                 QByteArray("\x00\x01\xff", 3));
        answerOnce(500, R"({"message":"File assente"})", "application/json");
        const ApiError error = apiErrorOf(client_->bytes(QStringLiteral("/api/test/answer")));
        QCOMPARE(error.status(), std::optional<int>(500));
        // Unlike get(), a failed download carries no data, even though the body here is valid
        // JSON.
        QVERIFY(!error.data());
    }

    void postRawSendsTheBytesAsGiven() {
        const QByteArray pdf("%PDF-1.4 contenuto di prova");
        runTask(client_->postRaw(QStringLiteral("/api/test/answer"), pdf,
                                 {{QStringLiteral("path"), QStringLiteral("Cantieri/Rossi")}},
                                 QStringLiteral("application/pdf")));
        const service::ReceivedRequest sent = service_->received().last();
        QCOMPARE(sent.method, QStringLiteral("POST"));
        QCOMPARE(sent.header(QStringLiteral("content-length")), QString::number(pdf.size()));
        QCOMPARE(sent.header(QStringLiteral("content-type")), QStringLiteral("application/pdf"));
        // The service keeps the body as text. The sample is plain ASCII, so turning it back into
        // bytes gives exactly what was sent.
        QCOMPARE(sent.body.toUtf8(), pdf);
        QCOMPARE(sent.queryValue(QStringLiteral("path")), QStringLiteral("Cantieri/Rossi"));
    }

    void requestsCarryTheFixedHeadersAndJsonBodies() {
        runTask(client_->post(QStringLiteral("/api/test/answer"), Json{{"nome", "Edil Rossi"}}));
        const service::ReceivedRequest sent = service_->received().last();
        // An origin has no slash at its end, and the referer adds "/area/" itself, so the base is
        // taken without one.
        const QString base = service_->baseUrl().toString(QUrl::StripTrailingSlash);
        QCOMPARE(sent.header(QStringLiteral("user-agent")),
                 QStringLiteral("VellutaraNative/0.1 (Windows; Qt)"));
        QCOMPARE(sent.header(QStringLiteral("origin")), base);
        QCOMPARE(sent.header(QStringLiteral("referer")), base + QStringLiteral("/area/"));
        QCOMPARE(sent.header(QStringLiteral("accept")), QStringLiteral("application/json"));
        // Only the start is compared, which leaves room for parameters such as a character set.
        QVERIFY(sent.header(QStringLiteral("content-type")).startsWith("application/json"));
        QVERIFY(Json::parse(sent.body.toStdString()) == (Json{{"nome", "Edil Rossi"}}));
    }

    void pathsAndQueriesAreEncodedOnce() {
        // The path comes in already encoded and must go out as it is: encoding it again would make
        // %252F of %2F, and decoding it would split the last segment in two. The query values come
        // in plain and are encoded by the client.
        runTask(client_->get(QStringLiteral("/api/test/answer/AAk%2FBB%2B%3D"),
                             {{QStringLiteral("q"), QStringLiteral("a+b c&d=é")},
                              {QStringLiteral("vuoto"), QString()}}));
        const service::ReceivedRequest sent = service_->received().last();
        QCOMPARE(sent.path, QStringLiteral("/api/test/answer/AAk%2FBB%2B%3D"));
        QCOMPARE(sent.queryValue(QStringLiteral("q")), QStringLiteral("a+b c&d=é"));
        QCOMPARE(sent.queryValue(QStringLiteral("vuoto")), QString());
        // A bare plus sign in a query is commonly read as a blank, so it has to travel as %2B.
        // This looks at the raw query, since the decoded value alone would not show how it was
        // sent.
        QVERIFY2(sent.query.contains(QStringLiteral("%2B")), qPrintable(sent.query));
    }

    void unauthorizedIsReportedBeforeTheCallerSeesIt() {
        bool reported = false;
        int calls = 0;
        client_->onUnauthorized = [&] {
            reported = true;
            ++calls;
        };
        service_->addRule(ControlRule{.path = "/api/health",
                                      .action = ControlRule::Action::Status,
                                      .status = 401,
                                      .body = Json{{"message", "Sessione scaduta"}}});
        bool reportedFirst = false;
        try {
            runTask(client_->get(QStringLiteral("/api/health")));
        } catch (const ApiError& error) {
            // The flag is copied at the moment the error arrives: looking at it only after the
            // request would not tell whether the callback ran before or after the caller was
            // resumed.
            reportedFirst = reported;
            QCOMPARE(error.status(), std::optional<int>(401));
            QCOMPARE(error.message(), QStringLiteral("Sessione scaduta"));
        }
        // Also fails when no error was raised at all, since the flag then keeps its first value.
        QVERIFY(reportedFirst);
        QCOMPARE(calls, 1);
    }

    void onlySecureOrLoopbackAddresses() {
        // The constructor itself refuses an address by raising an AppError, so no request is sent
        // and the hosts need not exist.
        const auto accepted = [this](const char* url) {
            try {
                ApiClient client(config(QUrl(QString::fromLatin1(url))));
                return true;
            } catch (const AppError&) {
                return false;
            }
        };
        QVERIFY(accepted("https://gestionale.example.it"));
        QVERIFY(accepted("http://127.0.0.1:8787"));
        QVERIFY(accepted("http://localhost:8787"));
        QVERIFY(accepted("http://[::1]:8787"));
        // Plain http is accepted for loopback addresses only.
        QVERIFY(!accepted("http://gestionale.example.it"));
        // A loopback address does not make up for another scheme.
        QVERIFY(!accepted("ftp://127.0.0.1"));
    }

    // A client given no folder keeps its session in memory: a "cookies.txt" in the working
    // directory is neither read nor written, and the session still goes with each request.
    void withoutAFolderTheSessionStaysInMemory() {
        const QString workingFolder = folder_.filePath(QStringLiteral("lavoro"));
        QVERIFY(QDir().mkpath(workingFolder));
        const QString stray = QDir(workingFolder).filePath(QStringLiteral("cookies.txt"));
        {
            // The inner block closes the file, so that its content is on disk before it is read
            // back below.
            QFile planted(stray);
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.write("vn_session=altrui; path=/; domain=127.0.0.1\n");
        }
        const QByteArray before = fileBytes(stray);
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workingFolder));
        // The working directory belongs to the whole process, and a failed check returns from the
        // test at once. The guard puts it back on every way out, so later tests are not affected.
        const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });

        ApiClientConfig given = config(service_->baseUrl());
        given.cookieFolder.clear();
        ApiClient client(given);
        // Checked before the sign-in: any cookie found now could only have come from the planted
        // file.
        QVERIFY(client.cookieStore().cookiesForUrl(service_->baseUrl()).isEmpty());
        test::runTask(client.post(
            QStringLiteral("/api/webchat/auth/login"),
            Json{{"email", test::demo::kOfficeEmail}, {"password", test::demo::kPassword}}));
        QVERIFY(!client.cookieStore().cookiesForUrl(service_->baseUrl()).isEmpty());
        // This request names no user, so the right e-mail address can only come from the session
        // cookie sent with it.
        const Json me = test::runTask(client.get(QStringLiteral("/api/webchat/auth/me")));
        QCOMPARE(QString::fromStdString(me["user"].value("email", std::string())),
                 QString::fromLatin1(test::demo::kOfficeEmail));
        // Deleting the cookies must leave the disk alone too, so it happens before the folder is
        // looked at.
        client.cookieStore().deleteAll();

        // Lists hidden files as well, so that nothing the client might have written beside the
        // planted file goes unnoticed.
        QCOMPARE(QDir(workingFolder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("cookies.txt")});
        QCOMPARE(fileBytes(stray), before);
    }

    void cookiesSurviveARestartInAPrivateFolder() {
        const QString folder = folder_.filePath(QStringLiteral("jar"));
        const QUrl url = service_->baseUrl();
        {
            CookieStore store(folder);
            // Has no expiry date, which for a browser means that it ends with the session. The
            // store must keep it across a restart all the same, next to the one that lasts two
            // days.
            QNetworkCookie session("vn_session", "abc123");
            QNetworkCookie lasting("preferenza", "scura");
            lasting.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(2));
            QVERIFY(store.setCookiesFromUrl({session, lasting}, url));
        }
        // Nobody but the user may read the session.
        const auto groupOrOthers = [](const QString& path) {
            // Qt gives each class of user one hexadecimal digit of the permissions, the group
            // 0x0070 and the others 0x0007. The mask keeps those two, so 0 means that neither has
            // any right.
            return int(QFile::permissions(path)) & 0x0077;
        };
        const QString file = QDir(folder).filePath(QStringLiteral("cookies.txt"));
        QVERIFY(QFile::exists(file));
        QCOMPARE(groupOrOthers(folder), 0);
        QCOMPARE(groupOrOthers(file), 0);

        // The first store is gone by now, so the two cookies can only come from the folder.
        CookieStore reopened(folder);
        QCOMPARE(reopened.cookiesForUrl(url).size(), 2);
        reopened.deleteAll();
        QVERIFY(reopened.cookiesForUrl(url).isEmpty());
        // A further store opened on the same folder shows that the deletion reached the disk and
        // not only the memory of the one that did it.
        QCOMPARE(CookieStore(folder).cookiesForUrl(url).size(), 0);
    }
};

VELLUTARA_TEST_MAIN(TestApiClient)
#include "tst_api_client.moc"
