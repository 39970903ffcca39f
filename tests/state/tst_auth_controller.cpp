// The session against the stand-in service, with a real ApiClient: sign-in and its outcomes,
// two-factor code and enrolment, the 401 rule and the sign-in over an ended session, the active
// company, sign-out, the start-up reset, late answers, and the reset of session-scoped data.

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/cookie_store.h"
#include "core/session_scoped.h"
#include "demo_accounts.h"
#include "service_fixture.h"
#include "state/auth_provider.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QCoreApplication>
#include <QNetworkCookie>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using service::ControlRule;
using test::runTask;
using test::waitUntil;

namespace {

// One password serves all four accounts below, so a test chooses the kind of sign-in by the e-mail
// alone.
const QString kDemoPassword = demo::kPassword;
const QString kDemo = demo::kOwnerEmail;       // two-factor on
const QString kNuovo = demo::kEnrolEmail;      // must enrol
const QString kBloccato = demo::kLockedEmail;  // locked
const QString kUfficio = demo::kOfficeEmail;   // password alone
const QString kDemoCode = demo::kTotpCode;
const QString kEnrolmentCode = demo::kEnrolCode;

// The path from which the session is read. Rules on it break the read after an accepted login, and
// the number of requests to it shows whether a read was made.
const QString kMe = QStringLiteral("/api/webchat/auth/me");
// One text covers a wrong password, an unknown e-mail and, at the login step, a service that
// cannot be reached.
const QString kServizio = QStringLiteral("Credenziali non valide o servizio non raggiungibile.");
// For answers that arrive with a good status but are not JSON or lack the expected shape.
const QString kUnreadable = QStringLiteral("Risposta del server non valida.");
// Shown when the session read is answered with 401 straight after the sign-in went through:
// nothing is left to resume.
const QString kSessionGone =
    QStringLiteral("La sessione non è più valida: accedi di nuovo con email e password.");

// Turns each outcome into one line of text, so that a single comparison covers both its kind and
// its message and a failure prints something readable. A LoginFailed with startOver set gives
// "start over: " and the message; without it, "failed: ".
QString describe(const LoginResult& result) {
    if (std::holds_alternative<LoginOk>(result))
        return QStringLiteral("ok");
    if (std::holds_alternative<LoginTotp>(result))
        return QStringLiteral("totp");
    if (std::holds_alternative<LoginTotpSetup>(result))
        return QStringLiteral("totp setup");
    if (const auto* unread = std::get_if<LoginSessionUnread>(&result))
        return QStringLiteral("session unread: ") + unread->message;
    // The last case is taken for granted: std::get throws if the variant holds anything else, so
    // an outcome added later needs its own branch above.
    const LoginFailed& failed = std::get<LoginFailed>(result);
    return (failed.startOver ? QStringLiteral("start over: ") : QStringLiteral("failed: ")) +
           failed.message;
}

// Runs a task that has to fail and returns its ApiError for inspection. Success ends in a
// runtime_error, so it cannot pass for a failure, and exceptions of other types go through
// unchanged.
template <class T>
ApiError failureOf(QCoro::Task<T> task) {
    try {
        // A QCoro task can be moved but not copied, hence the parameter by value and the move.
        runTask(std::move(task));
    } catch (const ApiError& error) {
        return error;
    }
    throw std::runtime_error("the request was expected to fail");
}

// Returns the text of a logic_error, or "no error" when the call succeeds, so either case ends in
// an ordinary comparison of strings.
template <class F>
QString logicErrorOf(F&& call) {
    try {
        call();
    } catch (const std::logic_error& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("no error");
}

// Finds an address where nothing listens: the system picks a free port for the probe, and once the
// probe is closed, a connection to that port is refused at once instead of timing out.
QUrl closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

// Without "times" the rule garbles a single answer, so a test can repeat the same call and get the
// real one.
Json malformed(const char* method, const char* path) {
    return Json{{"method", method}, {"path", path}, {"action", "malformed"}};
}

// A null body means that the rule carries none. Json::object() is different: it sends {} with no
// message in it, and the client then falls back on its own text, such as "Richiesta non riuscita
// (500).".
Json statusRule(const char* method, const char* path, int status, Json body = nullptr) {
    Json json{{"method", method}, {"path", path}, {"action", "status"}, {"status", status}};
    if (!body.is_null())
        json["body"] = std::move(body);
    return json;
}

// Rules travel through the data tables as text, since a row may hold a list of them, a single one
// or none.
QByteArray jsonBytes(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

}  // namespace

// Drives the auth controller through a real ApiClient against a service run in the same process. A
// test normally calls bootstrap() first, which takes the state from loading to signed out, then
// signs in and checks three places: the state, the cookies the client holds, and the requests or
// sessions the service has. The container gives the controller its client through an override, and
// both are rebuilt by startApp(), which stands for a new run of the App. Control rules make chosen
// requests fail or arrive late.
class TestAuthController : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceFixture> service_;
    // Holds the cookie files on disk. It outlives a call to startApp(), so the second run in a
    // test finds what the first one stored.
    std::unique_ptr<QTemporaryDir> folder_;
    // Owned here; the container below knows it just as a plain pointer.
    std::unique_ptr<ApiClient> client_;
    // Declared after the client, so it is also destroyed before it if cleanup() does not get to do
    // so.
    std::unique_ptr<kit::ProviderContainer> container_;

    // The App as the entry point starts it: one client, the provider overridden with it.
    void startApp(const QUrl& base) {
        // The old container points to the old client, so it has to go before client_ is replaced.
        container_.reset();
        ApiClientConfig config;
        config.baseUrl = base;
        // The same folder at every start, which is what carries a session's cookie from one run to
        // the next.
        config.cookieFolder = folder_->filePath(QStringLiteral("cookies"));
        client_ = std::make_unique<ApiClient>(config);
        // The override is the only way to supply the client: read without one, apiClientProvider
        // throws.
        container_ = std::make_unique<kit::ProviderContainer>(
            std::vector<kit::Override>{apiClientProvider.overrideWithValue(client_.get())});
    }
    // Looked up at each call, because startApp() replaces the container and a stored reference
    // would then dangle.
    AuthController& auth() { return container_->notifier(authProvider); }
    // Returns a copy, so a test can keep it as a snapshot and compare it with the state after
    // later steps.
    AuthState state() { return container_->read(authProvider); }

    // Asks for the cookies that would go out with a request to the service, so one stored for some
    // other address would not count.
    bool hasCookies() const {
        return !client_->cookieStore().cookiesForUrl(service_->baseUrl()).isEmpty();
    }
    // The requests to exactly this path, query aside, in the order of arrival. Requests answered
    // or dropped by a rule are among them.
    QList<service::ReceivedRequest> sent(const QString& path) const {
        QList<service::ReceivedRequest> matching;
        for (const auto& request : service_->received()) {
            if (request.path == path)
                matching << request;
        }
        return matching;
    }
    // At least one request to this path must have been received, and its body must be JSON: last()
    // must not be called on an empty list, and parse throws on other text.
    Json lastBody(const QString& path) const {
        return Json::parse(sent(path).last().body.toStdString());
    }

    // For accounts that need no code. A failed check returns from this helper only: the test is
    // marked as failed but its next lines still run.
    void signIn(const QString& email) {
        const LoginResult result = runTask(auth().login(email, kDemoPassword));
        QCOMPARE(describe(result), QStringLiteral("ok"));
    }
    // The demo account's full sign-in: the password gives a pendingId, and the code sent with it
    // opens the session.
    void signInWithCode() {
        const LoginResult result = runTask(auth().login(kDemo, kDemoPassword));
        QVERIFY(std::holds_alternative<LoginTotp>(result));
        const QString pendingId = std::get<LoginTotp>(result).pendingId;
        QCOMPARE(describe(runTask(auth().loginTotp(pendingId, kDemoCode, false))), "ok");
    }
    // A request that the service answers with 401.
    void answer401() {
        // The path has nothing to do with signing in. The controller has to notice a 401 on any
        // request that goes through the client, not just on its own.
        service_->addRule(statusRule("GET", "/api/health", 401));
        QCOMPARE(failureOf(client_->get(QStringLiteral("/api/health"))).status(),
                 std::optional<int>(401));
    }

private Q_SLOTS:
    // Stops short of bootstrap(), so the state is still loading and a test can look at that phase
    // first.
    void init() {
        service_ = std::make_unique<test::ServiceFixture>();
        folder_ = std::make_unique<QTemporaryDir>();
        startApp(service_->baseUrl());
    }
    // Takes things down in the reverse order of their use: the container, the client it points to,
    // the service the client talks to, and last the folder with the cookie files.
    void cleanup() {
        container_.reset();
        client_.reset();
        service_.reset();
        folder_.reset();
    }

    // Without the override the client provider throws, and the auth provider fails with the same
    // text because it reads the client. A forgotten override therefore shows at the first read.
    void theClientProviderNeedsTheStartUpOverride() {
        kit::ProviderContainer bare;
        QCOMPARE(logicErrorOf([&] { bare.read(apiClientProvider); }),
                 QStringLiteral("ApiClient non inizializzato"));
        QCOMPARE(logicErrorOf([&] { bare.read(authProvider); }),
                 QStringLiteral("ApiClient non inizializzato"));
    }

    // Each row gives the credentials, the rules set before the login, the outcome as describe()
    // words it, and whether the state ends up signed in.
    void loginOutcomes_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("rules");  // a JSON list of control rules
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("signedIn");
        const QString locked = QStringLiteral("failed: Account temporaneamente bloccato. ");
        QTest::newRow("password alone")
            << kUfficio << kDemoPassword << QByteArray("[]") << "ok" << true;
        QTest::newRow("two-factor code")
            << kDemo << kDemoPassword << QByteArray("[]") << "totp" << false;
        QTest::newRow("enrolment")
            << kNuovo << kDemoPassword << QByteArray("[]") << "totp setup" << false;
        QTest::newRow("locked, 423") << kBloccato << kDemoPassword << QByteArray("[]")
                                     << locked + "Riprova tra 900 secondi." << false;
        // The message keeps its form without the number of seconds and shows "?" in its place.
        QTest::newRow("locked, 423 without retryAfterSec")
            << kUfficio << kDemoPassword
            << jsonBytes(Json::array({statusRule("POST", "/api/webchat/auth/login", 423,
                                                 Json{{"error", "account_locked"}})}))
            << locked + "Riprova tra ? secondi." << false;
        // A lock is recognised by the error in the body, so it counts even when it comes with
        // status 200.
        QTest::newRow("locked, 200")
            << kUfficio << kDemoPassword
            << jsonBytes(Json::array(
                   {statusRule("POST", "/api/webchat/auth/login", 200,
                               Json{{"error", "account_locked"}, {"retryAfterSec", 30}})}))
            << locked + "Riprova tra 30 secondi." << false;
        // A good status with an unknown "status" value is a failure and not a sign-in, and its
        // text is the shorter one without the mention of the service.
        QTest::newRow("an answer of no known kind")
            << kUfficio << kDemoPassword
            << jsonBytes(Json::array(
                   {statusRule("POST", "/api/webchat/auth/login", 200, Json{{"status", "altro"}})}))
            << "failed: Credenziali non valide." << false;
        QTest::newRow("wrong password")
            << kDemo << "cantiere2026!" << QByteArray("[]") << "failed: " + kServizio << false;
        QTest::newRow("unknown e-mail") << "chi@vellutara.it" << kDemoPassword << QByteArray("[]")
                                        << "failed: " + kServizio << false;
        QTest::newRow("an answer that is not JSON")
            << kUfficio << kDemoPassword
            << jsonBytes(Json::array({malformed("POST", "/api/webchat/auth/login")}))
            << "failed: " + kUnreadable << false;
        // The pair was accepted: only the session is left to read.
        QTest::newRow("ok, but the session cannot be read")
            << kUfficio << kDemoPassword
            << jsonBytes(
                   Json::array({statusRule("GET", "/api/webchat/auth/me", 500, Json::object())}))
            << "session unread: Richiesta non riuscita (500)." << false;
        // The answer is valid JSON, but "user" is a number where an object is expected, so it is
        // treated like an unreadable one.
        QTest::newRow("ok, but the session has no user object")
            << kUfficio << kDemoPassword
            << jsonBytes(
                   Json::array({statusRule("GET", "/api/webchat/auth/me", 200, Json{{"user", 5}})}))
            << "session unread: " + kUnreadable << false;
        // A 401 is kept apart from the other failed reads: reading again cannot help, so the user
        // must start over.
        QTest::newRow("ok, but the session is gone")
            << kUfficio << kDemoPassword
            << jsonBytes(
                   Json::array({statusRule("GET", "/api/webchat/auth/me", 401, Json::object())}))
            << "start over: " + kSessionGone << false;
    }
    void loginOutcomes() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QByteArray, rules);
        QFETCH(QString, expected);
        QFETCH(bool, signedIn);
        // Comes before the login so that the state is already "unauthenticated"; a failed sign-in
        // has to leave it there.
        auth().bootstrap();
        for (const Json& each : Json::parse(rules.toStdString())) service_->addRule(each);

        const LoginResult result = runTask(auth().login(email, password));
        QCOMPARE(describe(result), expected);
        // A pending code and an unread session are not yet a sign-in: among these rows the state
        // changes for the plain "ok" alone.
        QCOMPARE(state().status(),
                 signedIn ? AuthStatus::authenticated : AuthStatus::unauthenticated);
        if (const auto* code = std::get_if<LoginTotp>(&result))
            QVERIFY(!code->pendingId.isEmpty());
        if (const auto* setup = std::get_if<LoginTotpSetup>(&result)) {
            QVERIFY(!setup->pendingId.isEmpty());
            // The otpauth form is the one that authenticator apps read, usually from a QR code, so
            // it has to arrive complete.
            QVERIFY(setup->otpauthUri.startsWith(QStringLiteral("otpauth://totp/")));
            QVERIFY(setup->otpauthUri.contains(QStringLiteral("secret=JBFHX9CSUMMI2IFV")));
        }
    }

    // The e-mail is sent just as typed, with spaces and capitals, and the service accepts it. The
    // state then shows the address from the session read, not the typed one.
    void loginSendsTheCredentialsAsGivenAndReadsTheSession() {
        auth().bootstrap();
        signIn(QStringLiteral(" Ufficio@vellutara.it "));
        QVERIFY(lastBody(QStringLiteral("/api/webchat/auth/login")) ==
                (Json{{"email", " Ufficio@vellutara.it "}, {"password", demo::kPassword}}));
        const AuthState signedIn = state();
        QVERIFY(signedIn.user() == (Me{4, kUfficio, QStringLiteral("Chiara Galli")}));
        QCOMPARE(signedIn.companies().size(), size_t(1));
        const UserCompany& company = signedIn.companies().front();
        QCOMPARE(company.slug, QStringLiteral("edil-ferri"));
        QCOMPARE(company.piva, std::optional<QString>("04821730167"));
        QCOMPARE(company.accessRole, QStringLiteral("Amministrazione"));
        // The account has one company, and it counts as the active one without having been chosen.
        QCOMPARE(signedIn.activeCompany()->slug, QStringLiteral("edil-ferri"));
        QVERIFY(hasCookies());
    }

    // Both kinds of code go through loginTotp(). The flag picks the path and the wording of a
    // refusal, so the rows differ in just these.
    void twoFactorCode_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("enrolling");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("refused");
        QTest::newRow("code") << kDemo << kDemoCode << false << "/api/webchat/auth/login/totp"
                              << "Codice 2FA non valido. Riprova.";
        QTest::newRow("enrolment")
            << kNuovo << kEnrolmentCode << true << "/api/webchat/auth/login/totp-setup"
            << "Codice non valido. Riprova.";
    }
    void twoFactorCode() {
        QFETCH(QString, email);
        QFETCH(QString, code);
        QFETCH(bool, enrolling);
        QFETCH(QString, path);
        QFETCH(QString, refused);
        auth().bootstrap();
        const LoginResult first = runTask(auth().login(email, kDemoPassword));
        // The variant must hold the kind that the row expects; std::get throws otherwise, and the
        // test ends there.
        const QString pendingId = enrolling ? std::get<LoginTotpSetup>(first).pendingId
                                            : std::get<LoginTotp>(first).pendingId;

        QCOMPARE(
            describe(runTask(auth().loginTotp(pendingId, QStringLiteral("000000"), enrolling))),
            "failed: " + refused);
        QCOMPARE(state().status(), AuthStatus::unauthenticated);
        // The pendingId goes back to the service unchanged, next to the code that was typed.
        QVERIFY(lastBody(path) ==
                (Json{{"pendingId", pendingId.toStdString()}, {"code", "000000"}}));

        // The pending sign-in survives a wrong code.
        QCOMPARE(describe(runTask(auth().loginTotp(pendingId, code, enrolling))), "ok");
        QCOMPARE(state().status(), AuthStatus::authenticated);
        QCOMPARE(state().user()->email, email);

        // The service keeps the enrolment: the next sign-in asks for the code.
        runTask(auth().logout());
        // True for both rows: the account that had to enrol was "totp setup" at its first login
        // and is "totp" now.
        QCOMPARE(describe(runTask(auth().login(email, kDemoPassword))), QStringLiteral("totp"));
    }

    // These failures say nothing about the code itself, so their messages must not claim that it
    // was wrong.
    void codeFailuresThatAreNotRefusals_data() {
        QTest::addColumn<QByteArray>("failure");  // one control rule
        QTest::addColumn<QString>("expected");
        QTest::newRow("connection dropped")
            << QByteArray(R"({"method": "POST", "path": "/api/webchat/auth/login/totp",
                              "action": "drop", "times": 2})")
            << "failed: Richiesta non riuscita (errore di rete).";
        QTest::newRow("fault of the service")
            << jsonBytes(statusRule("POST", "/api/webchat/auth/login/totp", 500,
                                    Json{{"message", "Verifica del codice non disponibile."}}))
            << "failed: Verifica del codice non disponibile.";
        QTest::newRow("an answer that is not JSON")
            << jsonBytes(malformed("POST", "/api/webchat/auth/login/totp"))
            << "failed: " + kUnreadable;
    }
    // Sends the right code twice: the rule spoils the first attempt, and the second has to succeed
    // with the same pendingId.
    void codeFailuresThatAreNotRefusals() {
        QFETCH(QByteArray, failure);
        QFETCH(QString, expected);
        auth().bootstrap();
        const LoginResult first = runTask(auth().login(kDemo, kDemoPassword));
        const QString pendingId = std::get<LoginTotp>(first).pendingId;
        service_->addRule(Json::parse(failure.toStdString()));
        QCOMPARE(describe(runTask(auth().loginTotp(pendingId, kDemoCode, false))), expected);
        QCOMPARE(state().status(), AuthStatus::unauthenticated);
        // The service never took the code: the pending sign-in still takes it.
        QCOMPARE(describe(runTask(auth().loginTotp(pendingId, kDemoCode, false))), "ok");
    }

    // The rules hit the session read that follows an accepted code. The last column tells what a
    // second read should give.
    void aSessionUnreadAfterTheCodeIsReadAgain_data() {
        QTest::addColumn<QByteArray>("failure");  // one control rule on the session read
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("again");  // the next read, without the failure
        QTest::newRow("fault of the service")
            << jsonBytes(statusRule("GET", "/api/webchat/auth/me", 503, Json::object()))
            << "session unread: Richiesta non riuscita (503)."
            << "ok";
        // A GET that is closed unanswered is sent once more by the network manager, so the rule
        // has to drop both attempts for the client to see the failure.
        QTest::newRow("connection dropped")
            << QByteArray(R"({"method": "GET", "path": "/api/webchat/auth/me",
                              "action": "drop", "times": 2})")
            << "session unread: Richiesta non riuscita (errore di rete)."
            << "ok";
        // The user object is fine here, but "companies" is text and not a list. One bad part makes
        // the whole answer unreadable, so no half-filled session is taken over.
        QTest::newRow("companies that are not a list")
            << jsonBytes(statusRule("GET", "/api/webchat/auth/me", 200,
                                    Json{{"user", {{"id", 1}}}, {"companies", "tutte"}}))
            << "session unread: " + kUnreadable << "ok";
        // The second read fails as well, so starting over stays the only way on.
        QTest::newRow("the session is gone")
            << jsonBytes(statusRule("GET", "/api/webchat/auth/me", 401, Json::object()))
            << "start over: " + kSessionGone << "start over: " + kSessionGone;
    }
    // The code was taken: the pending sign-in is used up, and only the session read is left.
    void aSessionUnreadAfterTheCodeIsReadAgain() {
        QFETCH(QByteArray, failure);
        QFETCH(QString, expected);
        QFETCH(QString, again);
        auth().bootstrap();
        const LoginResult first = runTask(auth().login(kDemo, kDemoPassword));
        const QString pendingId = std::get<LoginTotp>(first).pendingId;
        service_->addRule(Json::parse(failure.toStdString()));
        QCOMPARE(describe(runTask(auth().loginTotp(pendingId, kDemoCode, false))), expected);
        QCOMPARE(state().status(), AuthStatus::unauthenticated);
        // Sending the code again is refused, since the first attempt used up the pending sign-in.
        // This is why the session read needs a way of its own to be repeated.
        QCOMPARE(describe(runTask(auth().loginTotp(pendingId, kDemoCode, false))),
                 "failed: Codice 2FA non valido. Riprova.");

        // The first read used up the rule, so the row that expects a second 401 has to add it
        // again.
        if (again.startsWith(QLatin1String("start over")))
            service_->addRule(Json::parse(failure.toStdString()));
        // Counted before resumeSession() and compared after it: the call must read the session
        // without sending the code once more.
        const qsizetype codes = sent(QStringLiteral("/api/webchat/auth/login/totp")).size();
        QCOMPARE(describe(runTask(auth().resumeSession())), again);
        QCOMPARE(sent(QStringLiteral("/api/webchat/auth/login/totp")).size(), codes);
        QCOMPARE(state().status(), again == QLatin1String("ok") ? AuthStatus::authenticated
                                                                : AuthStatus::unauthenticated);
    }

    // Goes through the controller's calls with nothing listening at the address. Each ends in a
    // message or an error without a status, and none leaves the user signed in.
    void anUnreachableServiceIsSaidSo() {
        startApp(closedPort());
        auth().bootstrap();
        // The login step uses its combined text here, while the steps after it name the
        // unreachable server.
        QCOMPARE(describe(runTask(auth().login(kUfficio, kDemoPassword))), "failed: " + kServizio);
        for (bool enrolling : {false, true}) {
            // The pendingId is made up, which does not matter because no service ever sees it.
            QCOMPARE(describe(runTask(auth().loginTotp(QStringLiteral("p"), kDemoCode, enrolling))),
                     "failed: Impossibile raggiungere il server.");
        }
        QCOMPARE(describe(runTask(auth().resumeSession())),
                 "session unread: Impossibile raggiungere il server.");
        // An empty status is what tells "no answer came" from a refusal such as 401 or 403.
        QCOMPARE(failureOf(auth().refresh()).status(), std::nullopt);
        QCOMPARE(failureOf(auth().setActiveCompany(QStringLiteral("edil-ferri"))).message(),
                 QStringLiteral("Impossibile raggiungere il server."));
        // Signing out must finish even when the service cannot be told about it.
        runTask(auth().logout());
        QCOMPARE(state().status(), AuthStatus::unauthenticated);
    }

    // The passkey call answers with a fixed message. The empty list at the end shows that neither
    // it nor bootstrap() sent any request.
    void passkeysAreNotAvailableHere() {
        auth().bootstrap();
        QCOMPARE(describe(runTask(auth().loginPasskey())),
                 "failed: Le passkey su Linux non sono ancora disponibili in questa versione: "
                 "accedi con email e password.");
        QCOMPARE(state().status(), AuthStatus::unauthenticated);
        QVERIFY(service_->received().isEmpty());
    }

    // The session is marked ended, its user and company kept, so the pages stay with their
    // input; the later 401 answers change nothing.
    void a401EndsASignedInSessionOnce() {
        // Counts the notifications of the provider, which shows repeated changes that a look at
        // the final state would miss.
        int changes = 0;
        auto watch =
            container_->listen(authProvider, [&](const auto&, const AuthState&) { ++changes; });
        answer401();  // still loading: nothing changes
        QCOMPARE(state().status(), AuthStatus::loading);
        auth().bootstrap();
        answer401();  // signed out: nothing changes
        // The one change so far is bootstrap() going from loading to signed out; neither 401 added
        // to it.
        QCOMPARE(changes, 1);
        QVERIFY(!state().isExpired());
        signIn(kUfficio);
        // The whole sign-in gives one notification, so listeners do not see a half-finished state
        // between the login and the session read.
        QCOMPARE(changes, 2);
        const AuthState signedIn = state();
        QVERIFY(!signedIn.isExpired());

        answer401();
        QCOMPARE(state().status(), AuthStatus::authenticated);
        QVERIFY(state().isExpired());
        // What the pages show depends on these two values, so both have to be the same as before
        // the end.
        QCOMPARE(state().user(), signedIn.user());
        QCOMPARE(state().activeCompanySlug(), signedIn.activeCompanySlug());
        QCOMPARE(changes, 3);
        answer401();
        answer401();
        // Several requests may be under way when a session ends, and each gets its own 401. Only
        // the first may notify the listeners.
        QCOMPARE(changes, 3);
    }

    // Signing in over an ended session: the same user resumes it in the company that was in
    // use, with the session's data kept; anyone else is signed out, and their new session
    // ended at the service too.
    void aSignInOverAnEndedSession_data() {
        QTest::addColumn<QString>("company");  // switched to before the end; empty: none
        QTest::addColumn<QString>("email");    // who signs in again
        QTest::addColumn<bool>("resumed");
        QTest::newRow("same user") << QString() << kDemo << true;
        QTest::newRow("same user, other company") << "ferri-restauri" << kDemo << true;
        QTest::newRow("another user") << QString() << kUfficio << false;
        QTest::newRow("another user, other company") << "ferri-restauri" << kUfficio << false;
    }
    void aSignInOverAnEndedSession() {
        QFETCH(QString, company);
        QFETCH(QString, email);
        QFETCH(bool, resumed);
        int reads = 0;
        // Stands for any data of the session. It makes no request and counts its own runs, so the
        // count rises exactly when the tag causes a reset.
        const kit::FutureProvider<QString> companyData(
            [&reads](kit::Ref) -> QCoro::Task<QString> {
                ++reads;
                co_return QString::number(reads);
            },
            {.tags = {kSessionScoped}});
        auth().bootstrap();
        signInWithCode();
        if (!company.isEmpty())
            runTask(auth().setActiveCompany(company));
        const AuthState before = state();
        // With no company chosen, the first of the list is the active one.
        QCOMPARE(before.activeCompany()->slug,
                 company.isEmpty() ? before.companies().front().slug : company);
        // Keeps the provider in use. The wait below lets its first run finish, so that run is not
        // counted as a reset later on.
        auto watch = container_->listen(companyData, [](const auto&, const auto&) {});
        QVERIFY(waitUntil([&] { return watch.read().hasValue(); }));
        const int readsBefore = reads;

        // The service forgets every session, as on a restart.
        service_->service().sessions().clear();
        // The client still sends its old cookie, which the service no longer knows. This 401 is
        // what marks the session as ended.
        QCOMPARE(failureOf(client_->get(kMe)).status(), std::optional<int>(401));
        QVERIFY(state().isExpired());

        const LoginResult first = runTask(auth().login(email, kDemoPassword));
        // The demo account needs its code again: an ended session does not shorten the sign-in.
        if (email == kDemo) {
            QCOMPARE(describe(first), "totp");
            const QString pendingId = std::get<LoginTotp>(first).pendingId;
            QCOMPARE(describe(runTask(auth().loginTotp(pendingId, kDemoCode, false))), "ok");
        } else {
            QCOMPARE(describe(first), "ok");
        }
        // Holds in both outcomes: the session is either resumed or replaced by the signed-out
        // state, never left as ended.
        QVERIFY(!state().isExpired());
        if (resumed) {
            QCOMPARE(state().status(), AuthStatus::authenticated);
            QCOMPARE(state().user(), before.user());
            QCOMPARE(state().activeCompany()->slug, before.activeCompany()->slug);
            // The service is in that company too, so what is saved lands there.
            const Json me = runTask(client_->get(kMe));
            // A new session at the service starts without a company, so the one in use has to be
            // sent again. When none had been chosen it stays null, which jsonText gives as "null".
            QCOMPARE(jsonText(me.at("activeCompanySlug")),
                     company.isEmpty() ? QStringLiteral("null") : company);
            // Lets a reset that is merely queued run now, so that an unchanged count means that
            // none was asked for.
            QCoreApplication::processEvents();
            QCOMPARE(reads, readsBefore);
        } else {
            // The login itself succeeded, yet its result is not taken over: the previous user's
            // pages may still hold input. The new user has to sign in once more from the
            // signed-out state.
            QCOMPARE(state(), AuthState::signedOut());
            QVERIFY(!hasCookies());
            // The cookie is dropped here and the session at the service is ended as well, so
            // nothing of the second user's sign-in is left behind.
            QCOMPARE(service_->service().sessions().count(), 0);
            QVERIFY(waitUntil([&] { return reads > readsBefore; }));
        }
    }

    void activeCompanyChangesAndIsReadAgain() {
        auth().bootstrap();
        signInWithCode();
        QCOMPARE(state().companies().size(), size_t(2));
        // Nothing has been chosen yet, so the slug is empty, while activeCompany() falls back on
        // the first of the two.
        QCOMPARE(state().activeCompanySlug(), std::nullopt);
        QCOMPARE(state().activeCompany()->slug, QStringLiteral("edil-ferri"));

        runTask(auth().setActiveCompany(QStringLiteral("ferri-restauri")));
        QVERIFY(lastBody(QStringLiteral("/api/webchat/auth/active-company")) ==
                (Json{{"companySlug", "ferri-restauri"}}));
        QCOMPARE(state().activeCompanySlug(), std::optional<QString>("ferri-restauri"));
        QCOMPARE(state().activeCompany()->name,
                 QStringLiteral("Ferri Restauri e Costruzioni S.n.c."));
        // Reads the session anew, which shows that the service stored the choice and that it was
        // not merely set in the local state.
        runTask(auth().refresh());
        QCOMPARE(state().activeCompany()->slug, QStringLiteral("ferri-restauri"));

        const AuthState before = state();
        const ApiError refused =
            failureOf(auth().setActiveCompany(QStringLiteral("impresa-sconosciuta")));
        QCOMPARE(refused.status(), std::optional<int>(403));
        QCOMPARE(refused.message(), QStringLiteral("Non hai accesso a questa azienda."));
        // A refused switch must leave the state as it was; otherwise the pages would show a
        // company in which the service does not work.
        QCOMPARE(state(), before);
    }

    // The last column counts the sessions left at the service: 0 when it took the request, 1 when
    // the rule answered or dropped it first.
    void logoutSignsOutWhateverTheServiceSays_data() {
        QTest::addColumn<QByteArray>("failure");  // a control rule, or nothing
        QTest::addColumn<int>("sessionsLeft");    // on the service
        QTest::newRow("service answers") << QByteArray() << 0;
        QTest::newRow("service fails")
            << jsonBytes(statusRule("POST", "/api/webchat/auth/logout", 500)) << 1;
        QTest::newRow("connection dropped")
            << QByteArray(R"({"method": "POST", "path": "/api/webchat/auth/logout",
                              "action": "drop", "times": 2})")
            << 1;
    }
    void logoutSignsOutWhateverTheServiceSays() {
        QFETCH(QByteArray, failure);
        QFETCH(int, sessionsLeft);
        auth().bootstrap();
        signIn(kUfficio);
        if (!failure.isEmpty())
            service_->addRule(Json::parse(failure.toStdString()));

        runTask(auth().logout());
        // The local side is cleared in every row, with the state signed out and the cookies gone,
        // whatever became of the request.
        QCOMPARE(state(), AuthState::signedOut());
        QVERIFY(!hasCookies());
        QCOMPARE(sent(QStringLiteral("/api/webchat/auth/logout")).first().body, QString());
        QCOMPARE(service_->service().sessions().count(), sessionsLeft);
        // In two rows the session still lives at the service. The refresh gets 401 even so,
        // because the client no longer has the cookie for it.
        QCOMPARE(failureOf(auth().refresh()).status(), std::optional<int>(401));
        QCOMPARE(state(), AuthState::signedOut());
    }

    // A stored cookie must not sign anyone in: each run starts signed out, even if the last one
    // ended without a logout.
    void everyStartBeginsSignedOut() {
        auth().bootstrap();
        signIn(kUfficio);
        // The next run of the App, with the cookie of a valid session in its store.
        startApp(service_->baseUrl());
        // The second client found the cookie in the folder it shares with the first.
        QVERIFY(hasCookies());
        // The service still accepts that cookie, so what follows is not explained by a session
        // that had run out.
        QVERIFY(runTask(client_->get(kMe))["user"]["id"] == 4);
        // A successful request does not sign in by itself; until bootstrap() the state stays
        // loading.
        QCOMPARE(state().status(), AuthStatus::loading);

        auth().bootstrap();
        // The reset clears the state and the cookies together. With the cookie left in place, the
        // refresh below would find the old session again.
        QCOMPARE(state(), AuthState::signedOut());
        QVERIFY(!hasCookies());
        QCOMPARE(failureOf(auth().refresh()).status(), std::optional<int>(401));
        QCOMPARE(state(), AuthState::signedOut());
        // Nothing is left on disk for the run after.
        CookieStore reopened(folder_->filePath(QStringLiteral("cookies")));
        // A second store opened on the same folder sees what is on disk, whereas hasCookies() asks
        // the client that is already running.
        QVERIFY(reopened.cookiesForUrl(service_->baseUrl()).isEmpty());
    }

    // Three events that can overtake a session read still under way. In each case its late answer
    // must not bring the session back.
    void aLateSessionReadNeverSignsBackIn_data() {
        QTest::addColumn<QString>("signOut");
        QTest::newRow("sign-out") << "logout";
        QTest::newRow("401") << "401";
        QTest::newRow("start-up reset") << "bootstrap";
    }
    void aLateSessionReadNeverSignsBackIn() {
        QFETCH(QString, signOut);
        auth().bootstrap();
        signIn(kUfficio);
        // The service keeps the session, so the late read answers with it.
        service_->addRule(statusRule("POST", "/api/webchat/auth/logout", 500));
        // 800 ms leave time for the sign-out to happen while the answer is held back. The rule
        // matches GET, so it falls on the refresh that comes next.
        service_->addRule(ControlRule{.method = "GET",
                                      .path = "/api/webchat/auth/me",
                                      .action = ControlRule::Action::Delay,
                                      .ms = 800});
        const qsizetype reads = sent(kMe).size();
        // A QCoro task starts as soon as it is called, so the request is on its way before anyone
        // waits for the result. The task is kept and finished further down.
        QCoro::Task<> reading = auth().refresh();
        // The read must have reached the service, and used up the delay, before the sign-out
        // begins; otherwise there would be no late answer to test.
        QVERIFY(waitUntil([&] { return sent(kMe).size() == reads + 1; }));

        if (signOut == QLatin1String("logout"))
            runTask(auth().logout());
        else if (signOut == QLatin1String("401"))
            answer401();
        else
            auth().bootstrap();
        const AuthState after = state();
        // For the 401 row the state is compared with its own ended() form: marking an ended state
        // again changes nothing.
        QCOMPARE(after, signOut == QLatin1String("401") ? after.ended() : AuthState::signedOut());
        QCOMPARE(after.isExpired(), signOut == QLatin1String("401"));

        // Signed out, the user is gone and the read asked for them is ended; an ended session
        // keeps its user, and the read comes back with its answer. Neither signs back in.
        const bool userGone = signOut != QLatin1String("401");
        std::optional<ApiError> failure;
        try {
            runTask(std::move(reading));
        } catch (const ApiError& error) {
            failure = error;
        }
        // The read must fail exactly in the rows where the user is gone, and the message is
        // printed if it does not turn out so.
        QVERIFY2(failure.has_value() == userGone,
                 qPrintable(failure ? failure->message() : QStringLiteral("answered")));
        // Without a status, as the read was ended on the client's side and not refused by the
        // service.
        if (failure)
            QCOMPARE(failure->status(), std::nullopt);
        // The late answer has been dealt with by now, and the state is the same as right after the
        // sign-out or the 401.
        QCOMPARE(state(), after);
    }

    // Follows one provider tagged as session data through a sign-in, a change of company, a
    // refresh, a logout, another user and an ended session. It must reset when the user or the
    // company changes, and at no other time.
    void sessionScopedDataIsResetOnEveryChangeOfUserOrCompany() {
        int reads = 0;
        // Stands for any provider of the user's or the company's data.
        const kit::FutureProvider<QString> companyData(
            [&reads](kit::Ref ref) -> QCoro::Task<QString> {
                ApiClient* client = ref.read(apiClientProvider);
                ++reads;
                // Asks the service for real, so the value shows for whom the data was read: the
                // e-mail, a space, and the company's slug or "null".
                const Json me = co_await client->get(QStringLiteral("/api/webchat/auth/me"));
                co_return jsonText(me.at("user").at("email")) + QLatin1Char(' ') +
                    jsonText(me.at("activeCompanySlug"));
            },
            {.tags = {kSessionScoped}});
        auth().bootstrap();
        // Collects every value the listener is given. A stale value shown for a moment would be
        // missed by looking at the latest one alone.
        std::vector<kit::AsyncValue<QString>> seen;
        auto watch = container_->listen(
            companyData,
            [&](const auto&, const kit::AsyncValue<QString>& next) { seen.push_back(next); });
        QVERIFY(waitUntil([&] { return watch.read().hasError(); }));  // signed out: 401

        // Waits for the value to arrive, since a reset is followed by a new request and the data
        // comes some time later.
        const auto shows = [&](const QString& expected) {
            return waitUntil([&] { return watch.read().value() == std::optional(expected); });
        };
        // Nothing of the previous user or company was ever on show after the change.
        const auto onlyShown = [&](const QString& allowed) {
            // Entries without a value, such as loading or an error, are accepted. Real values
            // contain at least a space, so onlyShown(QString()) means that none was shown at all.
            return std::all_of(seen.begin(), seen.end(), [&](const auto& value) {
                return !value.value() || *value.value() == allowed;
            });
        };

        signInWithCode();
        QVERIFY(shows(QStringLiteral("%1 null").arg(demo::kOwnerEmail)));

        // Emptied just before the change, so that the list holds what came after it and nothing
        // from the sign-in.
        seen.clear();
        runTask(auth().setActiveCompany(QStringLiteral("ferri-restauri")));
        QVERIFY(!seen.empty());
        // The first thing shown after the switch must be an empty state; with the old company's
        // value still in it, its data would stay on view during the new read.
        QVERIFY(!seen.front().hasValue());
        QVERIFY(shows(QStringLiteral("%1 ferri-restauri").arg(demo::kOwnerEmail)));
        QVERIFY(onlyShown(QStringLiteral("%1 ferri-restauri").arg(demo::kOwnerEmail)));

        // The same user and company read again: the data stays.
        const int readsBefore = reads;
        runTask(auth().refresh());
        QCoreApplication::processEvents();
        // A refresh that brings the same user and company must not trigger a reset, or every one
        // of them would load all the data again.
        QCOMPARE(reads, readsBefore);

        seen.clear();
        runTask(auth().logout());
        // The provider runs again after the logout, without a cookie, and its request is answered
        // with 401.
        QVERIFY(waitUntil([&] { return watch.read().hasError(); }));
        QVERIFY(onlyShown(QString()));

        // Another account after a logout: the data must be read anew for this user.
        signIn(kUfficio);
        QVERIFY(shows(QStringLiteral("%1 null").arg(demo::kOfficeEmail)));
        // A session the service ended still belongs to its user: the data stays on show.
        seen.clear();
        // From here on neither the list nor this count may change, because the 401 ends the
        // session but leaves its user and company in place.
        const int readsAtEnd = reads;
        answer401();
        QVERIFY(state().isExpired());
        QCoreApplication::processEvents();
        QVERIFY(seen.empty());
        QCOMPARE(reads, readsAtEnd);
    }
};

// As in the other suite, the moc output is included after the class, since a class with Q_OBJECT
// in a .cpp file has no header from which to generate it.
VELLUTARA_TEST_GUILESS_MAIN(TestAuthController)
#include "tst_auth_controller.moc"
