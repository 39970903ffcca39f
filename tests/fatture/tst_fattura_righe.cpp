// The invoice lines card driven as the editor drives it: rows kept by key (a row keeps its
// widget, text, caret and focus while others come and go), number fields shown and read as
// typed, the Article 15 and text rows, a sent draft, the actions, the header on desktop and not
// on phones, and the totals band with the stamp-duty remark. Pictures of many rows, a credit
// note and a sent draft, light and dark, desktop and phone.

#include "controls/common_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "screens/fatture/fattura_righe.h"
#include "screens/fatture/fatture_widgets.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>

using namespace vellutara;
using namespace vellutara::kit::tree;
using kit::AnimationDriver;

namespace {

// Builds an item line. An absent price leaves the line's own default in place instead of storing a
// zero, which lets a test tell "no price" from "price 0". Passing no unit needs an explicit
// std::nullopt, because the default is "ore".
FatturaRiga cardVoce(const QString& descrizione, std::optional<double> quantita,
                     std::optional<double> prezzo,
                     std::optional<QString> unita = QStringLiteral("ore")) {
    FatturaRiga riga;
    riga.tipo = QStringLiteral("voce");
    riga.descrizione = descrizione;
    riga.quantita = quantita;
    riga.unita = std::move(unita);
    if (prezzo)
        riga.prezzo = Money::fromDouble(*prezzo);
    return riga;
}

// Builds a line with a description and nothing to multiply. The type can be changed to "art15",
// which gives the fixed line.
FatturaRiga testo(const QString& descrizione, const QString& tipo = QStringLiteral("testo")) {
    FatturaRiga riga;
    riga.tipo = tipo;
    riga.descrizione = descrizione;
    return riga;
}

// The two spaces after "art.15" belong to the value: a test compares the field's text with this
// constant exactly.
const QString kArt15 =
    QStringLiteral("X15 - Operazioni escluse IVA ai sensi dell'art.15  del DPR n.633/72");

// The editor's side of the card: its lines, its flags, and what the card asked of it.
struct Editor {
    VThemeScope scope;
    QWidget* page = new test::Backdrop;
    // The card receives a pointer to this vector at each refresh. Tests also change it directly,
    // and such a change reaches the card only with the next refresh or one-line update.
    std::vector<FatturaEditorRow> rows;
    // Keys count up from 0 and are not given out again after a removal. Once a row has gone, a key
    // and a position no longer agree, so lines must be looked up by key.
    int nextKey = 0;
    // This flag and the four after it are set freely by the tests and take effect at the next
    // refresh.
    bool td04 = false;
    bool inviata = false;
    bool busy = false;
    bool cliente = true;
    bool tariffario = false;
    // The three action counters let a test prove that a click reached its callback, and reached it
    // once.
    int aggiunte = 0;
    int importazioni = 0;
    int tariffari = 0;
    int aggiornamenti = 0;
    FatturaRigheCard* card = nullptr;

    // The callbacks given to the card capture `this`, so an Editor must stay where it was built
    // and must not be copied or moved.
    Editor(std::vector<FatturaRiga> righe, bool phone = false, bool credit = false,
           const VTokens& tokens = VTokens::light(), QSize size = {})
        : scope(tokens), td04(credit) {
        // The starting lines get the keys 0, 1, 2 and so on in their order, which is why tests can
        // name a row of a fresh card by its position.
        for (FatturaRiga& riga : righe) rows.push_back({nextKey++, std::move(riga)});
        card = new FatturaRigheCard(
            {.modifica =
                 [this](int key, std::function<void(FatturaRiga&)> change) {
                     // The card does not write to the line itself: it sends a change together with
                     // a key, the change is applied to the matching line, and the refresh brings
                     // the new values back to the card. A key that matches nothing changes no line
                     // but still refreshes.
                     for (FatturaEditorRow& row : rows) {
                         if (row.key == key)
                             change(row.riga);
                     }
                     refresh();
                 },
             .rimuovi =
                 [this](int key) {
                     // Removal goes by key, so it stays right whatever rows came or went before.
                     std::erase_if(rows, [key](const FatturaEditorRow& r) { return r.key == key; });
                     refresh();
                 },
             .aggiungi = [this] { ++aggiunte; },
             .tariffario = [this] { ++tariffari; },
             .importa =
                 [this] {
                     ++importazioni;
                 }},
            phone);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The scroll area must not paint a background of its own over the backdrop, since the
        // pictures are judged by their colours.
        scroll->setStyleSheet(QStringLiteral("background: transparent"));
        auto* inner = new QWidget;
        Column{padding(16), card, Spacer()}.applyTo(inner);
        scroll->setWidget(inner);
        Column{Flex(1, scroll)}.applyTo(page);
        scope.setChild(page);
        // A default QSize is not valid, so leaving the size out picks the usual one: 390 wide for
        // phones, 1000 wide for desktop.
        scope.resize(size.isValid() ? size : (phone ? QSize(390, 900) : QSize(1000, 720)));
        // The card gets its lines before the window is shown, so the first layout already has the
        // rows in it.
        refresh();
        scope.show();
        test::settle();
    }

    // Adds the amounts as Money and not as doubles, so the sum is not exposed to binary rounding.
    // Lines without an amount take part as well and leave the sum unchanged.
    Money totale() const {
        Money sum;
        for (const FatturaEditorRow& row : rows) sum += row.riga.importoCalcolato();
        return sum;
    }
    // Passes the whole state every time, as the full update expects. It is counted so that a test
    // can show the card really was updated in between.
    void refresh() {
        ++aggiornamenti;
        card->aggiorna({.rows = &rows,
                        .inviata = inviata,
                        .td04 = td04,
                        .busy = busy,
                        .clienteScelto = cliente,
                        .tariffario = tariffario,
                        .totale = totale()});
    }
    // New lines go before the Article 15 line, as the editor adds them.
    int aggiungi(FatturaRiga riga) {
        // Without an Article 15 line the search gives the end of the vector and the new line is
        // simply appended.
        const auto art15 = std::find_if(rows.begin(), rows.end(), [](const FatturaEditorRow& r) {
            return r.riga.tipo == QLatin1String("art15");
        });
        const int key = nextKey++;
        rows.insert(art15, {key, std::move(riga)});
        refresh();
        test::settle();
        return key;
    }
    // An unknown key is a mistake in the test, so it ends the process. qFatal does not return,
    // which is why no value follows.
    const FatturaRiga& riga(int key) const {
        for (const FatturaEditorRow& row : rows) {
            if (row.key == key)
                return row.riga;
        }
        qFatal("no row %d", key);
    }
    QImage grab() { return scope.grab().toImage(); }
};

// Gives null when the field's editor is not a QLineEdit, as with multi-line fields, so it is meant
// for single-line ones.
QLineEdit* line(VTextField* field) {
    return qobject_cast<QLineEdit*>(field->editor());
}

void typeInto(VTextField* field, const QString& text) {
    QLineEdit* editor = line(field);
    QVERIFY(editor);
    editor->setFocus();
    editor->selectAll();
    // Typing an empty text would send no key at all and leave the old value standing; Backspace
    // deletes the selected text instead.
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Backspace);
    else
        QTest::keyClicks(editor, text);
    test::settle(0, 2);
}

class TestFatturaRighe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt skips the remaining tests when this one fails, so widths and pictures are not judged with
    // other fonts.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    // The driver is shared by the whole process, so each test gives it back on its normal clock.
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // Whole numbers are filled up to two decimals, while others keep just the digits they have: 3
    // gives "3,00" but 2.5 gives "2,5". The last row ignores its 0.0, since `present` is false,
    // and expects an empty text.
    void numbersAsShownWhenARowIsMade_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << 3.0 << true << "3,00";
        QTest::newRow("one decimal") << 2.5 << true << "2,5";
        QTest::newRow("three decimals") << 0.125 << true << "0,125";
        QTest::newRow("zero") << 0.0 << true << "0,00";
        QTest::newRow("negative whole") << -4.0 << true << "-4,00";
        QTest::newRow("no thousands separator") << 1234.5 << true << "1234,5";
        QTest::newRow("none") << 0.0 << false << "";
    }

    void numbersAsShownWhenARowIsMade() {
        QFETCH(double, value);
        QFETCH(bool, present);
        QFETCH(QString, shown);
        const std::optional<double> quantita = present ? std::optional(value) : std::nullopt;
        const std::optional<Money> prezzo =
            present ? std::optional(Money::fromDouble(value)) : std::nullopt;
        // Quantities and prices share one format, so both overloads are held to the same text. For
        // 0.125 this also requires Money to keep the third decimal and not round to cents.
        QCOMPARE(testoNumero(quantita), shown);
        QCOMPARE(testoNumero(prezzo), shown);

        // The fields of a new row show exactly that.
        FatturaRiga riga = cardVoce(QStringLiteral("Ore"), quantita, std::nullopt);
        // Set directly because the price may be absent, and absent must reach the field as absent.
        riga.prezzo = prezzo;
        Editor editor({riga});
        FatturaRigaRow* row = editor.card->row(0);
        QCOMPARE(row->quantita()->text(), shown);
        QCOMPARE(row->prezzo()->text(), shown);
    }

    // What a typed text leaves in the line and in its amount (price 10 for the quantities,
    // quantity 2 for the prices).
    void typedNumbersAreRead_data() {
        // `kept` is the text left in the field once refused characters are dropped, and `amount`
        // is the product with the fixed other factor.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("amount");
        QTest::newRow("quantity with a comma") << "quantita"
                                               << "2,5"
                                               << "2,5"
                                               << "25,00 €";
        QTest::newRow("quantity with a point") << "quantita"
                                               << "1.5"
                                               << "1.5"
                                               << "15,00 €";
        // Here the comma is the decimal sign, so the point only groups: 1234.5 × 10 gives
        // 12.345,00. In the row above, a point alone stands for the decimal sign and 1.5 × 10
        // gives 15,00.
        QTest::newRow("thousands and decimals") << "quantita"
                                                << "1.234,5"
                                                << "1.234,5"
                                                << "12.345,00 €";
        // A missing quantity multiplies by one, so 1 × 10 gives 10,00. A missing price counts as
        // zero, and the amount falls to 0,00.
        QTest::newRow("cleared quantity counts one") << "quantita"
                                                     << ""
                                                     << ""
                                                     << "10,00 €";
        QTest::newRow("a lone minus counts one") << "quantita"
                                                 << "-"
                                                 << "-"
                                                 << "10,00 €";
        // Letters and the space are refused one by one, and what remains, "3", is read as usual.
        QTest::newRow("letters are not taken") << "quantita"
                                               << "3 ore"
                                               << "3"
                                               << "30,00 €";
        QTest::newRow("price with cents") << "prezzo"
                                          << "12,35"
                                          << "12,35"
                                          << "24,70 €";
        QTest::newRow("cleared price is zero") << "prezzo"
                                               << ""
                                               << ""
                                               << "0,00 €";
        QTest::newRow("other signs dropped") << "prezzo"
                                             << "+7 eur"
                                             << "7"
                                             << "14,00 €";
    }

    void typedNumbersAreRead() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, amount);
        const bool quantita = field == QLatin1String("quantita");
        // The field under test starts at 1 and the other factor is fixed. A price of 12,35 on
        // quantity 2 must therefore give 24,70.
        Editor editor({cardVoce(QStringLiteral("Ore di lavoro"), quantita ? 1.0 : 2.0,
                                quantita ? 10.0 : 1.0)});
        FatturaRigaRow* row = editor.card->row(0);
        typeInto(quantita ? row->quantita() : row->prezzo(), typed);

        QCOMPARE((quantita ? row->quantita() : row->prezzo())->text(), kept);
        QCOMPARE(row->importo()->text(), amount);
        // The stored line is formatted the same way as the label, which shows that the label
        // follows the line and not just the typed text.
        QCOMPARE(eur(editor.riga(0).importoCalcolato().toDouble()), amount);
        // An unreadable quantity is stored as no value, as parseDecimal answers it, whereas an
        // unreadable price is stored as zero.
        if (quantita)
            QCOMPARE(editor.riga(0).quantita, parseDecimal(kept));
        else
            QCOMPARE(editor.riga(0).prezzo, Money::fromDouble(parseDecimal(kept).value_or(0)));
        // The totals follow the one row that changed.
        QCOMPARE(editor.card->totale()->text(), QStringLiteral("Totale ") + amount);
    }

    // The user's text stays as typed across updates; a value changed by the editor itself (the
    // price list) is written into the field.
    void fieldsKeepTheirTextUntilTheValueChangesElsewhere() {
        Editor editor({cardVoce(QStringLiteral("Ore di viaggio"), 2.0, 0.0)});
        FatturaRigaRow* row = editor.card->row(0);
        typeInto(row->prezzo(), QStringLiteral("2,50"));
        typeInto(row->descrizione(), QStringLiteral("Ore di viaggio A/R"));
        // Typing inside the text leaves the caret where the user is.
        QLineEdit* descrizione = line(row->descrizione());
        // With the caret after "Ore", one key gives "OreX" and moves the caret to 4. If the
        // refresh that follows each key wrote the text again, the caret would jump to the end.
        descrizione->setCursorPosition(3);
        QTest::keyClicks(descrizione, QStringLiteral("X"));
        test::settle(0, 2);
        QCOMPARE(descrizione->cursorPosition(), 4);
        QCOMPARE(editor.riga(0).descrizione, QStringLiteral("OreX di viaggio A/R"));
        typeInto(row->descrizione(), QStringLiteral("Ore di viaggio A/R"));
        // A price of 2.5 would be formatted as "2,5", so finding "2,50" after a full refresh
        // proves that the field was not rewritten.
        editor.refresh();
        QCOMPARE(row->prezzo()->text(), QStringLiteral("2,50"));
        QCOMPARE(row->descrizione()->text(), QStringLiteral("Ore di viaggio A/R"));

        // This change does not come from the field, so the next refresh must write it in, and in
        // the card's own format: "35,00". With quantity 2 the amount becomes 70,00.
        editor.rows[0].riga.prezzo = Money::fromCents(3500);
        editor.refresh();
        QCOMPARE(row->prezzo()->text(), QStringLiteral("35,00"));
        QCOMPARE(row->importo()->text(), QStringLiteral("70,00 €"));
        QCOMPARE(editor.card->row(0), row);
    }

    // The four rows have the keys 0 to 3. Pointers to rows, and to the editor inside the second
    // one, are kept so that a rebuilt widget is noticed even when it shows the same text.
    void rowsAreKeptByTheirKey() {
        Editor editor({cardVoce(QStringLiteral("Scavo"), 8.0, 35.0),
                       cardVoce(QStringLiteral(""), 1.0, 10.0),
                       cardVoce(QStringLiteral("Rimborso spese"), std::nullopt, 12.0),
                       testo(kArt15, QStringLiteral("art15"))});
        FatturaRigaRow* first = editor.card->row(0);
        FatturaRigaRow* second = editor.card->row(1);
        FatturaRigaRow* art15 = editor.card->row(3);
        QWidget* secondEditor = second->descrizione()->editor();

        // The user is typing in the second row.
        typeInto(second->descrizione(), QStringLiteral("Getto cls"));
        // The caret is put in the middle of the text because a rewritten field would leave it at
        // the end, where the loss could not be seen.
        line(second->descrizione())->setCursorPosition(5);
        QVERIFY(secondEditor->hasFocus());
        const int updatesBefore = editor.aggiornamenti;

        // Another row goes and a new one comes.
        QPointer<FatturaRigaRow> gone = first;
        editor.rows.erase(editor.rows.begin());
        editor.refresh();
        const int added = editor.aggiungi(cardVoce(QStringLiteral("Ore di lavoro"), 0.0, 35.0));
        QVERIFY(editor.aggiornamenti > updatesBefore);
        // A QPointer turns null once its widget is destroyed. The check is retried because
        // deletion may wait for the event loop.
        QTRY_VERIFY(gone.isNull());

        // The number passed to `row` is a key: the second row now stands first in the list and
        // still answers to 1.
        QCOMPARE(editor.card->row(1), second);
        QCOMPARE(second->descrizione()->editor(), secondEditor);
        QCOMPARE(second->descrizione()->text(), QStringLiteral("Getto cls"));
        QCOMPARE(line(second->descrizione())->cursorPosition(), 5);
        QVERIFY(secondEditor->hasFocus());
        QCOMPARE(editor.card->row(3), art15);

        // Shown in the editor's order, the Article 15 line last, the new line before it.
        std::vector<int> keys;
        for (FatturaRigaRow* row : editor.card->rows()) keys.push_back(row->key());
        // The added line has key 4, so the expected order is 1, 2, 4, 3.
        QCOMPARE(keys, (std::vector<int>{1, 2, added, 3}));
        int lastTop = -1;
        // The order of the list alone does not prove the order on screen, so the drawn positions
        // must grow from row to row.
        for (FatturaRigaRow* row : editor.card->rows()) {
            const int top = row->mapTo(editor.card, QPoint(0, 0)).y();
            QVERIFY2(top > lastTop, "rows are drawn in their order");
            lastTop = top;
        }
        // A key moved within the list keeps its widget too.
        std::swap(editor.rows[0], editor.rows[1]);
        editor.refresh();
        test::settle();
        // After the swap key 2 stands above key 1, and key 1 must still be the same widget, moved
        // and not made anew.
        QCOMPARE(editor.card->row(1), second);
        QVERIFY(editor.card->row(2)->mapTo(editor.card, QPoint(0, 0)).y() <
                second->mapTo(editor.card, QPoint(0, 0)).y());
    }

    // One line edited: its row and the totals band follow; the other rows are not read, and a
    // key with no row asks for the whole card instead.
    void oneLineUpdatesItsRowAndTheTotals() {
        // 8 × 35 plus 1 × 10 gives the 290,00 expected at the start.
        Editor editor({cardVoce(QStringLiteral("Scavo"), 8.0, 35.0),
                       cardVoce(QStringLiteral("Getto cls"), 1.0, 10.0)});
        FatturaRigaRow* first = editor.card->row(0);
        FatturaRigaRow* second = editor.card->row(1);
        QCOMPARE(editor.card->totale()->text(), QStringLiteral("Totale 290,00 €"));

        editor.rows[0].riga.quantita = 10.0;
        // Changed behind the card's back: a one-line update of row 0 leaves it as it was.
        editor.rows[1].riga.prezzo = Money::fromCents(9900);
        // The total passed in covers both changes, 10 × 35 + 99 = 449,00, while the second row
        // still shows its old 10,00. The difference shows that the card takes the total as given
        // and does not add up its rows.
        QVERIFY(editor.card->aggiornaRiga(0, editor.rows[0].riga, false, editor.totale(), false));
        QCOMPARE(first->quantita()->text(), QStringLiteral("10,00"));
        QCOMPARE(first->importo()->text(), QStringLiteral("350,00 €"));
        QCOMPARE(second->prezzo()->text(), QStringLiteral("10,00"));
        QCOMPARE(second->importo()->text(), QStringLiteral("10,00 €"));
        // The totals are the editor's, over every line.
        QCOMPARE(editor.card->totale()->text(), QStringLiteral("Totale 449,00 €"));
        QCOMPARE(editor.card->nota()->text(), notaTotali(editor.totale(), false));

        QVERIFY(!editor.card->aggiornaRiga(42, editor.rows[0].riga, false, editor.totale(), false));
    }

    // The row in the middle is removed so that a mix-up of key and position would show: the keys
    // left are 0 and 2, and the total is 1 + 3 = 4,00.
    void removeButtonRemovesItsOwnRow() {
        Editor editor({cardVoce(QStringLiteral("A"), 1.0, 1.0), testo(QStringLiteral("Nota")),
                       cardVoce(QStringLiteral("C"), 1.0, 3.0)});
        FatturaRigaRow* text = editor.card->row(1);
        QVERIFY(text->rimuovi());
        QCOMPARE(text->rimuovi()->accessibleName(), QStringLiteral("Rimuovi riga"));
        QCOMPARE(editor.card->row(0)->rimuovi()->accessibleName(), QStringLiteral("Rimuovi riga"));

        QTest::mouseClick(text->rimuovi(), Qt::LeftButton, {}, text->rimuovi()->rect().center());
        test::settle();
        QCOMPARE(editor.rows.size(), std::size_t(2));
        QCOMPARE(editor.rows[0].key, 0);
        QCOMPARE(editor.rows[1].key, 2);
        QCOMPARE(editor.card->rowCount(), 2);
        QCOMPARE(editor.card->totale()->text(), QStringLiteral("Totale 4,00 €"));
    }

    void textAndArticle15Rows() {
        Editor editor({testo(QStringLiteral("Lavori extra concordati")),
                       testo(kArt15, QStringLiteral("art15"))});
        FatturaRigaRow* text = editor.card->row(0);
        FatturaRigaRow* art15 = editor.card->row(1);

        QCOMPARE(text->badge()->options().label, QStringLiteral("Testo"));
        QVERIFY(text->descrizione()->isEnabled());
        QVERIFY(text->descrizione()->isMultiLine());
        // Text rows have no quantity field at all, so callers must expect null here.
        QVERIFY(!text->quantita());

        QCOMPARE(art15->badge()->options().label, QStringLiteral("Art. 15 · fissa"));
        QCOMPARE(art15->descrizione()->text(), kArt15);
        QVERIFY(!art15->descrizione()->isEnabled());
        // The fixed line has no remove button, unlike the rows of a sent draft, where the button
        // exists and is hidden.
        QVERIFY(!art15->rimuovi());
        // The lock must also be visible up to its window, because a hidden glyph would still be
        // found among the children.
        const auto glyphs = art15->findChildren<LucideGlyph*>();
        QVERIFY(std::any_of(glyphs.begin(), glyphs.end(), [](const LucideGlyph* g) {
            return g->codePoint() == lucide::kLock && g->isVisibleTo(g->window());
        }));
        // Even an update that marks the draft open again leaves it locked.
        editor.inviata = true;
        editor.refresh();
        editor.inviata = false;
        editor.refresh();
        QVERIFY(!art15->descrizione()->isEnabled());

        // A text typed into the text row reaches the line.
        QTest::mouseClick(text->descrizione()->editor(), Qt::LeftButton);
        QTest::keyClicks(text->descrizione()->editor(), QStringLiteral(" e pagati"));
        test::settle();
        // The click decides where the caret lands, so the test asks only that the typed words are
        // in the line. The next check then compares the whole text with the field.
        QVERIFY(editor.riga(0).descrizione.contains(QStringLiteral(" e pagati")));
        QCOMPARE(editor.riga(0).descrizione, text->descrizione()->text());
    }

    void sentDraftIsReadOnly() {
        Editor editor({cardVoce(QStringLiteral("Scavo"), 8.0, 35.0), testo(QStringLiteral("Nota")),
                       testo(kArt15, QStringLiteral("art15"))});
        // The card is first built open and then marked as sent, so this tests the change on
        // existing rows and not only their making.
        editor.inviata = true;
        editor.refresh();
        test::settle();
        FatturaRigaRow* item = editor.card->row(0);
        for (VTextField* field :
             {item->descrizione(), item->quantita(), item->unita(), item->prezzo()})
            QVERIFY(!field->isEnabled());
        // Visibility is asked relative to the card, which leaves the state of the windows above it
        // out of the answer.
        QVERIFY(!item->rimuovi()->isVisibleTo(editor.card));
        QVERIFY(!editor.card->row(1)->descrizione()->isEnabled());
        QVERIFY(!editor.card->row(1)->rimuovi()->isVisibleTo(editor.card));
        for (VButton* button : {editor.card->importaButton(), editor.card->tariffarioButton(),
                                editor.card->aggiungiButton()})
            QVERIFY(!button->isVisibleTo(editor.card));
        QCOMPARE(item->importo()->text(), QStringLiteral("280,00 €"));
    }

    // Which actions stand and which answer.
    void actions_data() {
        QTest::addColumn<bool>("cliente");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("tariffario");
        QTest::addColumn<bool>("importaEnabled");
        QTest::addColumn<bool>("tariffarioShown");
        // The price list is on offer here, yet without a client its button stays away. When the
        // card is busy the button remains in view, while importing stops answering.
        QTest::newRow("no client") << false << false << true << false << false;
        QTest::newRow("client, rates from elsewhere") << true << false << false << true << false;
        QTest::newRow("client with a price list") << true << false << true << true << true;
        QTest::newRow("busy") << true << true << true << false << true;
    }

    void actions() {
        QFETCH(bool, cliente);
        QFETCH(bool, busy);
        QFETCH(bool, tariffario);
        QFETCH(bool, importaEnabled);
        QFETCH(bool, tariffarioShown);
        for (const bool phone : {false, true}) {
            // No lines are given, so the text of the empty table is on show and can serve as the
            // mark the buttons are measured against.
            Editor editor({}, phone);
            editor.cliente = cliente;
            editor.busy = busy;
            editor.tariffario = tariffario;
            editor.refresh();
            test::settle();
            FatturaRigheCard* card = editor.card;
            // What is tested is whether the button has a handler, since that decides if a click
            // does anything.
            QCOMPARE(bool(card->importaButton()->options().onPressed), importaEnabled);
            QCOMPARE(card->tariffarioButton()->isVisibleTo(card), tariffarioShown);
            QVERIFY(card->aggiungiButton()->isVisibleTo(card));

            // "Aggiungi riga" always answers, busy or not.
            QTest::mouseClick(card->aggiungiButton(), Qt::LeftButton, {},
                              card->aggiungiButton()->rect().center());
            QCOMPARE(editor.aggiunte, 1);
            // The click is sent in both cases; with no handler the counter has to stay at 0.
            QTest::mouseClick(card->importaButton(), Qt::LeftButton, {},
                              card->importaButton()->rect().center());
            QCOMPARE(editor.importazioni, importaEnabled ? 1 : 0);
            if (tariffarioShown) {
                QTest::mouseClick(card->tariffarioButton(), Qt::LeftButton, {},
                                  card->tariffarioButton()->rect().center());
                QCOMPARE(editor.tariffari, 1);
            }
            // On phones they stand above the table, in the card's body.
            const int buttonsTop = card->aggiungiButton()->mapTo(card, QPoint(0, 0)).y();
            const int emptyTop = card->emptyText()->mapTo(card, QPoint(0, 0)).y();
            QCOMPARE(buttonsTop < emptyTop, true);
            QCOMPARE(card->isPhone(), phone);
        }
    }

    void headerOnDesktopOnly() {
        Editor desktop({cardVoce(QStringLiteral("Scavo"), 1.0, 1.0)});
        QVERIFY(desktop.card->headerBand());
        QVERIFY(desktop.card->headerBand()->isVisibleTo(desktop.card));
        QStringList titles;
        // Comparing the whole list fixes the order of the titles as well as their wording.
        for (const ToneText* text : desktop.card->headerBand()->findChildren<ToneText*>())
            titles << text->text();
        QCOMPARE(titles, (QStringList{"DESCRIZIONE", "QUANTITÀ", "UM", "PREZZO", "IMPORTO"}));
        // The item fields stand under their titles.
        FatturaRigaRow* row = desktop.card->row(0);
        QCOMPARE(row->quantita()->width(), FatturaRigheCard::kQuantita);
        QCOMPARE(row->prezzo()->width(), FatturaRigheCard::kPrezzo);
        const auto left = [&](QWidget* w) {
            return w->mapTo(desktop.card, QPoint(0, 0)).x();
        };
        const auto titleLeft = [&](const QString& title) {
            for (ToneText* text : desktop.card->headerBand()->findChildren<ToneText*>()) {
                if (text->text() == title)
                    return left(text);
            }
            return -1;
        };
        // One pixel of difference is allowed between a field and its title.
        QVERIFY(std::abs(left(row->quantita()) - titleLeft("QUANTITÀ")) <= 1);
        QVERIFY(std::abs(left(row->prezzo()) - titleLeft("PREZZO")) <= 1);

        Editor phone({cardVoce(QStringLiteral("Scavo"), 1.0, 1.0)}, true);
        // On phones the header is not just hidden: there is no band and the accessor gives null.
        // The loop after it makes sure the title does not turn up elsewhere in the card.
        QVERIFY(!phone.card->headerBand());
        for (const ToneText* text : phone.card->findChildren<ToneText*>())
            QVERIFY(text->text() != QLatin1String("DESCRIZIONE"));
        // The phone item row: description first, then three labelled fields side by side,
        // then the amount.
        FatturaRigaRow* stacked = phone.card->row(0);
        const auto top = [&](QWidget* w) {
            return w->mapTo(phone.card, QPoint(0, 0)).y();
        };
        QVERIFY(top(stacked->descrizione()) < top(stacked->quantita()));
        // Equal tops prove that the three number fields share one line, between the description
        // above and the amount below.
        QCOMPARE(top(stacked->quantita()), top(stacked->prezzo()));
        QCOMPARE(top(stacked->quantita()), top(stacked->unita()));
        QVERIFY(top(stacked->prezzo()) < top(stacked->importo()));
        QVERIFY(stacked->descrizione()->isMultiLine());
        QVERIFY(stacked->quantita()->width() > stacked->unita()->width());
        QStringList captions;
        for (const ToneText* text : stacked->findChildren<ToneText*>()) captions << text->text();
        // Here the captions belong to the row itself and are written in mixed case, unlike the
        // capitals of the desktop header.
        for (const char* caption : {"Descrizione", "Quantità", "UM", "Prezzo", "Importo"})
            QVERIFY2(captions.contains(QString::fromUtf8(caption)), caption);
    }

    void emptyTable() {
        Editor editor({});
        QVERIFY(editor.card->emptyText()->isVisibleTo(editor.card));
        QCOMPARE(editor.card->emptyText()->accessibleName(), FatturaRigheCard::vuota());
        // Adding the first line must hide the empty text again, so both directions of the switch
        // are covered.
        editor.aggiungi(cardVoce(QStringLiteral("Ore"), 1.0, 1.0));
        QVERIFY(!editor.card->emptyText()->isVisibleTo(editor.card));
    }

    // The remark changes between 77,47 and 77,48, so the two invoices stand on either side of one
    // cent. A credit note keeps the plain remark at both amounts tried.
    void totalsRemark_data() {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("credit");
        QTest::addColumn<QString>("nota");
        const QString semplice = QStringLiteral("Riga M02 (forfettario) aggiunti dal sistema");
        const QString bollo = QStringLiteral(
            "Riga M02 (forfettario) e bollo virtuale 2,00 € (non sommato) aggiunti dal sistema");
        QTest::newRow("invoice at 77.47") << qint64(7747) << false << semplice;
        QTest::newRow("invoice at 77.48") << qint64(7748) << false << bollo;
        QTest::newRow("credit note at 77.48") << qint64(7748) << true << semplice;
        QTest::newRow("credit note far over") << qint64(1000000) << true << semplice;
    }

    void totalsRemark() {
        QFETCH(qint64, cents);
        QFETCH(bool, credit);
        QFETCH(QString, nota);
        QCOMPARE(notaTotali(Money::fromCents(cents), credit), nota);
        // The expected answer is taken from the expected remark, which ties the rule and its
        // wording together.
        QCOMPARE(bolloVirtuale(Money::fromCents(cents), credit), nota.contains("bollo"));

        // Totals built from lines whose binary sum would drift past the threshold.
        Editor editor(
            {cardVoce(QStringLiteral("a"), 1.0, 0.1), cardVoce(QStringLiteral("b"), 1.0, 0.2)},
            false, credit);
        // The second line is worth 20 cents, so the first gets the rest. For 7748 that is 7748 -
        // 30 + 10 = 7728 cents, and 77,28 + 0,20 gives 77,48 exactly.
        editor.rows[0].riga.prezzo =
            Money::fromCents(cents) - Money::fromCents(30) + Money::fromCents(10);
        editor.refresh();
        QCOMPARE(editor.totale(), Money::fromCents(cents));
        QCOMPARE(editor.card->nota()->text(), nota);
        for (const bool phone : {false, true}) {
            Editor shown({cardVoce(QStringLiteral("a"), 1.0, double(cents) / 100.0)}, phone,
                         credit);
            QCOMPARE(shown.card->nota()->text(), nota);
            // Only the end is compared because the label starts with a word before the amount.
            QVERIFY(shown.card->totale()->text().endsWith(eur(double(cents) / 100.0)));
        }
    }

    // Two themes, two layouts and three cases make twelve pictures. The theme and the layout are
    // part of each file name, so no picture overwrites another.
    void pictures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("credit");
        QTest::addColumn<bool>("sent");
        for (const bool dark : {false, true}) {
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const bool phone : {false, true}) {
                const QString form = phone ? QStringLiteral("phone") : QStringLiteral("desktop");
                QTest::newRow(qPrintable("many " + form + " " + theme))
                    << "fattura_righe_many_" + form + "_" + theme << phone << dark << false
                    << false;
                QTest::newRow(qPrintable("credit " + form + " " + theme))
                    << "fattura_righe_credit_" + form + "_" + theme << phone << dark << true
                    << false;
                QTest::newRow(qPrintable("sent " + form + " " + theme))
                    << "fattura_righe_sent_" + form + "_" + theme << phone << dark << false << true;
            }
        }
    }

    void pictures() {
        QFETCH(QString, name);
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        QFETCH(bool, credit);
        QFETCH(bool, sent);
        std::vector<FatturaRiga> righe;
        if (credit) {
            // These lines come to 4 × 38.5 + 120 × 0.45 = 208,00, well above the amount at which
            // an invoice would mention the stamp duty, so the picture shows the remark a credit
            // note has instead.
            righe = {cardVoce(QStringLiteral("Storno ore di lavoro marzo 2025"), 4.0, 38.5),
                     cardVoce(QStringLiteral("Storno rimborso kilometrico"), 120.0, 0.45,
                              QStringLiteral("km"))};
        } else {
            // The lines differ on purpose of layout: long descriptions, a text row, the fixed
            // line, and one item with neither quantity nor unit, which counts as 1 × 86,40.
            righe = {
                cardVoce(QStringLiteral("Ore di lavoro"), 38.5, 35.0),
                cardVoce(QStringLiteral("Ore di viaggio"), 12.0, 28.0),
                cardVoce(QStringLiteral("Rimborso kilometrico"), 640.0, 0.45, QStringLiteral("km")),
                testo(QStringLiteral("Intervento straordinario del 14/03 richiesto dal "
                                     "direttore lavori, fuori orario")),
                cardVoce(QStringLiteral("Noleggio piattaforma aerea con operatore per la "
                                        "sostituzione delle lastre di copertura lato nord"),
                         2.0, 480.0, QStringLiteral("gg")),
                cardVoce(QStringLiteral("Rimborso spese"), std::nullopt, 86.4, std::nullopt),
                testo(kArt15, QStringLiteral("art15"))};
        }
        // The phone picture is much taller because each item stacks its fields there.
        Editor editor(righe, phone, credit, dark ? VTokens::darkTokens() : VTokens::light(),
                      phone ? QSize(390, 1900) : QSize(1000, 900));
        editor.tariffario = true;
        editor.inviata = sent;
        editor.refresh();
        test::settle();
        const QImage shot = editor.grab();
        // The picture is saved before it is judged, so it can be looked at when one of the checks
        // below fails.
        QVERIFY(test::saveShot(shot, name + QStringLiteral(".png")));
        VERIFY_SHOT(test::themeFault(shot, dark));
        // The label's place is needed in window coordinates because the picture was taken of the
        // whole window. The total is held to a stronger contrast than the remark.
        const QRect totale = test::placeIn(editor.card->totale(), editor.scope.window());
        VERIFY_SHOT(test::contrastFault(shot, totale, 4.5));
        const QRect nota = test::placeIn(editor.card->nota(), editor.scope.window());
        VERIFY_SHOT(test::contrastFault(shot, nota, 3.0));
        // Nothing sticks out of the card, the row buttons included.
        for (FatturaRigaRow* row : editor.card->rows()) {
            QVERIFY(test::insideParent(row, editor.card));
            // The button is null on the fixed line and hidden in a sent draft, so it is measured
            // only where it is on show.
            if (row->rimuovi() && row->rimuovi()->isVisibleTo(row))
                QVERIFY(test::insideParent(row->rimuovi(), row));
        }
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestFatturaRighe)
#include "tst_fattura_righe.moc"
