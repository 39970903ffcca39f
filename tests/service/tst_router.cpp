// Routing on the raw path, query strings read with form rules, and the JSON helpers.

#include "http_probe.h"
#include "json_body.h"
#include "router.h"
#include "service_fixture.h"
#include "suite_main.h"

#include <QtTest>

using namespace vellutara;
using service::HttpRequest;
using service::Json;
using service::Responder;
using service::Router;
using test::ServiceFixture;

// Checks how a method and a path pick a handler, how query values and JSON bodies reach it, and
// what is answered when nothing matches. Two tests build a bare Router and look at what match
// returns; the others send HTTP requests to a service that init sets up with small echo routes and
// cleanup takes down again. The echo routes answer with what they were given, so a test can
// compare what was sent with what the handler saw. Declaring the outcome as a metatype lets it
// serve as a column of the test data.
Q_DECLARE_METATYPE(Router::Outcome)

namespace {

// `depth` times `open`, then `inner`, then as many `close`.
QByteArray nested(const QByteArray& open, const QByteArray& close, int depth,
                  const QByteArray& inner = {}) {
    // nested("[", "]", 3) gives [[[]]], and two levels of {"a": around 1 give {"a":{"a":1}}. Depth
    // 0 leaves the inner text alone.
    return open.repeated(depth) + inner + close.repeated(depth);
}

}  // namespace

// QtTest runs init before and cleanup after each data row, not just each test function, so no row
// sees routes or connections left by another.
class TestRouter : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServiceFixture> fixture_;
    // Has this object as parent, but cleanup deletes it explicitly; otherwise one manager per row
    // would pile up until the test object is destroyed.
    QNetworkAccessManager* network_ = nullptr;

private Q_SLOTS:
    void init() {
        fixture_ = std::make_unique<ServiceFixture>();
        network_ = new QNetworkAccessManager(this);
        Router& router = fixture_->service().router();
        // Answers both forms of the parameter, so a test can see that matching used the encoded
        // text and that decoding came later.
        router.get("/api/webchat/mail/messages/:id", [](const HttpRequest& request, Responder r) {
            r.json(200, Json{{"raw", request.rawParam("id").toStdString()},
                             {"decoded", request.param("id").toStdString()}});
        });
        router.get("/query", [](const HttpRequest& request, Responder r) {
            // Starts as an array so that a query without any q is answered with [] and not with
            // null.
            Json values = Json::array();
            for (const QString& value : request.queryValues(QStringLiteral("q"))) {
                values.push_back(value.toStdString());
            }
            r.json(200, Json{{"values", values}});
        });
        router.post("/json", [](const HttpRequest& request, Responder r) {
            // The handler sends nothing when no body comes back, so the 400 that the tests expect
            // has to be sent by readJsonBody through the responder it is given.
            if (const std::optional<Json> body = service::readJsonBody(request, r)) {
                r.json(201, *body);
            }
        });
    }
    // The client goes first, so its connections are closed before the service they lead to is
    // destroyed.
    void cleanup() {
        delete network_;
        fixture_.reset();
    }

    // Rows whose outcome is not Found leave route and params empty, because the test stops before
    // comparing them.
    void matchesOnTheRawPath_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Router::Outcome>("outcome");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("params");  // "name=value" pairs joined by "&"
        using O = Router::Outcome;
        QTest::newRow("literal path") << QByteArray("GET") << QByteArray("/api/health") << O::Found
                                      << "health" << QByteArray();
        // The path is split before it is decoded. Decoding first would turn %2F into a slash and
        // make six segments out of five, and the route would no longer match.
        QTest::newRow("encoded slash stays inside the segment")
            << QByteArray("GET") << QByteArray("/api/webchat/mail/messages/AAk%2FBB%2B%3D")
            << O::Found << "message" << QByteArray("id=AAk%2FBB%2B%3D");
        QTest::newRow("a real slash is a separator")
            << QByteArray("GET") << QByteArray("/api/webchat/mail/messages/AAk/BB") << O::NotFound
            << QString() << QByteArray();
        // The test adds /api/clienti/:id before /api/clienti/nuovo, so taking the first route that
        // fits would run "cliente" here.
        QTest::newRow("literal beats a parameter added before it")
            << QByteArray("GET") << QByteArray("/api/clienti/nuovo") << O::Found << "nuovo"
            << QByteArray();
        QTest::newRow("parameter")
            << QByteArray("GET") << QByteArray("/api/clienti/42") << O::Found << "cliente"
            << QByteArray("id=42");
        QTest::newRow("two parameters")
            << QByteArray("GET") << QByteArray("/api/cantieri/7/foto/a%20b") << O::Found << "foto"
            << QByteArray("cantiere=7&foto=a%20b");
        // The literal nuovo exists for GET alone. A literal of another method must not end the
        // search, so DELETE falls through to the parameter route with id=nuovo.
        QTest::newRow("other method on a parameter path")
            << QByteArray("DELETE") << QByteArray("/api/clienti/nuovo") << O::Found << "elimina"
            << QByteArray("id=nuovo");
        // The path fits the GET and DELETE routes, which makes this a wrong method rather than an
        // unknown path.
        QTest::newRow("known path, unknown method")
            << QByteArray("POST") << QByteArray("/api/clienti/42") << O::MethodNotAllowed
            << QString() << QByteArray();
        // A parameter needs at least one character; otherwise this path would run the handler with
        // an empty id.
        QTest::newRow("empty segment is no parameter")
            << QByteArray("GET") << QByteArray("/api/clienti/") << O::NotFound << QString()
            << QByteArray();
        QTest::newRow("trailing slash is another path")
            << QByteArray("GET") << QByteArray("/api/health/") << O::NotFound << QString()
            << QByteArray();
        // HTTP method names are case-sensitive, so "get" is a different method on a known path.
        QTest::newRow("method is case-sensitive")
            << QByteArray("get") << QByteArray("/api/health") << O::MethodNotAllowed << QString()
            << QByteArray();
    }

    void matchesOnTheRawPath() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(Router::Outcome, outcome);
        QFETCH(QString, route);
        QFETCH(QByteArray, params);

        Router router;
        QString ran;
        // Makes a handler that records its own name in ran, which tells the test which route was
        // chosen. The name is kept as a pointer, so it has to be a string literal or something
        // else that outlives the router.
        const auto named = [&ran](const char* name) {
            return [&ran, name](const HttpRequest&, Responder) {
                ran = name;
            };
        };
        router.get("/api/health", named("health"));
        router.get("/api/webchat/mail/messages/:id", named("message"));
        // Keep this ahead of the nuovo route: the row about literals proves something only in this
        // order.
        router.get("/api/clienti/:id", named("cliente"));
        router.get("/api/clienti/nuovo", named("nuovo"));
        router.del("/api/clienti/:id", named("elimina"));
        router.get("/api/cantieri/:cantiere/foto/:foto", named("foto"));

        const Router::Match match = router.match(method, path);
        QCOMPARE(match.outcome, outcome);
        if (outcome != Router::Outcome::Found)
            return;
        // match returns the handler without running it. An empty request and responder will do
        // here, since the named handlers use neither.
        match.handler(HttpRequest(), Responder());
        QCOMPARE(ran, route);
        QByteArrayList found;
        // Joins the captured values still encoded: /api/cantieri/7/foto/a%20b becomes
        // cantiere=7&foto=a%20b.
        for (const auto& [name, value] : match.params) found << name + '=' + value;
        QCOMPARE(found.join('&'), params);
    }

    void methodNotAllowedListsTheMethods() {
        Router router;
        router.get("/api/clienti/:id", [](const HttpRequest&, Responder) {});
        router.del("/api/clienti/:id", [](const HttpRequest&, Responder) {});
        const Router::Match match = router.match("PATCH", "/api/clienti/1");
        // The comparison depends on order, and GET before DELETE is the order in which the routes
        // were added, not the alphabetical one. The outer parentheses keep the comma inside the
        // braces from splitting the macro's arguments.
        QCOMPARE(match.allowedMethods, (QByteArrayList{"GET", "DELETE"}));
    }

    // Takes the encoded path through client and server, either of which could decode it on the
    // way. In the decoded form %2F, %2B and %3D become /, + and =.
    void encodedSegmentReachesItsRouteOverHttp() {
        const test::HttpResult result =
            test::fetch(*network_, fixture_->url("/api/webchat/mail/messages/AAk%2FBB%2B%3D"));
        QCOMPARE(result.status, 200);
        QCOMPARE(result.json(), (Json{{"raw", "AAk%2FBB%2B%3D"}, {"decoded", "AAk/BB+="}}));
    }

    void queryIsReadWithFormRules_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("plus is a blank") << QByteArray("q=a+b") << QStringList{"a b"};
        QTest::newRow("encoded plus is a plus") << QByteArray("q=a%2Bb") << QStringList{"a+b"};
        QTest::newRow("encoded blank") << QByteArray("q=a%20b") << QStringList{"a b"};
        QTest::newRow("UTF-8") << QByteArray("q=%E2%82%AC+5") << QStringList{"€ 5"};
        // Splitting at & and = has to come before decoding, or this one value would fall apart
        // into a q and a b.
        QTest::newRow("encoded separators") << QByteArray("q=a%26b%3Dc") << QStringList{"a&b=c"};
        QTest::newRow("empty value") << QByteArray("q=") << QStringList{""};
        // A name without an equals sign still counts as present, with an empty value, just like
        // "q=".
        QTest::newRow("name alone") << QByteArray("q") << QStringList{""};
        QTest::newRow("repeated") << QByteArray("q=1&x=2&q=3") << QStringList{"1", "3"};
        // Names are compared whole, so qq is not q, and a q standing as a value does not count.
        QTest::newRow("other names only") << QByteArray("qq=1&x=q") << QStringList{};
        // %71 is the letter q: names are decoded before they are compared.
        QTest::newRow("encoded name") << QByteArray("%71=named") << QStringList{"named"};
    }

    void queryIsReadWithFormRules() {
        QFETCH(QByteArray, query);
        QFETCH(QStringList, values);
        const test::HttpResult result = test::fetch(*network_, fixture_->url("/query?" + query));
        QCOMPARE(result.status, 200);
        const Json answer = result.json();
        QStringList got;
        for (const Json& value : answer["values"]) {
            got << QString::fromStdString(value.get<std::string>());
        }
        QCOMPARE(got, values);
    }

    void unknownPathAndMethodAnswerJson_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("allow");
        QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/api/nothing") << 404
                                      << "Risorsa non trovata." << QByteArray();
        QTest::newRow("unknown path with a query")
            << QByteArray("GET") << QByteArray("/api/nothing?x=1") << 404 << "Risorsa non trovata."
            << QByteArray();
        // No route for /api/health is added in init, so this row relies on the service bringing
        // its own, for GET alone.
        QTest::newRow("known path, other method")
            << QByteArray("DELETE") << QByteArray("/api/health") << 405 << "Metodo non consentito."
            << QByteArray("GET");
    }

    void unknownPathAndMethodAnswerJson() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QByteArray, allow);
        const test::HttpResult result = test::fetch(*network_, fixture_->url(path), method);
        QCOMPARE(result.status, status);
        QCOMPARE(result.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(result.json(), (Json{{"message", message.toStdString()}}));
        // A header that was not sent is expected to read as empty, which is how the 404 rows check
        // that no Allow is given.
        QCOMPARE(result.header("allow"), allow);
    }

    void jsonBodyKeepsOrderAndNumberKinds() {
        // In a raw string the backslash is kept, so the service receives the six characters of the
        // escape and has to decode them itself.
        const QByteArray sent = R"({"zeta":1,"alfa":2.0,"nome":"Ferri \u00e8","lista":[3,3.5]})";
        const test::HttpResult result =
            test::fetch(*network_, fixture_->url("/json"), "POST", sent,
                        {{"Content-Type", "application/json"}});
        QCOMPARE(result.status, 201);
        QCOMPARE(result.header("content-type"), QByteArray("application/json; charset=utf-8"));
        // Compared as bytes, because parsed numbers 2.0 and 2 are equal and the change would go
        // unnoticed. The escape comes back as the letter itself.
        QCOMPARE(result.body,
                 QByteArray(R"({"zeta":1,"alfa":2.0,"nome":"Ferri è","lista":[3,3.5]})"));
    }

    void bodyThatIsNotJsonIs400_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut off") << QByteArray("{\"nome\":\"Giu");
        // The body starts with a complete value, so a parser that stops there would accept it; the
        // whole body has to be one value.
        QTest::newRow("trailing garbage") << QByteArray(R"({"a":1} x)");
        // The bytes FF and FE never occur in UTF-8, although the quotes around them make the body
        // look like a JSON string.
        QTest::newRow("not UTF-8") << QByteArray("\"\xff\xfe\"");
    }

    void bodyThatIsNotJsonIs400() {
        QFETCH(QByteArray, body);
        const test::HttpResult result =
            test::fetch(*network_, fixture_->url("/json"), "POST", body);
        QCOMPARE(result.status, 400);
        QVERIFY(result.json()["message"].is_string());
    }

    void bodyNestedTooDeepIs400_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Taken from the service, so the rows on both sides of the limit move with it.
        const int limit = service::kMaxJsonDepth;
        QTest::newRow("arrays at the limit") << nested("[", "]", limit) << 201;
        QTest::newRow("arrays one past the limit") << nested("[", "]", limit + 1) << 400;
        QTest::newRow("objects at the limit") << nested(R"({"a":)", "}", limit, "1") << 201;
        QTest::newRow("objects one past the limit")
            << nested(R"({"a":)", "}", limit + 1, "1") << 400;
        // Deep enough that code calling itself once per level could run out of stack, which would
        // end the process rather than give a 400.
        QTest::newRow("a hundred thousand deep") << nested("[", "]", 100'000) << 400;
        // The real depth is exactly the limit; the thousand brackets are text and must not be
        // counted.
        QTest::newRow("brackets inside a string")
            << nested("[", "]", limit, '"' + QByteArray(1000, '[') + '"') << 201;
        // If the escaped quote were taken as the end of the string, the 16 braces after it would
        // count and push the depth past the limit.
        QTest::newRow("escaped quote keeps the string open")
            << nested("[", "]", limit, "\"\\\"" + QByteArray(16, '{') + '"') << 201;
        // The string holds one escaped backslash and then really ends. Reading its closing quote
        // as escaped would hide the arrays that follow, whose depth with the outer one is the
        // limit plus one.
        QTest::newRow("escaped backslash before the closing quote")
            << nested("[", "]", 1, R"("\\",)" + nested("[", "]", limit)) << 400;
        // The limit is passed before the string begins, so closing brackets inside it cannot bring
        // the body back under it.
        QTest::newRow("closing brackets inside a string")
            << nested("[", "]", limit + 1, '"' + QByteArray(1000, ']') + '"') << 400;
    }

    void bodyNestedTooDeepIs400() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const test::HttpResult result =
            test::fetch(*network_, fixture_->url("/json"), "POST", body);
        QCOMPARE(result.status, status);
        if (status == 201) {
            QCOMPARE(result.json(), Json::parse(body.toStdString()));
        } else {
            QVERIFY(result.json()["message"].is_string());
        }
        // Asked after each body, accepted or refused, to show that the service is still running
        // and answering.
        QCOMPARE(test::fetch(*network_, fixture_->url("/api/health")).status, 200);
    }
};

// The class is declared in a .cpp file, so the output of moc has to be included below; without it
// the meta-object that QtTest uses to find the slots would not be linked in.
VELLUTARA_TEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
