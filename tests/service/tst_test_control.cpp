// The test-only control path: rules that delay, fail, drop, garble, mistype or hang requests,
// and the list of requests the service received.

#include "demo_accounts.h"
#include "http_probe.h"
#include "json_body.h"
#include "service_fixture.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QNetworkRequest>
#include <QtTest>

using namespace vellutara;
using service::ControlRule;
using service::Json;
using test::ServiceFixture;

// Runs the service in-process through a fixture and checks what its control rules do to real HTTP
// traffic. Most tests add a rule, send requests with the helpers below, then compare the client's
// view (status, body, closed connection) with the service's own (rules left, requests received). A
// rule added without "times" serves one request and is gone, so the order in which requests reach
// the service decides which of them it hits. Where a test needs one request caught before the
// next, it waits for the received list to show it. Raw sockets stand in for the network manager
// where its own retries or connection reuse would blur the result.
class TestTestControl : public QObject {
    Q_OBJECT

private:
    // Tests that need other options replace the fixture halfway. The helpers ask it for a URL on
    // every call, so they follow the new service without further setup.
    std::unique_ptr<ServiceFixture> fixture_;
    // Created with this object as parent but deleted by hand in cleanup(), so that connections and
    // cookies do not pass from one test to the next.
    QNetworkAccessManager* network_ = nullptr;

    // Gives back a finished result, unlike start(), so a line after get() can rely on the service
    // having dealt with that request.
    test::HttpResult get(const QByteArray& path) {
        return test::fetch(*network_, fixture_->url(path));
    }
    // The body goes out as the compact text of the JSON value. Session cookies set by an answer
    // stay in the jar of network_, which is how a login sent here also covers the later get() and
    // start() calls.
    test::HttpResult send(const QByteArray& method, const QByteArray& path, const Json& body) {
        return test::fetch(*network_, fixture_->url(path), method,
                           QByteArray::fromStdString(body.dump()),
                           {{"Content-Type", "application/json"}});
    }
    // Returns while the request is still in flight, for tests that must act before the answer
    // comes. The caller releases the reply with deleteLater(); if a check fails first, the reply
    // goes with its manager in cleanup().
    QNetworkReply* start(const QByteArray& path) {
        return network_->get(QNetworkRequest(fixture_->url(path)));
    }
    // Builds a request without any network, for feeding the record directly. The number travels in
    // the query, so a test can tell which requests survived, and the body has an exact size to
    // measure against the byte bound: number 3 with 10 bytes gives "n=3" and ten x characters.
    static service::HttpRequest requestNumbered(int number, int bodyBytes) {
        service::HttpRequest request;
        request.method = "POST";
        request.rawPath = "/api/health";
        request.rawQuery = "n=" + QByteArray::number(number);
        request.body = QByteArray(bodyBytes, 'x');
        return request;
    }

    // Short enough for a test to sit through an idle timeout. The delay rule that must outlast it
    // is derived from it, 3 * 200 = 600 ms, so the two stay in proportion if this changes.
    static constexpr int kShortTimeoutMs = 200;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a row starts
    // with no rules, no received requests and no cookies from the row before.
    void init() {
        fixture_ = std::make_unique<ServiceFixture>();
        network_ = new QNetworkAccessManager(this);
    }
    // Runs after a failed check too, as the macros return from the test function early. The client
    // side goes first, which ends its open replies while the service still exists.
    void cleanup() {
        delete network_;
        fixture_.reset();
    }

    // The delay holds back one request and must not block the service: a second request to the
    // same path overtakes it.
    void delayedRequestIsAnsweredAfterALaterOne() {
        fixture_->addRule(Json{{"path", "/api/health"}, {"action", "delay"}, {"ms", 1500}});
        QNetworkReply* delayed = start("/api/health");
        // The rule is spent on whichever request arrives first. Without this wait the later GET
        // could take the delay, and the two would swap roles.
        QVERIFY(test::waitUntil([this] { return fixture_->received().size() == 1; }));

        const test::HttpResult later = get("/api/health");
        QCOMPARE(later.status, 200);
        // The 1500 ms must still be running here, or the test would say nothing about the order of
        // the answers.
        QVERIFY(!delayed->isFinished());

        QVERIFY(test::waitUntil([delayed] { return delayed->isFinished(); }));
        QCOMPARE(delayed->error(), QNetworkReply::NoError);
        // Once the delay is over the route's normal answer goes out, not one made up by the rule.
        QCOMPARE(delayed->readAll(), QByteArray(R"({"ok":true})"));
        delayed->deleteLater();
    }

    // A late answer says what the service held when it was asked: the first company's clients,
    // arriving after the switch to the second and after the second's own list.
    void lateAnswerSaysWhatWasHeldWhenAsked() {
        // Signing in takes two steps for this account: the password yields a pendingId, and the
        // code sent with that id opens the session that the client list below needs.
        const test::HttpResult login =
            send("POST", "/api/webchat/auth/login",
                 Json{{"email", demo::kOwnerEmail}, {"password", demo::kPassword}});
        const Json code{{"pendingId", login.json()["pendingId"]}, {"code", demo::kTotpCode}};
        QCOMPARE(send("POST", "/api/webchat/auth/login/totp", code).status, 200);
        const QByteArray path = "/api/webchat/clienti";
        const Json before = get(path).json();
        // An empty list could look the same for both companies, and the comparisons below would
        // then prove nothing.
        QVERIFY(!before["clienti"].empty());

        fixture_->addRule(Json{{"path", path.toStdString()}, {"action", "late"}, {"ms", 1500}});
        QNetworkReply* late = start(path);
        // The switch of company must come after the service has taken the late request. Reading
        // last() is fine here because the login requests are already in the list.
        QVERIFY(test::waitUntil([&] { return fixture_->received().last().path == path; }));
        QCOMPARE(send("POST", "/api/webchat/auth/active-company",
                      Json{{"companySlug", "ferri-restauri"}})
                     .status,
                 200);
        const Json after = get(path).json();
        // Shows that the switch really changed the list, so that the late answer equal to the
        // first list cannot be mistaken for the second company's.
        QVERIFY(after != before);
        QVERIFY(!late->isFinished());

        QVERIFY(test::waitUntil([late] { return late->isFinished(); }));
        QCOMPARE(late->error(), QNetworkReply::NoError);
        QCOMPARE(Json::parse(late->readAll().toStdString()), before);
        late->deleteLater();
    }

    // Each row holds the rule, then the status and body the client should get from it.
    void statusRuleAnswersWithItsBody_data() {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("body");
        QTest::newRow("with a body")
            << Json{{"path", "/api/health"},
                    {"action", "status"},
                    {"status", 422},
                    {"body", {{"message", "Partita IVA non valida"}, {"campo", "piva"}}}}
            << 422 << Json{{"message", "Partita IVA non valida"}, {"campo", "piva"}};
        // With no body in the rule the service fills in the status's reason phrase: 503 gives the
        // message "Service Unavailable".
        QTest::newRow("without a body")
            << Json{{"path", "/api/health"}, {"action", "status"}, {"status", 503}} << 503
            << Json{{"message", "Service Unavailable"}};
        // Rules are applied before the lookup of a route, so a path the service does not serve
        // still gets the rule's 401 and not a 404.
        QTest::newRow("on an unknown path") << Json{{"path", "/api/clienti"},
                                                    {"action", "status"},
                                                    {"status", 401},
                                                    {"body", {{"message", "Sessione scaduta"}}}}
                                            << 401 << Json{{"message", "Sessione scaduta"}};
    }

    void statusRuleAnswersWithItsBody() {
        QFETCH(Json, rule);
        QFETCH(int, status);
        QFETCH(Json, body);
        fixture_->addRule(rule);
        // The rule's own path is requested, so the rows here must use exact paths; a trailing *
        // would be sent literally.
        const test::HttpResult result = get(QByteArray::fromStdString(rule["path"]));
        QCOMPARE(result.status, status);
        QCOMPARE(result.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(result.json(), body);
    }

    void droppedRequestSeesItsConnectionClosed() {
        // QNetworkAccessManager sends a GET that was closed unanswered once more, on a new
        // connection: a drop the client is to see must cover that second attempt too.
        fixture_->addRule(Json{{"path", "/api/health"}, {"action", "drop"}, {"times", 2}});
        const test::HttpResult result = get("/api/health");
        QVERIFY(result.finished);
        QCOMPARE(result.error, QNetworkReply::RemoteHostClosedError);
        // Status 0 means that no status line arrived: the connection closed with neither headers
        // nor body.
        QCOMPARE(result.status, 0);
        QVERIFY(result.body.isEmpty());
        // Both attempts are recorded even though neither was answered, and together they use up
        // the two times of the rule.
        QCOMPARE(fixture_->received().size(), 2);
        QVERIFY(fixture_->service().control().rules().isEmpty());
    }

    // A raw socket does not retry, so a single drop is enough here, and it shows any stray byte
    // that the network manager might hide behind its error.
    void droppedRequestGetsNoBytesAtAll() {
        fixture_->addRule(Json{{"path", "/api/health"}, {"action", "drop"}});
        test::RawClient client(fixture_->service().port());
        // The empty line at the end completes the headers. The service must have a whole request
        // before a rule can match it.
        client.send("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n");
        QVERIFY(client.waitForClosed());
        QVERIFY(client.pending().isEmpty());
    }

    // An empty expected body stands for "whatever the service sends by default"; the test then
    // asks just that it is present and does not parse.
    void malformedBodyDoesNotParse_data() {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("default body")
            << Json{{"path", "/api/health"}, {"action", "malformed"}} << QByteArray();
        QTest::newRow("given body") << Json{{"path", "/api/health"},
                                            {"action", "malformed"},
                                            {"rawBody", "<html>Bad gateway</html>"}}
                                    << QByteArray("<html>Bad gateway</html>");
    }

    void malformedBodyDoesNotParse() {
        QFETCH(Json, rule);
        QFETCH(QByteArray, body);
        fixture_->addRule(rule);
        const test::HttpResult result = get("/api/health");
        QCOMPARE(result.status, 200);
        // Status and content type look like a good answer, so a client meets the fault only when
        // it parses the body.
        QCOMPARE(result.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(!service::parseJson(result.body));
        // Empty input does not parse either, so this tells a garbled body from a missing one.
        QVERIFY(!result.body.isEmpty());
        if (!body.isEmpty())
            QCOMPARE(result.body, body);
    }

    // The real answer with its types changed and its shape kept, as each mode says.
    void mistypedAnswersKeepTheirShape_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Json>("expected");
        // In this mode numbers become their text, with 2.0 giving "2.0" and not "2". Booleans,
        // strings and nulls stay, inside nested objects and list items as well.
        QTest::newRow("strings") << QStringLiteral("strings")
                                 << Json::parse(R"({"id":"3","totale":"12.5","nome":"Rossi",
                                     "pagato":true,"cliente":{"id":"7","nome":"Bianchi"},
                                     "voci":[{"id":"1","ore":"2.0"},null],"note":null})");
        // Scalars turn to null at every depth, while objects keep their keys and lists their
        // length. A null list item stays null.
        QTest::newRow("nulls") << QStringLiteral("nulls")
                               << Json::parse(R"({"id":null,"totale":null,"nome":null,
                                   "pagato":null,"cliente":{"id":null,"nome":null},
                                   "voci":[{"id":null,"ore":null},null],"note":null})");
        // An object held as a member of another becomes the list of its values, so cliente
        // {"id":7,"nome":"Bianchi"} turns into [7,"Bianchi"]. The outermost object and the objects
        // inside the list keep their form.
        QTest::newRow("arrays") << QStringLiteral("arrays")
                                << Json::parse(R"({"id":3,"totale":12.5,"nome":"Rossi",
                                    "pagato":true,"cliente":[7,"Bianchi"],
                                    "voci":[{"id":1,"ore":2.0},null],"note":null})");
        // The changes combine: numbers turn to text, booleans to null and member objects to lists,
        // whose values are changed too, hence ["7","Bianchi"]. Strings stay as they are.
        QTest::newRow("all") << QStringLiteral("all")
                             << Json::parse(R"({"id":"3","totale":"12.5","nome":"Rossi",
                                 "pagato":null,"cliente":["7","Bianchi"],
                                 "voci":[{"id":"1","ore":"2.0"},null],"note":null})");
    }

    // Calls the rewriting function directly, without HTTP, so one answer with every JSON kind can
    // be checked in each mode.
    void mistypedAnswersKeepTheirShape() {
        QFETCH(QString, mode);
        QFETCH(Json, expected);
        const Json answer = Json::parse(R"({"id":3,"totale":12.5,"nome":"Rossi","pagato":true,
            "cliente":{"id":7,"nome":"Bianchi"},"voci":[{"id":1,"ore":2.0},null],"note":null})");
        const ControlRule rule = ControlRule::fromJson(
            Json{{"path", "/a"}, {"action", "wrongTypes"}, {"mode", mode.toStdString()}});
        QCOMPARE(service::mistyped(answer, rule.mistype), expected);
        // The mode must also survive the way back to JSON, which is how a rule is shown when the
        // rules are listed.
        QCOMPARE(rule.toJson()["mode"], Json(mode.toStdString()));
    }

    // Over the wire the rule rewrites the route's own answer; a failure goes out as it was.
    void wrongTypesRewriteTheRealAnswer() {
        fixture_->addRule(Json{{"path", "/api/health"}, {"action", "wrongTypes"}});
        const test::HttpResult health = get("/api/health");
        QCOMPARE(health.status, 200);
        // A rule without "mode" behaves like "nulls": true becomes null while the key stays.
        QCOMPARE(health.json(), Json({{"ok", nullptr}}));
        // The rule changed one answer on its way out and was used up; the route itself still
        // answers as before.
        QCOMPARE(get("/api/health").json(), Json({{"ok", true}}));

        fixture_->addRule(
            Json{{"path", "/api/webchat/clienti"}, {"action", "wrongTypes"}, {"times", 2}});
        // No one has signed in, so the route refuses with 401. Had the rule touched this answer,
        // its message would be null and not a string.
        const test::HttpResult refused = get("/api/webchat/clienti");
        QCOMPARE(refused.status, 401);
        QVERIFY(refused.json()["message"].is_string());
    }

    void hungRequestIsNeverAnswered() {
        fixture_->addRule(Json{{"path", "/api/health"}, {"action", "hang"}});
        QNetworkReply* hung = start("/api/health");
        // Makes sure that the hang rule is spent on this request before the next two are sent.
        QVERIFY(test::waitUntil([this] { return fixture_->received().size() == 1; }));

        // Two answered requests to the same path show that the held one blocks neither the service
        // nor the client's other connections.
        QCOMPARE(get("/api/health").status, 200);
        QCOMPARE(get("/api/health").status, 200);
        QVERIFY(!hung->isFinished());
        QCOMPARE(hung->bytesAvailable(), 0);

        // The service does not end a hung request by itself, so the client has to. The count then
        // falls to 1, the connection kept alive by the two answered requests.
        hung->abort();
        hung->deleteLater();
        QVERIFY(test::waitUntil(
            [this] { return fixture_->service().server().connectionCount() == 1; }));
        QCOMPARE(get("/api/health").status, 200);
    }

    // A reset must also let go of the requests held back by a hang, closing their connections
    // without sending a byte.
    void resetClosesHungConnectionsUnanswered() {
        fixture_->addRule(Json{{"path", "/api/health"}, {"action", "hang"}});
        test::RawClient client(fixture_->service().port());
        client.send("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n");
        // Resetting before the request has arrived would clear the rule instead of the held
        // connection, and the request would then get its normal answer.
        QVERIFY(test::waitUntil([this] { return fixture_->received().size() == 1; }));
        fixture_->reset();
        QVERIFY(client.waitForClosed());
        QVERIFY(client.pending().isEmpty());
    }

    // Traces a rule with times 2: the first 503 leaves 1, the second removes the rule, and the
    // third request gets the real 200.
    void ruleCountsDownItsTimes() {
        fixture_->addRule(
            Json{{"path", "/api/health"}, {"action", "status"}, {"status", 503}, {"times", 2}});
        QCOMPARE(get("/api/health").status, 503);
        // value(0) gives a default rule when the list is empty, so a rule removed too early shows
        // up as a failed comparison and not as a read out of range.
        QCOMPARE(fixture_->service().control().rules().value(0).times, 1);
        QCOMPARE(get("/api/health").status, 503);
        QVERIFY(fixture_->service().control().rules().isEmpty());
        QCOMPARE(get("/api/health").status, 200);
    }

    // Rules are tried in the order they were added, not by how closely they match. The wildcard
    // gives 500 first; once it is spent the exact rule gives 418, and then the route answers 200.
    void firstMatchingRuleApplies() {
        fixture_->addRule(Json{{"path", "/api/*"}, {"action", "status"}, {"status", 500}});
        fixture_->addRule(Json{{"path", "/api/health"}, {"action", "status"}, {"status", 418}});
        QCOMPARE(get("/api/health").status, 500);
        QCOMPARE(get("/api/health").status, 418);
        QCOMPARE(get("/api/health").status, 200);
    }

    // Each row pairs the method and path of a rule with those of a request. Together they pin down
    // the matching: method without regard to case, * for any method, exact paths, and a prefix
    // when the path ends in *.
    void ruleMatching_data() {
        QTest::addColumn<QByteArray>("ruleMethod");
        QTest::addColumn<QByteArray>("rulePath");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("applies");
        QTest::newRow("any method") << QByteArray("*") << QByteArray("/api/health")
                                    << QByteArray("POST") << QByteArray("/api/health") << true;
        QTest::newRow("method given, other sent")
            << QByteArray("GET") << QByteArray("/api/health") << QByteArray("POST")
            << QByteArray("/api/health") << false;
        QTest::newRow("method in lower case")
            << QByteArray("get") << QByteArray("/api/health") << QByteArray("GET")
            << QByteArray("/api/health") << true;
        // The query is split off before the comparison, so one rule covers a path whatever its
        // parameters.
        QTest::newRow("exact path ignores the query")
            << QByteArray("GET") << QByteArray("/api/health") << QByteArray("GET")
            << QByteArray("/api/health?x=1") << true;
        QTest::newRow("exact path is not a prefix")
            << QByteArray("GET") << QByteArray("/api/health") << QByteArray("GET")
            << QByteArray("/api/health/x") << false;
        QTest::newRow("prefix") << QByteArray("*") << QByteArray("/api/*") << QByteArray("GET")
                                << QByteArray("/api/clienti/3") << true;
        // The text before the * has to match in full, slash included: "/apiary" does not start
        // with "/api/".
        QTest::newRow("prefix needs its slash")
            << QByteArray("*") << QByteArray("/api/*") << QByteArray("GET") << QByteArray("/apiary")
            << false;
        // Paths are compared as sent, still percent-encoded. Decoding %2F first would make one
        // segment look like two.
        QTest::newRow("raw path with encoded slash")
            << QByteArray("GET") << QByteArray("/api/mail/AA%2FBB") << QByteArray("GET")
            << QByteArray("/api/mail/AA%2FBB") << true;
    }

    // 418 serves as a marker: the status of the answer alone tells whether the rule was applied,
    // and a request the rule passes over may get any other status.
    void ruleMatching() {
        QFETCH(QByteArray, ruleMethod);
        QFETCH(QByteArray, rulePath);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(bool, applies);
        fixture_->addRule(Json{{"method", ruleMethod.toStdString()},
                               {"path", rulePath.toStdString()},
                               {"action", "status"},
                               {"status", 418}});
        const test::HttpResult result = test::fetch(*network_, fixture_->url(path), method);
        QCOMPARE(result.status == 418, applies);
    }

    // The same rules managed from outside the process: a POST takes a list of them, a GET shows
    // those left, a DELETE removes them.
    void rulesOverHttp() {
        const test::HttpResult added =
            send("POST", "/__test/rules",
                 Json::array({Json{{"method", "GET"},
                                   {"path", "/api/health"},
                                   {"action", "status"},
                                   {"status", 409}},
                              Json{{"path", "/api/x*"}, {"action", "drop"}, {"times", 4}}}));
        QCOMPARE(added.status, 200);
        const Json listed = get("/__test/rules").json();
        QCOMPARE(listed.size(), 2u);
        QCOMPARE(listed[0]["status"], 409);
        QCOMPARE(listed[1]["times"], 4);

        // Uses up the first rule and leaves the drop rule with its 4 times, so the DELETE that
        // follows still has something to remove.
        QCOMPARE(get("/api/health").status, 409);
        QCOMPARE(test::fetch(*network_, fixture_->url("/__test/rules"), "DELETE").status, 200);
        QCOMPARE(get("/__test/rules").json(), Json::array());
        QCOMPARE(get("/api/health").status, 200);
    }

    // Each row breaks one requirement of a rule and is sent as raw text, since some of these
    // bodies could not be built as a JSON value.
    void invalidRulesAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("{\"path\":");
        QTest::newRow("no path") << QByteArray(R"({"action":"drop"})");
        QTest::newRow("relative path") << QByteArray(R"({"path":"api","action":"drop"})");
        QTest::newRow("unknown action") << QByteArray(R"({"path":"/a","action":"explode"})");
        QTest::newRow("unknown mistype")
            << QByteArray(R"({"path":"/a","action":"wrongTypes","mode":"dates"})");
        QTest::newRow("negative delay") << QByteArray(R"({"path":"/a","action":"delay","ms":-1})");
        QTest::newRow("zero times") << QByteArray(R"({"path":"/a","action":"drop","times":0})");
        QTest::newRow("status out of range")
            << QByteArray(R"({"path":"/a","action":"status","status":700})");
        // The second rule has no action. The valid one before it must not be kept either: a list
        // is taken whole or not at all.
        QTest::newRow("one bad rule in a list")
            << QByteArray(R"([{"path":"/a","action":"drop"},{"path":"/b"}])");
        // One level past the limit with the rule's own braces.
        const int depth = service::kMaxJsonDepth;
        // Builds as many brackets as the limit allows, a depth of 3 giving "[[[" and "]]]". The
        // braces of the rule around them make the one level too many.
        const QByteArray deepBody =
            QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth);
        QTest::newRow("body nested too deep")
            << R"({"path":"/a","action":"status","body":)" + deepBody + "}";
    }

    void invalidRulesAreRefused() {
        QFETCH(QByteArray, body);
        const test::HttpResult result =
            test::fetch(*network_, fixture_->url("/__test/rules"), "POST", body);
        QCOMPARE(result.status, 400);
        QVERIFY(result.json()["message"].is_string());
        // The refusal has to leave the list untouched, not just report the error.
        QVERIFY(fixture_->service().control().rules().isEmpty());
    }

    // With the option off, the control paths must look like any unknown path, with the same 404
    // and message, and must have no effect.
    void controlPathIsUnknownWhenOff() {
        service::StandInOptions options = ServiceFixture::defaultOptions();
        options.testControl = false;
        // Takes the place of the service that init() started, which ends here. The network manager
        // can stay, as it is not tied to a port.
        fixture_ = std::make_unique<ServiceFixture>(options);

        // This rule is valid, so the 404 comes from the path being switched off and not from a
        // check of the body.
        const Json rule{{"path", "/api/health"}, {"action", "status"}, {"status", 500}};
        const test::HttpResult posted = send("POST", "/__test/rules", rule);
        QCOMPARE(posted.status, 404);
        QCOMPARE(posted.json(), (Json{{"message", "Risorsa non trovata."}}));
        QCOMPARE(get("/__test/requests").status, 404);
        QCOMPARE(send("POST", "/__test/reset", Json::object()).status, 404);
        // Looks behind the HTTP answer: a rule that was stored in spite of the 404 would show
        // here, and in the health check below.
        QVERIFY(fixture_->service().control().rules().isEmpty());
        QCOMPARE(get("/api/health").status, 200);
    }

    // Sends a complete sign-in, the kind of traffic that carries credentials, and expects the
    // service to have kept no trace of it.
    void nothingIsRecordedWithTheControlOff() {
        service::StandInOptions options = ServiceFixture::defaultOptions();
        options.testControl = false;
        fixture_ = std::make_unique<ServiceFixture>(options);

        const test::HttpResult login =
            send("POST", "/api/webchat/auth/login",
                 Json{{"email", demo::kOwnerEmail}, {"password", demo::kPassword}});
        QCOMPARE(login.status, 200);
        const Json code{{"pendingId", login.json()["pendingId"]}, {"code", demo::kTotpCode}};
        QCOMPARE(send("POST", "/api/webchat/auth/login/totp", code).status, 200);
        QVERIFY(fixture_->received().isEmpty());
    }

    // The record has two bounds, a count of requests and a total of body bytes, and drops the
    // oldest entries first. The rows sit on and just past each bound, with sizes derived from the
    // constants so that they follow a change.
    void recordKeepsTheLatestWithinItsBounds_data() {
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("bodiesKept");
        const int count = int(service::TestControl::kRecordedRequests);
        const int bytes = int(service::TestControl::kRecordedBodyBytes);
        QTest::newRow("within both bounds") << 10 << 100 << 10 << true;
        // Addition binds tighter than <<, so the first column is count + 5: five requests too
        // many, and the five oldest must go.
        QTest::newRow("past the count") << count + 5 << 10 << count << true;
        QTest::newRow("bodies filling the bytes exactly") << 8 << bytes / 8 << 8 << true;
        // Eight bodies of an eighth fill the room, so of the eleven sent the first three make way.
        QTest::newRow("bodies past the bytes") << 11 << bytes / 8 << 8 << true;
        // Any two of these bodies exceed the total, so each new one pushes out the one before and
        // a single entry is left.
        QTest::newRow("bodies past the bytes by one") << 3 << bytes / 2 + 1 << 1 << true;
        // A body that could not fit even in an empty record is left out, but its request is kept.
        // All three stay, with empty bodies, and push nothing out.
        QTest::newRow("a body over the bytes on its own") << 3 << bytes + 1 << 3 << false;
    }

    void recordKeepsTheLatestWithinItsBounds() {
        QFETCH(int, requests);
        QFETCH(int, bodyBytes);
        QFETCH(int, kept);
        QFETCH(bool, bodiesKept);
        service::TestControl& control = fixture_->service().control();
        for (int i = 0; i < requests; ++i) control.record(requestNumbered(i, bodyBytes));

        // The latest, in the order they came.
        const QList<service::ReceivedRequest> received = control.received();
        QCOMPARE(received.size(), kept);
        for (int i = 0; i < kept; ++i) {
            // The survivors are the last ones sent: with 11 requests and 8 kept the first is n=3
            // and the last n=10.
            QCOMPARE(received[i].query, QString("n=%1").arg(requests - kept + i));
            QCOMPARE(received[i].body.size(), bodiesKept ? bodyBytes : 0);
        }

        // Cleared, the whole room is there again.
        control.clearReceived();
        // One body of the full size fits only if clearing also set the byte total back to zero.
        // The empty one after it adds nothing and must not push it out.
        control.record(requestNumbered(0, int(service::TestControl::kRecordedBodyBytes)));
        control.record(requestNumbered(1, 0));
        QCOMPARE(control.received().size(), 2);
        QCOMPARE(control.received().first().body.size(), service::TestControl::kRecordedBodyBytes);
    }

    // What the server owes is not the client's idleness: a request it holds back stays open.
    void heldRequestsOutliveTheIdleTimeout_data() {
        QTest::addColumn<Json>("rule");
        QTest::newRow("hang") << Json{{"path", "/api/health"}, {"action", "hang"}};
        // The delay is three times the idle timeout, so the answer falls due well after an idle
        // connection would have been closed.
        QTest::newRow("delay") << Json{
            {"path", "/api/health"}, {"action", "delay"}, {"ms", 3 * kShortTimeoutMs}};
    }

    void heldRequestsOutliveTheIdleTimeout() {
        QFETCH(Json, rule);
        // Has to come before the connections are opened, so that both of them live under the short
        // timeouts.
        fixture_->service().server().setTimeouts(kShortTimeoutMs, kShortTimeoutMs);
        fixture_->addRule(rule);
        test::RawClient held(fixture_->service().port());
        held.send("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n");
        // From here on the service owes an answer on this connection; before the request arrived
        // it was merely idle.
        QVERIFY(test::waitUntil([this] { return fixture_->received().size() == 1; }));

        // An idle connection opened after it is closed first.
        test::RawClient idle(fixture_->service().port());
        // Its closing proves that the timeout is at work. The held connection has been open
        // longer, so still being connected cannot be a matter of timing.
        QVERIFY(idle.waitForClosed());
        QVERIFY(held.isConnected());

        if (rule["action"] == "delay") {
            // The delayed answer still arrives in full on the connection that outlived the
            // timeout.
            QCOMPARE(held.responses(1).value(0).status, 200);
        } else {
            // A hang sends nothing for as long as it lasts. Only the reset ends it, and again
            // without an answer.
            QVERIFY(held.pending().isEmpty());
            fixture_->reset();
            QVERIFY(held.waitForClosed());
            QVERIFY(held.pending().isEmpty());
        }
    }

    // Sends one request rich in headers and query and one with an encoded path, then compares the
    // record read in the process with the list given over HTTP.
    void receivedRequestsAreListedWithoutSecrets() {
        const QByteArray body = R"({"email":demo::kOwnerEmail})";
        test::fetch(*network_, fixture_->url("/api/health?x=1&q=a+b%2B"), "POST", body,
                    {{"Content-Type", "application/json"},
                     {"X-Request-Id", "r-17"},
                     {"Cookie", "vn_session=0123abcd"},
                     {"Authorization", "Bearer s3cr3t"}});
        test::fetch(*network_, fixture_->url("/api/mail/AA%2FBB"));

        const QList<service::ReceivedRequest> received = fixture_->received();
        QCOMPARE(received.size(), 2);
        const service::ReceivedRequest& first = received[0];
        QCOMPARE(first.method, QString("POST"));
        QCOMPARE(first.path, QString("/api/health"));
        // The query is stored as it was sent; decoding happens in queryValue(), where + is a space
        // and %2B a plus, so "a+b%2B" reads as "a b+".
        QCOMPARE(first.query, QString("x=1&q=a+b%2B"));
        QCOMPARE(first.queryValue("q"), std::optional<QString>("a b+"));
        QCOMPARE(first.body, QString::fromUtf8(body));
        QCOMPARE(first.header("content-type"), QString("application/json"));
        // Header lookup ignores case: it was sent as Content-Type and found above as content-type.
        // In the JSON list below the names are in lower case.
        QCOMPARE(first.header("X-Request-Id"), QString("r-17"));
        // Cookie and Authorization are left out of the record altogether, so neither reading it in
        // the process nor listing it can give them away.
        QVERIFY(first.header("cookie").isEmpty());
        QVERIFY(first.header("authorization").isEmpty());
        QCOMPARE(received[1].path, QString("/api/mail/AA%2FBB"));

        // Over HTTP the same list, and control requests never appear in it.
        const Json listed = get("/__test/requests").json();
        QCOMPARE(listed.size(), 2u);
        QCOMPARE(listed[0]["method"], "POST");
        QCOMPARE(listed[0]["path"], "/api/health");
        QCOMPARE(listed[0]["query"], "x=1&q=a+b%2B");
        QCOMPARE(listed[0]["body"], body.toStdString());
        QCOMPARE(listed[0]["headers"]["x-request-id"], "r-17");
        QVERIFY(!listed[0]["headers"].contains("cookie"));
        QVERIFY(!listed[0]["headers"].contains("authorization"));
        // Searches the whole text of the list, so a value that slipped into some other field would
        // be found as well.
        QVERIFY(!QByteArray::fromStdString(listed.dump()).contains("s3cr3t"));
        QVERIFY(!QByteArray::fromStdString(listed.dump()).contains("0123abcd"));
        // Still 2 after the GET that listed them, as requests to the control path are not
        // recorded.
        QCOMPARE(fixture_->received().size(), 2);

        QCOMPARE(test::fetch(*network_, fixture_->url("/__test/requests"), "DELETE").status, 200);
        QVERIFY(fixture_->received().isEmpty());
    }

    // Recording does not depend on the route: a request answered by a rule never gets there and
    // must be listed all the same.
    void requestsHitByRulesAreStillReceived() {
        fixture_->addRule(Json{{"path", "/api/health"}, {"action", "status"}, {"status", 500}});
        QCOMPARE(get("/api/health").status, 500);
        QCOMPARE(fixture_->received().size(), 1);
    }

    // Fills each kind of state first (a rule, a received request, a session, stored data), so that
    // one left out of the reset shows up.
    void resetOverHttpClearsEverything() {
        service::StandInService& service = fixture_->service();
        // The path is never requested in this test, so the rule is still waiting when the reset
        // comes.
        fixture_->addRule(Json{{"path", "/api/other"}, {"action", "hang"}});
        get("/api/health");
        service::Responder responder;
        service.sessions().start(responder, Json{{"userId", 1}});
        // The size is taken before the extra user is added. The reset must bring back the seeded
        // users, not empty the area.
        const size_t seededUsers = service.store().area("auth")["users"].size();
        service.store().area("auth")["users"].push_back(Json{{"id", 2}});
        service.store().area("clienti")["clienti"] = Json::array({Json{{"id", 1}}});

        QCOMPARE(send("POST", "/__test/reset", Json::object()).status, 200);
        QVERIFY(service.control().rules().isEmpty());
        // The reset request itself is a control request, so it does not reappear in the list it
        // has just cleared.
        QVERIFY(fixture_->received().isEmpty());
        QCOMPARE(service.sessions().count(), 0);
        QCOMPARE(service.store().area("auth")["users"].size(), seededUsers);
        // Unlike "auth", this area came into being through the write above, so after the reset it
        // is gone and not merely empty.
        QVERIFY(!service.store().hasArea("clienti"));
    }
};

// The class with Q_OBJECT sits in a .cpp file, so the code that moc generates for it has to be
// included below; without it the test slots would not link.
VELLUTARA_TEST_GUILESS_MAIN(TestTestControl)
#include "tst_test_control.moc"
