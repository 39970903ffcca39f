// The drafts view of the sales page over the stand-in: the queue in the service's order with
// its count, which moves each draft allows, moving, swapping (pick, cancel, swap), opening and
// deleting a draft; the cells of a draft; and the correction of an issued invoice, from the
// service's advice through the dialog to the editor on the first prepared draft.

#include "core/app_fonts.h"
#include "fatture_list_app.h"
#include "screens/fatture/fattura_editor.h"
#include "screens/fatture/fatture_bozze.h"
#include "shots.h"
#include "suite_main.h"

using namespace vellutara;
using test::FattureListApp;
using test::waitUntil;

namespace {

// Goes through fromJson like a draft read from the service, so the cell tests also cover what an
// absent field turns into.
FatturaBozza bozza(service::Json json) {
    return FatturaBozza::fromJson(json);
}

// These tips double as lookup keys: the tests find a row's button by its exact tip, so a changed
// wording in the view must be changed here too.
const QString kPrima = QStringLiteral("Metti per prima (sarà la prossima da inviare)");
const QString kUltima = QStringLiteral("Metti per ultima");
const QString kScambia = QStringLiteral("Scambia il numero con un'altra bozza");
const QString kModifica = QStringLiteral("Modifica (nota di credito + nuova fattura)");

// Whether each of the row's controls named in `tips` takes presses.
QStringList iconButtonStates(QWidget* row, const QStringList& tips) {
    // The answer follows the order of `tips`, so it can be compared with a plain list. "absent" is
    // kept apart from "off": the first means no button carries that tip, the second that the
    // button is there with no onPressed callback.
    QStringList states;
    for (const QString& tip : tips) {
        VIconButton* button = FattureListApp::iconButton(row, tip);
        states << (button ? (button->options().onPressed ? QStringLiteral("on")
                                                         : QStringLiteral("off"))
                          : QStringLiteral("absent"));
    }
    return states;
}

}  // namespace

// Qt Test pairs each `_data` slot with the slot of the same name and runs that slot once per row.
// Every test of the view builds its own FattureListApp, so moves and deletions in one leave the
// next with the starting queue, where rows 0 to 3 hold drafts 31 to 34.
class TestFattureBozze : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before everything else and runs no test if it fails. The fonts must be
    // registered before any widget measures or draws text.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // ---- Cells ----

    void origin_data() {
        QTest::addColumn<QString>("origine");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("label");
        // The document type wins over the origin: this draft comes from an order, as the next one
        // does, yet TD04 makes it a credit note.
        QTest::newRow("credit note from an order") << "ordine"
                                                   << "TD04"
                                                   << "Nota di credito";
        QTest::newRow("order") << "ordine"
                               << "TD01"
                               << "Automatica da ordine";
        QTest::newRow("by hand") << "manuale"
                                 << "TD01"
                                 << "Manuale";
        // An origin other than "ordine" falls back to the label for drafts made by hand.
        QTest::newRow("unknown origin") << "import"
                                        << "TD01"
                                        << "Manuale";
    }
    void origin() {
        QFETCH(QString, origine);
        QFETCH(QString, tipo);
        QFETCH(QString, label);
        QCOMPARE(etichettaOrigine(bozza({{"id", 1},
                                         {"origine", origine.toStdString()},
                                         {"tipoDocumento", tipo.toStdString()}})),
                 label);
    }

    void state_data() {
        QTest::addColumn<QString>("stato");
        QTest::addColumn<QString>("label");
        // The colour is compared as a QRgb through rgba(), so the alpha has to match as well as
        // the three channels.
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<bool>("solid");
        QTest::newRow("waiting") << "bozza"
                                 << "Da inviare" << fatture_colours::kArdesia << false;
        QTest::newRow("failed") << "errore"
                                << "Errore" << fatture_colours::kRosso << true;
        QTest::newRow("already sent") << "inviata"
                                      << "Inviata" << fatture_colours::kVerde << false;
        // A state the view doesn't know reads as a draft still waiting, with the same colour and
        // no solid fill.
        QTest::newRow("unknown") << "altro"
                                 << "Da inviare" << fatture_colours::kArdesia << false;
    }
    void state() {
        QFETCH(QString, stato);
        QFETCH(QString, label);
        QFETCH(QRgb, colour);
        QFETCH(bool, solid);
        const StatoBozzaLook look = statoBozza(bozza({{"id", 1}, {"stato", stato.toStdString()}}));
        QCOMPARE(look.text, label);
        QCOMPARE(look.colour.rgba(), colour);
        QCOMPARE(look.solid, solid);
    }

    void period() {
        // With no dates the cell shows a dash; a start alone is shown alone; only with both dates
        // does the en dash join them.
        QCOMPARE(periodoBozza(bozza({{"id", 1}})), QStringLiteral("—"));
        QCOMPARE(periodoBozza(bozza({{"id", 1}, {"periodoInizio", "2025-03-01"}})),
                 QStringLiteral("01/03/2025"));
        QCOMPARE(periodoBozza(bozza(
                     {{"id", 1}, {"periodoInizio", "2025-03-01"}, {"periodoFine", "2025-03-31"}})),
                 QStringLiteral("01/03/2025 – 31/03/2025"));
        // Zero leaves the brackets out altogether, which is also the label emptyQueue expects
        // after a failed reading.
        QCOMPARE(etichettaBozze(0), QStringLiteral("Bozze"));
        QCOMPARE(etichettaBozze(4), QStringLiteral("Bozze (4)"));
    }

    void advice_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("mode");
        // The fixed explanation is expected in four of the rows below: it comes with the credit
        // note, with an unknown word, and also when there is nothing to prepare.
        const QString steps = QStringLiteral(
            "Una fattura già emessa non si può modificare né cancellare. La modifica avviene "
            "così:\n\n1. si crea prima una nota di credito (importo negativo, in rosso nella "
            "lista) che storna la fattura;\n2. poi una nuova fattura basata su questa, con la "
            "numerazione che continua.\n\nLe due bozze si preparano adesso, le modifichi e le "
            "invii tu, prima la nota di credito.");
        QTest::newRow("rinvio")
            << R"({"azione": "rinvio", "testo": "Manca la PEC."})"
            << "La fattura è stata scartata dallo SdI: si corregge e si rimanda con lo stesso "
               "numero e la stessa data. Manca la PEC."
            << "Prepara il rinvio"
            << "rinvia_scartata";
        // The fixed sentence ends with a space and the service's text is appended to it, so with
        // no text the trailing space stays. Trimming it in the view would break this row.
        QTest::newRow("rinvio without text")
            << R"({"azione": "rinvio"})"
            << "La fattura è stata scartata dallo SdI: si corregge e si rimanda con lo stesso "
               "numero e la stessa data. "
            << "Prepara il rinvio"
            << "rinvia_scartata";
        // Waiting shows the service's text alone. An empty confirm label means there is nothing to
        // go ahead with, and correctionDialog then expects only "Annulla".
        QTest::newRow("attesa") << R"({"azione": "attesa", "testo": "In consegna."})"
                                << "In consegna."
                                << ""
                                << "";
        QTest::newRow("attesa without text") << R"({"azione": "attesa"})"
                                             << ""
                                             << ""
                                             << "";
        // The service's own text is dropped here: "ignorato" must not show up in the expected
        // text.
        QTest::newRow("nota_credito") << R"({"azione": "nota_credito", "testo": "ignorato"})"
                                      << steps << "Prepara nota di credito + nuova fattura"
                                      << "nota_di_credito_e_nuova";
        // Any word outside the known ones is treated as "nota_credito", with the same button and
        // mode. An absent one is not: it behaves like "nessuna", with the explanation but no way
        // to go ahead.
        QTest::newRow("another word")
            << R"({"azione": "storno"})" << steps << "Prepara nota di credito + nuova fattura"
            << "nota_di_credito_e_nuova";
        QTest::newRow("nessuna") << R"({"azione": "nessuna"})" << steps << ""
                                 << "";
        QTest::newRow("absent") << R"({})" << steps << ""
                                << "";
    }
    void advice() {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        QFETCH(QString, confirm);
        QFETCH(QString, mode);
        // The answer is parsed from text, so a missing key is really missing and not an empty
        // string. The resulting `modo` is the value the correction later posts to the service.
        const ConsiglioCorrezione consiglio =
            consiglioCorrezione(Rec::of(Json::parse(answer.toStdString())));
        QCOMPARE(consiglio.testo, text);
        QCOMPARE(consiglio.conferma, confirm);
        QCOMPARE(consiglio.modo, mode);
    }

    // ---- The view ----

    void queueAsSent() {
        FattureListApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        // The queue is read apart from the invoice list, and the count in the label depends on it,
        // so both waits are needed before the label is checked.
        QVERIFY(app.draftsRead());
        // Option 1 of the switch is the drafts view. The five include the draft already sent,
        // which is the last row of the queue below.
        QCOMPARE(app.screen()->viewSwitch()->options().options[1].label,
                 QStringLiteral("Bozze (5)"));
        // The search box does not touch the queue.
        app.typeSearch(QStringLiteral("Betulle"));
        app.chooseView(true);
        QVERIFY(app.screen()->draftsBody()->isVisible());
        QVERIFY(!app.screen()->listBody()->isVisible());
        // Each row is flattened to its accessible name and its badges, such as "Bozza FV 2026/126
        // | Manuale/Errore", so that one comparison checks order, numbers, origin and state
        // together.
        QStringList rows;
        for (int i = 0; i < app.screen()->draftList()->rowCount(); ++i) {
            QWidget* row = app.draftRow(i);
            rows << row->accessibleName() + QStringLiteral(" | ") +
                        FattureListApp::badges(row).join(QLatin1Char('/'));
        }
        QCOMPARE(rows, (QStringList{"Bozza FV 2026/125 | Manuale/Da inviare",
                                    "Bozza FV 2026/126 | Manuale/Errore",
                                    "Bozza FV 2026/127 | Automatica da ordine/Da inviare",
                                    "Bozza FV 2026/128 | Nota di credito/Da inviare",
                                    "Bozza — | Manuale/Inviata"}));
        // The sent draft has no provisional number, so a dash stands in for it in the row's name;
        // one must be among the row's texts too.
        QVERIFY(test::textsIn(app.draftRow(4)).contains(QStringLiteral("—")));
        // The loop above has visited rows down to the last, so the list is put back at the top and
        // its animations played out before the picture is taken.
        app.screen()->draftList()->scrollToRow(0, kit::LazyList::ScrollHint::Top);
        app.playOut();
        QVERIFY(test::saveShot(app.scope->grab(), QStringLiteral("fatture-bozze-desktop.png")));
        // The search and the view are kept while switching back.
        app.chooseView(false);
        QCOMPARE(app.screen()->query(), QStringLiteral("Betulle"));
        // Two invoices, because the search typed before the switch is still filtering the list.
        QCOMPARE(app.shownNumbers().size(), 2);
    }

    void moves_data() {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<int>("row");
        // The states are in the order moves() asks for them: to the front, to the end, swap.
        QTest::addColumn<QStringList>("states");
        const QString three = QStringLiteral(
            R"([{"id": 1, "posizione": 1}, {"id": 2, "posizione": 2}, {"id": 3, "posizione": 3}])");
        // Places count from 1, so in a queue of three the draft at place 1 cannot go to the front
        // and the one at place 3 cannot go to the end.
        QTest::newRow("first") << three << 0 << QStringList{"off", "on", "on"};
        QTest::newRow("middle") << three << 1 << QStringList{"on", "on", "on"};
        QTest::newRow("last") << three << 2 << QStringList{"on", "off", "on"};
        // A single draft is both first and last and has no partner to swap with, so all three
        // controls are off.
        QTest::newRow("single") << QStringLiteral(R"([{"id": 1, "posizione": 1}])") << 0
                                << QStringList{"off", "off", "off"};
        // Without a place the view cannot tell that row 0 is the first, so no move is held back.
        QTest::newRow("no places")
            << QStringLiteral(R"([{"id": 1}, {"id": 2}])") << 0 << QStringList{"on", "on", "on"};
    }
    void moves() {
        QFETCH(QString, queue);
        QFETCH(int, row);
        QFETCH(QStringList, states);
        FattureListApp app;
        // The rule has to be in place before start(), because the app reads the queue on its own
        // as it comes up.
        app.service.addRule(test::answering(
            "GET", test::kBozze, 200, {{"bozze", service::Json::parse(queue.toStdString())}}));
        QVERIFY(app.start());
        QVERIFY(app.draftsRead());
        app.chooseView(true);
        QWidget* shown = app.draftRow(row);
        QVERIFY(shown);
        QCOMPARE(iconButtonStates(shown, {kPrima, kUltima, kScambia}), states);
        // Opening and deleting always work.
        QVERIFY(FattureListApp::button(shown, QStringLiteral("Apri"))->options().onPressed);
        QVERIFY(FattureListApp::iconButton(shown, QStringLiteral("Elimina bozza"))
                    ->options()
                    .onPressed);
    }

    void moveToFront() {
        FattureListApp app;
        QVERIFY(app.start());
        QVERIFY(app.draftsRead());
        app.chooseView(true);
        // Counted before the press, so that a higher number later can only come from the reading
        // that follows the move.
        const int reads = app.reads(test::kBozze);
        QVERIFY(app.pressIcon(app.draftRow(2), kPrima));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.reads(test::kBozze) > reads;
        }));
        // Row 2 holds draft 33. The request names the draft in its path and only the end of the
        // queue in its body, with no place or number.
        COMPARE_JSON(app.sentBody("POST", test::bozzaPath(33, "/sposta")),
                     service::Json({{"verso", "inizio"}}));
        // The service's new queue is shown with its numbers, read again in full.
        QVERIFY(waitUntil([&] {
            // A request counted at the service is not yet a queue on the screen, so the wait here
            // is on the drafts the screen holds.
            app.settle();
            return app.screen()->bozze().front().id == 33;
        }));
        // The number belongs to the place, not to the draft: 33 was shown as 2026/127 in third
        // place and takes 2026/125 by becoming first.
        QCOMPARE(app.draftRow(0)->accessibleName(), QStringLiteral("Bozza FV 2026/125"));
        QVERIFY(app.pressIcon(app.draftRow(0), kUltima));
        // The earlier move was posted to the same path, so finding a request proves nothing here.
        // The wait ends only when the body has changed from "inizio" to "fine".
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.sent("POST", test::bozzaPath(33, "/sposta")).isEmpty() &&
                   app.sentBody("POST", test::bozzaPath(33, "/sposta")) ==
                       service::Json({{"verso", "fine"}});
        }));
    }

    void moveRefused() {
        FattureListApp app;
        app.service.addRule(test::answering("POST", test::bozzaPath(33, "/sposta"), 409,
                                            {{"message", "Coda bloccata."}}));
        QVERIFY(app.start());
        QVERIFY(app.draftsRead());
        app.chooseView(true);
        const int reads = app.reads(test::kBozze);
        QVERIFY(app.pressIcon(app.draftRow(2), kPrima));
        // The leading "!" marks an error toast, as in the other failures tested here; what follows
        // is the service's own message.
        QVERIFY(app.toastShown(QStringLiteral("!Coda bloccata.")));
        // A refused move leaves the queue as it was, so it must not be read again.
        QCOMPARE(app.reads(test::kBozze), reads);
    }

    void swap() {
        FattureListApp app;
        app.service.addRule(test::answering("POST", test::kBozze + QStringLiteral("/scambia"), 200,
                                            {{"bozze", service::Json::array()}}, 400));
        QVERIFY(app.start());
        QVERIFY(app.draftsRead());
        app.chooseView(true);
        // Picking and pressing the same again cancels, with no request.
        QVERIFY(app.pressIcon(app.draftRow(1), kScambia));
        // The pick is kept as the draft's id, 32, and not as row 1, so it stays with the draft if
        // the rows change places.
        QCOMPARE(app.screen()->swapFrom(), std::optional<qint64>(32));
        // One button plays three parts and its tip tells which: on the picked row it cancels, on
        // the others it completes the swap, and with no pick it starts one. Each step must
        // therefore look for it under the current tip.
        QVERIFY(FattureListApp::iconButton(app.draftRow(1), QStringLiteral("Annulla scambio")));
        QVERIFY(FattureListApp::iconButton(app.draftRow(3),
                                           QStringLiteral("Scambia con la bozza scelta")));
        // The pick survives a switch of view.
        app.chooseView(false);
        app.chooseView(true);
        QVERIFY(app.pressIcon(app.draftRow(1), QStringLiteral("Annulla scambio")));
        QVERIFY(!app.screen()->swapFrom());
        QVERIFY(app.sent("POST", test::kBozze + QStringLiteral("/scambia")).isEmpty());

        // Picking A then B sends A then B, and the pick is gone before the answer.
        QVERIFY(app.pressIcon(app.draftRow(3), kScambia));
        QVERIFY(app.pressIcon(app.draftRow(0), QStringLiteral("Scambia con la bozza scelta")));
        // Checked straight after the press, with no wait in between, so it is the press that
        // clears the pick and not the service's answer.
        QVERIFY(!app.screen()->swapFrom());
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.sent("POST", test::kBozze + QStringLiteral("/scambia")).isEmpty();
        }));
        // The order of the presses decides the fields: row 3, pressed first, gives idA 34, and row
        // 0, pressed second, gives idB 31.
        COMPARE_JSON(app.sentBody("POST", test::kBozze + QStringLiteral("/scambia")),
                     service::Json({{"idA", 34}, {"idB", 31}}));
        QVERIFY(FattureListApp::iconButton(app.draftRow(0), kScambia));
    }

    void openAndDelete() {
        FattureListApp app;
        QVERIFY(app.start());
        QVERIFY(app.draftsRead());
        app.chooseView(true);
        QVERIFY(app.pressIcon(app.draftRow(1), QStringLiteral("Elimina bozza")));
        // The first round answers the question with a refusal, after which no DELETE may have gone
        // out; the second one confirms.
        QVERIFY(app.confirm(QStringLiteral("Eliminare la bozza?"), false));
        QVERIFY(app.sent("DELETE", test::bozzaPath(32)).isEmpty());
        QVERIFY(app.pressIcon(app.draftRow(1), QStringLiteral("Elimina bozza")));
        QVERIFY(test::textsIn(app.dialog())
                    .contains(QStringLiteral("La bozza viene cancellata (non è stata inviata a "
                                             "nessuno) e i numeri provvisori delle altre si "
                                             "aggiornano.")));
        QVERIFY(app.confirm(QStringLiteral("Eliminare la bozza?")));
        QVERIFY(app.toastShown(
            QStringLiteral("Bozza eliminata: i numeri provvisori si sono aggiornati.")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen()->bozze().size() == 4;
        }));
        // The service renumbered the queue; the view shows its numbers.
        QCOMPARE(app.draftRow(1)->accessibleName(), QStringLiteral("Bozza FV 2026/126"));

        // After the deletion row 2 holds draft 34, which was in row 3 before.
        app.click(FattureListApp::button(app.draftRow(2), QStringLiteral("Apri")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen()->editor();
        }));
        // Draft 34 is a credit note, yet the page asks for the editor with TD01: it passes the
        // same type for every draft opened here, and the editor learns the real one from the draft
        // itself.
        QCOMPARE(app.probe.editors, QStringList{QStringLiteral("ed-34-TD01")});
        // Counted while the editor is open, so the wait below proves that closing it makes the
        // page read the queue again.
        const int reads = app.sent("GET", test::kBozze).size();
        app.probe.closeEditor();
        app.settle();
        QVERIFY(app.screen()->showsDrafts());
        // The list widget is part of the wait because the next step clicks one of its rows.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.reads(test::kBozze) > reads && app.screen()->draftList();
        }));
        // A tap on the row opens it too.
        app.click(app.draftRow(0));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.probe.editors.size() == 2;
        }));
        QCOMPARE(app.probe.editors.last(), QStringLiteral("ed-31-TD01"));
    }

    void emptyQueue() {
        FattureListApp app;
        app.service.addRule(test::answering("GET", test::kBozze, 500, {{"message", "no"}}));
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        // The reading is meant to fail, so the test waits for the request to reach the service and
        // not for drafts to arrive.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.reads(test::kBozze) > 0;
        }));
        app.settle();
        app.chooseView(true);
        // A first reading that failed looks like an empty queue, with no count.
        QCOMPARE(app.screen()->viewSwitch()->options().options[1].label, QStringLiteral("Bozze"));
        QVERIFY(app.screen()->draftsBody()->findChild<ToneText*>(QStringLiteral("bozze-vuote")));
    }

    // ---- Correction ----

    void correctionDialog_data() {
        // The second button appears only when the advice carries a confirm label; "Annulla" is
        // there in every case.
        QTest::addColumn<QString>("azione");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("attesa") << "attesa" << QStringList{"Annulla"};
        QTest::newRow("nessuna") << "nessuna" << QStringList{"Annulla"};
        QTest::newRow("nota_credito")
            << "nota_credito" << QStringList{"Annulla", "Prepara nota di credito + nuova fattura"};
        QTest::newRow("rinvio") << "rinvio" << QStringList{"Annulla", "Prepara il rinvio"};
    }
    void correctionDialog() {
        QFETCH(QString, azione);
        QFETCH(QStringList, buttons);
        FattureListApp app;
        app.service.addRule(
            test::answering("GET", test::fatturaPath(502, "/correzione"), 200,
                            {{"azione", azione.toStdString()}, {"testo", "Dal servizio."}}));
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        QVERIFY(app.pressIcon(app.row(QStringLiteral("FV 2026/105")), kModifica));
        QWidget* shown = app.dialog();
        QVERIFY(shown);
        QVERIFY(
            test::textsIn(shown).contains(QStringLiteral("Modificare la fattura FV 2026/105?")));
        QStringList labels;
        // Every button in the dialog is collected, so an extra one fails the comparison as surely
        // as a missing one, and "Annulla" has to come first.
        for (VButton* button : shown->findChildren<VButton*>()) labels << button->options().label;
        QCOMPARE(labels, buttons);
        auto* text = shown->findChild<ToneText*>(QStringLiteral("correzione-testo"));
        QVERIFY(text);
        // The expected text comes from the same function the view uses. This checks that the
        // dialog shows the advice unchanged; the wording itself is pinned down in advice().
        QCOMPARE(text->text(), consiglioCorrezione(Rec::of(Json{{"azione", azione.toStdString()},
                                                                {"testo", "Dal servizio."}}))
                                   .testo);
        QVERIFY(text->width() <= FattureScreen::kCorrectionWidth);
        app.click(test::labelled<VButton>(shown, QStringLiteral("Annulla")));
        QVERIFY(app.dialogClosed());
        // Whatever closing the dialog set going is played out first; otherwise the two checks for
        // nothing having happened could pass too early.
        app.playOut();
        QVERIFY(app.sent("POST", test::fatturaPath(502, "/correzione")).isEmpty());
        QVERIFY(app.probe.editors.isEmpty());
    }

    // Credit note and new invoice, through the stand-in, to the editor on the credit note and
    // back to the queue.
    void correctionEndToEnd() {
        FattureListApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        QVERIFY(app.draftsRead());
        // Taken once the page has settled on its first readings, to be compared after the
        // correction.
        const int lists = app.reads(test::kFatture);
        QVERIFY(app.pressIcon(app.row(QStringLiteral("FV 2026/105")), kModifica));
        QWidget* shown = app.dialog();
        QVERIFY(shown);
        QVERIFY(app.press(test::labelled<VButton>(
            shown, QStringLiteral("Prepara nota di credito + nuova fattura"))));
        QVERIFY(
            app.toastShown(QStringLiteral("Preparate la nota di credito e la nuova fattura: "
                                          "controllale e inviale in ordine.")));
        COMPARE_JSON(app.sentBody("POST", test::fatturaPath(502, "/correzione")),
                     service::Json({{"modo", "nota_di_credito_e_nuova"}}));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen()->editor();
        }));
        // The credit note is the first of the two the service prepared.
        const service::Json& stored =
            app.service.service().store().area(QStringLiteral("fatture"))["bozze"];
        // The new ids are the service's choice, so the note is looked up in its store. The type
        // alone would not do, since the starting queue already holds a credit note: the linked
        // invoice number has to match too. Zero stands for not found.
        qint64 notaId = 0;
        for (const service::Json& row : stored)
            if (row.value("tipoDocumento", "") == "TD04" &&
                row.value("collegataNumero", "") == "FV 2026/105")
                notaId = row["id"].get<qint64>();
        QVERIFY(notaId > 0);
        // TD01 is again what the page asks for, even though this draft is the credit note; the id
        // is what shows that the right one was opened.
        QCOMPARE(app.probe.editors, QStringList{QStringLiteral("ed-%1-TD01").arg(notaId)});
        // Nothing was read again for the correction itself.
        QCOMPARE(app.reads(test::kFatture), lists);

        app.probe.closeEditor();
        app.settle();
        QVERIFY(app.screen()->showsDrafts());
        QVERIFY(waitUntil([&] {
            app.settle();
            // The five drafts of the starting queue plus the credit note and the new invoice make
            // seven.
            return app.screen()->bozze().size() == 7 && app.screen()->draftList();
        }));
        QCOMPARE(app.screen()->viewSwitch()->options().options[1].label,
                 QStringLiteral("Bozze (7)"));
    }

    // The same with the App's own editor: it opens on the prepared credit note (the page asks
    // for an invoice, the draft says what it is) and its close button lands on the queue.
    void correctionInTheEditor() {
        FattureListApp app;
        // With this set the page builds the real FatturaEditor, so the cast below succeeds and the
        // draft is read for real.
        app.realPages = true;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        QVERIFY(app.pressIcon(app.row(QStringLiteral("FV 2026/105")), kModifica));
        QWidget* shown = app.dialog();
        QVERIFY(shown);
        QVERIFY(app.press(test::labelled<VButton>(
            shown, QStringLiteral("Prepara nota di credito + nuova fattura"))));
        // Declared outside the wait because the lambda fills it in and the checks after it go on
        // using it.
        FatturaEditor* editor = nullptr;
        QVERIFY(waitUntil([&] {
            app.settle();
            editor = qobject_cast<FatturaEditor*>(app.screen()->editor());
            // The editor exists before its draft has arrived. Its type is known only after
            // loading, so checking td04() any sooner would see the invoice the page asked for.
            return editor && editor->state() && !editor->state()->loading();
        }));
        // A target without a draft would give 0, and the check below would then look for a reading
        // of a draft that isn't there and fail.
        const qint64 nota = app.screen()->editorTarget()->bozzaId.value_or(0);
        QVERIFY(!app.sent("GET", test::bozzaPath(nota)).isEmpty());
        QVERIFY(editor->state()->td04());
        // While the editor is up the page has no scaffold of its own, so the two are never shown
        // together.
        QVERIFY(!app.screen()->scaffold());

        // From here on the local pointer is not used again: closing takes the editor off the
        // screen, and the wait asks the screen for its state instead.
        editor->chiudi();
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.screen()->editor() && app.screen()->showsDrafts() &&
                   app.screen()->bozze().size() == 7 && app.screen()->draftList();
        }));
        QVERIFY(app.screen()->draftsBody()->isVisible());
    }

    void correctionWithoutDrafts() {
        FattureListApp app;
        app.service.addRule(test::answering("POST", test::fatturaPath(507, "/correzione"), 200,
                                            {{"bozze", service::Json::array()}}));
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        QVERIFY(app.pressIcon(app.row(QStringLiteral("FV 2026/120")), kModifica));
        QWidget* shown = app.dialog();
        QVERIFY(shown);
        QVERIFY(app.press(test::labelled<VButton>(shown, QStringLiteral("Prepara il rinvio"))));
        // An answer of 200 with an empty list of drafts counts as a failure: there is nothing to
        // open, so the page says so and stays on the invoices.
        QVERIFY(app.toastShown(QStringLiteral(
            "!Il servizio non ha preparato nessuna bozza: la fattura resta com'è.")));
        COMPARE_JSON(app.sentBody("POST", test::fatturaPath(507, "/correzione")),
                     service::Json({{"modo", "rinvia_scartata"}}));
        // Played out before the negative checks, to give an editor or a change of view the time to
        // appear if one were on its way.
        app.playOut();
        QVERIFY(app.probe.editors.isEmpty());
        QVERIFY(!app.screen()->showsDrafts());
    }

    void correctionFails() {
        FattureListApp app;
        // The advice is read before the dialog is shown, so when that reading fails the user gets
        // the service's message and no dialog.
        app.service.addRule(test::answering("GET", test::fatturaPath(502, "/correzione"), 503,
                                            {{"message", "SdI non raggiungibile."}}));
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        QVERIFY(app.pressIcon(app.row(QStringLiteral("FV 2026/105")), kModifica));
        QVERIFY(app.toastShown(QStringLiteral("!SdI non raggiungibile.")));
        // Both outcomes are accepted: no dialog at all, or one that is there but not open.
        QVERIFY(!app.openDialog() || !app.openDialog()->isOpen());
    }
};

// The class declares Q_OBJECT inside a .cpp, so the moc output has to be included after it, under
// this file's own name; without it the test would not link.
VELLUTARA_TEST_MAIN(TestFattureBozze)
#include "tst_fatture_bozze.moc"
