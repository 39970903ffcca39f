// Pictures of the registry's dialogs over the stand-in's demo data, saved when
// VELLUTARA_SHOTS names a folder: the supplier, site, company and user dialogs, new and
// existing, light and dark, at desktop and phone width. Each picture is checked for its theme
// and for content, and the dialog must fit the window.

#include "controls/status_view.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "core/app_fonts.h"
#include "registry_screens_app.h"
#include "screens/aziende/azienda_dialogs.h"
#include "screens/aziende/aziende_screen.h"
#include "screens/cantieri/cantiere_form_dialog.h"
#include "screens/cantieri/cantieri_screen.h"
#include "screens/fornitori/fornitore_form.h"
#include "screens/fornitori/fornitori_screen.h"
#include "screens/utenti/utente_dialogs.h"
#include "screens/utenti/utenti_screen.h"
#include "shots.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;
using namespace vellutara::test;

namespace {

// One dialog to photograph: how to build its page, how to open it and which form must then appear.
struct FormScene {
    // Becomes part of both the test row's name and the picture's file name, so it must be unique
    // in the list and valid in a file name.
    const char* name;
    std::function<QWidget*()> page;
    // Opens the dialog from the page once its data is shown.
    std::function<void(QWidget* page)> open;
    // The form's class name without its namespace; dialogs() puts "vellutara::" in front before
    // comparing.
    const char* form;
};

// Returns the first visible button whose label matches exactly, or null. The scenes activate the
// result directly, so their labels must belong to a button already on show.
VButton* button(QWidget* page, const QString& label) {
    for (VButton* found : page->findChildren<VButton*>()) {
        if (found->isVisible() && found->options().label == label)
            return found;
    }
    return nullptr;
}

// Presses one of several icon buttons with the same tooltip. The index starts at 0 and counts
// visible matches only, so 8 presses the ninth. With fewer matches nothing is pressed, and
// dialogs() goes on to check that a dialog is there.
void pressIcon(QWidget* page, const QString& tooltip, int index = 0) {
    int seen = 0;
    for (VIconButton* found : page->findChildren<VIconButton*>()) {
        // The counter comes last in the condition, so hidden buttons and other tooltips do not
        // raise it.
        if (found->isVisible() && found->options().tooltip == tooltip && seen++ == index) {
            found->activate();
            return;
        }
    }
}

// The list is built on the first call and kept, so the references and indexes taken from it stay
// valid for the whole run.
const std::vector<FormScene>& scenes() {
    static const std::vector<FormScene> list{
        {"fornitore-new", [] { return new FornitoriScreen; },
         [](QWidget* page) { button(page, QStringLiteral("Nuovo fornitore"))->activate(); },
         "FornitoreForm"},
        {"fornitore-edit", [] { return new FornitoriScreen; },
         [](QWidget* page) { pressIcon(page, QStringLiteral("Modifica"), 8); }, "FornitoreForm"},
        {"cantiere-new", [] { return new CantieriScreen; },
         [](QWidget* page) { button(page, QStringLiteral("Nuova commessa"))->activate(); },
         "CantiereFormDialog"},
        {"cantiere-edit", [] { return new CantieriScreen; },
         [](QWidget* page) { pressIcon(page, QStringLiteral("Modifica")); }, "CantiereFormDialog"},
        {"azienda-new", [] { return new AziendeScreen; },
         [](QWidget* page) { button(page, QStringLiteral("Nuova azienda"))->activate(); },
         "NuovaAzienda"},
        {"azienda-edit", [] { return new AziendeScreen; },
         [](QWidget* page) { button(page, QStringLiteral("Modifica"))->activate(); },
         "ModificaAzienda"},
        {"utente-new", [] { return new UtentiScreen; },
         [](QWidget* page) { button(page, QStringLiteral("Nuovo utente"))->activate(); },
         "NuovoUtente"},
        {"utente-access", [] { return new UtentiScreen; },
         [](QWidget* page) { button(page, QStringLiteral("Gestisci"))->activate(); },
         "AccessoUtente"},
    };
    return list;
}

class TestRegistryFormsShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // Eight scenes, two themes and two sizes give 32 rows. A row holds the scene's index in
    // scenes(), not the scene itself.
    void dialogs_data() {
        QTest::addColumn<int>("scene");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        for (int i = 0; i < int(scenes().size()); ++i) {
            for (const bool dark : {false, true}) {
                for (const QSize size : {QSize(1440, 900), QSize(402, 860)}) {
                    const QString name = QStringLiteral("%1-%2-%3")
                                             .arg(QLatin1String(scenes()[i].name))
                                             .arg(size.width() < 600 ? u"phone" : u"desktop")
                                             .arg(dark ? u"dark" : u"light");
                    // The tag, for example "utente-new-phone-dark", is used again for the file
                    // name, here "registry-utente-new-phone-dark.png".
                    QTest::newRow(qPrintable(name)) << i << dark << size;
                }
            }
        }
    }
    void dialogs() {
        QFETCH(int, scene);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const FormScene& shown = scenes()[scene];
        RegistryScreensApp app;
        QVERIFY(app.start(shown.page, size, demo::kOwnerEmail, demo::kTotpCode,
                          paletteTokens(u"indaco", dark)));
        // The page's list is on show, with the buttons of its rows built.
        QVERIFY(waitUntil([&] {
            // Time is moved on at each poll so that a running fade can end; the loop below does
            // not accept a view that is still fading.
            app.advance(100);
            bool content = false;
            for (StatusViewBase* view : app.page->findChildren<StatusViewBase*>()) {
                if (view->isVisible() && view->shown() == StatusViewBase::Shown::content &&
                    !view->isFading())
                    content = true;
            }
            // Content alone is not enough, because the scenes press buttons inside the rows. The
            // pages differ in what their rows offer, so an icon button or either of the two text
            // buttons will do.
            return content && (!app.page->findChildren<VIconButton*>().isEmpty() ||
                               button(app.page, QStringLiteral("Gestisci")) ||
                               button(app.page, QStringLiteral("Modifica")));
        }));
        app.playOut();
        shown.open(app.page);
        QWidget* dialog = app.dialog();
        QVERIFY(dialog);
        QWidget* form = nullptr;
        // The expected type is known only as text, so the meta-object's class name is compared. It
        // includes the namespace and must match exactly: a subclass with its own Q_OBJECT would
        // not be found.
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            if (QLatin1String(child->metaObject()->className()) ==
                QLatin1String("vellutara::") + QLatin1String(shown.form))
                form = child;
        }
        QVERIFY2(form && form->isVisible(), shown.form);
        // The opening motion is finished before the grab, so that the picture and the card's
        // measured position show the dialog at rest.
        app.playOut();
        const QImage shot = app.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(test::blankFault(shot));
        QVERIFY(saveShot(
            shot,
            QStringLiteral("registry-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
        // The dialog's card stays inside the window.
        const QRect card(form->mapTo(app.scope.get(), QPoint()), form->size());
        // The card is measured in the scope's coordinates, against a window starting at 0,0. At
        // 402 wide, a card at x 16 and 370 wide ends at column 385 and fits; one 390 wide ends at
        // 405 and fails, with its position and size in the message.
        QVERIFY2(QRect(QPoint(), size).contains(card), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                      .arg(card.x())
                                                                      .arg(card.y())
                                                                      .arg(card.width())
                                                                      .arg(card.height())));
    }
};

}  // namespace

// The moc include below must follow the class, since Q_OBJECT is used in this source file and not
// in a header.
VELLUTARA_TEST_MAIN(TestRegistryFormsShots)
#include "tst_registry_forms_shots.moc"
