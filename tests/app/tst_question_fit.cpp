// The questions put before typed input is left behind, through the whole App, on a desktop
// (1440 × 900) and a phone (402 × 860), light and dark: the invoice editor's and the mail
// composer's "close without saving", the one over a dialog with no question of its own and the
// three answers of a form's own question. Every answer is drawn whole, inside the window, and
// nothing in the question is squeezed below the room its text needs.

#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "fit_faults.h"
#include "shots.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// A form holding typed input, and the question that closing the window puts over it.
struct AskingForm {
    QString start;
    QString opener;
    QString field;
    QString question;
    QStringList answers;
};

AskingForm askingForm(const QString& name) {
    const QString annulla = QStringLiteral("Annulla");
    const QString chiudi = QStringLiteral("Chiudi senza salvare");
    if (name == u"fattura")
        return {QStringLiteral("/fatture"),
                QStringLiteral("Nuova fattura"),
                QStringLiteral("Riferimento ordine (nota interna)"),
                QStringLiteral("Chiudere senza salvare?"),
                {annulla, chiudi}};
    if (name == u"messaggio")
        return {QStringLiteral("/mail"),
                QStringLiteral("Nuovo messaggio"),
                QStringLiteral("Oggetto"),
                QStringLiteral("Chiudere il messaggio?"),
                {annulla, chiudi}};
    if (name == u"fornitore")
        return {QStringLiteral("/fornitori"),
                QStringLiteral("Nuovo fornitore"),
                QStringLiteral("Ragione sociale / Nome"),
                QStringLiteral("Chiudere senza salvare?"),
                {annulla, chiudi}};
    return {QStringLiteral("/clienti"),
            QStringLiteral("Nuovo cliente"),
            QStringLiteral("Ragione sociale / Nome"),
            QStringLiteral("Salvare il cliente?"),
            {annulla, QStringLiteral("Non salvare"), QStringLiteral("Salva")}};
}

class QuestionApp : public test::WholeApp {
public:
    explicit QuestionApp(QSize size) : WholeApp(size) {}

    // Signed in, the form open with text typed into it, and the window asked to close: the
    // question on show at rest, or null.
    VDialogRoute* ask(const AskingForm& form) {
        if (!signInPastSplash(demo::kOwnerEmail, demo::kTotpCode))
            return nullptr;
        app->router()->go(form.start);
        VButton* opener = nullptr;
        if (!passUntil([&] { return (opener = buttonIn(&view, form.opener)); }))
            return nullptr;
        pass(300);
        press(opener);
        QWidget* editor = nullptr;
        if (!passUntil([&] { return (editor = editorOf(form.field)) && editor->isEnabled(); }))
            return nullptr;
        pass(500);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Impresa Colombo"));
        pass(100);
        view.close();
        VDialogRoute* shown = nullptr;
        passUntil([&] {
            shown = openDialog();
            return shown && test::textsIn(shown->page()).contains(form.question);
        });
        pass(1200);
        return shown && test::textsIn(shown->page()).contains(form.question) ? shown : nullptr;
    }
};

}  // namespace

class TestQuestionFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void answersAreWhole_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        for (const char* form : {"fattura", "messaggio", "fornitore", "cliente"}) {
            for (const QSize& size : {QSize(1440, 900), QSize(402, 860)}) {
                // The phone's mail opens its composer another way; its question is the same.
                if (qstrcmp(form, "messaggio") == 0 && size.width() < 600)
                    continue;
                for (const bool dark : {false, true}) {
                    QTest::addRow("%s-%s-%s", form, size.width() < 600 ? "phone" : "desktop",
                                  dark ? "dark" : "light")
                        << QString::fromLatin1(form) << size << dark;
                }
            }
        }
    }
    void answersAreWhole() {
        QFETCH(QString, form);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        const AskingForm asking = askingForm(form);
        QuestionApp app(size);
        // Before anything opens: a dialog keeps the tokens it opened with.
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        VDialogRoute* question = app.ask(asking);
        QVERIFY(question);
        const QImage shot = app.view.grab().toImage();
        QVERIFY(test::saveShot(shot, QStringLiteral("question-fit-") +
                                         QString::fromLatin1(QTest::currentDataTag()) +
                                         QStringLiteral(".png")));
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(test::fitFault(question->page()));
        for (const QString& label : asking.answers) {
            VButton* button = test::WholeApp::buttonIn(question->page(), label);
            QVERIFY2(button, qPrintable(label));
            const QRect place = test::placeIn(button, &app.view);
            QVERIFY2(app.view.rect().contains(place), qPrintable(label));
            VERIFY_SHOT(test::blankFault(shot, place));
        }
    }
};

VELLUTARA_TEST_MAIN(TestQuestionFit)
#include "tst_question_fit.moc"
