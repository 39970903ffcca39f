/*
 * Checks what an XlsxViewer shows for sheets built by hand in the tests. The sheets go to a
 * ViewerWindow, which puts a viewer in a test window; the checks then ask that viewer for its
 * tabs, its grid, or the note that stands in for the grid on an empty sheet. The grid's model
 * keeps the row numbers in column 0, so column n of a sheet is column n + 1 of the model
 * throughout. After a click or a scroll the window has to settle before the outcome is read.
 */
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "pointer_window.h"
#include "suite_main.h"
#include "widgets/xlsx_viewer.h"

#include <QAccessible>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// The column count is that of the longest row, so rows may differ in length: {{a}, {a, b, c}}
// gives 3. No rows at all give 0 columns, which is how the tests make an empty sheet.
XlsxSheet sheet(QString name, QList<QStringList> rows, bool truncated = false) {
    int columns = 0;
    for (const QStringList& row : rows) columns = std::max(columns, int(row.size()));
    // The count has to be taken before this line, since the rows are moved from here.
    return {std::move(name), std::move(rows), columns, truncated};
}

// A sheet `columns` wide with one short text in each column of its first row.
XlsxSheet wideSheet(QString name, int columns) {
    // The texts run from "v0" to "v" and columns - 1, so a cell tells which column it came from.
    // The second row has a single cell and doesn't add to the width.
    QStringList first;
    for (int column = 0; column < columns; ++column)
        first.append(QStringLiteral("v%1").arg(column));
    return sheet(std::move(name), {first, {QStringLiteral("x")}});
}

// A viewer alone in a test window. The viewer is held by a plain pointer and not deleted here, as
// the layout it is added to places it among the window's widgets. cell() and letter() go through
// grid(), which is null while an empty sheet is on show, so call them only when there are rows.
struct ViewerWindow {
    test::PointerWindow window;
    XlsxViewer* viewer;

    explicit ViewerWindow(QList<XlsxSheet> sheets, int width = 800) : window(width) {
        // takeAt() hands the layout item to the caller, hence the delete. With the stretch gone
        // the viewer has no rival for the height of the window.
        delete window.layout->takeAt(window.layout->count() - 1);  // the closing stretch
        window.scope.resize(width, 480);
        viewer = new XlsxViewer(std::move(sheets));
        window.layout->addWidget(viewer, 1);
        window.settle();
    }

    // Both numbers count from 0 in the model: cell(0, 0) is the row number "1" and cell(0, 1) the
    // sheet's first text. An invalid index also reads as an empty string, so a test for an empty
    // cell should check the model's size first.
    QString cell(int row, int column) const {
        const QAbstractItemModel* model = viewer->grid()->model();
        return model->index(row, column).data().toString();
    }
    // The section is a model column too: 1 gives the letter of the sheet's first column, 0 the
    // corner over the row numbers.
    QString letter(int section) const {
        return viewer->grid()->model()->headerData(section, Qt::Horizontal).toString();
    }
};

// Qt Test runs initTestCase() once before the other slots, and a slot with a _data twin once for
// each row of it. The tests build their own windows, so they share nothing but what initTestCase()
// sets up.
class TestXlsxViewer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // The driver is a single instance, so its clock stays on manual for every test that
        // follows.
        AnimationDriver::instance().setManualClock(true);
    }

    void singleSheetHasNoTabs() {
        ViewerWindow board({sheet(QStringLiteral("Computo"), {{QStringLiteral("Scavo")}})});
        QVERIFY(board.window.ready());
        QVERIFY(board.viewer->sheetTabs().isEmpty());
        // Looking for buttons of any kind below the viewer also catches a tab that was made but
        // left out of sheetTabs().
        QVERIFY(board.viewer->findChildren<VButton*>().isEmpty());
        QVERIFY(board.viewer->grid());
        QCOMPARE(board.cell(0, 1), QStringLiteral("Scavo"));
    }

    // Two or more sheets: one tab each, named after its sheet, the first one chosen; a press
    // on another shows its sheet, moves the chosen look, and keeps the sideways position.
    void tabsChooseTheSheet() {
        // The columns are 64 wide at the least, so 30 of them and the row numbers need 46 + 30 ×
        // 64 = 1966 pixels in a window of 600. The second sheet is wider still, so it can hold any
        // sideways position the first one had.
        ViewerWindow board(
            {wideSheet(QStringLiteral("Computo metrico"), 30),
             wideSheet(QStringLiteral("Riepilogo"), 40), sheet(QStringLiteral("Note"), {})},
            600);
        QVERIFY(board.window.ready());
        const QList<VButton*> tabs = board.viewer->sheetTabs();
        QCOMPARE(tabs.size(), 3);
        QCOMPARE(tabs[0]->options().label, QStringLiteral("Computo metrico"));
        QCOMPARE(tabs[1]->accessibleName(), QStringLiteral("Riepilogo"));
        QCOMPARE(tabs[2]->options().label, QStringLiteral("Note"));
        QVERIFY(tabs[0]->isVisible());
        QCOMPARE(board.viewer->selectedSheet(), 0);
        // The secondary variant marks the chosen tab, outline the others.
        QCOMPARE(tabs[0]->options().variant, VVariant::secondary);
        QCOMPARE(tabs[1]->options().variant, VVariant::outline);
        QCOMPARE(tabs[2]->options().variant, VVariant::outline);
        QCOMPARE(board.cell(0, 1), QStringLiteral("v0"));
        QCOMPARE(board.viewer->grid()->model()->columnCount(), 31);

        QScrollBar* sideways = board.viewer->grid()->horizontalScrollBar();
        QVERIFY(sideways->maximum() > 300);
        sideways->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // A position of 0 would prove nothing below, because a grid that jumped back to its start
        // would have it too.
        const int position = sideways->value();
        QVERIFY(position > 0);

        // The list of tabs was taken before this press and is read through the same pointers after
        // it, so the viewer has to keep its tab buttons when the sheet changes.
        test::clickThroughWindow(tabs[1]);
        board.window.settle();
        QCOMPARE(board.viewer->selectedSheet(), 1);
        QCOMPARE(tabs[0]->options().variant, VVariant::outline);
        QCOMPARE(tabs[1]->options().variant, VVariant::secondary);
        QCOMPARE(board.viewer->grid()->model()->columnCount(), 41);
        QCOMPARE(board.viewer->grid()->accessibleName(), QStringLiteral("Riepilogo"));
        // The scroll bar is asked for anew, so the check doesn't depend on the viewer keeping the
        // same grid from one sheet to the next.
        QCOMPARE(board.viewer->grid()->horizontalScrollBar()->value(), position);

        test::clickThroughWindow(tabs[2]);
        board.window.settle();
        QCOMPARE(board.viewer->selectedSheet(), 2);
        // An empty sheet has no grid at all, not one without rows.
        QVERIFY(!board.viewer->grid());
        QVERIFY(board.viewer->emptyNote());
        QVERIFY(board.viewer->emptyNote()->isVisible());
        QCOMPARE(board.viewer->emptyNote()->text(), QStringLiteral("Foglio vuoto."));
    }

    // A name longer than a tab shows is cut with an ellipsis, in a tab of bounded width; the
    // grid keeps the whole name for screen readers. Short names stay whole.
    void longSheetNamesAreCutInTheirTabs() {
        // 8 characters and 192 wide letters make a name of 200, far beyond what a tab can show.
        const QString longName = QStringLiteral("Computo ") + QString(192, u'M');
        ViewerWindow board({wideSheet(longName, 3), wideSheet(QStringLiteral("Note"), 2)});
        QVERIFY(board.window.ready());
        const QList<VButton*> tabs = board.viewer->sheetTabs();
        QCOMPARE(tabs.size(), 2);
        const QString shown = tabs[0]->options().label;
        // The label must keep at least the first M after the space, so that cutting at the word's
        // end or down to the bare ellipsis fails. The text is printed on failure.
        QVERIFY2(shown.startsWith(QStringLiteral("Computo M")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(shown.size() < longName.size());
        QVERIFY(tabs[0]->isVisible());
        // The label's own limit is kTabLabelWidth; the 40 pixels on top leave room for what the
        // button adds around it.
        QVERIFY2(tabs[0]->width() <= XlsxViewer::kTabLabelWidth + 40,
                 qPrintable(QString::number(tabs[0]->width())));
        QCOMPARE(tabs[1]->options().label, QStringLiteral("Note"));
        QCOMPARE(board.viewer->grid()->accessibleName(), longName);
    }

    // A lone empty sheet reaches the note without any choice of tab, on the viewer's first
    // showing.
    void emptySheetSaysSo() {
        ViewerWindow board({sheet(QStringLiteral("Foglio1"), {})});
        QVERIFY(board.window.ready());
        QVERIFY(!board.viewer->grid());
        ToneText* note = board.viewer->emptyNote();
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Foglio vuoto."));
        QCOMPARE(note->inkColor(), VTokens::light().mutedForeground);
    }

    // Rows 1, 2 and 5 filled: five rows numbered 1 to 5, the two between them empty.
    void rowsWithGapsKeepTheirNumbers() {
        // A row given as {} has no cells, yet it still counts and takes its number; its cells read
        // as empty up to the width of the longest row.
        ViewerWindow board({sheet(QStringLiteral("Misure"),
                                  {{QStringLiteral("Voce"), QStringLiteral("Quantità")},
                                   {QStringLiteral("Massetto"), QStringLiteral("42,5")},
                                   {},
                                   {},
                                   {QStringLiteral("Totale"), QStringLiteral("42,5")}})});
        QVERIFY(board.window.ready());
        const QAbstractItemModel* model = board.viewer->grid()->model();
        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(model->columnCount(), 3);
        for (int row = 0; row < 5; ++row) QCOMPARE(board.cell(row, 0), QString::number(row + 1));
        // Counted from 0, so these are the rows numbered 3 and 4.
        for (int row : {2, 3}) {
            QCOMPARE(board.cell(row, 1), QString());
            QCOMPARE(board.cell(row, 2), QString());
        }
        QCOMPARE(board.cell(4, 1), QStringLiteral("Totale"));
        // Every row is 28 high and the row numbers sit in a column 46 wide.
        QTableView* grid = board.viewer->grid();
        // The difference of two viewport positions drops the scroll offset: row 4 starts 4 × 28 =
        // 112 pixels below row 0, wherever the grid stands.
        QCOMPARE(grid->rowViewportPosition(4) - grid->rowViewportPosition(0), 4 * 28);
        QCOMPARE(grid->rowHeight(2), 28);
        QCOMPARE(grid->columnWidth(0), 46);
    }

    // The note follows the last row of a cut sheet and nothing follows a whole one.
    void truncatedSheetEndsWithTheNote() {
        QList<QStringList> rows;
        for (int row = 0; row < 3000; ++row)
            rows.append({QStringLiteral("Voce %1").arg(row + 1), QString::number(row * 3)});
        ViewerWindow board({sheet(QStringLiteral("Elenco"), rows, true)});
        QVERIFY(board.window.ready());
        QTableView* grid = board.viewer->grid();
        // The note takes a model row of its own after the 3000 of the sheet. Row 2999 is thus the
        // last with a number, and row 3000 has the note in column 0, where a number would be,
        // spanning the number column and both columns of the sheet.
        QCOMPARE(grid->model()->rowCount(), 3001);
        QCOMPARE(board.cell(2999, 0), QStringLiteral("3000"));
        QCOMPARE(board.cell(3000, 0), QStringLiteral("Mostrate le prime 3000 righe."));
        QCOMPARE(grid->columnSpan(3000, 0), 3);
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        board.window.settle();
        // A point two pixels above the viewport's bottom falls in the note's row once scrolled to
        // the end, so neither another row nor a gap comes after it.
        QCOMPARE(grid->rowAt(grid->viewport()->height() - 2), 3000);

        // The first viewer got a copy of the rows, so cutting the list here doesn't touch it. The
        // second sheet isn't marked as truncated and must have exactly its 10 rows.
        rows.resize(10);
        ViewerWindow whole({sheet(QStringLiteral("Elenco"), rows)});
        QCOMPARE(whole.viewer->grid()->model()->rowCount(), 10);
    }

    // Letters count like digits but without a zero: after Z (25) comes AA (26). 51 is 1 × 26 + 25,
    // so A then Z; 59 is 2 × 26 + 7, so B then H, the last column of the 60 in the test's sheet.
    void columnLetters_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("letters");
        QTest::newRow("first") << 0 << "A";
        QTest::newRow("Z") << 25 << "Z";
        QTest::newRow("after Z") << 26 << "AA";
        QTest::newRow("AB") << 27 << "AB";
        QTest::newRow("AZ") << 51 << "AZ";
        QTest::newRow("BA") << 52 << "BA";
        QTest::newRow("last read") << 59 << "BH";
    }
    void columnLetters() {
        QFETCH(int, column);
        QFETCH(QString, letters);
        ViewerWindow board({wideSheet(QStringLiteral("Largo"), 60)});
        QCOMPARE(board.letter(0), QString());  // the corner over the row numbers
        QCOMPARE(board.letter(column + 1), letters);
    }

    // A column is as wide as its longest text of the first 200 rows guesses (characters
    // × 7.4 + 20), never under 64 nor over 280; the grid is 46 wider than its columns.
    void columnWidths_data() {
        // The guess is rounded to the nearest pixel: 6 characters give 64.4 and so 64, 7 give 71.8
        // and so 72. 20 characters give 168, and 50 give 390, held down to 280.
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QList<int>>("widths");
        const QString six(6, u'x');
        const QString seven(7, u'x');
        const QString twenty(20, u'x');
        const QString long_(50, u'x');
        QTest::newRow("empty and short")
            << QList<QStringList>{{QString(), QStringLiteral("m²")}} << QList<int>{64, 64};
        QTest::newRow("just under the least")
            << QList<QStringList>{{six, seven}} << QList<int>{64, 72};
        QTest::newRow("longest wins")
            << QList<QStringList>{{twenty}, {seven}, {QString(10, u'x')}} << QList<int>{168};
        QTest::newRow("capped") << QList<QStringList>{{long_, twenty}} << QList<int>{280, 168};
        // Index 199 is the 200th row and still counts, making the column 168 wide. Index 200 is
        // the first one left out; if it were read, the column would be 280.
        QList<QStringList> tall(250, QStringList{QStringLiteral("x")});
        tall[199] = {twenty};
        tall[200] = {long_};
        QTest::newRow("only the first 200 rows") << tall << QList<int>{168};
        QTest::newRow("short row leaves its columns at the least")
            << QList<QStringList>{{seven}, {seven, seven, twenty}} << QList<int>{72, 72, 168};
    }
    void columnWidths() {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QList<int>, widths);
        ViewerWindow board({sheet(QStringLiteral("Misure"), rows)});
        QTableView* grid = board.viewer->grid();
        // The list of widths also fixes how many columns there must be, so an empty cell still has
        // to get a column.
        QCOMPARE(grid->model()->columnCount(), widths.size() + 1);
        int sum = 0;
        for (int column = 0; column < widths.size(); ++column) {
            QCOMPARE(grid->columnWidth(column + 1), widths[column]);
            sum += widths[column];
        }
        // The header's length is the sum of its sections. The widest case here is far below the
        // window's 800, so a last column stretched to fill the window would fail.
        QCOMPARE(grid->horizontalHeader()->length(), 46 + sum);
    }

    // Numbers and percentages sit at the right of their cells, everything else at the left.
    void alignment_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("right");
        QTest::newRow("decimal comma") << "12,5" << true;
        QTest::newRow("a million") << "1000000" << true;
        QTest::newRow("negative") << "-4,50" << true;
        QTest::newRow("grouped") << "1.234,56" << true;
        QTest::newRow("percent") << "12.3%" << true;
        QTest::newRow("text") << "abc" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("lone minus") << "-" << false;
        QTest::newRow("lone percent") << "%" << false;
        QTest::newRow("with unit") << "12 m" << false;
        QTest::newRow("currency") << QStringLiteral("€ 1.850,00") << false;
        QTest::newRow("date") << "01/01/2024" << false;
        QTest::newRow("plus sign") << "+5" << false;
        QTest::newRow("exponent") << "1e-7" << false;
        // A regular expression ending in $ also matches before a final newline, so the number has
        // to be matched against the whole text to keep this one at the left.
        QTest::newRow("trailing newline") << "12\n" << false;
    }
    void alignment() {
        QFETCH(QString, text);
        QFETCH(bool, right);
        ViewerWindow board({sheet(QStringLiteral("Prezzi"), {{QStringLiteral("Voce"), text}})});
        const QAbstractItemModel* model = board.viewer->grid()->model();
        const auto alignment =
            model->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        // Both flags are checked, so a cell has to say left outright: a model giving no alignment
        // would read as 0 and fail the second check.
        QCOMPARE(bool(alignment & Qt::AlignRight), right);
        QCOMPARE(bool(alignment & Qt::AlignLeft), !right);
    }

    // Screen readers meet a table named after the sheet, with the column letters as headers
    // and the cells' texts.
    void gridReadsAsATable() {
        ViewerWindow board(
            {sheet(QStringLiteral("Computo metrico"),
                   {{QStringLiteral("Voce"), QStringLiteral("Importo")},
                    {QStringLiteral("Scavo di sbancamento"), QStringLiteral("1250,4")}}),
             sheet(QStringLiteral("Riepilogo"), {{QStringLiteral("Totale")}})});
        QVERIFY(board.window.ready());
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(board.viewer->grid());
        // QVERIFY leaves the test when it fails, so the null pointer is never followed.
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Computo metrico"));
        QAccessibleTableInterface* cells = table->tableInterface();
        QVERIFY(cells);
        QCOMPARE(cells->rowCount(), 2);
        // The row numbers are a column for screen readers as well, which is why column 2 is
        // described as "B" and not "C".
        QCOMPARE(cells->columnCount(), 3);
        QCOMPARE(cells->cellAt(1, 1)->text(QAccessible::Name),
                 QStringLiteral("Scavo di sbancamento"));
        QCOMPARE(cells->cellAt(1, 2)->text(QAccessible::Name), QStringLiteral("1250,4"));
        QCOMPARE(cells->columnDescription(2), QStringLiteral("B"));

        // The sheets are tabs, the one on show selected.
        QAccessibleInterface* tab =
            QAccessible::queryAccessibleInterface(board.viewer->sheetTabs()[1]);
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->text(QAccessible::Name), QStringLiteral("Riepilogo"));
        QVERIFY(!tab->state().selected);
        QVERIFY(
            QAccessible::queryAccessibleInterface(board.viewer->sheetTabs()[0])->state().selected);
    }
};

}  // namespace

// The class has Q_OBJECT in a source file, so the moc output has to be included after it.
VELLUTARA_TEST_MAIN(TestXlsxViewer)
#include "tst_xlsx_viewer.moc"
