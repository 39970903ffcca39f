// An invoice from start to finish through the editor page, over the stand-in: a new invoice
// for a demo client, three lines added from the presets and priced by typing, the explicit
// check, the preview panel, the transmission confirmed and the editor closed; the draft that
// cannot be opened; closing with unsaved work; the preview that fails and the preview saved to
// a drive; a month of the work register imported over the lines; the pictures.

#include "../widgets/registry_screens_app.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/fatture_api.h"
#include "fake_channels.h"
#include "labelled.h"
#include "layout/module_scaffold.h"
#include "read_faults.h"
#include "screens/fatture/fattura_chips.h"
#include "screens/fatture/fattura_dialogs.h"
#include "screens/fatture/fattura_editor.h"
#include "screens/fatture/fattura_editor_cards.h"
#include "screens/fatture/fattura_righe.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/drive_folder_picker.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"
#include "widgets/pdf_view.h"

#include <QApplication>
#include <QBuffer>
#include <QPdfDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <map>
#include <set>

using namespace vellutara;
using test::RegistryScreensApp;
using test::waitUntil;

namespace {

// Puts one FatturaEditor on the shared app harness and adds what these tests ask of it. open
// builds the page and waits for its first load. The other helpers go through the inherited page
// pointer or the service behind it, so they are meant for use after open has returned true.
class EditorApp : public RegistryScreensApp {
public:
    // Set by the callback given to the editor when it asks to leave. The page object itself stays
    // alive until the destructor, which is why a test can still read the editor's state after this
    // turns true.
    bool closed = false;
    // The page goes first, while closed and the base's members still exist, because its callback
    // captures this. Clearing the inherited pointer keeps the base from holding a deleted page.
    ~EditorApp() {
        delete page;
        page = nullptr;
    }
    // Without an id the editor starts a new document of the given tipo; with one it opens that
    // draft. True means the load has ended, not that it succeeded: a failed read also stops
    // loading, so tests of failures check erroreApertura afterwards.
    bool open(std::optional<qint64> id, const QString& tipo = QStringLiteral("TD01"),
              const VTokens& tokens = VTokens::light(), QSize size = QSize(1400, 900)) {
        // The factory copies id and tipo, so it does not depend on how long the caller's arguments
        // live.
        if (!start([=, this] { return new FatturaEditor(id, tipo, [this] { closed = true; }); },
                   size, demo::kOwnerEmail, demo::kTotpCode, tokens))
            return false;
        // The predicate settles the app on each poll so that pending work can run between checks.
        // The state pointer is tested before it is used, as it may not be there on the first
        // turns.
        return waitUntil([&] {
            settle();
            return editor()->state() && !editor()->state()->loading();
        });
    }
    // An unchecked cast, valid because open is where the page is made and its factory returns
    // nothing but a FatturaEditor.
    FatturaEditor* editor() const { return static_cast<FatturaEditor*>(page); }
    // Looks up a button by its exact accessible name, skipping those hidden inside the page. Null
    // means the page does not offer it, and several tests rely on that answer, for example to show
    // that a failed draft has no "Salva".
    VButton* button(const QString& name) const {
        for (auto* b : page->findChildren<VButton*>())
            if (b->accessibleName() == name && b->isVisibleTo(page))
                return b;
        return nullptr;
    }
    // Picks a menu entry the way a user does: the click opens the menu, and the items are read
    // after it has settled. QFAIL returns from this helper alone, so the calling test goes on with
    // the failure already recorded.
    void choose(VSelect* select, const QString& label) {
        click(select);
        settle();
        for (VMenuItem* item : select->menuItems())
            if (item->options().label == label) {
                // Returns straight after the activation, so the loop does not carry on over the
                // items of a menu that has just been used.
                item->activate();
                settle();
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no item %1").arg(label)));
    }
    // A reference into the service's own store, so a test reads what the requests really left
    // there rather than the page's idea of it.
    Json& bozze() { return service.service().store().area(QStringLiteral("fatture"))["bozze"]; }
    void shot(const QString& name) {
        playOut();
        test::saveShot(scope->grab(), name);
    }
};

class TestFatturaEditorPage : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;

private Q_SLOTS:
    // Qt Test runs this once, before the other slots, and a failure here skips them. The fonts
    // have to be in place first because text widths and pictures depend on them.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Runs before each test function and again before each data row. The EditorApp is local to the
    // test body, so it is gone by the time cleanup drops the platform.
    void init() { platform_ = std::make_unique<test::FakePlatform>(); }
    void cleanup() { platform_.reset(); }

    // One invoice carried through its whole life, each stage building on the one before: the
    // client gives the rates, the rates price the lines, the check turns the form into a stored
    // draft, and that draft is previewed and sent.
    void newInvoiceToTheExchange() {
        EditorApp app;
        QVERIFY(app.open(std::nullopt));
        FatturaEditor* editor = app.editor();
        QCOMPARE(editor->titolo(), QStringLiteral("Nuova fattura"));
        // The columns are placed once the page has its width, which may come a turn later.
        QVERIFY(waitUntil([&] {
            app.settle();
            return editor->dueColonne();
        }));
        QCOMPARE(editor->righe()->rowCount(), 1);  // the Article 15 line
        app.shot(QStringLiteral("fattura_editor_percorso_nuova.png"));

        VSelect* cliente = nullptr;
        // The select is recognised by its placeholder, which it shows while no client is chosen.
        for (auto* select : editor->findChildren<VSelect*>())
            if (select->options().placeholder == QStringLiteral("Scegli il cliente"))
                cliente = select;
        QVERIFY(cliente);
        app.choose(cliente, QStringLiteral("Condominio Le Betulle"));
        // The choice is answered later, not within the click. The test waits for the data before
        // opening the presets, since their prices depend on the client.
        QVERIFY(waitUntil([&] {
            app.settle();
            return editor->state()->dati().has_value();
        }));

        // Three preset lines, priced from the client's rates, before the Article 15 line.
        QVERIFY(app.press(editor->righe()->aggiungiButton()));
        QVERIFY(waitUntil([&] { return app.openDialog() != nullptr; }));
        AggiungiRigaDialog* presets = nullptr;
        // An open dialog route does not yet mean its body is built, so the body is awaited
        // separately. The search covers the widgets of the whole application instead of the page's
        // children.
        QVERIFY(waitUntil([&] {
            app.settle();
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* body = qobject_cast<AggiungiRigaDialog*>(widget))
                    presets = body;
            return presets != nullptr;
        }));
        // The quantities typed further down count on this order: row 0 is work hours, row 1 travel
        // hours, row 2 kilometres. Activating a row marks it, and the confirm button then adds the
        // three together.
        for (const QString& title :
             {QStringLiteral("Ore di lavoro"), QStringLiteral("Ore di viaggio"),
              QStringLiteral("Rimborso kilometrico")})
            for (VListRow* row : presets->findChildren<VListRow*>())
                if (row->accessibleName() == title)
                    row->activate();
        auto* aggiungi = presets->confirmButton();
        QVERIFY(app.press(aggiungi));
        // Four is the Article 15 line that was there from the start plus the three presets.
        QVERIFY(waitUntil([&] { return editor->righe()->rowCount() == 4; }));
        const auto rows = editor->righe()->rows();
        // The last row is still the Article 15 line, which is not a voce: new lines go in above
        // it.
        QCOMPARE(rows.back()->isVoce(), false);
        // The amounts come to 308, 60 and 18, which add up to 386. The Article 15 line therefore
        // adds nothing to the total here.
        app.type(rows[0]->quantita(), QStringLiteral("8"));
        app.type(rows[1]->quantita(), QStringLiteral("2"));
        app.type(rows[2]->quantita(), QStringLiteral("40"));
        // 8 × 38.50 + 2 × 30 + 40 × 0.45
        QCOMPARE(editor->state()->totale().text(), QStringLiteral("386"));
        // Typed on a draft already changed, each line redraws itself and both totals.
        QCOMPARE(editor->righe()->totale()->text(), QStringLiteral("Totale 386,00 €"));
        QCOMPARE(rows[2]->importo()->text(), QStringLiteral("18,00 €"));
        auto* riepilogo = editor->findChild<FatturaRiepilogoCard*>();
        QVERIFY(riepilogo);
        QCOMPARE(riepilogo->valore(QStringLiteral("Totale"))->text(), QStringLiteral("386,00 €"));
        // Sending is already possible before the explicit check: a client and priced lines are
        // enough to enable it.
        QVERIFY(app.button(QStringLiteral("Invia"))->isEnabled());

        // Nothing has been saved up to here, so the check has to store the invoice first. The new
        // title and the single POST asserted below are the evidence of that.
        QVERIFY(app.press(app.button(QStringLiteral("Verifica"))));
        QVERIFY(waitUntil([&] {
            app.settle();
            return editor->chips()->chip(QStringLiteral("Verifica superata")) != nullptr;
        }));
        QCOMPARE(editor->titolo(), QStringLiteral("Bozza di fattura"));
        // Exactly one POST: a second would mean a second document created from the same form.
        QCOMPARE(
            app.sent(QStringLiteral("POST"), QStringLiteral("/api/webchat/fatture-bozze")).size(),
            1);
        app.shot(QStringLiteral("fattura_editor_percorso_verifica.png"));

        // The panel can exist before its document has arrived, so the wait is for the bytes and
        // not just for the panel.
        QVERIFY(app.press(app.button(QStringLiteral("Anteprima"))));
        QVERIFY(waitUntil([&] {
            app.settle();
            auto* panel = editor->findChild<PdfMailPanel*>();
            return panel && panel->pdfBytes().has_value();
        }));
        app.shot(QStringLiteral("fattura_editor_percorso_anteprima.png"));
        // The panel is closed and its closing played to the end before "Invia" is pressed, so the
        // next step starts from the bare editor.
        ModulePanel::close(editor->scaffold());
        app.playOut();

        QVERIFY(app.press(app.button(QStringLiteral("Invia"))));
        QVERIFY(waitUntil([&] { return app.openDialog() != nullptr; }));
        VButton* si = nullptr;
        // The confirming button is matched by its label across the application's widgets, as it
        // belongs to the dialog and not to the page that app.button searches.
        QVERIFY(waitUntil([&] {
            app.settle();
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* b = qobject_cast<VButton*>(widget);
                    b && b->options().label == QStringLiteral("Sì, invia allo SdI"))
                    si = b;
            return si != nullptr;
        }));
        QVERIFY(app.press(si));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.closed;
        }));
        // The editor was opened without an id. Dereferencing it is fine at this point because the
        // check saved the draft and gave it one.
        const qint64 id = *editor->state()->id();
        // Starts false and is set by the matching draft alone, so a draft missing from the store
        // fails the test just like one left in the wrong stato.
        bool inviata = false;
        for (const Json& bozza : app.bozze())
            if (bozza["id"] == id)
                inviata = bozza["stato"] == "inviata";
        QVERIFY(inviata);
    }

    // The draft's read failing any way: the page says so, offers no save (that would create a
    // second document), and "Riprova" reads again: the failure again while the service still
    // fails, the whole form once it answers. It still closes.
    void draftThatCannotBeOpened_data() { test::addReadFaultRows(); }
    void draftThatCannotBeOpened() {
        // One fault per data row, supplied by addReadFaultRows. The same steps have to hold
        // whichever way the read breaks.
        QFETCH(service::ControlRule::Action, fault);
        EditorApp app;
        // Set before open, which starts the read. Where the service leaves a read hanging, this
        // timeout is what ends it, and open waits for loading to end.
        app.receiveTimeoutMs = test::kHungReadTimeoutMs;
        app.service.addRule(test::failedRead("/api/webchat/fatture-bozze/31", fault));
        QVERIFY(app.open(31));
        // Compares the beginning of the sentence alone, because what follows the colon depends on
        // the fault.
        const auto says = [&] {
            for (auto* text : app.editor()->findChildren<ToneText*>())
                if (text->isVisibleTo(app.editor()) &&
                    text->text().startsWith(QStringLiteral("Impossibile aprire la bozza: ")))
                    return true;
            return false;
        };
        // Presses "Riprova" and waits for that read to finish. Not loading is also the state
        // before the retry begins, so the count of GETs must have grown too; without it the wait
        // could end at once on the old result.
        const auto reread = [&] {
            const qsizetype before =
                app.sent(QStringLiteral("GET"), QStringLiteral("/api/webchat/fatture-bozze/31"))
                    .size();
            if (!app.press(app.button(QStringLiteral("Riprova"))))
                return false;
            return waitUntil([&] {
                app.settle();
                return app.editor()->state() && !app.editor()->state()->loading() &&
                       app.sent(QStringLiteral("GET"),
                                QStringLiteral("/api/webchat/fatture-bozze/31"))
                               .size() > before;
            });
        };
        QVERIFY(app.editor()->state()->erroreApertura());
        QVERIFY(!app.button(QStringLiteral("Salva")));
        QVERIFY(says());

        // A rule fails its read once: the service fails the second opening too.
        app.service.addRule(test::failedRead("/api/webchat/fatture-bozze/31", fault));
        QVERIFY(reread());
        QVERIFY(app.editor()->state()->erroreApertura());
        QVERIFY(says());
        QVERIFY(!app.button(QStringLiteral("Salva")));

        // With no rule left the next read gets the draft, and the rest of the test checks that the
        // page recovers in place, without being opened again.
        app.service.service().control().clearRules();
        QVERIFY(reread());
        QVERIFY(!app.editor()->state()->erroreApertura());
        QVERIFY(!says());
        QVERIFY(app.editor()->righe() && app.editor()->righe()->rowCount() > 0);
        for (const QString& label : {QStringLiteral("Salva"), QStringLiteral("Anteprima"),
                                     QStringLiteral("Verifica"), QStringLiteral("Invia")})
            QVERIFY2(app.button(label), qPrintable(label));
        // The form's own close, with nothing changed, leaves at once.
        QWidget* chiudi = test::labelled<QWidget>(app.editor(), QStringLiteral("Chiudi"));
        QVERIFY(chiudi);
        QTest::mouseClick(chiudi, Qt::LeftButton);
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.closed;
        }));
    }

    void closingWithUnsavedWorkAsks() {
        EditorApp app;
        QVERIFY(app.open(31));
        // Changes the form through its state, without any save, which is enough to make closing
        // ask first.
        app.editor()->state()->setRifOrdine(QStringLiteral("ordine 7"));
        app.settle();
        // The close is started and left waiting on the dialog's answer; its result is held in
        // closing meanwhile. Until the answer comes, closed must stay false.
        auto closing = app.editor()->chiudi();
        QVERIFY(waitUntil([&] { return app.openDialog() != nullptr; }));
        QVERIFY(!app.closed);
        // Answers the question directly with true, the value that means leave, instead of looking
        // for the dialog's button.
        app.openDialog()->pop(QVariant(true));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.closed;
        }));
        // Leaving drops the change: the absence of a PATCH shows it was not quietly saved on the
        // way out.
        QVERIFY(app.sent(QStringLiteral("PATCH"), QStringLiteral("/api/webchat/fatture-bozze/31"))
                    .isEmpty());
    }

    // The preview that cannot be made says why, and no panel opens over the editor.
    void previewThatFails() {
        EditorApp app;
        // The rule covers the pdf path and not the draft's own, so the editor opens normally and
        // just the preview fails.
        app.service.addRule(test::failedRead("/api/webchat/fatture-bozze/31/pdf",
                                             service::ControlRule::Action::Status));
        QVERIFY(app.open(31));
        QVERIFY(app.press(app.button(QStringLiteral("Anteprima"))));
        QVERIFY2(waitUntil([&] {
                     // Failures are listed among the toasts with a leading "!", so this text also
                     // checks that the message was shown as an error.
                     app.settle();
                     return app.toasts().contains(QStringLiteral(
                         "!Anteprima non disponibile: Richiesta non riuscita (500)."));
                 }),
                 qPrintable(app.toasts().join(u'|')));
        QVERIFY(!app.editor()->findChild<PdfMailPanel*>());
        // The button is enabled again after the failure, so the preview can be asked for once
        // more.
        QVERIFY(app.button(QStringLiteral("Anteprima"))->isEnabled());
    }

    // "Salva sul Drive" from the preview: the picker offers the preview's name, the upload
    // carries the PDF; a refused upload says so in one sentence.
    void previewToTheDrive() {
        EditorApp app;
        QVERIFY(app.open(31));
        QVERIFY(app.press(app.button(QStringLiteral("Anteprima"))));
        PdfMailPanel* panel = nullptr;
        QVERIFY(waitUntil([&] {
            app.settle();
            panel = app.editor()->findChild<PdfMailPanel*>();
            return panel && panel->pdfBytes().has_value();
        }));
        app.playOut();
        // The document number has a dash here, while the title of a sent invoice writes its number
        // with a slash, as in "FV 2026/124". A slash would read as a folder separator in a file
        // name.
        const QString nome =
            QStringLiteral("Anteprima fattura FV 2026-125 - Condominio Le Betulle.pdf");
        // Goes from the panel's button to the picker's save, and is used for both the accepted and
        // the refused upload. A QVERIFY that fails inside returns from the lambda only; the test
        // then goes on to its next wait.
        const auto chooseAndSave = [&] {
            VButton* drive = app.button(QStringLiteral("Salva sul Drive"));
            QVERIFY(drive);
            QVERIFY(app.press(drive));
            DriveFolderPicker* picker = nullptr;
            // Polls through three stages: the route, the picker inside its page, and the picker's
            // target. Saving waits for the target because that is where the offered name is read
            // from.
            QVERIFY(waitUntil([&] {
                app.advance(EditorApp::kFrame);
                VDialogRoute* route = app.openDialog();
                picker = route && route->page() ? route->page()->findChild<DriveFolderPicker*>()
                                                : nullptr;
                return picker && picker->target();
            }));
            QCOMPARE(picker->target()->name, nome);
            picker->save();
        };
        // Requests are recognised by the end of their path, so the test need not know which folder
        // the picker settled on.
        const auto uploads = [&] {
            QList<service::ReceivedRequest> found;
            for (const auto& request : app.service.received())
                if (request.method == QLatin1String("POST") &&
                    request.path.endsWith(QLatin1String("/upload")))
                    found << request;
            return found;
        };

        chooseAndSave();
        QVERIFY(waitUntil([&] {
            // The folder's name is whatever lies between the two fixed parts, so the demo drive
            // can change without breaking this check.
            app.settle();
            for (const QString& shown : app.toasts())
                if (shown.startsWith(QStringLiteral("Salvata in ")) &&
                    shown.endsWith(QStringLiteral(" / ") + nome))
                    return true;
            return false;
        }));
        QCOMPARE(uploads().size(), 1);
        const service::ReceivedRequest upload = uploads().first();
        QCOMPARE(upload.header(QStringLiteral("content-type")), QStringLiteral("application/pdf"));
        QCOMPARE(upload.body, *panel->pdfBytes());

        // Built from the path of the first upload, so the rule hits the same folder when the
        // picker is used again. The service's own reason is put in the body, yet the toast
        // expected below is the plain sentence without it.
        app.service.addRule({.method = "POST",
                             .path = upload.path.toLatin1(),
                             .action = service::ControlRule::Action::Status,
                             .status = 500,
                             .body = service::Json{{"message", "Spazio esaurito."}}});
        chooseAndSave();
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.toasts().contains(QStringLiteral("!Salvataggio sul Drive non riuscito."));
        }));
        // Two in total: the accepted upload and the refused one. The refusal was not followed by
        // an automatic second attempt.
        QCOMPARE(uploads().size(), 2);
    }

    // "Importa dal registro" on a draft with lines: the month dialog warns they go, the month
    // chosen replaces them with the register's, and the table shows the new lines.
    void importFromTheRegister() {
        EditorApp app;
        QVERIFY(app.open(31));
        FatturaEditor* editor = app.editor();
        // Keys of the voce lines before the import. The Article 15 line is left out, since the
        // replacement concerns the lines that come from the register.
        std::set<int> prima;
        for (const FatturaEditorRow& row : editor->state()->rows())
            if (row.riga.isVoce())
                prima.insert(row.key);
        // With no lines to begin with, the warning and the comparison of keys further down would
        // prove nothing.
        QVERIFY(!prima.empty());
        QVERIFY(app.press(editor->righe()->importaButton()));
        RegistroMesiDialog* mesi = nullptr;
        QVERIFY(waitUntil([&] {
            app.advance(EditorApp::kFrame);
            VDialogRoute* route = app.openDialog();
            mesi =
                route && route->page() ? route->page()->findChild<RegistroMesiDialog*>() : nullptr;
            // The months are read from the service after the dialog appears, so its rows are
            // looked at once loading is over.
            return mesi && !mesi->isLoading();
        }));
        app.playOut();
        QVERIFY(
            test::textsIn(mesi).contains(QStringLiteral("Le righe attuali verranno sostituite.")));
        VListRow* novembre = nullptr;
        for (VListRow* row : mesi->findChildren<VListRow*>())
            if (row->accessibleName() == QStringLiteral("Novembre 2026"))
                novembre = row;
        QVERIFY(novembre);
        novembre->activate();
        VButton* importa = nullptr;
        // The dialog hands out its buttons through actions(), so "Importa" is searched there by
        // label and not among the dialog's children.
        for (QWidget* action : mesi->actions())
            if (auto* button = qobject_cast<VButton*>(action);
                button && button->options().label == QStringLiteral("Importa"))
                importa = button;
        QVERIFY(app.press(importa));
        QVERIFY(waitUntil([&] {
            app.settle();
            for (const QString& shown : app.toasts())
                if (shown.startsWith(QStringLiteral("Importate 12 giornate")))
                    return true;
            return false;
        }));
        // The month shown as "Novembre 2026" travels as "2026-11", year first and the month as two
        // digits.
        QVERIFY(app.lastBody(QStringLiteral("/api/webchat/fatture-bozze/da-registro"))["mese"] ==
                "2026-11");
        // The table shows the state's new lines, in order, none of the old items among them.
        const std::vector<FatturaEditorRow>& righe = editor->state()->rows();
        QCOMPARE(editor->righe()->rowCount(), int(righe.size()));
        int voci = 0;
        for (std::size_t i = 0; i < righe.size(); ++i) {
            // State and table are compared key by key, so a row that is stale, missing or out of
            // place is caught even when the counts agree.
            QCOMPARE(editor->righe()->rows()[i]->key(), righe[i].key);
            if (righe[i].riga.isVoce()) {
                ++voci;
                // An imported line must not take over the key of a line it replaced; otherwise the
                // table could not tell the new row from the old one.
                QVERIFY(!prima.count(righe[i].key));
            }
        }
        // Guards against an import that just empties the table, which the checks inside the loop
        // would let through.
        QVERIFY(voci > 0);
        QCOMPARE(righe.back().riga.tipo, QStringLiteral("art15"));
        // The import changes the form and leaves it unsaved, so closing at this point would still
        // ask.
        QVERIFY(editor->state()->dirty());
    }

    // The register's months failing to read any way: the dialog says so with its "Riprova",
    // which reads them again and lists them once the service answers.
    void registerMonthsReadAgain_data() { test::addReadFaultRows(); }
    void registerMonthsReadAgain() {
        QFETCH(service::ControlRule::Action, fault);
        EditorApp app;
        app.receiveTimeoutMs = test::kHungReadTimeoutMs;
        QVERIFY(app.open(31));
        const QString path = QStringLiteral("/api/webchat/fatture-bozze/registro-mesi");
        // Added after the draft has opened, so the fault meets the reading of the months when the
        // dialog asks for them.
        app.service.addRule(test::failedRead(path.toUtf8(), fault));
        QVERIFY(app.press(app.editor()->righe()->importaButton()));
        RegistroMesiDialog* mesi = nullptr;
        QVERIFY(waitUntil([&] {
            app.advance(EditorApp::kFrame);
            VDialogRoute* route = app.openDialog();
            mesi =
                route && route->page() ? route->page()->findChild<RegistroMesiDialog*>() : nullptr;
            return mesi && !mesi->isLoading();
        }));
        app.playOut();
        QVERIFY(test::textsIn(mesi).contains(
            QStringLiteral("Non riesco a leggere il Registro Lavori. Riprova tra poco.")));
        QVERIFY(mesi->findChildren<VListRow*>().isEmpty());
        // Counted just before the press, so the last line can require exactly one more read: one
        // press, one request.
        const int reads = int(app.sent(QStringLiteral("GET"), path).size());
        VButton* riprova = test::labelled<VButton>(mesi, QStringLiteral("Riprova"));
        QVERIFY(riprova);
        QTest::mouseClick(riprova, Qt::LeftButton);
        // No rule is cleared here: the one added above is used up by the first read, so the retry
        // is answered.
        QVERIFY(waitUntil([&] {
            app.advance(EditorApp::kFrame);
            return !mesi->findChildren<VListRow*>().isEmpty();
        }));
        QVERIFY(!test::labelled<VButton>(mesi, QStringLiteral("Riprova")));
        QCOMPARE(int(app.sent(QStringLiteral("GET"), path).size()), reads + 1);
    }

    // Each scene light and dark, on a desktop and on a phone: a new invoice, a draft with its
    // blocking chip, the explicit check's chip, the preview panel, a credit note, a sent draft,
    // a draft that cannot be opened.
    void pictures_data() {
        QTest::addColumn<QString>("scena");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("phone");
        // Eight scenes by two sizes by two themes give 32 rows. The tag also names the picture:
        // "nuova dark phone" is saved as fattura_editor_nuova_dark_phone.png, so tags have to stay
        // distinct.
        for (const char* scena : {"nuova", "bozza", "verifica", "anteprima", "nota", "inviata",
                                  "modificata", "fallita"})
            for (const bool phone : {false, true})
                for (const bool dark : {false, true})
                    QTest::addRow("%s %s %s", scena, dark ? "dark" : "light",
                                  phone ? "phone" : "desktop")
                        << QString::fromLatin1(scena) << dark << phone;
    }
    void pictures() {
        QFETCH(QString, scena);
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        // Several scenes share draft 31 and differ in what is done to it once open. A scene added
        // to the data needs an entry here as well, because at() throws for a name it does not
        // find.
        const std::map<QString, std::optional<qint64>> ids{{QStringLiteral("nuova"), std::nullopt},
                                                           {QStringLiteral("bozza"), 32},
                                                           {QStringLiteral("verifica"), 31},
                                                           {QStringLiteral("anteprima"), 31},
                                                           {QStringLiteral("nota"), 34},
                                                           {QStringLiteral("inviata"), 30},
                                                           {QStringLiteral("modificata"), 31},
                                                           {QStringLiteral("fallita"), 31}};
        const std::optional<qint64> id = ids.at(scena);
        EditorApp app;
        // The rule has to be in place before open, which is what sends the read.
        if (scena == u"fallita")
            app.service.addRule(test::failedRead("/api/webchat/fatture-bozze/31",
                                                 service::ControlRule::Action::Status));
        QVERIFY(app.open(id, scena == u"nota" ? QStringLiteral("TD04") : QStringLiteral("TD01"),
                         dark ? VTokens::darkTokens() : VTokens::light(),
                         phone ? QSize(390, 844) : QSize(1400, 900)));
        FatturaEditor* editor = app.editor();
        if (scena == u"fallita") {
            // The failure with its two ways on, side by side and readable.
            VButton* riprova = app.button(QStringLiteral("Riprova"));
            VButton* chiudi = app.button(QStringLiteral("Chiudi"));
            QVERIFY(riprova && chiudi);
            app.playOut();
            const QImage shot = app.scope->grab().toImage();
            VERIFY_SHOT(test::themeFault(shot, dark));
            VERIFY_SHOT(test::blankFault(shot, test::placeIn(riprova, app.scope.get())));
            QVERIFY(test::placeIn(riprova, app.scope.get()).right() <= app.scope->width());
            QVERIFY(test::saveShot(
                shot, QStringLiteral("fattura_editor_%1.png")
                          .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'))));
            // Leaves here because the checks that follow are about the form's columns and lines,
            // which the failure page does not show.
            return;
        }
        // The two columns follow the window's width once its first layout has run, which a
        // busy machine can deliver after the editor's data.
        QVERIFY(test::waitUntil([&] {
            app.settle();
            return editor->dueColonne() == !phone;
        }));
        app.playOut();

        if (scena == u"anteprima") {
            // The preview's first page, drawn by the platform's rasteriser as the App's would.
            const QByteArray pdf =
                test::runTask(app.container().read(fattureApiProvider)->anteprimaBozza(31));
            // Declared before the document, so it is destroyed after it: the document reads from
            // this buffer and needs it open.
            QBuffer source;
            source.setData(pdf);
            source.open(QIODevice::ReadOnly);
            QPdfDocument document;
            document.load(&source);
            // Page sizes are in points, 72 to the inch, so kDpi / 72 turns them into pixels. At
            // 144 dpi, for example, a page 595 points wide would be drawn 1190 pixels wide.
            const QSizeF points = document.pagePointSize(0);
            platform_->printing->pages = {
                document.render(0, (points * PdfView::kDpi / 72.0).toSize())};
            QVERIFY(app.press(app.button(QStringLiteral("Anteprima"))));
            PdfView* view = nullptr;
            // The view is ready to be photographed when it has stopped loading and holds an image;
            // either condition alone could still give an empty page.
            QVERIFY(waitUntil([&] {
                app.settle();
                view = editor->findChild<PdfView*>();
                return view && !view->isLoading() && view->heldImageCount() > 0;
            }));
            app.playOut();
            const QImage shot = app.scope->grab().toImage();
            // The page is white in both themes: the panel's bar above it carries the theme.
            const QRect page = test::placeIn(view, app.scope.get());
            VERIFY_SHOT(test::themeFault(shot, dark, QRect(0, 0, app.scope->width(), page.top())));
            VERIFY_SHOT(test::blankFault(shot, page));
            QVERIFY(test::saveShot(
                shot, QStringLiteral("fattura_editor_%1.png")
                          .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'))));
            return;
        }
        if (scena == u"verifica") {
            QVERIFY(app.press(app.button(QStringLiteral("Verifica"))));
            QVERIFY(waitUntil([&] {
                app.settle();
                return editor->chips()->chip(QStringLiteral("Verifica superata")) != nullptr;
            }));
            app.playOut();
        }

        // Every scrolling column reaches the foot of the page: the body takes the room the
        // header leaves, whatever the cards' own heights.
        QList<QWidget*> columns{editor->righe()};
        // On a phone there is a single column, so the right one is checked on the desktop only.
        if (!phone)
            columns << editor->findChild<QWidget*>(QStringLiteral("fattura-colonna-destra"));
        for (QWidget* column : columns) {
            QVERIFY(column);
            QScrollArea* scroll = nullptr;
            // Climbs from the column through its parents to the nearest scroll area, as it is that
            // area, not the content, that must reach the foot.
            for (QWidget* up = column; up && !scroll; up = up->parentWidget())
                scroll = qobject_cast<QScrollArea*>(up);
            QVERIFY(scroll);
            // The area's lower edge in the editor's coordinates. The check below allows a gap of
            // 40 pixels: in an editor 900 high it must lie at 860 or further down.
            const int bottom = scroll->mapTo(editor, QPoint(0, scroll->height())).y();
            QVERIFY2(
                bottom >= editor->height() - 40,
                qPrintable(
                    QStringLiteral("column ends at %1 of %2").arg(bottom).arg(editor->height())));
            // Nothing reaches past the page's right edge.
            QVERIFY(column->mapTo(editor, QPoint(column->width(), 0)).x() <= editor->width());
        }
        if (scena == u"inviata") {
            QCOMPARE(editor->titolo(), QStringLiteral("Fattura FV 2026/124 (inviata)"));
            QVERIFY(!app.button(QStringLiteral("Invia")));
        }
        if (scena == u"bozza")
            QVERIFY(editor->chips()->chip(QStringLiteral("Per inviare manca")));
        // A quantity typed and not saved yet: the header's amber badge says so.
        QWidget* nonSalvata = nullptr;
        // In the other scenes nonSalvata stays null, which also turns off the contrast check on
        // the badge further down.
        if (scena == u"modificata") {
            QVERIFY(!editor->righe()->rows().empty());
            app.type(editor->righe()->rows().front()->quantita(), QStringLiteral("3"));
            QVERIFY(waitUntil([&] {
                app.settle();
                nonSalvata = test::labelled<QWidget>(editor, QStringLiteral("Non salvata"));
                return nonSalvata && nonSalvata->isVisible();
            }));
        }
        app.playOut();
        const QImage shot = app.scope->grab().toImage();
        if (nonSalvata) {
            // Its label against its own pill, on the glass of the page.
            const QRect pill = test::placeIn(nonSalvata, app.scope.get());
            // Trims the rounded ends by half the height and the upper and lower edges by 4 pixels,
            // so the measure takes in the label and its pill and not the page behind. A pill of 80
            // by 24 leaves an area of 56 by 16.
            VERIFY_SHOT(test::contrastFault(
                shot, pill.adjusted(pill.height() / 2, 4, -pill.height() / 2, -4), 4.5));
        }
        VERIFY_SHOT(test::themeFault(shot, dark));
        QWidget* title = nullptr;
        // The title is found by its text, which must match titolo() exactly and be visible, so
        // this also proves that the page shows it.
        for (auto* text : editor->findChildren<ToneText*>())
            if (text->text() == editor->titolo() && text->isVisibleTo(editor))
                title = text;
        QVERIFY(title);
        VERIFY_SHOT(test::contrastFault(shot, test::placeIn(title, app.scope.get()), 4.5));
        VERIFY_SHOT(test::blankFault(shot, test::placeIn(editor->righe(), app.scope.get())));
        const QString name = QStringLiteral("fattura_editor_") +
                             QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(test::saveShot(shot, name + QStringLiteral(".png")));
        if (phone) {
            // The phone's one column scrolled down to the lines.
            QScrollArea* scroll = nullptr;
            // The same climb as in the loop over the columns, where the scroll area was already
            // required to exist for this widget.
            for (QWidget* up = editor->righe(); up && !scroll; up = up->parentWidget())
                scroll = qobject_cast<QScrollArea*>(up);
            // The lines' offset within the scrolled content becomes the scroll position. The bar
            // stops at its maximum, so a short page may not bring them right to the top; the check
            // that follows accepts anything under 100 pixels.
            scroll->verticalScrollBar()->setValue(
                editor->righe()->mapTo(scroll->widget(), QPoint(0, 0)).y());
            app.playOut();
            QVERIFY(editor->righe()->mapTo(scroll->viewport(), QPoint(0, 0)).y() < 100);
            QVERIFY(
                test::saveShot(app.scope->grab().toImage(), name + QStringLiteral("_righe.png")));
        }
    }
};

}  // namespace

// Supplies the program's main for this class. The moc include after it is needed because the
// Q_OBJECT class is declared in a source file and not in a header.
VELLUTARA_TEST_MAIN(TestFatturaEditorPage)
#include "tst_fattura_editor_page.moc"
