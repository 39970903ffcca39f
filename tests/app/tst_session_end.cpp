// A session the service ends while a form holds unsaved input (a restart, an expiry): the
// refused save leaves the page as it was and asks the same user to sign in again over it; once
// signed in, saving again reaches the service with every letter typed. "Esci" leaves for the
// sign-in page instead, and whoever signs in next finds nothing of that input.

#include "controls/otp_field.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "labelled.h"
#include "screens/auth/sign_in_screen.h"
#include "shots.h"
#include "state/preventivo_editor_state.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "whole_app.h"
#include "widgets/session_prompt.h"

#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

// Named, not unnamed: the test class's lambdas hold these types.
namespace ending {

// A form holding typed input, and the button that saves it.
struct FormPage {
    QString start;
    // The button that opens the form on the start page; none when the page is the form.
    QString opener;
    QString field;
    QString save;
};

FormPage formPage(const QString& name) {
    if (name == u"fattura")
        return {QStringLiteral("/fatture?bozza=31"),
                {},
                QStringLiteral("Riferimento ordine (nota interna)"),
                QStringLiteral("Salva")};
    if (name == u"fornitore")
        return {QStringLiteral("/fornitori"), QStringLiteral("Nuovo fornitore"),
                QStringLiteral("Ragione sociale / Nome"), QStringLiteral("Crea fornitore")};
    return {QStringLiteral("/clienti"), QStringLiteral("Nuovo cliente"),
            QStringLiteral("Ragione sociale / Nome"), QStringLiteral("Crea cliente")};
}

const QString kTyped = QStringLiteral("Cantiere Borgo Nuovo");

class EndingApp : public test::WholeApp {
public:
    explicit EndingApp(QSize size = QSize(1440, 900)) : WholeApp(size) {}

    // Whether any field of the window holds `text`.
    bool anyFieldHolds(const QString& text) {
        for (QLineEdit* line : view.findChildren<QLineEdit*>()) {
            if (line->text().contains(text))
                return true;
        }
        for (QTextEdit* lines : view.findChildren<QTextEdit*>()) {
            if (lines->toPlainText().contains(text))
                return true;
        }
        return false;
    }
    // Waits for the button and presses it.
    bool pressWhenShown(const QWidget* root, const QString& label) {
        VButton* button = nullptr;
        if (!passUntil([&] { return (button = buttonIn(root, label)); }))
            return false;
        pass(300);
        return press(buttonIn(root, label));
    }

    // Signed in as the owner, on `page.start`, with the form open and kTyped typed into its
    // field.
    bool openAndType(const FormPage& page) {
        if (!signInPastSplash(demo::kOwnerEmail, demo::kTotpCode))
            return false;
        app->router()->go(page.start);
        if (!page.opener.isEmpty() && !pressWhenShown(&view, page.opener))
            return false;
        QWidget* editor = nullptr;
        if (!passUntil([&] { return (editor = editorOf(page.field)) && editor->isEnabled(); }))
            return false;
        pass(500);
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, kTyped);
        pass(100);
        return textOf(page.field).endsWith(kTyped);
    }

    // The service forgets every session (a restart), and the form's save is pressed at once,
    // before any other request of the page can meet the end first.
    bool endSessionAndSave(const FormPage& page) {
        VButton* save = buttonIn(&view, page.save);
        if (!save)
            return false;
        service.service().sessions().clear();
        return press(save);
    }

    // Whether the service holds `text` anywhere in its data.
    bool serviceHolds(const QString& text) {
        service::Store& store = service.service().store();
        for (const QString& area : store.areas()) {
            if (QString::fromStdString(store.area(area).dump()).contains(text))
                return true;
        }
        return false;
    }

    // The sign-in over the pages, once on show.
    VDialogRoute* prompt() {
        passUntil([&] {
            return app->sessionPrompt() && app->sessionPrompt()->page() &&
                   buttonIn(app->sessionPrompt()->page(), QStringLiteral("Accedi"));
        });
        return app->sessionPrompt();
    }
    // Password, then the two-factor code, as the owner types them into the prompt.
    bool signInAgain(VDialogRoute* route) {
        auto* password = test::labelled<VFormField>(route->page(), QStringLiteral("Password"));
        if (!password)
            return false;
        pass(400);
        type(password, demo::kPassword);
        if (!press(buttonIn(route->page(), QStringLiteral("Accedi"))))
            return false;
        OtpField* code = nullptr;
        if (!passUntil([&] {
                code = route->page()->findChild<OtpField*>();
                return code && code->isVisible();
            }))
            return false;
        code->editor()->setFocus();
        QTest::keyClicks(code->editor(), demo::kTotpCode);
        return passUntil(
            [&] { return !app->sessionPrompt() && !container().read(authProvider).isExpired(); });
    }
    // A sign-in from the sign-in page, with the password alone.
    bool signInOnThePage(const QString& email) {
        SignInScreen* screen = nullptr;
        if (!passUntil([&] { return (screen = page<SignInScreen>()) && screen->isVisible(); }))
            return false;
        pass(400);
        auto* emailField = test::labelled<VFormField>(screen, QStringLiteral("Email"));
        auto* passwordField = test::labelled<VFormField>(screen, QStringLiteral("Password"));
        if (!emailField || !passwordField)
            return false;
        type(emailField, email);
        type(passwordField, demo::kPassword);
        if (!press(buttonIn(screen, QStringLiteral("Accedi"))))
            return false;
        return passUntil([&] {
            const AuthState session = container().read(authProvider);
            return session.status() == AuthStatus::authenticated && session.user() &&
                   session.user()->email == email && shell() && shell()->page() &&
                   shell()->page()->isVisible();
        });
    }
};

}  // namespace ending

using namespace ending;

class TestSessionEnd : public QObject {
    Q_OBJECT

    static void formsData() {
        QTest::addColumn<QString>("form");
        for (const char* form : {"fattura", "cliente", "fornitore"})
            QTest::newRow(form) << QString::fromLatin1(form);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // The refused save keeps the page and its input under the prompt, which says why; signed
    // in again as the same user, the second save reaches the service.
    void theSameUserSavesAfterSigningInAgain_data() { formsData(); }
    void theSameUserSavesAfterSigningInAgain() {
        QFETCH(QString, form);
        const FormPage page = formPage(form);
        EndingApp app;
        QVERIFY(app.openAndType(page));
        const QString location = app.location();
        const QString before = app.textOf(page.field);

        QVERIFY(app.endSessionAndSave(page));
        VDialogRoute* route = app.prompt();
        QVERIFY2(route, qPrintable(app.location()));
        const QStringList told = test::textsIn(route->page());
        QVERIFY(told.contains(SessionPrompt::title()));
        QVERIFY(told.contains(SessionPrompt::explanation()));
        // The e-mail is the ended session's, and cannot be changed.
        QWidget* email = route->page()->findChild<VFormField*>()->field()->editor();
        QCOMPARE(qobject_cast<QLineEdit*>(email)->text(), QString(demo::kOwnerEmail));
        QVERIFY(!email->isEnabled());
        QCOMPARE(app.location(), location);
        QCOMPARE(app.textOf(page.field), before);
        QVERIFY(!app.serviceHolds(kTyped));

        QVERIFY(app.signInAgain(route));
        app.pass(600);
        QCOMPARE(app.location(), location);
        QCOMPARE(app.textOf(page.field), before);
        bool toldAgain = false;
        for (VToast* shown : app.view.findChildren<VToast*>())
            toldAgain = toldAgain || shown->accessibleName().startsWith(u"Accesso eseguito");
        QVERIFY(toldAgain);

        QVERIFY(app.press(EndingApp::buttonIn(&app.view, page.save)));
        QVERIFY(app.passUntil([&] { return app.serviceHolds(kTyped); }));
        QVERIFY(!app.container().read(authProvider).isExpired());
        // The save runs to its end (a new record's form closes, the invoice's stays) before
        // the App goes.
        QVERIFY(app.passUntil([&] {
            VButton* save = EndingApp::buttonIn(&app.view, page.save);
            return !app.editorOf(page.field) || (save && save->isEnabled());
        }));
        app.pass(1000);
    }

    // "Esci" on the prompt leaves for the sign-in page; another user signing in there lands
    // on the same location and finds nothing of the input, nor does the service hold it.
    void anotherUserSeesNothingOfIt_data() { formsData(); }
    void anotherUserSeesNothingOfIt() {
        QFETCH(QString, form);
        const FormPage page = formPage(form);
        EndingApp app;
        QVERIFY(app.openAndType(page));
        QVERIFY(app.endSessionAndSave(page));
        VDialogRoute* route = app.prompt();
        QVERIFY(route);

        QVERIFY(app.press(EndingApp::buttonIn(route->page(), QStringLiteral("Esci"))));
        QVERIFY(app.passUntil([&] { return app.status() == AuthStatus::unauthenticated; }));
        QVERIFY(app.passUntil([&] { return !app.app->sessionPrompt(); }));
        QVERIFY(app.location().startsWith(QStringLiteral("/sign-in")));

        // Nothing of the ended session stays over the sign-in page, a form in a dialog neither.
        QVERIFY(app.passUntil([&] { return !app.openDialog(); }));
        QVERIFY(!app.anyFieldHolds(kTyped));
        QVERIFY(app.signInOnThePage(demo::kOfficeEmail));
        app.pass(1500);
        QVERIFY(!app.app->sessionPrompt());
        QVERIFY(!app.anyFieldHolds(kTyped));
        QVERIFY(!app.serviceHolds(kTyped));
    }

    // A new quote's work is kept on this computer when its page goes; it is offered back to
    // its own user only, never to the next one who signs in here.
    void aKeptQuoteDraftStaysWithItsUser() {
        EndingApp app;
        const FormPage page{
            QStringLiteral("/preventivi/nuovo"), {}, QStringLiteral("Titolo / oggetto"), {}};
        QVERIFY(app.openAndType(page));
        const QString owner = titolareBozze(app.container().read(authProvider));
        QVERIFY(app.passUntil([&] { return !leggiBozzeLocali(owner).empty(); }));

        // Any request of the App meets the end: here, a read of the session.
        app.service.service().sessions().clear();
        QCoro::Task<Json> read = app.client->get(QStringLiteral("/api/webchat/auth/me"));
        Q_UNUSED(read);
        VDialogRoute* route = app.prompt();
        QVERIFY(route);
        QVERIFY(app.press(EndingApp::buttonIn(route->page(), QStringLiteral("Esci"))));
        QVERIFY(app.passUntil([&] { return app.page<SignInScreen>(); }));

        QVERIFY(app.signInOnThePage(demo::kOfficeEmail));
        QVERIFY(app.passUntil([&] { return app.editorOf(page.field); }));
        app.pass(1500);
        const auto offered = [&] {
            for (const QString& text : test::textsIn(&app.view)) {
                if (text.startsWith(u"Hai un preventivo non ancora creato"))
                    return true;
            }
            return false;
        };
        QVERIFY(!offered());
        QVERIFY(!app.anyFieldHolds(kTyped));
        QVERIFY(leggiBozzeLocali(titolareBozze(app.container().read(authProvider))).empty());
        // Still kept for the user who typed it.
        QCOMPARE(leggiBozzeLocali(owner).size(), std::size_t(1));
        QVERIFY(
            QString::fromStdString(leggiBozzeLocali(owner).front().form.dump()).contains(kTyped));
    }

    // The prompt over a form in a dialog and over a page, light and dark, on a desktop and on
    // a phone: its texts readable, its fields and buttons inside the window.
    void pictures_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        for (const char* form : {"cliente", "fattura"}) {
            for (const bool dark : {false, true}) {
                for (const QSize& size : {QSize(1440, 900), QSize(390, 844)}) {
                    const QString name =
                        QString::fromLatin1(form) + u'-' +
                        (dark ? QStringLiteral("dark") : QStringLiteral("light")) + u'-' +
                        (size.width() < 600 ? QStringLiteral("phone") : QStringLiteral("desktop"));
                    QTest::newRow(qPrintable(name)) << QString::fromLatin1(form) << dark << size;
                }
            }
        }
    }
    void pictures() {
        QFETCH(QString, form);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        EndingApp app(size);
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        const FormPage page = formPage(form);
        QVERIFY(app.openAndType(page));
        QVERIFY(app.endSessionAndSave(page));
        app.pass(1200);
        const QImage shot = app.view.grab().toImage();
        const QString name = QTest::currentDataTag();
        QVERIFY(test::saveShot(shot, QStringLiteral("session-end-") + name + ".png"));
        VDialogRoute* route = app.prompt();
        QVERIFY(route);
        VERIFY_SHOT(test::themeFault(shot, dark));
        auto* password = test::labelled<VFormField>(route->page(), QStringLiteral("Password"));
        QVERIFY(password);
        for (QWidget* control : std::initializer_list<QWidget*>{
                 password, EndingApp::buttonIn(route->page(), QStringLiteral("Accedi")),
                 EndingApp::buttonIn(route->page(), QStringLiteral("Esci"))}) {
            QVERIFY(control);
            const QRect place = test::placeIn(control, &app.view);
            QVERIFY2(app.view.rect().contains(place), qPrintable(test::labelOf(control)));
            VERIFY_SHOT(test::blankFault(shot, place));
        }
    }
};

VELLUTARA_TEST_MAIN(TestSessionEnd)
#include "tst_session_end.moc"
