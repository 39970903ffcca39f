// The sign-in page against the stand-in service, driven through its controls: validation,
// every answer of the service on screen, the code step and enrolment with the sixth digit
// submitting, refused codes, the way back, the destination, pre-filling and forgetting the
// saved pair, the offer to save (also after the page has gone), the reveal toggle, passkeys,
// unreadable answers, and a session that cannot be read after the service accepted the
// sign-in.

#include "auth_app.h"
#include "controls/hoverable.h"
#include "controls/inline_link.h"
#include "controls/otp_field.h"
#include "controls/v_button.h"
#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "labelled.h"
#include "pointer_window.h"
#include "screens/auth/auth_text.h"
#include "suite_main.h"

#include <QLineEdit>

using namespace vellutara;
using test::AuthApp;
using test::waitUntil;

namespace {

const QString kDemo = demo::kOwnerEmail;       // two-factor on
const QString kNuovo = demo::kEnrolEmail;      // must enrol
const QString kBloccato = demo::kLockedEmail;  // locked
const QString kUfficio = demo::kOfficeEmail;   // password alone
// These paths serve twice: faultOn() and answerOn() match requests by them, and the tests count
// what was sent to them.
const QString kLogin = QStringLiteral("/api/webchat/auth/login");
const QString kTotp = QStringLiteral("/api/webchat/auth/login/totp");
const QString kTotpSetup = QStringLiteral("/api/webchat/auth/login/totp-setup");
const QString kAuthMe = QStringLiteral("/api/webchat/auth/me");
const QString kUnreadable = QStringLiteral("Risposta del server non valida.");
const QString kInvalidEmail = QStringLiteral("Inserisci un indirizzo email valido.");
const QString kNoPassword = QStringLiteral("Inserisci la password.");
const QString kPasskey = QStringLiteral("Accedi con passkey");
const QString kForget = QStringLiteral("Dimentica le credenziali salvate");
const QString kBack = QStringLiteral("Torna indietro");
const QString kShowPassword = QStringLiteral("Mostra la password");

// Sends key events to the inner editor, so the page sees a user typing. Nothing is cleared first:
// the text is added to what the field already holds. Tests that want to replace the text call
// setText() on the controller instead.
void typeInto(VFormField* field, const QString& text) {
    QTest::keyClicks(field->field()->editor(), text);
}

// A failed QVERIFY leaves only this helper, and the calling test runs on. The press goes through
// the window instead of calling onPressed directly.
void pressButton(VButton* button) {
    QVERIFY(button);
    test::clickThroughWindow(button);
}

// Turns "no error" into an empty string, so a data row can say QString() for a field that must
// show none.
QString errorOf(VFormField* field) {
    return field->error().value_or(QString());
}

// Builds a rule for one path; kAuthMe is the one path here that is read with GET. The rule is good
// for a limited number of requests, and the retry tests count on that: once it is used up, the
// next request gets the service's normal answer. For a Status action the caller still has to
// supply the body.
service::ControlRule faultOn(const QString& path, service::ControlRule::Action action) {
    service::ControlRule rule;
    rule.method = path == kAuthMe ? "GET" : "POST";
    rule.path = path.toUtf8();
    rule.action = action;
    // A dropped GET is sent once more by the client.
    rule.times = action == service::ControlRule::Action::Drop && path == kAuthMe ? 2 : 1;
    return rule;
}

// Unlike the other actions, a Status rule is used once even for kAuthMe, since an answered GET
// isn't repeated by the client.
service::ControlRule answerOn(const QString& path, int status, Json body) {
    service::ControlRule rule = faultOn(path, service::ControlRule::Action::Status);
    rule.status = status;
    rule.body = std::move(body);
    return rule;
}

// Any echo mode but Normal counts as hidden. The field's editor must be a QLineEdit for the cast
// to hold.
bool obscured(VFormField* field) {
    return qobject_cast<QLineEdit*>(field->field()->editor())->echoMode() != QLineEdit::Normal;
}

// Every test drives the page of its own AuthApp, then judges it by three things: what the page
// shows, what requests reached the service, and where the app's status and router ended up.
// Controls are looked up again at each use, as their labels and the step change while a test runs.
class TestSignInScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthApp> app_;

    // Asks the app afresh each time and keeps no pointer, because the page is destroyed when the
    // router moves elsewhere.
    SignInScreen* screen() { return app_->signIn(); }

    // The page's controls as a person finds them: by what they say, or by what a screen
    // reader says of them.
    VButton* button(const QString& label) { return test::labelled<VButton>(screen(), label); }
    VFormField* emailField() {
        return test::labelled<VFormField>(screen(), QStringLiteral("Email"));
    }
    VFormField* passwordField() {
        return test::labelled<VFormField>(screen(), QStringLiteral("Password"));
    }
    OtpField* codeField() {
        return test::labelled<OtpField>(screen(), OtpField::accessibleLabel());
    }
    // The step's main button, whatever it says now.
    VButton* mainButton() {
        // The label depends on the state: "Accedi" at the password step, "Conferma e attiva" at
        // enrolment, "Riprova" while an accepted session is unread. A new label for this button
        // has to be added here, or the lookup no longer finds it.
        return test::labelled<VButton>(
            screen(), {QStringLiteral("Accedi"), QStringLiteral("Verifica e accedi"),
                       QStringLiteral("Conferma e attiva"), QStringLiteral("Riprova")});
    }
    // The error on show in the page's notice box, if one is.
    std::optional<QString> shownError() {
        // Reads the first visible text in a visible box, so it tells what is drawn, where
        // errorMessage() tells what the page holds. The two can differ, and some tests compare
        // both.
        for (AuthNoticeBox* box : screen()->findChildren<AuthNoticeBox*>()) {
            if (!box->isVisible())
                continue;
            for (AuthText* text : box->findChildren<AuthText*>()) {
                if (text->isVisible())
                    return text->text();
            }
        }
        return std::nullopt;
    }

    bool start(const QString& location = QStringLiteral("/sign-in")) {
        return app_->start(location);
    }
    // Types the pair and presses "Accedi"; waits for the answer when one is asked for.
    void signIn(const QString& email, const QString& password) {
        // Expects empty fields, as typing adds to their text. It returns straight after the press,
        // which lets a test look at the busy page; a test that needs the answer calls answered()
        // next.
        typeInto(emailField(), email);
        typeInto(passwordField(), password);
        pressButton(mainButton());
    }
    bool answered() {
        // True at once when the page isn't busy, so call it only after the press or the sixth
        // digit. It needs the page to be there; a sign-in that goes through is awaited by status
        // or location instead, since the page may be gone by then.
        return waitUntil([&] { return !screen()->isBusy(); });
    }
    // The digits arrive as key presses, and the sixth one submits. Setting codeText() directly
    // fills the field without sending, as aRefusedCodeIsEmptiedAndThePendingSignInKept relies on.
    void typeCode(const QString& code) { QTest::keyClicks(codeField()->editor(), code); }

    // The step's own way to send: "Accedi" for the pair, six digits for the code.
    void submit() {
        // The else branch sends the code of the two-factor account, which enrolment refuses, so
        // this is meant for the password and code steps alone.
        if (screen()->step() == SignInScreen::Step::password)
            pressButton(mainButton());
        else
            typeCode(demo::kTotpCode);
    }
    // Signs in up to the step that sends `path`.
    bool reachStepOf(const QString& path) {
        // For kLogin the pair is typed but not sent, so the caller can add a rule before submit().
        // For the code path the pair has been sent and accepted, and no code yet. In both cases
        // the count of requests to `path` is still 0.
        if (!start())
            return false;
        if (path == kLogin) {
            // This account has no second factor, so an accepted pair is followed directly by the
            // session read.
            typeInto(emailField(), kUfficio);
            typeInto(passwordField(), demo::kPassword);
            return true;
        }
        signIn(kDemo, demo::kPassword);
        return answered() && screen()->step() == SignInScreen::Step::totp;
    }
    // The sign-in was accepted and its session could not be read: the error says why, what was
    // sent stays as it was, and the main button only reads the session again.
    void expectSessionUnread(const QString& message) {
        // These checks leave only this helper when they fail. Callers therefore look at
        // QTest::currentTestFailed() before they go on, or they would press buttons on a page in
        // the wrong state.
        QVERIFY(answered());
        QVERIFY(screen()->isSessionUnread());
        QCOMPARE(shownError(), std::optional<QString>(message));
        QCOMPARE(mainButton()->options().label, QStringLiteral("Riprova"));
        // A button is on when it has a handler, so an empty onPressed is how these tests recognise
        // one that is off.
        QVERIFY(mainButton()->options().onPressed);
        QCOMPARE(app_->status(), AuthStatus::unauthenticated);
        // Which controls are locked depends on the step where the sign-in was accepted: the pair
        // and the passkey button on the first, the code on the second. The code must also keep its
        // six digits, unlike after a refusal, which empties it.
        if (screen()->step() == SignInScreen::Step::password) {
            QVERIFY(!emailField()->field()->isEnabled());
            QVERIFY(!passwordField()->field()->isEnabled());
            QVERIFY(!button(kPasskey)->options().onPressed);
        } else {
            QCOMPARE(screen()->codeText()->text(), demo::kTotpCode);
            QVERIFY(!codeField()->isEnabled());
        }
    }
    // The accepted code, then a session read that answers 500.
    void reachUnreadSessionAfterCode() {
        QVERIFY(reachStepOf(kTotp));
        // Added once the code step is on show, so the next session read, the one that follows the
        // code, is the one that gets it.
        app_->service.addRule(answerOn(kAuthMe, 500, Json::object()));
        typeCode(demo::kTotpCode);
        expectSessionUnread(QStringLiteral("Richiesta non riuscita (500)."));
    }
    // "Riprova" reads the session alone, then signs in, goes on and offers to save the pair.
    void retryReadsTheSessionOnly(const QString& path) {
        // Counted before the press and compared after the sign-in is through. An equal count
        // proves that neither the pair nor the code was sent a second time.
        const qsizetype sent = app_->sent(path).size();
        pressButton(mainButton());
        QVERIFY(waitUntil([&] { return app_->status() == AuthStatus::authenticated; }));
        // The location is "/" because reachStepOf() opens the page without a redirect.
        QVERIFY(waitUntil([&] { return app_->router->location() == QStringLiteral("/"); }));
        QCOMPARE(app_->sent(path).size(), sent);
        QVERIFY(waitUntil([&] { return app_->pendingSave().has_value(); }));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Qt calls init() and cleanup() around each data row as well, so rules, saved pairs and
    // changes to the service's data never reach the next row.
    void init() { app_ = std::make_unique<AuthApp>(); }
    void cleanup() { app_.reset(); }

    // An empty error column means that the field must stay without one, so each row also checks
    // that the good field isn't blamed. The last row leaves both fields empty and expects both
    // messages at once.
    void invalidInputNeverReachesTheService_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        const QString password = demo::kPassword;
        QTest::newRow("two dots in a row")
            << "mario..rossi@impresa.it" << password << kInvalidEmail << QString();
        QTest::newRow("leading dot")
            << ".mario@impresa.it" << password << kInvalidEmail << QString();
        QTest::newRow("dot before the at sign")
            << "mario.@impresa.it" << password << kInvalidEmail << QString();
        QTest::newRow("apostrophe before the at sign")
            << "mario'@impresa.it" << password << kInvalidEmail << QString();
        QTest::newRow("one-letter last label")
            << "mario@impresa.i" << password << kInvalidEmail << QString();
        QTest::newRow("no at sign") << "impresa.it" << password << kInvalidEmail << QString();
        QTest::newRow("empty password only") << kUfficio << "" << QString() << kNoPassword;
        QTest::newRow("both") << ""
                              << "" << kInvalidEmail << kNoPassword;
    }
    void invalidInputNeverReachesTheService() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        QVERIFY(start());
        signIn(email, password);
        // No wait is needed: the form is checked during the press itself.
        QCOMPARE(errorOf(emailField()), emailError);
        QCOMPARE(errorOf(passwordField()), passwordError);
        QVERIFY(!screen()->isBusy());
        // Gives a request sent late the time to arrive; counting at once could miss it and pass
        // for the wrong reason.
        app_->settle();
        QCOMPARE(app_->sent(kLogin).size(), 0);
    }

    void theEmailIsSentTrimmedAndThePasswordAsTyped() {
        QVERIFY(start());
        // An apostrophe inside the name is fine; blanks around the e-mail go.
        signIn(QStringLiteral("  o'brien@impresa.it \t"), QStringLiteral(" segreta "));
        QCOMPARE(errorOf(emailField()), QString());
        QVERIFY(answered());
        // Looks at the body the service received, not at the fields, because the trimming has to
        // show in what is sent. The password's blanks are part of it and must survive.
        const Json body = app_->lastBody(kLogin);
        QCOMPARE(QString::fromStdString(body["email"]), QStringLiteral("o'brien@impresa.it"));
        QCOMPARE(QString::fromStdString(body["password"]), QStringLiteral(" segreta "));

        // The errors of the last submission go with the next one.
        emailField()->field()->controller()->setText(QStringLiteral("x"));
        // "x" is refused by the form, which puts an error on the field for the next submission to
        // remove.
        pressButton(mainButton());
        QCOMPARE(errorOf(emailField()), kInvalidEmail);
        emailField()->field()->controller()->setText(kUfficio);
        // Enter in the password field submits like the button. The old error has to be gone
        // straight away, before any answer comes.
        QTest::keyClick(passwordField()->field()->editor(), Qt::Key_Return);
        QCOMPARE(errorOf(emailField()), QString());
    }

    // The two locked rows differ only in withoutRetry: with a time in the service's data the
    // message says 900 seconds, without one a question mark takes its place.
    void everyRefusalShowsItsMessage_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("withoutRetry");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << kDemo << "cantiere2026!" << false
                                        << "Credenziali non valide o servizio non raggiungibile.";
        QTest::newRow("locked, with its time")
            << kBloccato << demo::kPassword << false
            << "Account temporaneamente bloccato. Riprova tra 900 secondi.";
        QTest::newRow("locked, without a time")
            << kBloccato << demo::kPassword << true
            << "Account temporaneamente bloccato. Riprova tra ? secondi.";
    }
    void everyRefusalShowsItsMessage() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, withoutRetry);
        QFETCH(QString, message);
        // Done before start(), and through references into the service's store, so the change is
        // there when the sign-in is answered.
        if (withoutRetry) {
            // The stand-in says how long only when its data has a time for the lock.
            for (Json& user : app_->service.service().store().area("auth")["users"]) {
                if (user.contains("locked"))
                    user["locked"].erase("retryAfterSec");
            }
        }
        QVERIFY(start());
        QCOMPARE(shownError(), std::nullopt);
        signIn(email, password);
        // signIn() doesn't wait, so this sees the page while the request runs: the main button
        // shows loading, and neither it nor the passkey button has a handler.
        QVERIFY(screen()->isBusy());
        QVERIFY(mainButton()->options().loading);
        QVERIFY(!mainButton()->options().onPressed);
        QVERIFY(!button(kPasskey)->options().onPressed);
        QVERIFY(answered());
        // Checked twice on purpose: the page must hold the message and also have it on show in a
        // visible box.
        QCOMPARE(screen()->errorMessage(), std::optional<QString>(message));
        QCOMPARE(shownError(), std::optional<QString>(message));
        QCOMPARE(screen()->step(), SignInScreen::Step::password);
        // The fields keep their text and the buttons work again.
        QCOMPARE(emailField()->field()->controller()->text(), email);
        QCOMPARE(passwordField()->field()->controller()->text(), password);
        QVERIFY(mainButton()->options().onPressed);
        QVERIFY(!mainButton()->options().loading);
        QCOMPARE(app_->status(), AuthStatus::unauthenticated);
    }

    // Signs in with two factors and a destination. The redirect is given as %2Fclienti and must
    // still be known after the extra step, ending at /clienti.
    void theSixthDigitSubmitsTheCode() {
        QVERIFY(start(QStringLiteral("/sign-in?redirect=%2Fclienti")));
        signIn(kDemo, demo::kPassword);
        QVERIFY(answered());
        QCOMPARE(screen()->step(), SignInScreen::Step::totp);
        QVERIFY(screen()->pendingId().has_value());
        QVERIFY(button(kBack));
        // Nothing was clicked, so the page itself has to move the focus to the code field; that
        // may take a few turns of the event loop.
        QVERIFY(waitUntil([&] { return codeField()->hasInputFocus(); }));

        // Five digits must send nothing. The "0" then makes 246810, which the service accepts, and
        // the count of 1 below shows that completing the code sends it a single time.
        typeCode(QStringLiteral("24681"));
        QVERIFY(!mainButton()->options().onPressed);
        QCOMPARE(app_->sent(kTotp).size(), 0);
        typeCode(QStringLiteral("0"));
        QVERIFY(waitUntil([&] { return app_->status() == AuthStatus::authenticated; }));
        const Json body = app_->lastBody(kTotp);
        QCOMPARE(QString::fromStdString(body["code"]), demo::kTotpCode);
        QCOMPARE(app_->sent(kTotp).size(), 1);
        QVERIFY(waitUntil([&] { return app_->router->location() == QStringLiteral("/clienti"); }));
    }

    void aRefusedCodeIsEmptiedAndThePendingSignInKept() {
        QVERIFY(start());
        signIn(kDemo, demo::kPassword);
        QVERIFY(answered());
        // Kept to prove later that the second attempt belongs to the same pending sign-in and that
        // the pair wasn't sent again for it.
        const QString pendingId = screen()->pendingId().value();
        typeCode(QStringLiteral("111111"));
        QVERIFY(answered());
        QCOMPARE(shownError(),
                 std::optional<QString>(QStringLiteral("Codice 2FA non valido. Riprova.")));
        // The text object and the editor are checked apart, as emptying one without the other
        // would leave old digits on screen or in the next request.
        QCOMPARE(screen()->codeText()->text(), QString());
        QCOMPARE(codeField()->editor()->text(), QString());
        QCOMPARE(screen()->pendingId(), std::optional<QString>(pendingId));

        // Five digits keep the button off; the main button works once there are six.
        typeCode(QStringLiteral("24681"));
        QVERIFY(!mainButton()->options().onPressed);
        // Replaces the five typed digits with the full code without a key press, so it is the main
        // button that sends it.
        screen()->codeText()->setText(demo::kTotpCode);
        pressButton(mainButton());
        QVERIFY(waitUntil([&] { return app_->status() == AuthStatus::authenticated; }));
        QCOMPARE(QString::fromStdString(app_->lastBody(kTotp)["pendingId"]), pendingId);
        // One refused code and one accepted code.
        QCOMPARE(app_->sent(kTotp).size(), 2);
        QVERIFY(waitUntil([&] { return app_->router->location() == QStringLiteral("/"); }));
    }

    // Covers an account that must set up its second factor. The address comes with the answer to
    // the pair, and the code then goes to kTotpSetup instead of kTotp.
    void enrolmentShowsTheAddressAndConfirms() {
        QVERIFY(start());
        signIn(kNuovo, demo::kPassword);
        QVERIFY(answered());
        QCOMPARE(screen()->step(), SignInScreen::Step::totpSetup);
        const QString address = screen()->enrolmentAddress().value();
        // The @ of the e-mail appears as %40, since it stands inside an address.
        QVERIFY(
            address.startsWith(QStringLiteral("otpauth://totp/Vellutara:nuovo%40vellutara.it")));
        QVERIFY(address.contains(QStringLiteral("secret=JBFHX9CSUMMI2IFV")));
        // The address is on show, and enrolment has no way back.
        bool shown = false;
        for (AuthText* text : screen()->findChildren<AuthText*>())
            shown = shown || (text->text() == address && text->isVisible());
        QVERIFY(shown);
        QVERIFY(!button(kBack));
        QCOMPARE(mainButton()->options().label, QStringLiteral("Conferma e attiva"));

        // A code that is right for the two-factor account is wrong here. It must be refused by the
        // enrolment path, hence no request to kTotp and two to kTotpSetup in the end.
        typeCode(demo::kTotpCode);
        QVERIFY(answered());
        QCOMPARE(shownError(),
                 std::optional<QString>(QStringLiteral("Codice non valido. Riprova.")));
        QCOMPARE(app_->sent(kTotp).size(), 0);
        typeCode(demo::kEnrolCode);
        QVERIFY(waitUntil([&] { return app_->status() == AuthStatus::authenticated; }));
        QCOMPARE(app_->sent(kTotpSetup).size(), 2);
    }

    // Going back clears the error and the code but keeps the pending id and both fields.
    void goingBackKeepsThePendingSignIn() {
        QVERIFY(start());
        signIn(kDemo, demo::kPassword);
        QVERIFY(answered());
        const std::optional<QString> pendingId = screen()->pendingId();
        typeCode(QStringLiteral("111111"));
        QVERIFY(answered());
        // The refused code has already been emptied, so two fresh digits are typed; without them
        // the check for an empty code after going back would prove nothing.
        typeCode(QStringLiteral("12"));
        pressButton(button(kBack));
        QCOMPARE(screen()->step(), SignInScreen::Step::password);
        QCOMPARE(screen()->errorMessage(), std::nullopt);
        QCOMPARE(shownError(), std::nullopt);
        QCOMPARE(screen()->codeText()->text(), QString());
        QCOMPARE(screen()->pendingId(), pendingId);
        QCOMPARE(emailField()->field()->controller()->text(), kDemo);
        QCOMPARE(passwordField()->field()->controller()->text(), demo::kPassword);
        QCOMPARE(emailField()->field()->text(), kDemo);

        // Signing in again replaces the pending sign-in with the service's new one.
        pressButton(mainButton());
        QVERIFY(answered());
        QCOMPARE(screen()->step(), SignInScreen::Step::totp);
        QVERIFY(screen()->pendingId() != pendingId);
    }

    void unreadableAnswersEndAsAMessage_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("e-mail and password") << kLogin;
        QTest::newRow("code") << kTotp;
    }
    // An answer that is not JSON, then a session read of {"user": 5}: each ends as a message,
    // never as a page busy for good, and the sign-in then goes through.
    void unreadableAnswersEndAsAMessage() {
        QFETCH(QString, path);
        QVERIFY(reachStepOf(path));
        // Remembered because it differs by step. After an unreadable answer it must come back
        // unchanged, not turn into "Riprova", which is kept for a sign-in already accepted.
        const QString label = mainButton()->options().label;
        app_->service.addRule(faultOn(path, service::ControlRule::Action::Malformed));
        submit();
        QVERIFY(answered());
        QCOMPARE(shownError(), std::optional<QString>(kUnreadable));
        QVERIFY(!screen()->isSessionUnread());
        QCOMPARE(mainButton()->options().label, label);
        QVERIFY(!mainButton()->options().loading);
        // A failed pair stays in the fields, ready to be sent again. A failed code is emptied, so
        // submit() below can type it anew.
        if (path == kLogin)
            QVERIFY(mainButton()->options().onPressed);
        else
            QCOMPARE(screen()->codeText()->text(), QString());

        // The status is 200 but the user is a number, so the request succeeds and only reading its
        // body fails. This hits the session read after the step itself was accepted.
        app_->service.addRule(answerOn(kAuthMe, 200, Json{{"user", 5}}));
        submit();
        expectSessionUnread(kUnreadable);
        if (QTest::currentTestFailed())
            return;
        retryReadsTheSessionOnly(path);
        // The unreadable attempt and the accepted one; the retry added none.
        QCOMPARE(app_->sent(path).size(), 2);
    }

    // Two steps times three faults give six rows. The fault is stored as an int, which a data
    // column can hold without registering the enum with Qt.
    void aFailedSessionReadIsReadAgain_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fault");  // a ControlRule::Action
        QTest::addColumn<QString>("message");
        const QString failed = QStringLiteral("Richiesta non riuscita (500).");
        const QString dropped = QStringLiteral("Richiesta non riuscita (errore di rete).");
        const QString silent = QStringLiteral("Il server non risponde: riprova tra poco.");
        using Action = service::ControlRule::Action;
        for (const QString& path : {kLogin, kTotp}) {
            const QByteArray step = path == kLogin ? "password, " : "code, ";
            QTest::newRow(step + "500") << path << int(Action::Status) << failed;
            QTest::newRow(step + "dropped") << path << int(Action::Drop) << dropped;
            QTest::newRow(step + "hung") << path << int(Action::Hang) << silent;
        }
    }
    // The service accepted the pair or the code; reading the session fails. Nothing is sent
    // again but the read: the pending sign-in is used up, a code typed again would be refused.
    void aFailedSessionReadIsReadAgain() {
        QFETCH(QString, path);
        QFETCH(int, fault);
        QFETCH(QString, message);
        // Short, so the rows where the service never answers end soon. It is set before
        // reachStepOf(), which starts the app.
        app_->receiveTimeoutMs = 300;
        QVERIFY(reachStepOf(path));
        service::ControlRule rule = faultOn(kAuthMe, service::ControlRule::Action(fault));
        // faultOn() leaves the body to the caller. The status isn't set either: the expected
        // "(500)" rests on the rule's default.
        if (rule.action == service::ControlRule::Action::Status)
            rule.body = Json::object();
        app_->service.addRule(rule);
        submit();
        expectSessionUnread(message);
        if (QTest::currentTestFailed())
            return;
        // The step was sent once and accepted; only the session read failed.
        QCOMPARE(app_->sent(path).size(), 1);
        retryReadsTheSessionOnly(path);
    }

    // The service no longer has the session it opened: back to the first step, saying why, and
    // a new sign-in goes through.
    void aSessionGoneStartsOver() {
        reachUnreadSessionAfterCode();
        if (QTest::currentTestFailed())
            return;
        const std::optional<QString> pendingId = screen()->pendingId();
        // A 401 ends the session for good, where the earlier 500 left it to be read again. So the
        // page drops the pending id, empties the code and unlocks the fields instead of offering
        // "Riprova".
        app_->service.addRule(answerOn(kAuthMe, 401, Json::object()));
        pressButton(mainButton());
        QVERIFY(answered());
        QCOMPARE(screen()->step(), SignInScreen::Step::password);
        QVERIFY(!screen()->isSessionUnread());
        QCOMPARE(shownError(),
                 std::optional<QString>(QStringLiteral(
                     "La sessione non è più valida: accedi di nuovo con email e password.")));
        QCOMPARE(screen()->pendingId(), std::nullopt);
        QCOMPARE(screen()->codeText()->text(), QString());
        QCOMPARE(mainButton()->options().label, QStringLiteral("Accedi"));
        QVERIFY(emailField()->field()->isEnabled());

        // Nothing is typed first: reaching the code step again shows that the e-mail and password
        // outlived the lost session.
        pressButton(mainButton());
        QVERIFY(answered());
        QCOMPARE(screen()->step(), SignInScreen::Step::totp);
        QVERIFY(screen()->pendingId() != pendingId);
        typeCode(demo::kTotpCode);
        QVERIFY(waitUntil([&] { return app_->status() == AuthStatus::authenticated; }));
    }

    // Going back from an unread session signs in anew.
    void goingBackFromAnUnreadSession() {
        reachUnreadSessionAfterCode();
        if (QTest::currentTestFailed())
            return;
        // The way back stays open although the code was accepted. It has to lift the unread state
        // along with the step, or the fields would stay locked and the button would go on reading
        // the session.
        pressButton(button(kBack));
        QCOMPARE(screen()->step(), SignInScreen::Step::password);
        QVERIFY(!screen()->isSessionUnread());
        QCOMPARE(mainButton()->options().label, QStringLiteral("Accedi"));
        QVERIFY(passwordField()->field()->isEnabled());
        pressButton(mainButton());
        QVERIFY(answered());
        QCOMPARE(screen()->step(), SignInScreen::Step::totp);
        // The code field was locked while the session was unread, so the new code step has to
        // unlock it.
        QVERIFY(codeField()->isEnabled());
        typeCode(demo::kTotpCode);
        QVERIFY(waitUntil([&] { return app_->status() == AuthStatus::authenticated; }));
    }

    // A missing or empty redirect and the chat, with or without a query, all lead to "/". Other
    // pages keep their query: %2Fclienti%3FopenId%3D4 becomes /clienti?openId=4.
    void theDestinationIsTheRequestedPage_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("destination");
        QTest::newRow("none") << "/sign-in"
                              << "/";
        QTest::newRow("empty") << "/sign-in?redirect="
                               << "/";
        QTest::newRow("the chat") << "/sign-in?redirect=%2Fchat"
                                  << "/";
        QTest::newRow("the chat with a query") << "/sign-in?redirect=%2Fchat%3Fx%3D1"
                                               << "/";
        QTest::newRow("a module") << "/sign-in?redirect=%2Fclienti"
                                  << "/clienti";
        QTest::newRow("a module with a query") << "/sign-in?redirect=%2Fclienti%3FopenId%3D4"
                                               << "/clienti?openId=4";
    }
    void theDestinationIsTheRequestedPage() {
        QFETCH(QString, location);
        QFETCH(QString, destination);
        QVERIFY(start(location));
        // An account without a second factor, so the pair alone decides where the app goes.
        signIn(kUfficio, demo::kPassword);
        QVERIFY(waitUntil([&] { return app_->status() == AuthStatus::authenticated; }));
        QVERIFY(waitUntil([&] { return app_->router->location() == destination; }));
    }

    void theSavedPairFillsTheFormAndCanBeForgotten() {
        // Put in place before start(), as the page loads the saved pair when it opens, and does so
        // once.
        app_->saved->pair = CredPair{kUfficio, demo::kPassword};
        QVERIFY(start());
        QVERIFY(waitUntil([&] { return screen()->isFromSaved(); }));
        QCOMPARE(app_->saved->loads, 1);
        QCOMPARE(emailField()->field()->text(), kUfficio);
        QCOMPARE(passwordField()->field()->text(), demo::kPassword);
        QVERIFY(button(kForget));
        // Nothing is submitted by itself.
        app_->settle();
        QCOMPARE(app_->sent(kLogin).size(), 0);

        pressButton(button(kForget));
        QVERIFY(waitUntil([&] { return !screen()->isFromSaved(); }));
        QCOMPARE(app_->saved->clears, 1);
        // Forgetting empties the password but leaves the e-mail, so the user only has to type the
        // password again.
        QCOMPARE(passwordField()->field()->controller()->text(), QString());
        QCOMPARE(emailField()->field()->controller()->text(), kUfficio);
        QVERIFY(!button(kForget));
    }

    // An offer is due when the pair just used differs from the saved one, unless the user chose
    // never to be asked. Blanks around the e-mail don't make a difference: "  " + kUfficio still
    // counts as the saved pair.
    void theOfferToSaveFollowsTheSavedPair_data() {
        QTest::addColumn<bool>("hasSaved");
        QTest::addColumn<QString>("savedPassword");
        QTest::addColumn<QString>("typedEmail");
        QTest::addColumn<bool>("never");
        QTest::addColumn<bool>("offered");
        const QString password = demo::kPassword;
        QTest::newRow("nothing saved") << false << QString() << kUfficio << false << true;
        QTest::newRow("the saved pair") << true << password << kUfficio << false << false;
        QTest::newRow("the saved pair, blanks around the e-mail")
            << true << password << "  " + kUfficio << false << false;
        QTest::newRow("another password than the saved one")
            << true << "Vecchia2025!" << kUfficio << false << true;
        QTest::newRow("never ask") << false << QString() << kUfficio << true << false;
    }
    void theOfferToSaveFollowsTheSavedPair() {
        QFETCH(bool, hasSaved);
        QFETCH(QString, savedPassword);
        QFETCH(QString, typedEmail);
        QFETCH(bool, never);
        QFETCH(bool, offered);
        if (hasSaved)
            app_->saved->pair = CredPair{kUfficio, savedPassword};
        app_->saved->never = never;
        QVERIFY(start());
        if (hasSaved) {
            // Waits for the saved pair to be filled in before replacing it; a fill that came later
            // would overwrite the values of the row.
            QVERIFY(waitUntil([&] { return screen()->isFromSaved(); }));
            emailField()->field()->controller()->setText(typedEmail);
            passwordField()->field()->controller()->setText(demo::kPassword);
        } else {
            signIn(typedEmail, demo::kPassword);
        }
        pressButton(mainButton());
        QVERIFY(waitUntil([&] { return app_->router->location() == QStringLiteral("/"); }));
        // Leaves time for an offer to turn up, which matters for the rows that expect none.
        app_->settle();
        // The offer holds the pair that signed in: the e-mail without blanks and the password
        // typed now, not the older saved one.
        const std::optional<CredPair> expected =
            offered ? std::optional<CredPair>(CredPair{kUfficio, demo::kPassword}) : std::nullopt;
        QCOMPARE(app_->pendingSave(), expected);
    }

    void theOfferIsMadeAfterACodeToo() {
        QVERIFY(start());
        signIn(kDemo, demo::kPassword);
        QVERIFY(answered());
        typeCode(demo::kTotpCode);
        QVERIFY(waitUntil([&] { return app_->pendingSave().has_value(); }));
        // The service's last request held a code and no password, so the pair of the first step
        // has to be carried across the code step.
        QCOMPARE(app_->pendingSave(), std::optional<CredPair>(CredPair{kDemo, demo::kPassword}));
    }

    // Leaves the page while its request is still running. The answer must still sign the user in
    // and offer to save the pair, but must not change the page.
    void theOfferOutlivesAClosedPage() {
        QVERIFY(start());
        service::ControlRule slow;
        slow.method = "POST";
        slow.path = kLogin.toUtf8();
        slow.action = service::ControlRule::Action::Delay;
        // Long enough for the second Enter and the change of page to happen before the answer.
        slow.ms = 300;
        app_->service.addRule(slow);
        signIn(kUfficio, demo::kPassword);
        QVERIFY(screen()->isBusy());
        // A second Enter while the request runs sends nothing more.
        QTest::keyClick(passwordField()->field()->editor(), Qt::Key_Return);

        // A QPointer turns null when its object is destroyed, so it can prove that the page is
        // really gone and not just hidden.
        QPointer<SignInScreen> closed = screen();
        app_->router->go(QStringLiteral("/forgot-password"));
        app_->settle();
        QVERIFY(closed.isNull());
        QVERIFY(waitUntil([&] { return app_->pendingSave().has_value(); }));
        QCOMPARE(app_->pendingSave(), std::optional<CredPair>(CredPair{kUfficio, demo::kPassword}));
        QCOMPARE(app_->status(), AuthStatus::authenticated);
        QCOMPARE(app_->sent(kLogin).size(), 1);
        // The answer found no page to move: the location is the one the user chose.
        QCOMPARE(app_->router->location(), QStringLiteral("/forgot-password"));
    }

    // A password filled in from the saved pair can't be revealed: the toggle does nothing until
    // the user types in the field.
    void theRevealToggleLeavesTheSavedPasswordHidden() {
        app_->saved->pair = CredPair{kUfficio, demo::kPassword};
        QVERIFY(start());
        QVERIFY(waitUntil([&] { return screen()->isFromSaved(); }));
        VFormField* password = passwordField();
        // The pointer is kept, as the toggle's accessible name changes once the password is shown
        // and a lookup by the old one would fail.
        Hoverable* toggle = test::labelled<Hoverable>(screen(), kShowPassword);
        QCOMPARE(toggle->size(), QSize(24, 24));
        QVERIFY(obscured(password));
        test::clickThroughWindow(toggle);
        QVERIFY(!screen()->isPasswordShown());
        QVERIFY(obscured(password));

        // Once the user types in the field, the toggle works both ways.
        typeInto(password, QStringLiteral("x"));
        test::clickThroughWindow(toggle);
        QVERIFY(screen()->isPasswordShown());
        QVERIFY(!obscured(password));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Nascondi la password"));
        test::clickThroughWindow(toggle);
        QVERIFY(obscured(password));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Mostra la password"));
    }

    // With no saved pair there is nothing to protect, so the first press already reveals the text.
    void theRevealToggleWorksOnATypedPassword() {
        QVERIFY(start());
        typeInto(passwordField(), QStringLiteral("abc"));
        QVERIFY(obscured(passwordField()));
        test::clickThroughWindow(test::labelled(screen(), kShowPassword));
        QVERIFY(!obscured(passwordField()));
    }

    void passkeysAreNotAvailableHere() {
        QVERIFY(start());
        pressButton(button(kPasskey));
        QVERIFY(answered());
        // Only the word is checked, not the whole sentence. What matters is that the press ends in
        // a visible message, with the page still open and nobody signed in.
        QVERIFY(shownError().value_or(QString()).contains(QStringLiteral("passkey")));
        QCOMPARE(app_->status(), AuthStatus::unauthenticated);
        QCOMPARE(app_->router->location(), QStringLiteral("/sign-in"));
    }

    void theHeaderLinkOpensTheResetPage() {
        QVERIFY(start());
        InlineLink* link = test::labelled<InlineLink>(screen(), QStringLiteral("Recuperala qui"));
        QVERIFY(link->isVisible());
        // The link stands inside the header's sentence, followed by its full stop.
        QCOMPARE(link->parentWidget()->accessibleName(),
                 QStringLiteral("Email e password del tuo account. Hai dimenticato la "
                                "password? Recuperala qui."));
        test::clickThroughWindow(link);
        QCOMPARE(app_->router->location(), QStringLiteral("/forgot-password"));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestSignInScreen)
#include "tst_sign_in_screen.moc"
