// The password-reset page against the stand-in service: an invalid e-mail stays on the page,
// the e-mail goes trimmed, the result without a link and with one (the stand-in's test flag),
// a failed request leaves the form to send again, and the way back from form and result.

#include "auth_app.h"
#include "controls/inline_link.h"
#include "controls/v_button.h"
#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "pointer_window.h"
#include "screens/auth/auth_text.h"
#include "suite_main.h"

using namespace vellutara;
using test::AuthApp;
using test::waitUntil;

namespace {

const QString kPath = QStringLiteral("/api/webchat/auth/forgot-password");
const QString kSentence = QStringLiteral(
    "Se l'email corrisponde a un account, ecco il link di reset (SMTP reale non ancora "
    "configurato, per ora va consegnato così): ");

// Qt Test runs init() and cleanup() around each test and each data row, so every row starts with a
// newly built app, already on the reset page. Lookups go through screen() instead of pointers kept
// between steps, because parts of the page disappear once a result is shown.
class TestForgotPasswordScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthApp> app_;

    // app_->reset() is the fixture's call that hands back the page. The app_.reset() in cleanup()
    // is the smart pointer's own and destroys the fixture.
    ForgotPasswordScreen* screen() { return app_->reset(); }

    // Types after whatever the field already holds, then clicks through the window. It returns
    // without waiting for the answer, so a caller can still look at the busy state.
    void submit(const QString& email) {
        QTest::keyClicks(screen()->emailField()->field()->editor(), email);
        test::clickThroughWindow(screen()->continueButton());
    }
    // Also true when no request was ever started, so callers pair it with a check of the result or
    // of the requests sent.
    bool answered() {
        return waitUntil([&] { return !screen()->isBusy(); });
    }
    // Has to be called before submit(): the flag must be set when the request is answered.
    void giveLinks() {
        app_->service.service().store().area("password_reset")["resetLinkInAnswer"] = true;
    }

private Q_SLOTS:
    // Runs once before the first test; if it fails, Qt Test runs none of the tests.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() {
        app_ = std::make_unique<AuthApp>();
        QVERIFY(app_->start(QStringLiteral("/forgot-password")));
    }
    void cleanup() { app_.reset(); }

    void anInvalidEmailStaysOnThePage() {
        // The two dots in a row are what makes this address invalid.
        submit(QStringLiteral("mario..rossi@impresa.it"));
        QCOMPARE(screen()->emailField()->error(),
                 std::optional<QString>(QStringLiteral("Inserisci un indirizzo email valido.")));
        QVERIFY(!screen()->isBusy());
        // Gives a request sent by mistake the time to show up, so that the zero below means
        // something.
        app_->settle();
        QCOMPARE(app_->sent(kPath).size(), 0);
        QCOMPARE(screen()->result(), std::nullopt);

        // Enter in the field submits too; a valid e-mail clears the error.
        screen()->emailText()->setText(demo::kOfficeEmail);
        QTest::keyClick(screen()->emailField()->field()->editor(), Qt::Key_Return);
        QCOMPARE(screen()->emailField()->error(), std::nullopt);
        QVERIFY(answered());
        QCOMPARE(app_->sent(kPath).size(), 1);
    }

    void withoutALinkTheSentenceStandsAlone() {
        // Two blanks on each side; the body is compared with the bare address further down.
        submit(QStringLiteral("  %1  ").arg(demo::kOwnerEmail));
        // The three checks of the waiting state must come before answered(), which waits for that
        // state to end.
        QVERIFY(screen()->isBusy());
        QVERIFY(screen()->continueButton()->options().loading);
        QVERIFY(!screen()->continueButton()->options().onPressed);
        QVERIFY(answered());
        QCOMPARE(QString::fromStdString(app_->lastBody(kPath)["email"]), demo::kOwnerEmail);
        // The marker stands for success without a link; no value at all means that nothing has
        // succeeded yet.
        QCOMPARE(screen()->result(), std::optional<QString>(ForgotPasswordScreen::okMarker()));
        QVERIFY(screen()->resultText()->isVisible());
        QCOMPARE(screen()->resultText()->text(), kSentence);
        QVERIFY(!screen()->linkText());
        // The form is gone; the way back is not.
        QVERIFY(!screen()->emailField());
        QVERIFY(!screen()->continueButton());
        QVERIFY(screen()->findChildren<VButton*>().isEmpty());
        QVERIFY(screen()->backLink()->isVisible());
    }

    void aLinkInTheAnswerIsShown() {
        giveLinks();
        submit(demo::kOwnerEmail);
        QVERIFY(answered());
        const QString link = screen()->result().value();
        QVERIFY(
            link.startsWith(QStringLiteral("https://app.vellutara.it/reimposta-password?token=")));
        QVERIFY(screen()->linkText()->isVisible());
        QCOMPARE(screen()->linkText()->text(), link);
        QCOMPARE(screen()->linkText()->textFont().family(), QStringLiteral("Consolas"));
        QCOMPARE(screen()->resultText()->text(), kSentence);
    }

    void anUnknownEmailGetsNoLink() {
        giveLinks();
        // Links are switched on here, so it is the address and not the flag that keeps the link
        // away.
        submit(QStringLiteral("chi@impresa.it"));
        QVERIFY(answered());
        QCOMPARE(screen()->result(), std::optional<QString>(ForgotPasswordScreen::okMarker()));
        QVERIFY(!screen()->linkText());
    }

    void aFailureLeavesTheFormToSendAgain_data() {
        QTest::addColumn<QByteArray>("action");
        QTest::newRow("status 500") << QByteArray("status");
        QTest::newRow("connection dropped") << QByteArray("drop");
        QTest::newRow("garbled answer") << QByteArray("malformed");
    }
    void aFailureLeavesTheFormToSendAgain() {
        QFETCH(QByteArray, action);
        // The rule must be in place before submit(), and it touches only POST requests to this
        // path.
        app_->service.addRule(Json{{"method", "POST"},
                                   {"path", kPath.toStdString()},
                                   {"action", action.toStdString()},
                                   {"times", 2}});
        submit(demo::kOwnerEmail);
        QVERIFY(answered());
        QCOMPARE(screen()->result(), std::nullopt);
        // The address is kept, so the second click below can send it without any typing.
        QCOMPARE(screen()->emailText()->text(), demo::kOwnerEmail);
        QCOMPARE(screen()->emailField()->error(), std::nullopt);
        QVERIFY(screen()->continueButton()->options().onPressed);
        QVERIFY(!screen()->continueButton()->options().loading);

        // Taken back before the second click, which must meet a service that answers normally.
        app_->service.reset();
        test::clickThroughWindow(screen()->continueButton());
        QVERIFY(answered());
        QCOMPARE(screen()->result(), std::optional<QString>(ForgotPasswordScreen::okMarker()));
    }

    void theWayBackLeadsToSignIn_data() {
        QTest::addColumn<bool>("afterResult");
        QTest::newRow("from the form") << false;
        QTest::newRow("from the result") << true;
    }
    void theWayBackLeadsToSignIn() {
        QFETCH(bool, afterResult);
        if (afterResult) {
            submit(demo::kOwnerEmail);
            QVERIFY(answered());
            QVERIFY(screen()->result());
        }
        // Fetched only now, after the page may have changed from form to result.
        InlineLink* back = screen()->backLink();
        QCOMPARE(back->text(), QStringLiteral("Torna al login"));
        test::clickThroughWindow(back);
        QCOMPARE(app_->router->location(), QStringLiteral("/sign-in"));
    }
};

}  // namespace

// The class carries Q_OBJECT inside a .cpp file, so the generated .moc has to be included after
// it.
VELLUTARA_TEST_MAIN(TestForgotPasswordScreen)
#include "tst_forgot_password_screen.moc"
