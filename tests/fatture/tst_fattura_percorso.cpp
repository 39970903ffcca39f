// A new invoice from the sales list to the exchange through the whole App, as a person goes:
// "Nuova fattura" on "/fatture", a demo client, three lines priced by typing, the explicit
// check, the preview, the transmission confirmed; the list is back in the editor's place and
// holds the invoice under the number the user confirmed.

#include "controls/common_blocks.h"
#include "controls/status_view.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/router.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "screens/fatture/fattura_chips.h"
#include "screens/fatture/fattura_dialogs.h"
#include "screens/fatture/fattura_editor.h"
#include "screens/fatture/fattura_editor_cards.h"
#include "screens/fatture/fattura_righe.h"
#include "screens/fatture/fatture_screen.h"
#include "suite_main.h"
#include "whole_app.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// Drives the app through real mouse and key events and finds controls by type or label, so the
// test needs no access to the inner parts of the pages. Clicks and typed texts end with a short
// pass, which lets the app react before the next step looks at the result.
class PercorsoApp : public test::WholeApp {
public:
    void click(QWidget* control) {
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        pass(50);
    }
    // Presses a button only when it can be pressed: a disabled one answers false.
    bool press(VButton* button) {
        // A null button also answers false, so the result of a lookup can be passed straight in
        // and the caller's QVERIFY reports a missing button. The handler is checked apart from the
        // enabled state, since either one alone can make a press pointless.
        if (!button || !button->isEnabled() || !button->options().onPressed)
            return false;
        click(button);
        return true;
    }
    // Returns nothing because QVERIFY leaves its function with a bare return.
    void type(VTextField* field, const QString& text) {
        auto* line = field->findChild<QLineEdit*>();
        QVERIFY(line);
        line->setFocus();
        // With the old text selected, the first key replaces it. Without this, "32" would be typed
        // into the price already in the field instead of taking its place.
        line->selectAll();
        QTest::keyClicks(line, text);
        pass(50);
    }
    // The button on show under `root` that reads `label` (its text or its accessible name).
    static VButton* button(const QWidget* root, const QString& label) {
        // The search goes through the whole tree below `root` and the first match wins. Hidden
        // buttons are passed over because a widget can stay in the tree with the same label while
        // it is not shown.
        for (VButton* found : root->findChildren<VButton*>())
            if ((found->options().label == label || found->accessibleName() == label) &&
                found->isVisible())
                return found;
        return nullptr;
    }
    // A widget of type T anywhere on show (dialogs live above the page).
    template <class T>
    static T* anywhere() {
        // Goes over the widgets of every window, in no set order, so it suits types of which one
        // at a time is on show.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
                return found;
        return nullptr;
    }
    // Compares the label alone, not the accessible name, and looks beyond the page: the
    // confirmation button is found this way before its window is known.
    static VButton* anywhereLabelled(const QString& label) {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* found = qobject_cast<VButton*>(widget);
                found && found->isVisible() && found->options().label == label)
                return found;
        return nullptr;
    }
    // Hands out a reference into the service's own store, so the test can compare what was really
    // recorded with what the screens show.
    service::Json& bozze() {
        return service.service().store().area(QStringLiteral("fatture"))["bozze"];
    }
};

// One long journey in which each step starts from the state left by the one before, so the steps
// cannot be reordered or run alone. Waits are written as conditions wherever the app has something
// to load or to build.
class TestFatturaPercorso : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    // Qt runs this after a failed test too, so the shared driver does not stay on the manual
    // clock.
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void newInvoiceFromTheListToTheExchange() {
        PercorsoApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/fatture"));
        FattureScreen* screen = nullptr;
        // The page is looked up again at each try because it may not exist yet. Waiting for the
        // content state matters for the count taken next: a list still loading would give a wrong
        // starting number.
        QVERIFY(app.passUntil([&] {
            screen = app.page<FattureScreen>();
            return screen && screen->isVisible() && screen->listBody() &&
                   screen->listBody()->shown() == StatusViewBase::Shown::content;
        }));
        const int primaFatture = int(screen->shown().size());

        QVERIFY(app.press(PercorsoApp::button(screen, QStringLiteral("Nuova fattura"))));
        FatturaEditor* editor = nullptr;
        QVERIFY(app.passUntil([&] {
            editor = qobject_cast<FatturaEditor*>(screen->editor());
            return editor && editor->isVisible() && editor->state() && !editor->state()->loading();
        }));
        // The wait above ends as soon as the editor has loaded; this leaves time for what still
        // moves before the list is checked to be out of sight.
        app.pass(600);
        QCOMPARE(editor->titolo(), QStringLiteral("Nuova fattura"));
        // The list makes way for the editor.
        QVERIFY(!screen->list() || !screen->list()->isVisible());

        VSelect* cliente = nullptr;
        for (auto* select : editor->findChildren<VSelect*>())
            if (select->options().placeholder == QStringLiteral("Scegli il cliente"))
                cliente = select;
        QVERIFY(cliente);
        app.click(cliente);
        VMenuItem* betulle = nullptr;
        // The items are read again at each try, since the menu may fill only after the click.
        QVERIFY(app.passUntil([&] {
            for (VMenuItem* item : cliente->menuItems())
                if (item->options().label == QStringLiteral("Condominio Le Betulle"))
                    betulle = item;
            return betulle != nullptr;
        }));
        betulle->activate();
        QVERIFY(app.passUntil([&] { return editor->state()->dati().has_value(); }));

        // Three lines from "Aggiungi riga", priced from the client's rates.
        QVERIFY(app.press(editor->righe()->aggiungiButton()));
        AggiungiRigaDialog* presets = nullptr;
        QVERIFY(
            app.passUntil([&] { return presets = PercorsoApp::anywhere<AggiungiRigaDialog>(); }));
        app.pass(400);
        // A title that matches no row goes unnoticed in this loop; the row count awaited after the
        // confirmation is what catches it.
        for (const QString& title :
             {QStringLiteral("Ore di lavoro"), QStringLiteral("Ore di viaggio"),
              QStringLiteral("Rimborso kilometrico")})
            for (VListRow* row : presets->findChildren<VListRow*>())
                if (row->accessibleName() == title)
                    row->activate();
        QVERIFY(app.press(presets->confirmButton()));
        // Three presets give three rows, so the fourth is one the editor holds besides them. The
        // indexes 0 to 2 used below rely on the presets standing first, in this order.
        QVERIFY(app.passUntil([&] { return editor->righe()->rowCount() == 4; }));
        app.pass(400);
        const auto rows = editor->righe()->rows();
        app.type(rows[0]->quantita(), QStringLiteral("8"));
        app.type(rows[1]->quantita(), QStringLiteral("2"));
        app.type(rows[1]->prezzo(), QStringLiteral("32"));
        app.type(rows[2]->quantita(), QStringLiteral("40"));
        // 8 × 38.50 + 2 × 32 (typed over the rate's 30) + 40 × 0.45
        auto* riepilogo = editor->findChild<FatturaRiepilogoCard*>();
        QVERIFY(riepilogo);
        // 308,00 + 64,00 + 18,00 makes 390,00. Had the typed price not replaced the rate, the
        // second line would give 60,00 and the total 386,00.
        QCOMPARE(riepilogo->valore(QStringLiteral("Totale"))->text(), QStringLiteral("390,00 €"));
        QCOMPARE(rows[1]->importo()->text(), QStringLiteral("64,00 €"));

        QVERIFY(app.press(PercorsoApp::button(editor, QStringLiteral("Verifica"))));
        QVERIFY(app.passUntil(
            [&] { return editor->chips()->chip(QStringLiteral("Verifica superata")) != nullptr; }));
        QCOMPARE(editor->titolo(), QStringLiteral("Bozza di fattura"));

        QVERIFY(app.press(PercorsoApp::button(editor, QStringLiteral("Anteprima"))));
        PdfMailPanel* panel = nullptr;
        QVERIFY(app.passUntil([&] {
            panel = editor->findChild<PdfMailPanel*>();
            return panel && panel->isVisible() && panel->pdfBytes().has_value();
        }));
        // A PDF document begins with these four characters, so this tells a real document from an
        // error text or empty bytes.
        QVERIFY(panel->pdfBytes()->startsWith("%PDF"));
        ModulePanel::close(editor->scaffold());
        // Either outcome counts as closed: the panel removed from the tree or merely hidden.
        QVERIFY(app.passUntil([&] {
            auto* open = editor->findChild<PdfMailPanel*>();
            return !open || !open->isVisible();
        }));

        // The header's actions come back once the panel has gone.
        VButton* invia = nullptr;
        QVERIFY(app.passUntil([&] {
            invia = PercorsoApp::button(editor, QStringLiteral("Invia"));
            return invia && invia->isEnabled();
        }));
        QVERIFY(app.press(invia));
        VButton* si = nullptr;
        QVERIFY(app.passUntil([&] {
            return si = PercorsoApp::anywhereLabelled(QStringLiteral("Sì, invia allo SdI"));
        }));
        app.pass(400);
        // The number the user confirms is the one the invoice will carry.
        QString confermato;
        // Reads the texts of the window that holds the confirm button and keeps what stands
        // between "n. " and " a ". A sentence starting "La fattura n. 7 a " gives "7".
        for (const QString& text : test::textsIn(si->window())) {
            static const QRegularExpression pattern(QStringLiteral("^La fattura n\\. (.+) a "));
            if (const auto match = pattern.match(text); match.hasMatch())
                confermato = match.captured(1);
        }
        QVERIFY(!confermato.isEmpty());
        // The labels are gathered first so that a failed check prints what the header did show.
        QStringList header;
        for (VBadge* badge : editor->findChildren<VBadge*>())
            if (badge->isVisibleTo(editor))
                header << badge->options().label;
        QVERIFY2(header.contains(QStringLiteral("N. ") + confermato),
                 qPrintable(header.join(u", ")));
        QVERIFY(app.press(si));

        // The editor gives its place back to the list, which holds the invoice sent.
        QVERIFY(app.passUntil(
            [&] { return !screen->editor() && screen->list() && screen->list()->isVisible(); }));
        QString numero;
        // Looks in the store and not on screen: only a draft marked as sent and given a number
        // counts, and that number must equal the one confirmed in the dialog.
        for (service::Json& bozza : app.bozze())
            if (bozza["stato"] == "inviata" && bozza.contains("numeroAssegnato"))
                numero = QString::fromStdString(bozza["numeroAssegnato"].get<std::string>());
        QCOMPARE(numero, confermato);
        QVERIFY(app.passUntil([&] { return int(screen->shown().size()) == primaFatture + 1; }));

        QWidget* riga = nullptr;
        // The list builds its row widgets lazily, so each entry is scrolled into view before its
        // widget is asked for. Entries marked as bands are skipped. If the list is missing, the
        // try fails and the next one starts from the first entry.
        QVERIFY(app.passUntil([&] {
            const std::vector<VoceElenco>& voci = screen->voci();
            for (int i = 0; i < int(voci.size()) && !riga; ++i) {
                if (voci[std::size_t(i)].band)
                    continue;
                kit::LazyList* list = screen->list();
                if (!list)
                    return false;
                list->scrollToRow(i, kit::LazyList::ScrollHint::Visible);
                app.pass(100);
                // Time has passed since the list was fetched and the screen may have replaced it
                // or changed its length, hence the new lookup and the bound on the index.
                list = screen->list();
                QWidget* widget = list && i < list->rowCount() ? list->rowWidget(i) : nullptr;
                if (widget && widget->accessibleName() == QStringLiteral("Fattura ") + numero)
                    riga = widget;
            }
            return riga != nullptr;
        }));
        QStringList badges;
        for (VBadge* badge : riga->findChildren<VBadge*>())
            if (badge->isVisibleTo(riga))
                badges << badge->options().label;
        QVERIFY2(badges.contains(QStringLiteral("Emessa")), qPrintable(badges.join(u", ")));
        QVERIFY2(badges.contains(QStringLiteral("Inviata allo SdI")),
                 qPrintable(badges.join(u", ")));
        QStringList testi;
        for (ToneText* text : riga->findChildren<ToneText*>()) testi << text->text();
        QVERIFY2(testi.join(u'|').contains(QStringLiteral("390,00")), qPrintable(testi.join(u'|')));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestFatturaPercorso)
#include "tst_fattura_percorso.moc"
