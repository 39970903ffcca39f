/*
 * Draws the viewer with a made-up workbook, in light and dark, and measures the pixels of the
 * pictures. The sheet builders feed workbook(), whose order gives the tab numbers used later; a
 * WorkbookBoard shows it in a themed window, takes the picture and says where a cell lies in it. A
 * test waits until the window is active, lets it settle, grabs an image and then checks areas of
 * it for ink, blank padding and contrast. The cell positions are hard-coded, so a change to the
 * sheets' rows or columns has to be followed in the tests.
 */
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"
#include "widgets/xlsx_viewer.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// Rows may be shorter than the sheet, as the longest sets its width: the bill's title rows have 3
// cells, but its items have 8 and so the sheet has 8 columns.
XlsxSheet sheetOf(QString name, QList<QStringList> rows, bool truncated = false) {
    int columns = 0;
    for (const QStringList& row : rows) columns = std::max(columns, int(row.size()));
    return {std::move(name), std::move(rows), columns, truncated};
}

// A small firm's bill of quantities for a flat's renovation, as the reader gives it back:
// numbers with a decimal comma and no grouping, dates as dd/mm/yyyy, a title over the table.
XlsxSheet computo() {
    // The empty braces at the start of a row are empty cells that push the titles to column C.
    // These five rows put the first item at index 5, the row that the computo test measures; a row
    // added or removed here moves it.
    QList<QStringList> rows{
        {{}, {}, QStringLiteral("COMPUTO METRICO ESTIMATIVO")},
        {{}, {}, QStringLiteral("Ristrutturazione appartamento – Via Garibaldi 12, Torino")},
        {{},
         {},
         QStringLiteral("Committente: Rossi Costruzioni S.r.l."),
         {},
         {},
         {},
         QStringLiteral("Data"),
         QStringLiteral("01/03/2024")},
        {},
        {QStringLiteral("N."), QStringLiteral("Codice"), QStringLiteral("Descrizione"),
         QStringLiteral("U.M."), QStringLiteral("Quantità"), QStringLiteral("Prezzo unitario"),
         QStringLiteral("Importo"), QStringLiteral("Data rilievo")},
    };
    // The items have 7 cells each and leave out their number, which the loop below puts in front
    // to match the 8 headings.
    const QList<QStringList> items{
        {"01.A02.B10",
         "Demolizione di tramezzi in laterizio forato, compreso il carico e il trasporto a "
         "discarica delle macerie",
         "m²", "42,5", "18,75", "796,88", "04/03/2024"},
        {"01.A04.C15",
         "Rimozione di pavimento in piastrelle di ceramica e relativo sottofondo fino a 8 cm", "m²",
         "68,2", "14,3", "975,26", "04/03/2024"},
        {"01.A11.A40", "Massetto in sabbia e cemento per sottofondi, spessore 5 cm", "m²", "68,2",
         "22,4", "1527,68", "11/03/2024"},
        {"01.A12.B75", "Pavimento in gres porcellanato 60×60 posato a colla", "m²", "68,2", "48,9",
         "3334,98", "18/03/2024"},
        {"01.A09.G50", "Intonaco civile per interni su pareti e soffitti", "m²", "156", "16,5",
         "2574", "11/03/2024"},
        {"01.P24.A10", "Tinteggiatura con idropittura traspirante, due mani", "m²", "212,4", "6,8",
         "1444,32", "25/03/2024"},
        {"05.P76.D25", "Punto luce completo di frutto e placca", "cad", "18", "65", "1170",
         "18/03/2024"},
        {"05.P76.F10", "Quadro elettrico con interruttore differenziale 30 mA", "cad", "1", "480",
         "480", "18/03/2024"},
        {"03.A05.B20", "Serramento in PVC con doppio vetro basso emissivo", "cad", "6", "620",
         "3720", "25/03/2024"},
        {"01.A01.A80", "Trasporto e conferimento in discarica autorizzata", "t", "3,85", "95",
         "365,75", "04/03/2024"},
        {"07.A18.C40", "Impianto idrico del bagno: adduzione e scarico, compresi i raccordi",
         "a corpo", "1", "2150", "2150", "11/03/2024"},
    };
    for (int item = 0; item < items.size(); ++item)
        rows.append(QStringList{QString::number(item + 1)} + items[item]);
    // The totals are written out, not summed: the 11 amounts make 18538,87, 10% of it is 1853,89,
    // and both together 20392,76. A changed amount has to be carried through here and into
    // riepilogo(). Six cells come before each total so that it falls under the amounts in column
    // G.
    rows.append(QStringList{});
    rows.append({{}, {}, QStringLiteral("Totale lavori"), {}, {}, {}, QStringLiteral("18538,87")});
    rows.append({{}, {}, QStringLiteral("IVA 10%"), {}, {}, {}, QStringLiteral("1853,89")});
    rows.append(
        {{}, {}, QStringLiteral("Totale complessivo"), {}, {}, {}, QStringLiteral("20392,76")});
    return sheetOf(QStringLiteral("Computo metrico"), rows);
}

// The bill's amounts by category, typed in to agree with it: 796,88 + 975,26 + 365,75 = 2137,89
// for demolition and removal, which is 11,5% of 18538,87.
XlsxSheet riepilogo() {
    return sheetOf(
        QStringLiteral("Riepilogo"),
        {{QStringLiteral("Categoria"), QStringLiteral("Importo"), QStringLiteral("Incidenza")},
         {QStringLiteral("Demolizioni e rimozioni"), QStringLiteral("2137,89"),
          QStringLiteral("11,5%")},
         {QStringLiteral("Opere edili e finiture"), QStringLiteral("8880,98"),
          QStringLiteral("47,9%")},
         {QStringLiteral("Impianti"), QStringLiteral("3800"), QStringLiteral("20,5%")},
         {QStringLiteral("Serramenti"), QStringLiteral("3720"), QStringLiteral("20,1%")},
         {QStringLiteral("Totale"), QStringLiteral("18538,87"), QStringLiteral("100%")}});
}

// A regional price list far longer than what is read of it.
XlsxSheet elencoPrezzi() {
    // Descriptions and units are paired by index, so the two lists must keep the same length.
    const QStringList works{QStringLiteral("Scavo a sezione obbligata in terreno di qualsiasi "
                                           "natura"),
                            QStringLiteral("Calcestruzzo per strutture in elevazione C25/30"),
                            QStringLiteral("Acciaio in barre ad aderenza migliorata B450C"),
                            QStringLiteral("Muratura in blocchi di laterizio portante"),
                            QStringLiteral("Impermeabilizzazione con membrana bituminosa")};
    const QStringList units{QStringLiteral("m³"), QStringLiteral("m³"), QStringLiteral("kg"),
                            QStringLiteral("m²"), QStringLiteral("m²")};
    QList<QStringList> rows{{QStringLiteral("Codice"), QStringLiteral("Descrizione"),
                             QStringLiteral("U.M."), QStringLiteral("Prezzo")}};
    // Counting from 1 leaves place for the heading, so the sheet has 3000 rows in all and the note
    // about the cut falls on model row 3000.
    for (int row = 1; row < 3000; ++row) {
        const int kind = row % works.size();
        // The values are worked out from the row number, so every run draws the same picture. Row
        // 2999 has kind 4 and gives "30.A99.45" at "131,99": 2999 / 100 + 1 = 30, 2999 % 100 = 99,
        // and 12 + 2999 % 180 = 131.
        rows.append(
            {QStringLiteral("%1.A%2.%3")
                 .arg(row / 100 + 1, 2, 10, QLatin1Char('0'))
                 .arg(row % 100, 2, 10, QLatin1Char('0'))
                 .arg(kind * 10 + 5),
             works[kind], units[kind],
             QStringLiteral("%1,%2").arg(12 + row % 180).arg(row % 100, 2, 10, QLatin1Char('0'))});
    }
    return sheetOf(QStringLiteral("Elenco prezzi"), rows, true);
}

// The order matters, as choose() takes an index into it: 1 is the summary, 2 the cut price list, 3
// the empty sheet. The test slot computo() hides the function of that name inside the class, so
// the tests get the bill through here.
QList<XlsxSheet> workbook() {
    return {computo(), riepilogo(), elencoPrezzi(), sheetOf(QStringLiteral("Note"), {})};
}

// A themed window filled by one viewer. The picture from shot() and the rectangles from cellIn()
// both use the coordinates of the scope, so one can be laid on the other directly.
struct WorkbookBoard {
    VThemeScope scope;
    XlsxViewer* viewer;

    WorkbookBoard(const VTokens& tokens, QSize size, QList<XlsxSheet> sheets = workbook())
        : scope(tokens) {
        auto* page = new test::Backdrop;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        viewer = new XlsxViewer(std::move(sheets));
        column->addWidget(viewer);
        scope.setChild(page);
        scope.resize(size);
        // The window has to be shown before choose() is called, since windowHandle() is null until
        // the native window exists.
        scope.show();
        scope.activateWindow();
    }

    QImage shot() { return scope.grab().toImage(); }

    // Takes model rows and columns, so column 0 is the row number. visualRect() answers in the
    // viewport's coordinates and only the corner needs mapping, as the size stays the same. The
    // rectangle may lie partly or wholly outside the window; callers check its right side or
    // scroll first. There must be a grid, so not on an empty sheet.
    QRect cellIn(int row, int column) const {
        QTableView* grid = viewer->grid();
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        return {grid->viewport()->mapTo(&scope, cell.topLeft()), cell.size()};
    }

    void choose(int sheet) {
        // The click goes to the window at the middle of the tab, so it works as a user's press
        // does and needs the tab to be in view. Settling afterwards lets the next shot show the
        // new sheet.
        QTest::mouseClick(
            scope.windowHandle(), Qt::LeftButton, {},
            viewer->sheetTabs()[sheet]->mapTo(&scope, viewer->sheetTabs()[sheet]->rect().center()));
        test::settle(400, 4);
    }
};

QString theme(bool dark) {
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The tests save a picture before measuring it, so one that fails a pixel check can still be
// looked at when shots are being kept.
class TestXlsxViewerShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }

    void longSheetName_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // A sheet named with the longest name the reader keeps: its tab shows the start of it and
    // an ellipsis, and the tabs after it stay in view beside it.
    void longSheetName() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        QList<XlsxSheet> sheets = workbook();
        // Only the first sheet of this copy is renamed: 27 characters and 172 wide letters, 199 in
        // all.
        sheets[0].name = QStringLiteral("Computo metrico estimativo ") + QString(172, u'W');
        WorkbookBoard board(tokens, QSize(960, 600), sheets);
        QVERIFY(QTest::qWaitForWindowActive(&board.scope));
        test::settle(400, 4);
        const QImage image = board.shot();
        QVERIFY(
            test::saveShot(image, QStringLiteral("xlsx-viewer-long-name-%1.png").arg(theme(dark))));
        VERIFY_SHOT(test::themeFault(image, dark));
        const QList<VButton*> tabs = board.viewer->sheetTabs();
        QVERIFY(tabs[0]->options().label.endsWith(QChar(0x2026)));
        // The tab's rectangle is moved to where it lies in the window, and contains() asks for the
        // whole of it, so a last tab cut off at the right edge fails too.
        const QRect last =
            tabs.back()->rect().translated(tabs.back()->mapTo(&board.scope, QPoint()));
        QVERIFY2(QRect(QPoint(), board.scope.size()).contains(last),
                 qPrintable(QStringLiteral("last tab at %1").arg(last.x())));
    }

    // The phone size is too narrow for all the columns, so the checks on the description and the
    // amount apply only to the desktop size; the code column is measured in both.
    void computo_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop light") << false << QSize(960, 600);
        QTest::newRow("desktop dark") << true << QSize(960, 600);
        QTest::newRow("phone light") << false << QSize(390, 720);
        QTest::newRow("phone dark") << true << QSize(390, 720);
    }
    // The bill of quantities as it opens: checked are the theme, the band under the letters,
    // amounts at the right of their cells and texts at the left, a long description cut
    // inside its cell's padding, and readable ink.
    void computo() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        WorkbookBoard board(tokens, size);
        QVERIFY(QTest::qWaitForWindowActive(&board.scope));
        test::settle(400, 4);
        const QImage image = board.shot();
        const bool phone = size.width() < 600;
        QVERIFY(test::saveShot(image, QStringLiteral("xlsx-viewer-computo-%1-%2.png")
                                          .arg(phone ? u"phone" : u"desktop", theme(dark))));
        VERIFY_SHOT(test::themeFault(image, dark));

        // The corner over the row numbers lies on the band, apart from the page.
        QTableView* grid = board.viewer->grid();
        // 4 + 30 = 34 keeps the sample inside the number column, which is 46 wide, and away from
        // its edges.
        const QRect corner(grid->mapTo(&board.scope, QPoint(4, 4)), QSize(30, 18));
        QVERIFY(test::groundColour(image, corner) != test::groundColour(image, board.cellIn(5, 2)));

        // Row 6 holds the first item: its amount sits right, its code left, each 8 pixels
        // in from the cell's side.
        const QRect amount = board.cellIn(5, 7);
        // By the viewer's width rule the columns before this one end at 46 + 64 + 94 + 280 + 72 +
        // 79 + 131 = 766. The amounts therefore reach about 845, well inside 960, and are out of
        // sight at 390, where there would be nothing to measure.
        if (amount.right() < size.width() - 12) {
            // Blank at the left and along the right padding, then ink just inside that padding:
            // together they show the amount is pushed right, not merely present. The strips are 27
            // high in a row of 28, leaving out its bottom pixel.
            QVERIFY(test::isBlank(image, QRect(amount.left(), amount.top(), 24, 27)));
            QVERIFY(test::isBlank(image, QRect(amount.right() - 6, amount.top(), 6, 27)));
            VERIFY_SHOT(test::blankFault(image, QRect(amount.right() - 16, amount.top(), 8, 27)));
            VERIFY_SHOT(test::contrastFault(image, amount.adjusted(0, 0, -1, -1), 4.5));
        }
        // The mirror image for a text: blank for the first 7 pixels, ink from the 8th on, blank at
        // the far side. This column ends at 46 + 64 + 94 = 204, so it is in view at 390 as well.
        const QRect code = board.cellIn(5, 2);
        QVERIFY(test::isBlank(image, QRect(code.left(), code.top(), 7, 27)));
        VERIFY_SHOT(test::blankFault(image, QRect(code.left() + 8, code.top(), 8, 27)));
        QVERIFY(test::isBlank(image, QRect(code.right() - 14, code.top(), 14, 27)));
        VERIFY_SHOT(test::contrastFault(image, code.adjusted(0, 0, -1, -1), 4.5));

        // The description is cut: its ink stops before the last 8 pixels of its cell, and
        // reaches close to them.
        const QRect description = board.cellIn(5, 3);
        if (description.right() < size.width() - 12) {
            // The text is far too long for the widest column allowed, so this is the width cap at
            // work and the cut below has something to cut.
            QCOMPARE(description.width(), 280);
            QVERIFY(test::isBlank(image, QRect(description.right() - 7, description.top() + 2, 6,
                                               description.height() - 4)));
            // Without this check a description cut much too early, or not drawn, would pass the
            // blank one above. The area runs from 40 to 11 pixels before the right side.
            VERIFY_SHOT(
                test::blankFault(image, QRect(description.right() - 40, description.top() + 2, 30,
                                              description.height() - 4)));
        }
        // The row numbers are on the band, readable.
        const QRect number = board.cellIn(5, 0);
        // The row numbers have to reach a lower contrast than the 4.5 asked of the cells' texts.
        VERIFY_SHOT(test::contrastFault(image, number.adjusted(0, 0, -1, -1), 3.0));
    }

    // The summary, and the price list scrolled to its end, where the note says it was cut.
    void otherSheets_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void otherSheets() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        WorkbookBoard board(tokens, QSize(720, 420));
        QVERIFY(QTest::qWaitForWindowActive(&board.scope));
        test::settle(400, 4);

        board.choose(1);
        // Makes sure the click landed before the picture is taken for the summary.
        QCOMPARE(board.viewer->selectedSheet(), 1);
        const QImage summary = board.shot();
        QVERIFY(test::saveShot(summary,
                               QStringLiteral("xlsx-viewer-riepilogo-%1.png").arg(theme(dark))));
        VERIFY_SHOT(test::themeFault(summary, dark));

        board.choose(2);
        // The grid is fetched after the choice, so that it is the one showing this sheet.
        QTableView* grid = board.viewer->grid();
        // The note is the last row, so only at the end of the scroll range does its rectangle fall
        // inside the picture.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        test::settle(0, 3);
        const QImage end = board.shot();
        QVERIFY(test::saveShot(end, QStringLiteral("xlsx-viewer-cut-%1.png").arg(theme(dark))));
        const QRect note = board.cellIn(3000, 0);
        VERIFY_SHOT(test::blankFault(end, note));
        // The note spans the whole sheet, 46 + 87 + 280 + 64 + 64 = 541 pixels by the width rule.
        // Taking 300 off the right leaves the 241 at the left where its text starts.
        VERIFY_SHOT(test::contrastFault(end, note.adjusted(0, 0, -300, 0), 3.0));

        // From here on grid() is null and the pointer fetched above must not be used; the note is
        // found through emptyNote() and placed in the picture by its own widget.
        board.choose(3);
        const QImage empty = board.shot();
        QVERIFY(test::saveShot(empty, QStringLiteral("xlsx-viewer-empty-%1.png").arg(theme(dark))));
        ToneText* said = board.viewer->emptyNote();
        VERIFY_SHOT(test::blankFault(empty, test::placeIn(said, &board.scope)));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestXlsxViewerShots)
#include "tst_xlsx_viewer_shots.moc"
