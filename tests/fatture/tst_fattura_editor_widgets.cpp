// The invoice editor's side cards, check chips and send confirmation: the summary's values
// (stamp duty at 77.47 / 77.48 and on credit notes), the client's billing lines and its
// "Modifica", the chips (tones, count bubble, the dialog of their items) and the header's group
// in its order, the confirmation's texts and warnings and its three answers. Pictures light
// and dark, desktop and phone.

#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "dialogs.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "labelled.h"
#include "screens/fatture/fattura_chips.h"
#include "screens/fatture/fattura_editor_cards.h"
#include "screens/fatture/fattura_invio_dialog.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QLabel>
#include <QTest>

using namespace vellutara;
using namespace vellutara::kit::tree;
using kit::AnimationDriver;

namespace {

// Milliseconds to push through the manual clock until a dialog just asked for has finished its
// entry animation: the entry time itself plus three frame intervals of margin. Pictures and clicks
// taken earlier could meet a card still in motion.
constexpr int kOpened = 3 * AnimationDriver::kFrameIntervalMs + VDialogRoute::kEntryMs;

// A themed window holding the widgets under test in one column. The scope carries the tokens, so a
// test that wants the dark look passes them here and not to each widget. Dialogs are looked up on
// the scope and cover the whole window, while `page` is what tests hand over as the place to open
// one from. Widgets can be filled before or after they go in, but layout must settle again before
// a picture.
struct CardWindow {
    VThemeScope scope;
    QWidget* page = new test::Backdrop;

    // The children go between the padding and a trailing spacer, which takes the height left over
    // so that the cards stay at the top at their own height. An empty list is valid and gives a
    // bare page, as the dialog tests use it. The window is shown and settled before the
    // constructor returns, so geometry and visibility can be read at once.
    CardWindow(std::vector<Node> children, const VTokens& tokens = VTokens::light(),
               QSize size = QSize(900, 640))
        : scope(tokens) {
        std::vector<Node> column{padding(16), spacing(12)};
        column.insert(column.end(), children.begin(), children.end());
        column.push_back(Spacer());
        Column(column).applyTo(page);
        scope.setChild(page);
        scope.resize(size);
        scope.show();
        test::settle();
    }
    // Moves animations by `ms` of driver time, not real time, then lets the events they caused
    // run. Deferred deletes are flushed by hand because Qt holds back deleteLater() while a test
    // slot runs without returning to its event loop. Without the flush a closed dialog could still
    // be found by route().
    void advance(int ms) {
        AnimationDriver::instance().advance(ms);
        test::settle(0, 3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The dialog now open over this window, or null when there is none. The tests rely on the null
    // both before opening and after closing. Ask again after each close, as the earlier pointer
    // may then be dangling.
    VDialogRoute* route() const { return test::openDialog(&scope); }
    QImage grab() { return scope.grab().toImage(); }
    // A press on the scrim, away from the dialog's card.
    void tapOutside() {
        // mouseClick() takes coordinates local to the widget it is sent to, so the widget actually
        // lying under the corner is found first and the point is mapped into it. The call then
        // waits out the exit animation, so on return the dialog should be gone.
        const QPoint corner(4, 4);
        QWidget* hit = scope.childAt(corner);
        QVERIFY(hit);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&scope, corner));
        advance(VDialogRoute::kExitMs + 40);
    }
};

// Texts of the ToneText widgets below `root` that are not hidden, in the order of the object tree.
// Visibility is judged relative to `root`, so the result does not depend on whether the window
// itself is on screen. Callers compare the whole list, so one text too many fails as well.
QStringList visibleToneTexts(const QWidget* root) {
    QStringList texts;
    for (const ToneText* text : root->findChildren<ToneText*>()) {
        if (text->isVisibleTo(root))
            texts << text->text();
    }
    return texts;
}

// Wraps a client in the structure the cards and the recipient check read. `mancanti` is taken as
// given and not worked out from the client, so a test can name a field as missing even though it
// is filled.
DatiFatturazioneCliente dati(ClienteFatturazione cliente, QStringList mancanti = {}) {
    DatiFatturazioneCliente d;
    d.cliente = std::move(cliente);
    d.mancanti = std::move(mancanti);
    return d;
}

// Stores the answer of a task where the test can poll it. An empty optional means no answer yet,
// which a plain bool could not tell from a "no". The shared pointer is taken by value, so the
// coroutine holds its own share and the target outlives whichever side finishes first.
QCoro::Task<> keep(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> into) {
    *into = co_await std::move(task);
}

}  // namespace

// Qt Test pairs each slot with the `_data` slot of the same name and runs it once for each row,
// with init() and cleanup() around every run. A row therefore builds its own window and shares no
// widgets with the next one.
class TestFatturaEditorWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Widths, heights and contrast are measured on drawn text, so the bundled fonts have to be
    // registered before the first widget is made. If this fails, Qt Test skips the remaining test
    // functions.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // With the manual clock animations move only through advance(), which makes the dialog timings
    // repeatable on a slow machine. cleanup() gives the clock back even when the test has failed.
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // The stamp duty rows sit on both sides of the threshold: 7747 cents gives "no", 7748 cents
    // gives "2,00 €". The credit note has 250000 cents, far above it, and still shows "no". That
    // row also has an empty date, shown as a dash. In the last row the payment code has no label,
    // and the payment value stays empty instead of showing the bare code.
    void riepilogo_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("label");  // "<none>": the code is not in the map
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("credit");
        QTest::addColumn<QString>("dataShown");
        QTest::addColumn<QString>("pagamento");
        QTest::addColumn<QString>("bollo");
        QTest::addColumn<QString>("totale");
        QTest::newRow("invoice at 77.47") << "2025-03-31"
                                          << "Bonifico" << qint64(7747) << false << "31/03/2025"
                                          << "MP05 · Bonifico"
                                          << "no"
                                          << "77,47 €";
        QTest::newRow("invoice at 77.48") << "2025-03-31"
                                          << "Bonifico" << qint64(7748) << false << "31/03/2025"
                                          << "MP05 · Bonifico"
                                          << "2,00 €"
                                          << "77,48 €";
        QTest::newRow("credit note over the threshold")
            << ""
            << "Bonifico" << qint64(250000) << true << "—"
            << "MP05 · Bonifico"
            << "no"
            << "2.500,00 €";
        QTest::newRow("code outside the map") << "2025-01-02"
                                              << "<none>" << qint64(0) << false << "02/01/2025"
                                              << ""
                                              << "no"
                                              << "0,00 €";
    }

    // Fills the card after it is already in the window, then reads each value back by the caption
    // of its row. Dates go in as ISO text and come out as day/month/year; amounts go in as whole
    // cents, so no rounding can blur the threshold.
    void riepilogo() {
        QFETCH(QString, data);
        QFETCH(QString, label);
        QFETCH(qint64, cents);
        QFETCH(bool, credit);
        QFETCH(QString, dataShown);
        QFETCH(QString, pagamento);
        QFETCH(QString, bollo);
        QFETCH(QString, totale);
        auto* card = new FatturaRiepilogoCard;
        CardWindow window({card});
        card->aggiorna({.numero = QStringLiteral("2025/14"),
                        .dataEmissione = data,
                        .modalita = QStringLiteral("MP05"),
                        .modalitaLabel = label == QLatin1String("<none>")
                                             ? std::nullopt
                                             : std::optional<QString>(label),
                        .righeVoce = 3,
                        .td04 = credit,
                        .totale = Money::fromCents(cents)});
        QCOMPARE(card->valore("Numero")->text(), QStringLiteral("2025/14"));
        QCOMPARE(card->valore("Data")->text(), dataShown);
        QCOMPARE(card->valore("Pagamento")->text(), pagamento);
        QCOMPARE(card->valore("Righe")->text(), QStringLiteral("3"));
        QCOMPARE(card->valore("Bollo virtuale")->text(), bollo);
        QCOMPARE(card->valore("Totale")->text(), totale);
        // The number is set in a fixed-width face, checked by the family the text asks for.
        QCOMPARE(card->valore("Numero")->textFont().family(), QStringLiteral("Consolas"));
    }

    // The address is built from up to three parts joined by ", ": street, postcode with town,
    // province in brackets. Empty parts take their separator with them. Without a postcode the
    // middle part is just "Milano", with no leading space; with only a province the result is
    // "(BG)". When all four fields are empty a placeholder line stands in for the address.
    void indirizzo_data() {
        QTest::addColumn<QString>("indirizzo");
        QTest::addColumn<QString>("cap");
        QTest::addColumn<QString>("comune");
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << "Via Roma 1"
                               << "20100"
                               << "Milano"
                               << "MI"
                               << "Via Roma 1, 20100 Milano, (MI)";
        QTest::newRow("no postcode") << "Via Roma 1"
                                     << ""
                                     << "Milano"
                                     << ""
                                     << "Via Roma 1, Milano";
        QTest::newRow("province only") << ""
                                       << ""
                                       << ""
                                       << "BG"
                                       << "(BG)";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "Indirizzo —";
    }

    // indirizzoCliente() works on the plain structure, so this runs without a window or a card.
    // The same format appears again inside the card's lines in cliente().
    void indirizzo() {
        QFETCH(QString, indirizzo);
        QFETCH(QString, cap);
        QFETCH(QString, comune);
        QFETCH(QString, provincia);
        QFETCH(QString, shown);
        ClienteFatturazione c;
        c.indirizzo = indirizzo;
        c.cap = cap;
        c.comune = comune;
        c.provincia = provincia;
        QCOMPARE(indirizzoCliente(c), shown);
    }

    // Takes one card through its states in turn: no client, client with gaps, complete client
    // already sent, client chosen but not loaded. Each aggiorna() replaces the previous state in
    // full, so fields left out fall back to their defaults.
    void cliente() {
        // Declared before the window, and so destroyed after it: the card's callback holds a
        // reference to this counter.
        int modifiche = 0;
        auto* card = new FatturaClienteCard([&modifiche] { ++modifiche; });
        CardWindow window({card});
        QCOMPARE(card->righe(), QStringList{QStringLiteral("Scegli il cliente.")});
        QVERIFY(!card->modificaButton()->isVisibleTo(card));

        ClienteFatturazione c;
        c.denominazione = QStringLiteral("Edil Ferri S.r.l.");
        c.indirizzo = QStringLiteral("Via dei Mille 8");
        c.cap = QStringLiteral("24121");
        c.comune = QStringLiteral("Bergamo");
        c.provincia = QStringLiteral("BG");
        c.pec = QStringLiteral("edilferri@pec.it");
        c.terminiPagamento = QStringLiteral("30/60");
        // aggiorna() receives the data by address, so they live in a named local and not in a
        // temporary. The missing list names CAP although the postcode is filled in, which shows
        // that the card prints the list it is given and does not recompute it.
        const DatiFatturazioneCliente d = dati(c, {QStringLiteral("P.IVA"), QStringLiteral("CAP")});
        card->aggiorna({.dati = &d, .clienteScelto = true});
        // Lines for absent values are kept and marked with a dash: no VAT number gives "P.IVA /
        // C.F. —", and no recipient code gives "SdI —" beside the PEC. The line of missing fields
        // comes last.
        QCOMPARE(card->righe(),
                 (QStringList{
                     "Edil Ferri S.r.l.", "P.IVA / C.F. —", "Via dei Mille 8, 24121 Bergamo, (BG)",
                     "SdI — · PEC edilferri@pec.it", "Scadenze 30/60", "Mancano: P.IVA, CAP"}));
        QVERIFY(card->modificaButton()->isVisibleTo(card));
        QTest::mouseClick(card->modificaButton(), Qt::LeftButton, {},
                          card->modificaButton()->rect().center());
        QCOMPARE(modifiche, 1);

        // Nothing missing: no amber line. A sent draft keeps the data and drops "Modifica".
        const DatiFatturazioneCliente completi = dati(c);
        card->aggiorna({.dati = &completi, .clienteScelto = true, .inviata = true});
        // Five lines are the six from before without the one starting with "Mancano".
        QCOMPARE(card->righe().size(), 5);
        QVERIFY(!card->modificaButton()->isVisibleTo(card));
        // A chosen client whose data are not loaded yet.
        card->aggiorna({.dati = nullptr, .clienteScelto = true});
        QCOMPARE(card->righe(), QStringList{QStringLiteral("Scegli il cliente.")});
        // The button follows the choice of a client, not the presence of data: the text falls back
        // to the prompt, yet "Modifica" is offered because `clienteScelto` is true and the invoice
        // is not sent. In the first state of this test the prompt is the same and the button is
        // hidden.
        QVERIFY(card->modificaButton()->isVisibleTo(card));
    }

    // One row for each of the four tones, with its base colour and icon. The bubble text is empty
    // for a single item and is the count from two items on. Tones and icons travel as integers,
    // since a test column needs a type Qt's meta-type system knows, and are cast back in the test.
    void chipCountAndLook_data() {
        QTest::addColumn<int>("tono");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<uint>("icon");
        QTest::newRow("one error, no bubble") << int(FatturaTono::errore) << 1 << ""
                                              << QRgb(0xFFDC2626) << uint(lucide::kAlertTriangle);
        QTest::newRow("two warnings") << int(FatturaTono::attenzione) << 2 << "2"
                                      << QRgb(0xFFF59E0B) << uint(lucide::kAlertTriangle);
        QTest::newRow("twelve notes")
            << int(FatturaTono::info) << 12 << "12" << QRgb(0xFF0284C7) << uint(lucide::kInfo);
        QTest::newRow("a passed check")
            << int(FatturaTono::ok) << 1 << "" << QRgb(0xFF059669) << uint(lucide::kCheck);
    }

    void chipCountAndLook() {
        QFETCH(int, tono);
        QFETCH(int, items);
        QFETCH(QString, bubble);
        QFETCH(QRgb, colour);
        QFETCH(uint, icon);
        QStringList voci;
        // The items are numbered from 1, and how many there are is the only thing the bubble
        // depends on.
        for (int i = 1; i <= items; ++i) voci << QStringLiteral("Voce %1").arg(i);
        auto* chip = new FatturaChip(FatturaTono(tono), QStringLiteral("Etichetta"), voci);
        CardWindow window({Align(Qt::AlignLeft, chip)});
        QCOMPARE(chip->bubble(), bubble);
        QCOMPARE(coloreTono(FatturaTono(tono)).rgba(), colour);
        QCOMPARE(uint(iconaTono(FatturaTono(tono))), icon);
        // The pill is drawn in its tone, as deep as its white letters need; the bubble makes it
        // wider.
        const QImage shot = chip->grab().toImage();
        // The sample point is 5 pixels in from the left at half height, on the pill's background
        // and clear of its rounded corners. The expected value is the darkened tone from
        // tone::underWhite(), not the base colour compared above. The mask drops the alpha byte,
        // so only red, green and blue count.
        QCOMPARE(shot.pixelColor(5, shot.height() / 2).rgb() & 0xFFFFFF,
                 tone::underWhite(QColor::fromRgba(colour)).rgb() & 0xFFFFFF);
        // A second chip with the same tone and label but one item serves as the width without a
        // bubble. It is never shown; its size hint is enough. The comparison works both ways: with
        // 2 or 12 items the tested chip must be wider, with 1 item it must not be.
        const FatturaChip single(FatturaTono(tono), QStringLiteral("Etichetta"),
                                 {QStringLiteral("x")});
        QCOMPARE(chip->sizeHint().width() > single.sizeHint().width(), !bubble.isEmpty());
    }

    // Opens the dialog twice, by mouse and by keyboard, and closes it in two ways, by its button
    // and by a tap outside. The check for no route after each close matters for the next step,
    // which would otherwise find the old dialog.
    void chipOpensItsItems() {
        const QStringList voci{QStringLiteral("Manca il codice fiscale del cliente"),
                               QStringLiteral("Openapi non collegato")};
        auto* chip =
            new FatturaChip(FatturaTono::errore, QStringLiteral("Per inviare manca"), voci);
        CardWindow window({Align(Qt::AlignLeft, chip)});
        QVERIFY(!window.route());
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        window.advance(kOpened);
        VDialogRoute* route = window.route();
        QVERIFY(route);
        // tapOutside() at the end of this test depends on this property.
        QVERIFY(route->isBarrierDismissible());
        // Each item becomes one line with a bullet, in the order given. The whole list is
        // compared, so the dialog may hold no other visible ToneText; the title is looked for
        // among the QLabels instead.
        QCOMPARE(visibleToneTexts(route->page()),
                 (QStringList{"• Manca il codice fiscale del cliente", "• Openapi non collegato"}));
        const auto* dialog = route->page()->findChild<VAlertDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->frame()->card()->width() <= 460);
        bool titled = false;
        for (const QLabel* label : route->page()->findChildren<QLabel*>())
            titled = titled || label->text() == QLatin1String("Per inviare manca");
        QVERIFY(titled);

        VButton* chiudi = test::labelled<VButton>(route->page(), QStringLiteral("Chiudi"));
        QVERIFY(chiudi);
        QTest::mouseClick(chiudi, Qt::LeftButton, {}, chiudi->rect().center());
        // The 40 ms on top of the exit time carry the clock past the last frame, so that the route
        // is finished and not merely almost closed.
        window.advance(VDialogRoute::kExitMs + 40);
        QVERIFY(!window.route());

        // The keyboard opens it too.
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Return);
        window.advance(kOpened);
        QVERIFY(window.route());
        window.tapOutside();
        QVERIFY(!window.route());
    }

    // Calls apriVociChip() directly, without a chip, on an empty page. Sixty lines cannot fit a
    // window 500 pixels high, so the dialog has to limit its card and scroll the list.
    void manyItemsScroll() {
        QStringList voci;
        for (int i = 1; i <= 60; ++i)
            voci << QStringLiteral("Avviso numero %1 del servizio").arg(i);
        CardWindow window({}, VTokens::light(), QSize(700, 500));
        apriVociChip(window.page, QStringLiteral("Attenzione"), voci);
        window.advance(kOpened);
        VDialogRoute* route = window.route();
        QVERIFY(route);
        // The list is found by its object name, so renaming it in the dialog breaks this lookup.
        const QWidget* list = route->page()->findChild<QWidget*>(QStringLiteral("voci"));
        QVERIFY(list);
        // The card stays inside the window; the list is taller than what shows of it.
        QVERIFY(route->page()->findChild<VAlertDialog*>()->frame()->card()->height() <= 500);
        // The parent is the part of the list that shows. A list no taller than its parent would
        // mean that the lines were squeezed or cut and not scrolled.
        QVERIFY(list->height() > list->parentWidget()->height());
    }

    // Rows fix the order of the group: readiness or what blocks sending, then warnings, then
    // notes, then the result of the check. Blocking items and problems share one chip, so one of
    // each gives "Per inviare manca 2". A sent invoice drops "Pronta" too, even with `pronta`
    // true. An empty `verifica` means that no check has been run, whatever `verificaOk` says.
    void headerGroup_data() {
        QTest::addColumn<QStringList>("bloccanti");
        QTest::addColumn<QStringList>("problemi");
        QTest::addColumn<QStringList>("avvisi");
        QTest::addColumn<QStringList>("note");
        QTest::addColumn<bool>("pronta");
        QTest::addColumn<bool>("inviata");
        QTest::addColumn<QString>("verifica");  // empty: none
        QTest::addColumn<bool>("verificaOk");
        QTest::addColumn<QStringList>("shown");  // labels, with the count of items
        QTest::newRow("ready") << QStringList{} << QStringList{} << QStringList{} << QStringList{}
                               << true << false << "" << false << QStringList{"Pronta"};
        QTest::newRow("blocking then problems in one chip")
            << QStringList{"Manca la P.IVA"} << QStringList{"Openapi non collegato"}
            << QStringList{"Data nel futuro"} << QStringList{"Corretto: CAP"} << false << false
            << "" << false << QStringList{"Per inviare manca 2", "Attenzione 1", "Note 1"};
        QTest::newRow("a sent draft keeps notes and the check only")
            << QStringList{"x"} << QStringList{"y"} << QStringList{"z"} << QStringList{"Nota"}
            << true << true << "Controllo superato" << true
            << QStringList{"Note 1", "Verifica superata 1"};
        QTest::newRow("failed check last")
            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << true << false
            << "Manca il numero" << false << QStringList{"Pronta", "Verifica non superata 1"};
    }

    void headerGroup() {
        QFETCH(QStringList, bloccanti);
        QFETCH(QStringList, problemi);
        QFETCH(QStringList, avvisi);
        QFETCH(QStringList, note);
        QFETCH(bool, pronta);
        QFETCH(bool, inviata);
        QFETCH(QString, verifica);
        QFETCH(bool, verificaOk);
        QFETCH(QStringList, shown);
        auto* row = new FatturaChipsRow;
        CardWindow window({row});
        // The empty string from the table turns into an empty optional, which is how the view says
        // that there is no check result.
        const FatturaControlliView view{
            .bloccanti = bloccanti,
            .problemi = problemi,
            .avvisi = avvisi,
            .note = note,
            .pronta = pronta,
            .inviata = inviata,
            .verifica = verifica.isEmpty() ? std::nullopt : std::optional<QString>(verifica),
            .verificaOk = verificaOk};
        row->aggiorna(view);
        QStringList labels;
        // Chips are written as label and item count. "Pronta" is not a FatturaChip, so it has no
        // count and is identified by its accessible name, which therefore has to stay equal to the
        // text expected here.
        for (QWidget* widget : row->shown()) {
            if (auto* chip = qobject_cast<FatturaChip*>(widget))
                labels << chip->label() + QStringLiteral(" ") +
                              QString::number(chip->items().size());
            else
                labels << widget->accessibleName();
        }
        QCOMPARE(labels, shown);
        // Both lookups return null in rows where the chip is absent, and the checks on its content
        // are then skipped; the comparison of labels above has already settled which chips must
        // exist. Order matters inside the chip as well: blocking items come before problems.
        if (auto* manca = row->chip(QStringLiteral("Per inviare manca")))
            QCOMPARE(manca->items(), bloccanti + problemi);
        // The label looked for depends on `verificaOk`. In the "ready" row it is false with no
        // check result, so the search is for the failed chip, finds none and passes over.
        if (auto* check = row->chip(verificaOk ? QStringLiteral("Verifica superata")
                                               : QStringLiteral("Verifica non superata"))) {
            QCOMPARE(check->items(), QStringList{verifica});
            QCOMPARE(check->tono(), verificaOk ? FatturaTono::ok : FatturaTono::errore);
        }

        // The same view again builds nothing anew.
        const QList<QWidget*> before = row->shown();
        row->aggiorna(view);
        // Widgets are compared by address, so a row that rebuilt equal chips would be told apart
        // from one that kept them.
        QCOMPARE(row->shown(), before);
    }

    // Time runs from midnight at the start of the invoice date. For 2025-03-08 that makes 12 days
    // and 10 hours, over the limit; for 2025-03-09 it is 11 days and 10 hours, within it. Credit
    // notes are not late at any age tested. An empty date, or one not in ISO form, counts as not
    // late: "07/03/2025" would be 13 days old if it were read.
    void lateInvoice_data() {
        QTest::addColumn<bool>("credit");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("late");
        // Now is 2025-03-20 at 10:00 local time.
        QTest::newRow("13 days ago") << false << "2025-03-07" << true;
        QTest::newRow("12 days ago, past midnight plus 12 days") << false << "2025-03-08" << true;
        QTest::newRow("11 days ago") << false << "2025-03-09" << false;
        QTest::newRow("today") << false << "2025-03-20" << false;
        QTest::newRow("a credit note long ago") << true << "2024-01-01" << false;
        QTest::newRow("no date") << false << "" << false;
        QTest::newRow("not a date") << false << "07/03/2025" << false;
    }

    void lateInvoice() {
        QFETCH(bool, credit);
        QFETCH(QString, data);
        QFETCH(bool, late);
        // The current time is passed in, so the rows do not depend on the day or hour the suite
        // runs.
        const QDateTime now(QDate(2025, 3, 20), QTime(10, 0));
        QCOMPARE(invioTardivo(credit, data, now), late);
    }

    // The warning needs loaded data with both the recipient code and the PEC empty; either one is
    // enough to silence it. Data not loaded yet give no warning, since nothing is known about the
    // client at that point.
    void noRecipientCode_data() {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("codice");
        QTest::addColumn<QString>("pec");
        QTest::addColumn<bool>("warned");
        QTest::newRow("neither") << true << ""
                                 << "" << true;
        QTest::newRow("a recipient code") << true << "M5UXCR1"
                                          << "" << false;
        QTest::newRow("a certified e-mail") << true << ""
                                            << "a@pec.it" << false;
        QTest::newRow("not loaded") << false << ""
                                    << "" << false;
    }

    void noRecipientCode() {
        QFETCH(bool, loaded);
        QFETCH(QString, codice);
        QFETCH(QString, pec);
        QFETCH(bool, warned);
        ClienteFatturazione c;
        c.codiceDestinatario = codice;
        c.pec = pec;
        const DatiFatturazioneCliente d = dati(c);
        // Null stands for data not loaded, the same convention the client card uses.
        QCOMPARE(senzaCodiceDestinatario(loaded ? &d : nullptr), warned);
    }

    // The four invoice rows expect the same main text, because the warnings are separate
    // paragraphs and do not alter it. A credit note changes the noun in both title and text. The
    // amount is 122050 cents, shown as "1.220,50 €" with a dot for thousands and a comma for
    // decimals.
    void confirmationTexts_data() {
        QTest::addColumn<bool>("credit");
        QTest::addColumn<bool>("tardiva");
        QTest::addColumn<bool>("senzaCodice");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString fattura = QStringLiteral(
            "La fattura n. 2025/7 a Alfa S.r.l. di 1.220,50 € verrà trasmessa subito allo SdI "
            "tramite Openapi. Non si può annullare.");
        QTest::newRow("invoice") << false << false << false << "Inviare davvero la fattura?"
                                 << fattura;
        QTest::newRow("late invoice")
            << false << true << false << "Inviare davvero la fattura?" << fattura;
        QTest::newRow("no recipient code")
            << false << false << true << "Inviare davvero la fattura?" << fattura;
        QTest::newRow("both warnings")
            << false << true << true << "Inviare davvero la fattura?" << fattura;
        QTest::newRow("credit note")
            << true << false << false << "Inviare davvero la nota di credito?"
            << "La nota di credito n. 2025/7 a Alfa S.r.l. di 1.220,50 € verrà trasmessa subito "
               "allo SdI tramite Openapi. Non si può annullare.";
    }

    // Checks the title and text functions on their own first, then the body widget that puts the
    // text and its warnings together.
    void confirmationTexts() {
        QFETCH(bool, credit);
        QFETCH(bool, tardiva);
        QFETCH(bool, senzaCodice);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const ConfermaInvio conferma{.td04 = credit,
                                     .numero = QStringLiteral("2025/7"),
                                     .cliente = QStringLiteral("Alfa S.r.l."),
                                     .totale = Money::fromCents(122050),
                                     .tardiva = tardiva,
                                     .senzaCodice = senzaCodice};
        QCOMPARE(titoloInvio(credit), title);
        QCOMPARE(testoInvio(conferma), text);
        // Builds the expected paragraphs in display order: main text, late warning, missing
        // recipient code. With both flags set the list has three entries, and swapping the two
        // warnings would fail.
        QStringList expected{text};
        if (tardiva)
            expected << QStringLiteral(
                "Sono passati più di 12 giorni dalla data della fattura: verrà datata oggi e le "
                "scadenze ripartiranno da oggi.");
        if (senzaCodice)
            expected << QStringLiteral(
                "Il cliente non ha codice SdI né PEC: la fattura parte con “0000000” e il "
                "cliente la trova nel cassetto fiscale. Conviene mandargli anche il PDF.");
        auto* body = new ConfermaInvioBody(conferma);
        CardWindow window({body});
        QCOMPARE(body->testi(), expected);
        if (tardiva) {
            // The late warning stands out by amber ink and a heavier weight. The amber is passed
            // through tone::ink() with the light tokens because the window above was built with
            // the default light theme; another theme would call for its own ink.
            for (const ToneText* shown : body->findChildren<ToneText*>()) {
                if (shown->text() == avvisoTardiva()) {
                    QCOMPARE(shown->inkColor(),
                             tone::ink(VTokens::light(), QColor::fromRgba(0xFFB45309)));
                    QCOMPARE(shown->options().weight, QFont::DemiBold);
                }
            }
        }
    }

    // "Sì, invia allo SdI" answers yes; "Annulla" and a tap outside answer no.
    void confirmationAnswers_data() {
        // `how` is the label of the button to press; an empty string means a tap on the scrim.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("send") << "Sì, invia allo SdI" << true;
        QTest::newRow("cancel") << "Annulla" << false;
        QTest::newRow("outside") << "" << false;
    }

    // Drives the confirmation as its caller would: start the task, wait for the dialog, answer it,
    // then read the result. Flags left out of the structure keep their defaults, so no warnings
    // appear.
    void confirmationAnswers() {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        CardWindow window({});
        auto result = std::make_shared<std::optional<bool>>();
        // The task starts at once and suspends while the dialog waits for an answer, so control
        // returns here with the dialog on its way in. It is kept in a named variable so that it
        // stays alive until the answer has been stored.
        QCoro::Task<> waiting = keep(confermaInvio(window.page, {.numero = QStringLiteral("7"),
                                                                 .cliente = QStringLiteral("Beta"),
                                                                 .totale = Money::fromCents(100)}),
                                     result);
        window.advance(kOpened);
        VDialogRoute* route = window.route();
        QVERIFY(route);
        const auto* dialog = route->page()->findChild<VAlertDialog*>();
        QVERIFY(dialog->frame()->card()->width() <= ConfermaInvioBody::kMaxWidth);
        VButton* send =
            test::labelled<VButton>(route->page(), QStringLiteral("Sì, invia allo SdI"));
        QVERIFY(send);
        QVERIFY(test::labelled<VButton>(route->page(), QStringLiteral("Annulla")));
        // An irreversible send is for the person at the keyboard, not the assistant.
        QVERIFY(!send->options().offered);
        // The dialog is open and nothing has been pressed, so there must be no answer yet, not
        // even a default "no".
        QVERIFY(!result->has_value());
        if (how.isEmpty()) {
            window.tapOutside();
        } else {
            VButton* button = test::labelled<VButton>(route->page(), how);
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            window.advance(VDialogRoute::kExitMs + 40);
        }
        // The coroutine resumes through the event loop, possibly after the dialog has left, so the
        // answer is polled while events are pumped. Reading it straight away could find the
        // optional still empty.
        QVERIFY(test::waitUntil([&] {
            test::settle(0, 2);
            return result->has_value();
        }));
        // The first star goes through the shared pointer, the second through the optional, which
        // the wait above has shown to be filled.
        QCOMPARE(**result, answer);
    }

    // Two themes by two sizes give four rows, named from "desktop light" to "phone dark".
    void pictures_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("phone");
        for (const bool dark : {false, true}) {
            for (const bool phone : {false, true}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(phone ? "phone" : "desktop",
                                                                     dark ? "dark" : "light")))
                    << dark << phone;
            }
        }
    }

    // Saves three pictures for each row: the cards, the dialog of the notes and the send
    // confirmation. Each picture is also measured, so a run can fail without anyone looking at the
    // files. The two blocks keep their windows apart: the first is destroyed before the second is
    // built.
    void pictures() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        // Theme and size go into the file name, so the four rows do not overwrite each other's
        // pictures.
        const QString suffix =
            QStringLiteral("_%1_%2.png").arg(phone ? "phone" : "desktop", dark ? "dark" : "light");
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        const QSize size = phone ? QSize(390, 844) : QSize(1000, 760);

        // The header's chips and the two side cards.
        auto* chips = new FatturaChipsRow;
        auto* riepilogo = new FatturaRiepilogoCard;
        auto* cliente = new FatturaClienteCard([] {});
        ClienteFatturazione c;
        c.denominazione = QStringLiteral("Condominio Le Magnolie — amministrazione Rossi & C.");
        c.piva = QStringLiteral("01234567890");
        c.indirizzo = QStringLiteral("Via Bergamo 12");
        c.cap = QStringLiteral("24060");
        c.comune = QStringLiteral("Torre de' Roveri");
        c.provincia = QStringLiteral("BG");
        c.codiceDestinatario = QStringLiteral("M5UXCR1");
        // Declared outside the block, so the data passed by address to the client card outlive the
        // window that shows it.
        const DatiFatturazioneCliente d = dati(c, {QStringLiteral("PEC")});
        {
            // The cards are held to 340 pixels, the width of a side column, on the desktop too. On
            // the phone the page is 390 wide and its padding of 16 on each side leaves 358, so the
            // limit still applies there.
            CardWindow window(
                {chips, Sized({.maxWidth = 340}, riepilogo), Sized({.maxWidth = 340}, cliente)},
                tokens, size);
            // Produces four chips at once, the widest group for the phone to place: two blocking
            // items, one warning, three notes and a failed check. `pronta` and `inviata` are left
            // at their defaults.
            chips->aggiorna({.bloccanti = {QStringLiteral("Manca la P.IVA del cliente")},
                             .problemi = {QStringLiteral("Openapi non collegato")},
                             .avvisi = {QStringLiteral("Data fattura nel mese precedente")},
                             .note = {QStringLiteral("Corretto: CAP"), QStringLiteral("Nota"),
                                      QStringLiteral("Altra nota")},
                             .verifica = QStringLiteral("Manca il numero"),
                             .verificaOk = false});
            riepilogo->aggiorna({.numero = QStringLiteral("2025/14"),
                                 .dataEmissione = QStringLiteral("2025-03-31"),
                                 .modalita = QStringLiteral("MP05"),
                                 .modalitaLabel = QStringLiteral("Bonifico"),
                                 .righeVoce = 5,
                                 .totale = Money::fromCents(301790)});
            cliente->aggiorna({.dati = &d, .clienteScelto = true});
            // The cards were filled after the window had been laid out, so sizes and positions
            // have to settle again before the picture and the measurements taken on it.
            test::settle();
            const QImage shot = window.grab();
            QVERIFY(test::saveShot(shot, QStringLiteral("fattura_editor_cards") + suffix));
            VERIFY_SHOT(test::themeFault(shot, dark));
            for (QWidget* widget : chips->shown()) {
                // On the narrow window a chip that neither wrapped nor shrank would run past the
                // edge; this is checked on geometry, before contrast is read from the same area.
                QVERIFY(test::insideParent(widget, &window.scope));
                const QRect area = test::placeIn(widget, &window.scope);
                // White on the fixed amber of warnings stays near 2:1; the others read at 3:1.
                const auto* chip = qobject_cast<FatturaChip*>(widget);
                if (chip && chip->tono() == FatturaTono::attenzione)
                    VERIFY_SHOT(test::blankFault(shot, area));
                else
                    VERIFY_SHOT(test::contrastFault(shot, area, 3.0));
            }
            // The total is held to a stricter ratio than the chips, 4.5 against 3.0.
            VERIFY_SHOT(test::contrastFault(
                shot, test::placeIn(riepilogo->valore("Totale"), &window.scope), 4.5));

            // The dialog of the notes.
            QTest::mouseClick(chips->chip(QStringLiteral("Note")), Qt::LeftButton);
            window.advance(kOpened);
            QVERIFY(window.route());
            const QImage dialog = window.grab();
            QVERIFY(test::saveShot(dialog, QStringLiteral("fattura_chip_dialog") + suffix));
            VERIFY_SHOT(test::themeFault(dialog, dark));
            // Closed from code, since the buttons have their own test. The exit time is run before
            // the block ends, so that the window is not torn down with a dialog still animating
            // over it.
            window.route()->pop();
            window.advance(VDialogRoute::kExitMs + 40);
        }
        {
            // The send confirmation with both warnings.
            CardWindow window({}, tokens, size);
            // Both warnings are switched on because they make the tallest body, the hardest case
            // for the phone size.
            auto result = std::make_shared<std::optional<bool>>();
            QCoro::Task<> waiting = keep(
                confermaInvio(window.page, {.numero = QStringLiteral("2025/14"),
                                            .cliente = QStringLiteral("Condominio Le Magnolie"),
                                            .totale = Money::fromCents(301790),
                                            .tardiva = true,
                                            .senzaCodice = true}),
                result);
            window.advance(kOpened);
            QVERIFY(window.route());
            const QImage shot = window.grab();
            QVERIFY(test::saveShot(shot, QStringLiteral("fattura_conferma_invio") + suffix));
            VERIFY_SHOT(test::themeFault(shot, dark));
            const auto* card = window.route()->page()->findChild<VAlertDialog*>()->frame()->card();
            QVERIFY(card->width() <= ConfermaInvioBody::kMaxWidth);
            // The dialog is dismissed without reading the answer, which confirmationAnswers()
            // covers.
            window.route()->dismiss();
            window.advance(VDialogRoute::kExitMs + 40);
        }
    }
};

// The moc output is included after the class because Q_OBJECT is used in a .cpp file: the
// generated code needs the full class definition, which no header provides.
VELLUTARA_TEST_MAIN(TestFatturaEditorWidgets)
#include "tst_fattura_editor_widgets.moc"
