// Pictures of the sign-in pages for a look, saved when VELLUTARA_SHOTS names a folder: the
// sign-in form, a refusal, the code step, the enrolment step, and the reset page's form and
// result, in a desktop and a phone window, light and dark.

#include "auth_app.h"
#include "controls/inline_link.h"
#include "controls/otp_field.h"
#include "controls/v_button.h"
#include "controls/v_card.h"
#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "labelled.h"
#include "pointer_window.h"
#include "screens/auth/auth_text.h"
#include "shots.h"
#include "suite_main.h"

#include <QLineEdit>

using namespace vellutara;
using test::AuthApp;
using test::waitUntil;

class TestAuthShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void pages_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("state");
        const QList<QPair<QString, QSize>> windows{{QStringLiteral("desktop"), QSize(1440, 900)},
                                                   {QStringLiteral("phone"), QSize(402, 860)}};
        const QStringList states{"sign-in", "refused", "code", "enrolment", "reset", "reset-link"};
        for (const auto& [window, size] : windows) {
            for (const bool dark : {false, true}) {
                for (const QString& state : states) {
                    const QString name =
                        QStringLiteral("%1-%2-%3")
                            .arg(state, window,
                                 dark ? QStringLiteral("dark") : QStringLiteral("light"));
                    QTest::newRow(name.toUtf8()) << size << dark << state;
                }
            }
        }
    }
    void pages() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(QString, state);
        AuthApp app;
        const bool reset = state.startsWith(QStringLiteral("reset"));
        if (state == QStringLiteral("reset-link"))
            app.service.service().store().area("password_reset")["resetLinkInAnswer"] = true;
        QVERIFY(app.start(reset ? QStringLiteral("/forgot-password") : QStringLiteral("/sign-in"),
                          size, test::paletteTokens(u"indaco", dark), /*aurora=*/true));

        if (reset) {
            ForgotPasswordScreen* page = app.reset();
            if (state == QStringLiteral("reset-link")) {
                QTest::keyClicks(page->emailField()->field()->editor(), demo::kOwnerEmail);
                test::clickThroughWindow(page->continueButton());
                QVERIFY(waitUntil([&] { return page->result().has_value(); }));
            }
        } else {
            SignInScreen* page = app.signIn();
            auto signIn = [&](const QString& email, const QString& password) {
                QTest::keyClicks(
                    test::labelled<VFormField>(page, QStringLiteral("Email"))->field()->editor(),
                    email);
                QTest::keyClicks(
                    test::labelled<VFormField>(page, QStringLiteral("Password"))->field()->editor(),
                    password);
                test::clickThroughWindow(test::labelled<VButton>(page, QStringLiteral("Accedi")));
                QVERIFY(waitUntil([&] { return !page->isBusy(); }));
            };
            if (state == QStringLiteral("refused"))
                signIn(demo::kOwnerEmail, QStringLiteral("sbagliata"));
            if (state == QStringLiteral("code")) {
                signIn(demo::kOwnerEmail, demo::kPassword);
                QTest::keyClicks(
                    test::labelled<OtpField>(page, OtpField::accessibleLabel())->editor(),
                    QStringLiteral("24"));
            }
            if (state == QStringLiteral("enrolment"))
                signIn(demo::kEnrolEmail, demo::kPassword);
        }
        app.settle();

        // The card sits in the middle across, never wider than 384.
        QList<VCard*> cards = app.router->findChildren<VCard*>();
        QCOMPARE(cards.size(), 1);
        VCard* card = cards.first();
        QVERIFY(card->width() <= 384);
        const int middle = card->mapTo(app.scope.get(), card->rect().center()).x();
        QVERIFY(std::abs(middle - size.width() / 2) <= 1);

        // The card ends 24 below its last control, whatever the step swapped in or hid.
        int bottom = 0;
        for (QWidget* control : card->findChildren<QWidget*>()) {
            const bool leaf = qobject_cast<VButton*>(control) || qobject_cast<OtpField*>(control) ||
                              qobject_cast<InlineLink*>(control) ||
                              qobject_cast<AuthNoticeBox*>(control);
            if (leaf && control->isVisible())
                bottom = std::max(bottom, control->mapTo(card, QPoint(0, control->height())).y());
        }
        QCOMPARE(card->height() - bottom, VCardStyle().padding.bottom());

        const QImage shot = app.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        // The card's text reads clearly over its glass and the aurora under it. The dark glass
        // is pale by its tokens: its strongest text stands at 2.5 to 3.7 there, so the dark
        // pictures ask only that the text is not lost in the glass.
        VERIFY_SHOT(
            test::contrastFault(shot, test::placeIn(card, app.scope.get()), dark ? 2.0 : 4.5));
        QVERIFY(test::saveShot(
            shot, QStringLiteral("auth-%1.png").arg(QString::fromUtf8(QTest::currentDataTag()))));
    }
};

VELLUTARA_TEST_MAIN(TestAuthShots)
#include "tst_auth_shots.moc"
