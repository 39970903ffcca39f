// The invoices page over the stand-in: the four orders with their tie rules, the month bands
// and their sums, the search, the sales and purchase pages' differences, the row actions that
// apply to each kind of invoice, marking (once per press, however many presses), deleting,
// the pull from Openapi, the deep links and what each event reads again.

#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/app_fonts.h"
#include "fatture_list_app.h"
#include "shots.h"
#include "state/fatture_list.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QScopeGuard>

using namespace vellutara;
using test::FattureListApp;
using test::waitUntil;
using vellutara::kit::AnimationDriver;

namespace {

// The JSON is taken by value, so the default type is added to a private copy. A row that names no
// "tipo" becomes a sale, which lets the tables below give just the keys their case depends on.
Fattura listedFattura(service::Json json) {
    if (!json.contains("tipo"))
        json["tipo"] = "vendita";
    return Fattura::fromJson(json);
}

// Reduces a list to its invoice numbers in list order, so a sort result can be compared with a
// plain string list and a failure prints readable names.
QStringList numbers(const std::vector<Fattura>& list) {
    QStringList out;
    for (const Fattura& f : list) out << f.numero;
    return out;
}

// Why a text or badge of `row` that the App writes itself is not drawn whole. The client's or
// supplier's name, `counterpart`, may be cut: it is the service's and may be of any length.
QString cutFault(QWidget* row, const QString& counterpart) {
    // U+2026 is the single ellipsis character, not three full stops. A text counts as cut when its
    // last drawn line ends with it.
    const QChar ellipsis(0x2026);
    // The search goes through the whole subtree of the row, so texts nested in inner cells and
    // layouts are checked too.
    for (ToneText* text : row->findChildren<ToneText*>()) {
        const QStringList lines = text->shownLines();
        // Hidden texts are skipped relative to the row, not the screen, so a row scrolled out of
        // sight is still judged. The counterpart is recognised by its whole text: a label that
        // adds anything to the name is checked like the others.
        if (!text->isVisibleTo(row) || text->text() == counterpart || lines.isEmpty())
            continue;
        // A text whose own wording ends in an ellipsis is drawn that way when whole, so it is not
        // a fault. The check reads the last line alone, where a shortened text shows its mark.
        if (lines.last().endsWith(ellipsis) && !text->text().endsWith(ellipsis))
            return QStringLiteral("%1: \"%2\" is drawn as \"%3\"")
                .arg(row->accessibleName(), text->text(), lines.join(u'|'));
    }
    // Badges are held to a stricter rule than texts: what is drawn must equal the label exactly,
    // so any shortening counts, with or without an ellipsis.
    for (VBadge* badge : row->findChildren<VBadge*>()) {
        if (badge->isVisibleTo(row) && badge->shownLabel() != badge->options().label)
            return QStringLiteral("%1: the badge \"%2\" is drawn as \"%3\"")
                .arg(row->accessibleName(), badge->options().label, badge->shownLabel());
    }
    // Every control stands whole in the row's box and in the line that holds it.
    for (VButton* button : row->findChildren<VButton*>()) {
        // A button hidden for this kind of invoice or this width takes no part in the check.
        if (!button->isVisibleTo(row))
            continue;
        // The button's box is expressed in the row's coordinates, the same system as the area it
        // is compared with below.
        const QRect box(button->mapTo(row, QPoint()), button->size());
        // The visible area starts as the row itself and shrinks to the overlap with each parent
        // between the button and the row. With a row of 300 wide and an inner line covering x 0 to
        // 199, a button at x 180 and 40 wide reaches 219 and is reported, though it lies inside
        // the row. The walk ends because the button was found beneath the row.
        QRect room = row->rect();
        for (QWidget* up = button->parentWidget(); up != row; up = up->parentWidget())
            room &= QRect(up->mapTo(row, QPoint()), up->size());
        // Touching the edge is allowed: QRect::contains without its strict flag accepts a box that
        // shares a border with the area. An empty overlap contains nothing, so a button wholly
        // outside its line fails here as well.
        if (!room.contains(box))
            return QStringLiteral("%1: \"%2\" is cut at %3,%4 %5x%6 of its %7x%8")
                .arg(row->accessibleName(), button->options().label)
                .arg(room.x())
                .arg(room.y())
                .arg(room.width())
                .arg(room.height())
                .arg(box.width())
                .arg(box.height());
    }
    // A null string means no fault was found. Otherwise the function has returned at the first
    // one, so a row with several faults reports them one at a time.
    return QString();
}

}  // namespace

// Lets the data tables carry the sort mode inside a QVariant, which is how addColumn and QFETCH
// pass it. The macro has to stand outside every namespace and ahead of the first use.
Q_DECLARE_METATYPE(SortMode)

class TestFattureScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots and runs none of them if it fails. The fonts
    // come first because the checks on cut texts depend on the width of the glyphs.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // ---- Rules ----

    void order_data() {
        // The column names must match the variable names given to QFETCH in order(), since they
        // are looked up by that text at run time.
        QTest::addColumn<SortMode>("mode");
        QTest::addColumn<QStringList>("expected");
        // a..f cover: equal keys fall to the id, absent keys go last, both absent are equal.
        QTest::newRow("periodo: start, then due date, then id; no start last")
            << SortMode::periodo << QStringList{"b", "a", "c", "f", "e", "d"};
        // The latest date comes first and the higher id wins a tie: f and a share 30 June, so id 6
        // precedes id 1; c and b share 31 May, so id 3 precedes id 2. Then e with January, and d
        // without a date.
        QTest::newRow("scadenza: due date, then id; no due date last")
            << SortMode::scadenza << QStringList{"f", "a", "c", "b", "e", "d"};
        // Here e and d both lack an issue date, so the id alone decides between them and 5 stands
        // before 4. The pair f and c share 2 May and are settled the same way.
        QTest::newRow("emissione: issue date, then id")
            << SortMode::emissione << QStringList{"f", "c", "b", "a", "e", "d"};
    }
    // In the period order, b starts in April and leads. The rows a and c both start on 1 March, so
    // their due dates decide, 30 June before 31 May. The rows without a start follow by due date:
    // f, e, then d, which has none.
    void order() {
        QFETCH(SortMode, mode);
        QFETCH(QStringList, expected);
        const std::vector<Fattura> list{
            listedFattura({{"id", 1},
                           {"numero", "a"},
                           {"periodo_inizio", "2025-03-01"},
                           {"data_scadenza", "2025-06-30"},
                           {"data_emissione", "2025-03-31"}}),
            listedFattura({{"id", 2},
                           {"numero", "b"},
                           {"periodo_inizio", "2025-04-01"},
                           {"data_scadenza", "2025-05-31"},
                           {"data_emissione", "2025-04-30"}}),
            listedFattura({{"id", 3},
                           {"numero", "c"},
                           {"periodo_inizio", "2025-03-01"},
                           {"data_scadenza", "2025-05-31"},
                           {"data_emissione", "2025-05-02"}}),
            listedFattura({{"id", 4}, {"numero", "d"}}),
            listedFattura({{"id", 5}, {"numero", "e"}, {"data_scadenza", "2025-01-31"}}),
            listedFattura({{"id", 6},
                           {"numero", "f"},
                           {"data_scadenza", "2025-06-30"},
                           {"data_emissione", "2025-05-02"}}),
        };
        QCOMPARE(numbers(FattureScreen::ordinaLista(list, mode)), expected);
        // The answer itself keeps the service's order.
        QCOMPARE(numbers(list), (QStringList{"a", "b", "c", "d", "e", "f"}));
    }

    // The year is compared first, then the leading digits as a number, both from high to low.
    // Compared as text, "3/2025" would rank above "12/2025", because the character 3 is greater
    // than 1.
    void numberOrder() {
        // One row gives its year as the string "2025" and still has to rank among those that give
        // it as a number.
        const std::vector<Fattura> list{
            listedFattura({{"id", 1}, {"numero", "12/2024"}, {"anno", 2024}}),
            listedFattura({{"id", 2}, {"numero", "3/2025"}, {"anno", 2025}}),
            listedFattura({{"id", 3}, {"numero", "12/2025"}, {"anno", 2025}}),
            listedFattura({{"id", 4}, {"numero", "FV 2025/40"}, {"anno", "2025"}}),
            listedFattura({{"id", 5}, {"numero", "FV 2025/41"}, {"anno", 2025}}),
        };
        // 12 before 3 within a year; a number with no leading digits counts as 0 and goes last
        // in its year, two of them by id.
        QCOMPARE(numbers(FattureScreen::ordinaLista(list, SortMode::numero)),
                 (QStringList{"12/2025", "3/2025", "FV 2025/41", "FV 2025/40", "12/2024"}));
    }

    // Grouping works on rows already in order: the indices select and arrange the invoices, and a
    // band is put in front of each run of one month. The inputs mix a full date, a bare year and
    // month, an amount written as text and a negative amount.
    void bands() {
        const std::vector<Fattura> list{
            listedFattura({{"id", 1},
                           {"numero", "1"},
                           {"periodo_inizio", "2025-03-03"},
                           {"importo", 1000.10}}),
            listedFattura(
                {{"id", 2}, {"numero", "2"}, {"periodo_inizio", "2025-03"}, {"importo", -250.05}}),
            listedFattura(
                {{"id", 3}, {"numero", "3"}, {"periodo_inizio", "2025-02-01"}, {"importo", "0.1"}}),
            listedFattura(
                {{"id", 4}, {"numero", "4"}, {"periodo_inizio", "2025-0"}, {"importo", 0.2}}),
        };
        // The March band adds 1000.10 and -250.05 to 750.05 and counts both documents. "2025-03"
        // has the seven characters a month needs, while "2025-0" has six and lands in the band
        // without a period.
        std::vector<VoceElenco> voci = FattureScreen::voci(list, {0, 1, 2, 3}, true);
        QStringList drawn;
        // Bands and rows are flattened into one list so their interleaving is compared too. The
        // "gap" mark is expected on each band that has rows above it, and "top" on the first.
        for (const VoceElenco& voce : voci)
            drawn << (voce.band
                          ? QStringLiteral("[%1 | %2 | %3]")
                                .arg(voce.label, voce.summary,
                                     voce.rowsAbove ? QStringLiteral("gap") : QStringLiteral("top"))
                          : list[std::size_t(voce.fattura)].numero);
        // A credit note subtracts; a start shorter than a month has no period.
        QCOMPARE(drawn, (QStringList{"[Marzo 2025 | 2 fatture · 750,05 € | top]", "1", "2",
                                     "[Febbraio 2025 | 1 fattura · 0,10 € | gap]", "3",
                                     "[Senza periodo di lavori | 1 fattura · 0,20 € | gap]", "4"}));
        // Sums are exact: a thousand times 0.1 is 100, not 99.99999.
        QCOMPARE(FattureScreen::riepilogoBanda(1000, Money::fromCents(10'000)),
                 QStringLiteral("1000 fatture · 100,00 €"));
        // Without grouping there are only rows.
        voci = FattureScreen::voci(list, {3, 0}, false);
        // With grouping off, the given indices come back in the order they were given, and nothing
        // is added between them.
        QCOMPARE(int(voci.size()), 2);
        // The entry holds an index into the list that was passed in, here 3 for the fourth
        // invoice, and not its own position among the entries, which is 0.
        QVERIFY(!voci[0].band && voci[0].fattura == 3);
    }

    // The answer may report its count under either of two keys. The table fixes which one counts,
    // and what is said when neither is there.
    void syncMessage_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("nuove") << R"({"nuove": 3})"
                               << "Aggiornato da Openapi: 3 nuove fatture.";
        QTest::newRow("create") << R"({"create": 2})"
                                << "Aggiornato da Openapi: 2 nuove fatture.";
        // The first key wins by being present, not by being larger: a zero under "nuove" gives the
        // message for no news even though "create" says 4.
        QTest::newRow("nuove wins") << R"({"nuove": 0, "create": 4})"
                                    << "Aggiornato da Openapi: nessuna novità.";
        QTest::newRow("neither") << R"({"ok": true})"
                                 << "Aggiornato da Openapi: nessuna novità.";
    }
    // The message is made from the parsed answer alone, so no page or service has to be started
    // here.
    void syncMessage() {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QCOMPARE(FattureScreen::esitoSync(Rec::of(Json::parse(answer.toStdString()))), message);
    }

    // ---- The sales page ----

    void salesPage() {
        // Follows one page through its first state, a change of order and the way back. The later
        // steps depend on the switch position left by the earlier ones, so they cannot be
        // reordered freely.
        FattureListApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        FattureScreen* screen = app.screen();
        QCOMPARE(screen->scaffold()->title(), QStringLiteral("Fatture di Vendita"));
        // The period is the order a sales page opens with. It is also the one that offers
        // grouping, so the expectations below are for a grouped list.
        QCOMPARE(screen->sortMode(), SortMode::periodo);
        QCOMPARE(screen->sortSelect()->options().items.size(), 4);
        // The numbers skip the bands. The last two invoices have no work period and therefore
        // follow all the dated ones, although their numbers are the highest.
        QCOMPARE(
            app.shownNumbers(),
            (QStringList{"FV 2026/122", "FV 2026/119", "FV 2026/120", "FV 2026/118",
                         "FV 2026/110 (Rata 2 di 2)", "FV 2026/110 (Rata 1 di 2)", "FV 2026/121",
                         "FV 2026/105", "FV 2026/101", "FV 2026/124", "FV 2026/123"}));
        // The counts of the six bands, 1, 3, 2, 2, 1 and 2, add up to the 11 invoices listed above
        // and to the total checked below.
        QCOMPARE(app.bandLabels(), (QStringList{"Dicembre 2026 | 1 fattura · 2.387,05 €",
                                                "Novembre 2026 | 3 fatture · 26.825,47 €",
                                                "Agosto 2026 | 2 fatture · 10.248,00 €",
                                                "Aprile 2026 | 2 fatture · 5.559,28 €",
                                                "Gennaio 2026 | 1 fattura · 4.321,50 €",
                                                "Senza periodo di lavori | 2 fatture · 980,20 €"}));
        // The control exists on the sales page whatever the order and is merely hidden when
        // grouping does not apply. On the purchase page it is null, as the next test checks.
        QVERIFY(screen->groupControl()->isVisible());
        QCOMPARE(screen->countText()->text(), QStringLiteral("11 fatture totali"));
        const QStringList titles = test::textsIn(screen->listBody());
        QVERIFY(titles.contains(QStringLiteral("Cliente")));
        QVERIFY(titles.contains(QStringLiteral("Periodo lavori")));
        QVERIFY(app.button(screen->scaffold(), QStringLiteral("Nota di credito")));
        QVERIFY(screen->viewSwitch());

        // Another order: no grouping control and no bands; back to the period, both again
        // with the switch as it was left.
        app.click(screen->groupControl()->findChild<VSwitch*>());
        QVERIFY(!screen->grouped());
        QVERIFY(app.bandLabels().isEmpty());
        // The choice is delivered straight to the select's callback with the mode as an integer,
        // which is what its items stand for, so no popup has to be opened.
        screen->sortSelect()->options().onChanged(int(SortMode::scadenza));
        app.settle();
        QVERIFY(!screen->groupControl()->isVisible());
        QCOMPARE(app.shownNumbers().mid(0, 3),
                 (QStringList{"FV 2026/122", "FV 2026/120", "FV 2026/119"}));
        // The control returns but the bands do not, because the switch was turned off before the
        // order changed. Grouping is remembered across orders, and the click below is what brings
        // the six bands back.
        screen->sortSelect()->options().onChanged(int(SortMode::periodo));
        app.settle();
        QVERIFY(screen->groupControl()->isVisible());
        QVERIFY(app.bandLabels().isEmpty());
        app.click(screen->groupControl()->findChild<VSwitch*>());
        QCOMPARE(app.bandLabels().size(), 6);
    }

    // The purchase page is the same screen started with another type. Where a part does not apply
    // to purchases the test expects it to be absent altogether, so it compares with null and not
    // with a hidden widget.
    void purchasePage() {
        FattureListApp app;
        QVERIFY(app.start({.tipo = QStringLiteral("acquisto")}));
        QVERIFY(app.listShown());
        FattureScreen* screen = app.screen();
        QCOMPARE(screen->scaffold()->title(), QStringLiteral("Fatture di Acquisto"));
        QCOMPARE(screen->sortMode(), SortMode::scadenza);
        QStringList offered;
        // The labels are collected in menu order. The period is missing from them, which agrees
        // with the column for the work period being absent below.
        for (const VSelectItem& item : screen->sortSelect()->options().items) offered << item.label;
        QCOMPARE(offered, (QStringList{"Scadenza", "Emissione", "Numero"}));
        QVERIFY(!screen->groupControl());
        QVERIFY(!screen->viewSwitch());
        QVERIFY(app.bandLabels().isEmpty());
        QCOMPARE(app.shownNumbers(),
                 (QStringList{"A/2291", "2026-00874", "0000451", "FPR 118/26", "2026/3312"}));
        const QStringList titles = test::textsIn(screen->listBody());
        QVERIFY(titles.contains(QStringLiteral("Fornitore")));
        QVERIFY(!titles.contains(QStringLiteral("Periodo lavori")));
        // The lookup gives null when no such button is found, so this proves there is no credit
        // note button in the header.
        QVERIFY(!app.button(screen->scaffold(), QStringLiteral("Nota di credito")));
        // Only the sales list is asked for, and never the drafts.
        QVERIFY(app.reads(test::kBozze) == 0);
        // On this page the button for a new invoice answers with a notice alone. The check after
        // it makes sure that no editor was opened behind the notice.
        app.click(app.button(screen->scaffold(), QStringLiteral("Nuova fattura di acquisto")));
        QVERIFY(
            app.toastShown(QStringLiteral("La creazione manuale di una fattura di acquisto "
                                          "arriverà nella prossima fase.")));
        QVERIFY(app.probe.editors.isEmpty());
    }

    // The rows together fix three rules. Marking is offered while an invoice is open and is not a
    // credit note. The correction is offered for sales that are not credit notes, collected or
    // not. Deleting is offered until the invoice is collected or paid.
    void rowActions_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("badges");
        const QString modifica = QStringLiteral("Modifica (nota di credito + nuova fattura)");
        QTest::newRow("open sale")
            << "vendita"
            << "FV 2026/105" << QStringList{"Segna incassata", "Visualizza", modifica, "Elimina"}
            << QStringList{"Emessa", "Consegnata"};
        // Open but not markable: a credit note is excluded by its kind, and the same exclusion
        // removes the correction. Deleting remains because it depends on the payment state.
        QTest::newRow("credit note still open")
            << "vendita"
            << "FV 2026/121" << QStringList{"Visualizza", "Elimina"}
            << QStringList{"Nota di credito", "Emessa", "Consegnata"};
        QTest::newRow("collected sale") << "vendita"
                                        << "FV 2026/101" << QStringList{"Visualizza", modifica}
                                        << QStringList{"Incassata", "Consegnata"};
        // The delivery error changes the second badge and nothing else: the actions are those of
        // any other open sale.
        QTest::newRow("rejected sale")
            << "vendita"
            << "FV 2026/120" << QStringList{"Segna incassata", "Visualizza", modifica, "Elimina"}
            << QStringList{"Emessa", "Errore SdI"};
        // The repeated word is intended. The first badge follows the payment and turns into
        // "Pagata" in the paid case below, while the second stays "Ricevuta".
        QTest::newRow("open purchase")
            << "acquisto"
            << "A/2291" << QStringList{"Segna pagata", "Visualizza", "Elimina"}
            << QStringList{"Ricevuta", "Ricevuta"};
        QTest::newRow("purchase credit note")
            << "acquisto"
            << "0000451" << QStringList{"Visualizza", "Elimina"}
            << QStringList{"Nota di credito", "Ricevuta", "Ricevuta"};
        QTest::newRow("paid purchase")
            << "acquisto"
            << "2026-00874" << QStringList{"Visualizza"} << QStringList{"Pagata", "Ricevuta"};
    }
    // Both lists are compared in the order shown, with repeats, so an action in the wrong place
    // fails as much as one too many.
    void rowActions() {
        QFETCH(QString, tipo);
        QFETCH(QString, numero);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, badges);
        FattureListApp app;
        QVERIFY(app.start({.tipo = tipo}));
        QVERIFY(app.listShown());
        QWidget* row = app.row(numero);
        // Checked before use, because the two helpers below are handed this pointer.
        QVERIFY(row);
        QCOMPARE(FattureListApp::shownActions(row), actions);
        QCOMPARE(FattureListApp::badges(row), badges);
    }

    // Spaces around the typed words and their case are ignored. The matches keep the page's
    // current order, so 118 from November stands before 101 from January.
    void searchNarrowsWithoutEmptyState() {
        FattureListApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        // The client, the number and the free work-period text are searched, in any case.
        app.typeSearch(QStringLiteral("  BETULLE "));
        QCOMPARE(app.shownNumbers(), (QStringList{"FV 2026/118", "FV 2026/101"}));
        app.typeSearch(QStringLiteral("gennaio 2026"));
        QCOMPARE(app.shownNumbers(), (QStringList{"FV 2026/101"}));
        // A search without matches must stay in the content state. The empty state is for a
        // service that has no invoices at all, as the next test shows.
        app.typeSearch(QStringLiteral("nessuna fattura cosi"));
        QVERIFY(app.shownNumbers().isEmpty());
        QCOMPARE(app.screen()->listBody()->shown(), StatusViewBase::Shown::content);
        QCOMPARE(app.screen()->countText()->text(), QStringLiteral("0 fatture totali"));
        // Bands are rows of this list as well, so zero also means that no month heading is left
        // standing without invoices.
        QCOMPARE(app.screen()->list()->rowCount(), 0);
    }

    void emptyList() {
        FattureListApp app;
        // The rule has to be in place before the start, because the page reads its list as it
        // opens.
        app.service.addRule(
            test::answering("GET", test::kFatture, 200, {{"fatture", service::Json::array()}}));
        QVERIFY(app.start());
        QVERIFY(app.until(app.screen()->listBody(), StatusViewBase::Shown::empty));
        QVERIFY(test::textsIn(app.screen()->listBody())
                    .contains(QStringLiteral("Nessuna fattura ancora")));
    }

    // An invoice whose amount or day no real invoice holds fails the list as the service's
    // fault, with its retry: shown, 1e16 € would print as the end of the range and be summed
    // into its month, 30 February would pass for a day.
    void impossibleFiguresFailTheList_data() {
        // Each row holds just the fields to be spoiled. They are laid over a sound invoice, so a
        // failure can be traced to that one value.
        QTest::addColumn<QByteArray>("fields");
        QTest::newRow("1e16 euro") << QByteArray(R"({"importo":1e16})");
        QTest::newRow("1e308 euro") << QByteArray(R"({"importo":1e308})");
        QTest::newRow("1.23e29 euro") << QByteArray(R"({"importo":1.23e29})");
        // JSON has no literal for this value, so it comes as text. Amounts written as text are
        // accepted elsewhere, as "0.1" is in the bands test, and so the content has to be judged
        // and not the type.
        QTest::newRow("NaN") << QByteArray(R"({"importo":"NaN"})");
        // The decimal separator of the service is the point. The comma belongs to what the page
        // prints, and must not be read as 12 or as 1250.
        QTest::newRow("decimal comma") << QByteArray(R"({"importo":"12,50"})");
        QTest::newRow("no amount") << QByteArray(R"({"importo":null})");
        QTest::newRow("30 February") << QByteArray(R"({"data_emissione":"2026-02-30"})");
        QTest::newRow("day nought") << QByteArray(R"({"data_scadenza":"0000-00-00"})");
        // The period test above uses a start as short as "2025-03", so a start need not be a full
        // date. A month of 13 is still refused, time part or not.
        QTest::newRow("month 13") << QByteArray(R"({"periodo_inizio":"2026-13-45T99:99:99"})");
    }
    void impossibleFiguresFailTheList() {
        QFETCH(QByteArray, fields);
        // The control for the test: the same invoice without the spoiled field, listed at the end
        // to prove that nothing else in it causes the failure.
        const service::Json sound{{"id", 1},
                                  {"numero", "2026/90"},
                                  {"anno", 2026},
                                  {"tipo", "vendita"},
                                  {"importo", 100},
                                  {"stato", "emessa"},
                                  {"cliente_nome", "Rossi Marco"},
                                  {"data_emissione", "2026-03-02"},
                                  {"data_scadenza", "2026-04-01"},
                                  {"periodo_inizio", "2026-03-01"}};
        service::Json impossible = sound;
        // The update replaces keys of the same name and keeps the rest, so a null amount takes the
        // place of 100 and does not merely stand beside it.
        impossible.update(service::Json::parse(fields.toStdString()));
        FattureListApp app;
        app.service.addRule(test::answering("GET", test::kFatture, 200,
                                            {{"fatture", service::Json::array({impossible})}}));
        QVERIFY(app.start());
        QVERIFY(app.until(app.screen()->listBody(), StatusViewBase::Shown::error));
        const QStringList texts = test::textsIn(app.screen()->listBody());
        // The text is the page's message for an answer it cannot accept. The texts found are
        // joined into the failure output to show what was there in its place.
        QVERIFY2(texts.contains(QStringLiteral("Risposta del server non valida.")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        // Either no list was built or it holds nothing. Both mean that the faulty invoice did not
        // reach the user.
        QVERIFY(!app.screen()->list() || app.screen()->shown().empty());
        // Read as it is written, the invoice is listed.
        app.service.addRule(test::answering("GET", test::kFatture, 200,
                                            {{"fatture", service::Json::array({sound})}}));
        app.click(app.screen()->listBody()->retryButton());
        QVERIFY(app.listShown());
        QCOMPARE(app.shownNumbers(), QStringList{QStringLiteral("2026/90")});
    }

    void failedListRetries() {
        FattureListApp app;
        app.service.addRule(test::answering("GET", test::kFatture, 500,
                                            {{"message", "Archivio non raggiungibile."}}));
        QVERIFY(app.start());
        QVERIFY(app.until(app.screen()->listBody(), StatusViewBase::Shown::error));
        QVERIFY(test::textsIn(app.screen()->listBody())
                    .contains(QStringLiteral("Archivio non raggiungibile.")));
        // Counted before the press, so that the first reads made at the start are not taken for
        // those of the retry.
        const int drafts = app.reads(test::kBozze);
        const int status = app.reads(test::kStato);
        app.click(app.screen()->listBody()->retryButton());
        QVERIFY(app.listShown());
        // The retry reads the three again.
        QVERIFY(app.reads(test::kBozze) > drafts);
        QVERIFY(app.reads(test::kStato) > status);
    }

    // ---- Actions ----

    void markOnce() {
        // Presses the button twice and then calls the action directly, all while the first answer
        // is held back. One request must come out of the three attempts, so the guard has to sit
        // in the action and not just in the button.
        FattureListApp app;
        // The service takes its time, as a real one may.
        app.service.addRule(test::answering("POST", test::fatturaPath(502, "/segna-incassata"), 200,
                                            {{"ok", true}}, 400));
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        QWidget* row = app.row(QStringLiteral("FV 2026/105"));
        VButton* mark = FattureListApp::button(row, QStringLiteral("Segna incassata"));
        QVERIFY(mark);
        app.click(mark);
        app.click(mark);
        // However it is reached, the mark is not sent again while the first is on its way.
        for (const Fattura& shown : app.screen()->shown())
            if (shown.id == 502)
                app.screen()->segna(shown);
        // The toast marks the moment the answer has been handled. The counts below would prove
        // nothing if they were read before it.
        QVERIFY(app.toastShown(QStringLiteral("Fattura incassata.")));
        QCOMPARE(app.sent("POST", test::fatturaPath(502, "/segna-incassata")).size(), 1);
        // The record of marks under way has to be emptied when the answer comes, or this invoice
        // could not be marked again after a failure.
        QVERIFY(app.screen()->inCorso().empty());
        // Once answered the button takes presses again.
        QVERIFY(!mark->options().loading);
    }

    void markReadsAgain() {
        FattureListApp app;
        QVERIFY(app.start({.tipo = QStringLiteral("acquisto")}));
        QVERIFY(app.listShown());
        const int purchases = app.reads(test::kFatture);
        app.click(FattureListApp::button(app.row(QStringLiteral("A/2291")),
                                         QStringLiteral("Segna pagata")));
        QVERIFY(app.toastShown(QStringLiteral("Fattura di acquisto segnata come pagata.")));
        // The row is looked up again at each attempt, because reading the list anew may replace
        // its widget. A pointer kept from before the press could be stale.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.row(QStringLiteral("A/2291")) &&
                   FattureListApp::badges(app.row(QStringLiteral("A/2291")))
                       .contains(QStringLiteral("Pagata"));
        }));
        QVERIFY(app.reads(test::kFatture) > purchases);
        // The sales list is never read by the purchase page.
        for (const auto& request : app.sent("GET", test::kFatture))
            QCOMPARE(request.query, QStringLiteral("tipo=acquisto"));
    }

    // A refusal by the service reaches the user in the service's own words.
    void markRefused() {
        FattureListApp app;
        app.service.addRule(test::answering("POST", test::fatturaPath(502, "/segna-incassata"), 409,
                                            {{"message", "Già incassata."}}));
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        app.click(FattureListApp::button(app.row(QStringLiteral("FV 2026/105")),
                                         QStringLiteral("Segna incassata")));
        // The exclamation mark is not part of the service's message. The toasts for success in the
        // other tests are matched without it, so it tells a refusal from a success with the same
        // text.
        QVERIFY(app.toastShown(QStringLiteral("!Già incassata.")));
    }

    void deleteInvoice() {
        FattureListApp app;
        QVERIFY(app.start({.tipo = QStringLiteral("acquisto")}));
        QVERIFY(app.listShown());
        QVERIFY(app.pressIcon(app.row(QStringLiteral("A/2291")), QStringLiteral("Elimina")));
        // The last argument declines the question. The icon is pressed again afterwards, so the
        // test also shows that declining leaves the row and its action in place.
        QVERIFY(app.confirm(QStringLiteral("Eliminare la fattura?"), false));
        QVERIFY(app.sent("DELETE", test::fatturaPath(602)).isEmpty());
        QVERIFY(app.pressIcon(app.row(QStringLiteral("A/2291")), QStringLiteral("Elimina")));
        // Read before confirming, while the dialog is still there. The number in the question is
        // what tells the user which invoice is about to go.
        QVERIFY(test::textsIn(app.dialog())
                    .contains(QStringLiteral("La fattura A/2291 verrà "
                                             "eliminata.")));
        QVERIFY(app.confirm(QStringLiteral("Eliminare la fattura?")));
        QVERIFY(app.toastShown(QStringLiteral("Fattura eliminata.")));
        // The row leaves with a new reading of the list, which may come after the toast, so this
        // is waited for and not checked at once.
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.shownNumbers().contains(QStringLiteral("A/2291"));
        }));
        // Exactly one request over both dialogs: the declined one sent nothing, and the confirmed
        // one was not repeated.
        QCOMPARE(app.sent("DELETE", test::fatturaPath(602)).size(), 1);
    }

    void syncButton_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("shown");
        QTest::newRow("connected") << 200 << R"({"collegata": true})" << true;
        QTest::newRow("not connected") << 200 << R"({"collegata": false})" << false;
        // The flag has to be the boolean true. A number that would pass as true in a looser test
        // does not bring up the button.
        QTest::newRow("one is not true") << 200 << R"({"collegata": 1})" << false;
        QTest::newRow("failed") << 500 << R"({"message": "no"})" << false;
    }
    void syncButton() {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(bool, shown);
        FattureListApp app;
        // The long delay keeps the status on its way while the list already stands. Without it the
        // check for the missing button could run after the answer had come.
        app.service.addRule(test::answering("GET", test::kStato, status,
                                            service::Json::parse(answer.toStdString()), 1500));
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        // Absent until the status has arrived.
        QVERIFY(!app.screen()->syncButton()->isVisible());
        QVERIFY(waitUntil([&] {
            app.settle();
            // The state is read from the provider and not from the button. In three of the four
            // cases the button stays hidden, and waiting on it could not tell an answer that says
            // no from one that has yet to come.
            const kit::AsyncValue<Rec> stato = app.container().read(fatturazioneStatoProvider);
            // A failed read counts as arrived too, or the case with status 500 would wait until
            // the time ran out.
            return !stato.isLoading() && (stato.hasValue() || stato.hasError());
        }));
        QCOMPARE(app.screen()->syncButton()->isVisible(), shown);
    }

    void pull() {
        FattureListApp app;
        // The answer holds neither of the two count keys, which is why the first pull ends with
        // the message for no news. The delay leaves room for the second press.
        app.service.addRule(test::answering("POST", test::kSync, 200, {{"ok", true}}, 300));
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        VButton* sync = app.screen()->syncButton();
        // The button depends on the connection status, which is read apart from the list. The list
        // being shown does not mean that it can be pressed yet.
        QVERIFY(waitUntil([&] {
            app.settle();
            return sync->isVisible();
        }));
        const int reads = app.reads(test::kFatture);
        app.click(sync);
        // Guarded: a second press while the first runs sends nothing.
        QVERIFY(sync->options().loading);
        app.click(sync);
        QVERIFY(app.toastShown(QStringLiteral("Aggiornato da Openapi: nessuna novità.")));
        QCOMPARE(app.sent("POST", test::kSync).size(), 1);
        // The button must be free again before the next press, or the second pull would be
        // swallowed by the same guard.
        QVERIFY(!sync->options().loading);
        // The stand-in's own answer brings the invoices waiting for it.
        app.click(sync);
        QVERIFY(app.toastShown(QStringLiteral("Aggiornato da Openapi: 2 nuove fatture.")));
        // New invoices are of use only once the list is read again, so the count of reads has to
        // rise beyond the one taken before the pulls.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.reads(test::kFatture) > reads;
        }));
    }

    // ---- Header, deep links and what is read again ----

    void newDocuments() {
        FattureListApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        app.click(app.button(app.screen()->scaffold(), QStringLiteral("Nota di credito")));
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen()->editor();
        }));
        // The probe's entry names the draft and the document type. The null says that no draft is
        // being resumed, and TD04 is the type code of a credit note, against TD01 for an ordinary
        // invoice.
        QCOMPARE(app.probe.editors, QStringList{QStringLiteral("ed-null-TD04")});
        // The editor takes the place of the whole page, so there is no scaffold while it is open.
        // The test fetches it afresh after closing and keeps no pointer across.
        QVERIFY(!app.screen()->scaffold());
        app.probe.closeEditor();
        app.settle();
        QVERIFY(app.listShown());
        app.click(app.button(app.screen()->scaffold(), QStringLiteral("Nuova fattura")));
        // The probe keeps the entries of editors already closed, so the second opening is
        // recognised by the count of 2.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.probe.editors.size() == 2;
        }));
        QCOMPARE(app.probe.editors.last(), QStringLiteral("ed-null-TD01"));
    }

    void draftLink() {
        FattureListApp app;
        QVERIFY(app.start({.bozza = 33}));
        // The first frame is already the editor, and no list is read while it is open.
        QCOMPARE(app.probe.editors, QStringList{QStringLiteral("ed-33-TD01")});
        QVERIFY(app.screen()->editor());
        app.settle();
        QCOMPARE(app.reads(test::kFatture), 0);
        app.probe.closeEditor();
        app.settle();
        // Closing the editor of a linked draft leads to the drafts view, where that draft belongs,
        // and not to the list of invoices.
        QVERIFY(app.screen()->showsDrafts());
        QVERIFY(app.draftsRead());
        QVERIFY(app.screen()->draftsBody()->isVisible());
        // The reads held back while the editor was open have to be made now, both the list and the
        // connection status.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.reads(test::kFatture) > 0 && app.reads(test::kStato) > 0;
        }));
    }

    void detailLink() {
        FattureListApp app;
        QVERIFY(app.start({.tipo = QStringLiteral("acquisto"), .openId = 602}));
        QVERIFY(waitUntil([&] {
            app.settle();
            return !app.probe.details.isEmpty();
        }));
        // The link opens the panel once, for the id it names. The number 602 is A/2291, the
        // purchase that the deletion test removes.
        QCOMPARE(app.probe.details, QList<qint64>{602});
        // Either sign will do: the scaffold counts the panel as open, or the panel is already in
        // place.
        QVERIFY(app.screen()->scaffold()->isPanelOpen() ||
                app.screen()->scaffold()->panel() != nullptr);
    }

    // Every row of both pages at the width the page has in a 1440-pixel window beside the
    // sidebar: the amounts, dates, periods, notes and states the App writes are drawn whole,
    // the credit note's badge too, and the row's buttons stand whole inside the row.
    void rowsShowTheirTextsWhole_data() {
        QTest::addColumn<QString>("tipo");
        QTest::newRow("sales") << "vendita";
        QTest::newRow("purchases") << "acquisto";
    }
    void rowsShowTheirTextsWhole() {
        QFETCH(QString, tipo);
        FattureListApp app;
        // Of the 1440 pixels, 1150 remain to the page and 290 go to the sidebar.
        QVERIFY(app.start({.tipo = tipo}, QSize(1150, 860)));
        QVERIFY(app.listShown());
        const std::vector<Fattura> shown = app.screen()->shown();
        // Without this an empty list would let the loop pass having checked nothing.
        QVERIFY(!shown.empty());
        for (const Fattura& fattura : shown) {
            QWidget* row = app.row(fattura.numero);
            QVERIFY2(row, qPrintable(fattura.numero));
            // The name is the one text allowed to be cut, so each row is checked against its own
            // invoice's counterpart.
            VERIFY_SHOT(cutFault(row, fattura.controparte()));
        }
    }

    // The drafts' queue at the same width, opened from its switch: the periods, origins
    // ("Automatica da ordine" the longest), totals and states are drawn whole in every row.
    void draftRowsShowTheirTextsWhole() {
        FattureListApp app;
        QVERIFY(app.start({}, QSize(1150, 860)));
        QVERIFY(app.listShown());
        app.chooseView(true);
        QVERIFY(app.draftsRead());
        app.playOut();
        kit::LazyList* list = app.screen()->draftList();
        const std::vector<FatturaBozza>& bozze = app.screen()->bozze();
        QVERIFY(list && !bozze.empty());
        // This list has no bands, so a row and its draft share the same index. The loop below
        // relies on that.
        QCOMPARE(list->rowCount(), int(bozze.size()));
        for (int index = 0; index < list->rowCount(); ++index) {
            QWidget* row = list->rowWidget(index);
            QVERIFY(row);
            // A draft may lack a client name. The empty string used then exempts no written text,
            // so the row is checked in full.
            VERIFY_SHOT(cutFault(row, bozze[std::size_t(index)].clienteNome.value_or(QString())));
        }
    }

    // The same on a phone, in the whole App: each invoice is a card whose buttons, the round
    // "Segna incassata" among them, stand whole inside it.
    void phoneCardsShowTheirTextsWhole_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("sales") << "/fatture";
        QTest::newRow("purchases") << "/fatture-acquisto";
    }
    void phoneCardsShowTheirTextsWhole() {
        QFETCH(QString, location);
        // The clock is stepped by hand, so the shots and measures are taken at a known moment and
        // not in the middle of a transition. The driver is shared by the whole process.
        AnimationDriver::instance().setManualClock(true);
        // A failed QVERIFY leaves the function at once, so the clock is given back by a guard and
        // not by a last line. The guard is declared before the App and therefore runs after the
        // App has been destroyed.
        const auto manualClockOff =
            qScopeGuard([] { AnimationDriver::instance().setManualClock(false); });
        test::WholeApp app(QSize(402, 860));
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(location);
        FattureScreen* screen = nullptr;
        // The page is looked up again at each attempt, since it exists only after the route has
        // been followed. The pointer is used below once its list holds invoices.
        QVERIFY(app.passUntil([&] {
            screen = app.page<FattureScreen>();
            return screen && screen->list() && !screen->shown().empty();
        }));
        app.pass(1200);
        // The two cases save under separate names, fatture-phone.png and
        // fatture-phone-acquisto.png, so neither overwrites the other.
        QVERIFY(test::saveShot(app.view.grab().toImage(),
                               QStringLiteral("fatture-phone%1.png")
                                   .arg(location.endsWith(u"acquisto") ? u"-acquisto" : u"")));
        // The entries include the bands, so their indices are those of the list's rows. Indices
        // into the invoices alone would drift by one at each band.
        const std::vector<VoceElenco> voci = screen->voci();
        for (int index = 0; index < int(voci.size()); ++index) {
            if (voci[std::size_t(index)].band)
                continue;
            // The card is brought into view, and the clock moved on, before its widget is asked
            // for.
            screen->list()->scrollToRow(index, kit::LazyList::ScrollHint::Top);
            app.pass(400);
            QWidget* row = screen->list()->rowWidget(index);
            QVERIFY(row);
            QString counterpart;
            // Rows are matched by accessible name, such as "Fattura FV 2026/118", because an index
            // among the entries says nothing about the position among the invoices. If none
            // matched, the name would be checked like any other text.
            for (const Fattura& shown : screen->shown())
                if (row->accessibleName() == QStringLiteral("Fattura ") + shown.numero)
                    counterpart = shown.controparte();
            VERIFY_SHOT(cutFault(row, counterpart));
        }
    }

    // Opening the panel and its going away read the list of this type again, and nothing else.
    void detailReadsOnlyTheList() {
        FattureListApp app;
        QVERIFY(app.start());
        QVERIFY(app.listShown());
        // The drafts must have been read before the counts are taken, or their first reading could
        // be mistaken for one caused by the panel.
        QVERIFY(app.draftsRead());
        app.settle();
        const int lists = app.reads(test::kFatture);
        const int drafts = app.reads(test::kBozze);
        const int status = app.reads(test::kStato);
        app.click(app.row(QStringLiteral("FV 2026/118")));
        // The id 505 belongs to FV 2026/118, the row just pressed.
        QCOMPARE(app.probe.details, QList<qint64>{505});
        // The count must be exactly one higher. With two reads the equality would be passed over
        // and the wait would fail.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.reads(test::kFatture) == lists + 1;
        }));
        // Stands for the panel reporting a change, which has to bring one more reading of the
        // list, the second since the counts were taken.
        app.probe.detailChanged();
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.reads(test::kFatture) == lists + 2;
        }));
        // Whatever is still under way is let run to its end first, so a late reading of the drafts
        // or the status would show in the next two checks.
        app.playOut();
        QCOMPARE(app.reads(test::kBozze), drafts);
        QCOMPARE(app.reads(test::kStato), status);
        for (const auto& request : app.sent("GET", test::kFatture))
            QCOMPARE(request.query, QStringLiteral("tipo=vendita"));

        // A correction prepared in the panel: the drafts view with the editor on the draft.
        app.probe.detailOpenDraft(31);
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.screen()->editor();
        }));
        QCOMPARE(app.probe.editors, QStringList{QStringLiteral("ed-31-TD01")});
        QVERIFY(app.screen()->showsDrafts());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the code that moc
// writes for it has to be included here, after the class.
VELLUTARA_TEST_MAIN(TestFattureScreen)
#include "tst_fatture_screen.moc"
