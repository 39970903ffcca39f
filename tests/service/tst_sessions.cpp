// Cookie sessions: started on an answer, recognised on the next request, ended.

#include "http_probe.h"
#include "service_fixture.h"
#include "suite_main.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QtTest>

using namespace vellutara;
using service::HttpRequest;
using service::Json;
using service::Responder;
using test::ServiceFixture;

// Follows a cookie session over HTTP from sign-in through recognition to its end. Three small
// routes stand in for the real ones: /login starts a session, /me answers its data or 401, and
// /logout ends it. The network manager's cookie jar carries the cookie from one call to the next,
// while a second manager or a handwritten Cookie header plays another client. Service and manager
// are new for each test and data row, so the session counts compared here are exact.
class TestSessions : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServiceFixture> fixture_;
    QNetworkAccessManager* network_ = nullptr;

    // Sends an empty body through the shared manager, so cookies that earlier calls received go
    // along unless the jar has dropped them.
    test::HttpResult call(const QByteArray& method, const QByteArray& path,
                          const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
        return test::fetch(*network_, fixture_->url(path), method, {}, headers);
    }

private Q_SLOTS:
    void init() {
        fixture_ = std::make_unique<ServiceFixture>();
        network_ = new QNetworkAccessManager(this);
        service::Router& router = fixture_->service().router();
        service::Sessions& sessions = fixture_->service().sessions();
        router.post("/login", [&sessions](const HttpRequest&, Responder r) {
            // Has to come before the answer is sent, because the session's cookie travels in that
            // answer's headers. The same goes for end in /logout.
            sessions.start(r, Json{{"userId", 1}});
            r.json(200, Json{{"ok", true}});
        });
        router.get("/me", [&sessions](const HttpRequest& request, Responder r) {
            // A null pointer means that the request carries no live session; the 401 that the
            // tests look for is this handler's own.
            const service::Session* session = sessions.find(request);
            if (!session) {
                r.error(401, QStringLiteral("Non autenticato"));
                return;
            }
            r.json(200, session->data);
        });
        router.post("/logout", [&sessions](const HttpRequest& request, Responder r) {
            sessions.end(request, r);
            r.json(200, Json{{"ok", true}});
        });
    }
    void cleanup() {
        delete network_;
        fixture_.reset();
    }

    void cookieCarriesARandomTokenAndItsAttributes() {
        const test::HttpResult first = call("POST", "/login");
        const QByteArray cookie = first.header("set-cookie");
        // Anchored at both ends, so an added, dropped or reordered attribute fails the test. The
        // token is 64 lower-case hex digits, which is 32 bytes.
        const QRegularExpression shape(
            QStringLiteral("^vn_session=([0-9a-f]{64}); Path=/; HttpOnly; SameSite=Lax$"));
        const QRegularExpressionMatch match = shape.match(QString::fromLatin1(cookie));
        QVERIFY2(match.hasMatch(), cookie.constData());

        // A second sign-in from a client without cookies gets a token of its own.
        QNetworkAccessManager other;
        const test::HttpResult second = test::fetch(other, fixture_->url("/login"), "POST");
        const QRegularExpressionMatch secondMatch =
            shape.match(QString::fromLatin1(second.header("set-cookie")));
        QVERIFY(secondMatch.hasMatch());
        QVERIFY(secondMatch.captured(1) != match.captured(1));
        // The second sign-in must not replace the first: both sessions are alive.
        QCOMPARE(fixture_->service().sessions().count(), 2);
    }

    void sessionIsRecognisedThenEnded() {
        QCOMPARE(call("GET", "/me").status, 401);
        QCOMPARE(call("POST", "/login").status, 200);

        const test::HttpResult me = call("GET", "/me");
        QCOMPARE(me.status, 200);
        QCOMPARE(me.json(), (Json{{"userId", 1}}));

        // Asks the jar what it would send to /me. The cookie was set by /login, and its Path=/
        // makes it valid here too.
        const QList<QNetworkCookie> sent =
            network_->cookieJar()->cookiesForUrl(fixture_->url("/me"));
        QCOMPARE(sent.size(), 1);
        // Kept before signing out, since the jar is about to lose it and the token is tried once
        // more at the end.
        const QByteArray token = sent.first().value();

        const test::HttpResult out = call("POST", "/logout");
        // An empty value with Max-Age=0 makes the client drop its cookie, which the emptied jar
        // confirms.
        QVERIFY(out.header("set-cookie").startsWith("vn_session=; Max-Age=0; "));
        QVERIFY(network_->cookieJar()->cookiesForUrl(fixture_->url("/me")).isEmpty());
        QCOMPARE(call("GET", "/me").status, 401);

        // The service forgot the token, not only the client.
        QCOMPARE(call("GET", "/me", {{"Cookie", "vn_session=" + token}}).status, 401);
        QCOMPARE(fixture_->service().sessions().count(), 0);
    }

    void sessionIsFoundAmongOtherCookies() {
        call("POST", "/login");
        const QByteArray token =
            network_->cookieJar()->cookiesForUrl(fixture_->url("/me")).value(0).value();
        // Has a jar of its own, so the handwritten header is the one source of the token. The
        // service must find the name after another cookie and end the value at the next semicolon.
        QNetworkAccessManager other;
        const test::HttpResult me =
            test::fetch(other, fixture_->url("/me"), "GET", {},
                        {{"Cookie", "theme=dark; vn_session=" + token + "; lang=it"}});
        QCOMPARE(me.status, 200);
    }

    // TOKEN in a row stands for the token of a session that the test starts itself.
    void unknownOrExpiredCookieIsNoSession_data() {
        QTest::addColumn<QByteArray>("cookie");
        QTest::addColumn<bool>("expireFirst");
        // Has the right length and characters, so it is refused because no session has it and not
        // for its shape.
        QTest::newRow("unknown token") << QByteArray("vn_session=" + QByteArray(64, 'a')) << false;
        QTest::newRow("empty token") << QByteArray("vn_session=") << false;
        // The token is a live one here; just the cookie's name is wrong.
        QTest::newRow("other cookie name") << QByteArray("session=TOKEN") << false;
        QTest::newRow("expired session") << QByteArray("vn_session=TOKEN") << true;
    }

    void unknownOrExpiredCookieIsNoSession() {
        QFETCH(QByteArray, cookie);
        QFETCH(bool, expireFirst);
        service::Sessions& sessions = fixture_->service().sessions();
        // Set before the session starts, so that a lifetime of zero has run out by the time the
        // request arrives.
        if (expireFirst)
            sessions.setLifetime(std::chrono::milliseconds(0));
        // Started directly and not through /login, so the shared jar stays empty and the row's
        // header is the one cookie sent.
        Responder unused;
        const QByteArray token = sessions.start(unused, Json{{"userId", 1}}).token;
        cookie.replace("TOKEN", token);
        QCOMPARE(call("GET", "/me", {{"Cookie", cookie}}).status, 401);
        // An expired session is no longer counted, while a request with a wrong cookie leaves the
        // live one in place.
        QCOMPARE(sessions.count(), expireFirst ? 0 : 1);
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestSessions)
#include "tst_sessions.moc"
