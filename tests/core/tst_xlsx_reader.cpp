/*
 * Checks the xlsx reader from three sides: workbooks saved on disk are compared with their CSV
 * exports, archives built in memory probe single rules and limits, and the helpers behind the
 * reader (column letters, date formats, numbers, dates) are called directly. The in-memory cases
 * mostly go from XML snippets through Book or a list of entries to zipOf, then to parseXlsx, to
 * detail::parseXlsx with chosen limits, or to the background read. Failures arrive as AppError and
 * are compared by their Italian message. Many tests are tables: a slot ending in _data fills the
 * rows and its namesake runs once for each.
 */
#include "core/xlsx_reader.h"
#include "kit/background_pool.h"
#include "models/app_error.h"
#include "suite_main.h"
#include "test_wait.h"
#include "xlsx_hostile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cstring>
#include <ctime>
#include <stdexcept>

using namespace vellutara;
using namespace Qt::StringLiterals;
using detail::XlsxLimits;

// Declared before any test uses it as a column.
Q_DECLARE_METATYPE(XlsxLimits)

namespace {

using Entries = QList<QPair<QString, QByteArray>>;

// Builds the archive in memory, with the entries in the order given. It throws instead of using
// QVERIFY, because that macro returns without a value and so cannot stand in a function that
// returns one.
QByteArray zipOf(const Entries& entries) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        throw std::runtime_error("cannot create the archive");
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) ||
            file.write(data) != data.size())
            throw std::runtime_error("cannot write an entry");
        // The entry has to be ended before the next turn of the loop opens another one in the same
        // archive.
        file.close();
    }
    // Closing writes the zip's central directory behind the entries, so the bytes are not a
    // complete archive until this has run.
    zip.close();
    return bytes;
}

// The leading space lets this be pasted straight after an element's name, as in "<sst" + kMain.
// Some tests below use r:id without declaring the prefix and still expect the sheet to be found.
const QByteArray kMain = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
                         R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/)"
                         R"(relationships")";

// A workbook of one sheet per given sheetData body, each with name "S<n>" and its own part.
struct Book {
    // Each item is the inside of a sheetData element and is pasted in unescaped, so a test can
    // pass broken XML on purpose.
    QList<QByteArray> sheets;
    QByteArray sharedStrings;  // the items, inside <sst>
    QByteArray styles;         // the whole part, when set

    // One number ties a sheet's three places together: the first body becomes sheet "S1" with r:id
    // "rId1", whose relationship points to worksheets/sheet1.xml, stored as
    // xl/worksheets/sheet1.xml. Change one of these names and the others must follow, or the
    // reader no longer finds the part.
    QByteArray zip() const {
        QByteArray workbook = "<workbook" + kMain + "><sheets>";
        QByteArray rels = "<Relationships>";
        Entries entries;
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            const QByteArray n = QByteArray::number(i + 1);
            workbook += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            rels += "<Relationship Id=\"rId" + n + "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
            entries.append(
                {"xl/worksheets/sheet" + n + ".xml",
                 "<worksheet" + kMain + "><sheetData>" + sheets[i] + "</sheetData></worksheet>"});
        }
        // The workbook and its relationships go in after the sheets they name, so these tests also
        // need a reader that does not rely on the order of the entries.
        entries.append({"xl/workbook.xml", workbook + "</sheets></workbook>"});
        entries.append({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
        // An empty field leaves the part out of the archive altogether instead of writing an empty
        // one, so a Book with neither field set also covers workbooks that have no strings or
        // styles.
        if (!sharedStrings.isEmpty())
            entries.append(
                {"xl/sharedStrings.xml", "<sst" + kMain + ">" + sharedStrings + "</sst>"});
        if (!styles.isEmpty())
            entries.append({"xl/styles.xml", styles});
        return zipOf(entries);
    }
};

QByteArray oneSheet(const QByteArray& sheetData) {
    return Book{{sheetData}, {}, {}}.zip();
}

// Turns the outcome of a read into a string that a test can compare. The sheets are thrown away
// and success becomes "(no failure)", so a read that wrongly succeeds shows up as a plain
// mismatch. An exception of another type than AppError is not caught here.
QString parseFailure(const QByteArray& bytes, const XlsxLimits& limits = {},
                     XlsxReadControl* control = nullptr) {
    try {
        detail::parseXlsx(bytes, limits, control);
    } catch (const AppError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

// Rewrites the uncompressed size that the archive declares for every entry, in the local
// headers and in the central directory, leaving the data as it is.
QByteArray withDeclaredSize(QByteArray zip, quint32 size) {
    // Copies the four bytes with memcpy because a header can start at an odd offset. The archive
    // was taken by value, so the caller's bytes stay as they were.
    auto put = [&](qsizetype at) {
        std::memcpy(zip.data() + at, &size, 4);
    };
    // In a local header the uncompressed size sits 22 bytes after the start of the signature; in a
    // central directory record it sits at 24, as that record has one more two-byte version field.
    // Stepping on by 4 moves past the signature just handled, without which the search would find
    // it again for ever.
    for (qsizetype at = 0; (at = zip.indexOf("PK\x03\x04", at)) >= 0; at += 4) put(at + 22);
    for (qsizetype at = 0; (at = zip.indexOf("PK\x01\x02", at)) >= 0; at += 4) put(at + 24);
    return zip;
}

// A CSV file as LibreOffice writes it: comma, double quotes doubled inside quoted fields.
QList<QStringList> readCsv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const QString text = QString::fromUtf8(file.readAll());
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // True between an opening quote and its closing one. In that state commas and line breaks
    // belong to the field, so a cell of several lines stays one field.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote stands for one quote of text, and the extra step of i skips its
            // second half. The file text "a""b" gives a"b; without the step the second quote would
            // close the field too early.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row.append(field);
            field.clear();
        } else if (c == u'\n') {
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    // Takes in a last line that has no line break at its end. When the file does end with one,
    // both row and field are empty here and no extra row is added.
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

// The macro comes from the build and must expand to a string literal, as QStringLiteral accepts
// nothing else.
const QString kFixtures = QStringLiteral(VELLUTARA_XLSX_FIXTURES);

}  // namespace

// QTest runs the private slots in the order they are declared. QFETCH finds a column by the
// variable's name and checks its type, so a renamed or retyped column must change in both the
// _data slot and its test.
class TestXlsxReader : public QObject {
    Q_OBJECT

private slots:
    // Workbooks saved by a real office suite, each sheet beside the suite's own CSV export of
    // the values it shows (Italian locale, cells as shown).
    void readsWhatTheSuiteShows_data() {
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("tipi") << QStringLiteral("tipi.xlsx")
                              << QStringList{QStringLiteral("Valori"),
                                             QStringLiteral("Riepilogo città e località 2024"),
                                             QStringLiteral("Vuoto in coda")};
    }
    void readsWhatTheSuiteShows() {
        QFETCH(QString, workbook);
        QFETCH(QStringList, names);
        QFile file(kFixtures + QLatin1Char('/') + workbook);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<XlsxSheet> sheets = parseXlsx(file.readAll());
        QStringList read;
        for (const XlsxSheet& sheet : sheets) read.append(sheet.name);
        QCOMPARE(read, names);
        // Drops the five characters of ".xlsx", so sheet "Valori" of tipi.xlsx is compared with
        // tipi-Valori.csv. A new fixture needs one CSV for each sheet, named in this pattern.
        const QString base = workbook.chopped(5);
        for (const XlsxSheet& sheet : sheets) {
            const QList<QStringList> shown =
                readCsv(QStringLiteral("%1/%2-%3.csv").arg(kFixtures, base, sheet.name));
            QVERIFY(!shown.isEmpty());
            // A failed check returns from the slot, so past this line sheet.rows[r] is in range
            // for every row of the CSV.
            QCOMPARE(sheet.rows.size(), shown.size());
            // The suite writes every row as wide as the sheet's used range.
            QCOMPARE(sheet.columnCount, shown.front().size());
            QVERIFY(!sheet.truncated);
            for (qsizetype r = 0; r < shown.size(); ++r) {
                const QStringList& row = sheet.rows[r];
                QVERIFY(row.size() <= sheet.columnCount);
                for (qsizetype c = 0; c < shown[r].size(); ++c) {
                    // The reader may end a row at its last cell while the CSV pads it to the full
                    // width, so a cell missing on the reader's side counts as empty.
                    const QString ours = c < row.size() ? row[c] : QString();
                    if (ours != shown[r][c])
                        QFAIL(qPrintable(QStringLiteral("%1 %2%3: «%4», the suite shows «%5»")
                                             .arg(sheet.name)
                                             .arg(QChar(char16_t(u'A' + c)))
                                             .arg(r + 1)
                                             .arg(ours, shown[r][c])));
                }
            }
        }
    }

    void valuesByType() {
        // A cell's s attribute is a position in cellXfs, not a format id: s="1" leads to the
        // built-in date format 14, s="2" to the custom dd/mm/yyyy, and s="3" to [Red]0.00, which
        // is a number format although its bracketed colour contains a "d".
        const QByteArray styles = "<styleSheet" + kMain +
                                  "><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
                                  "<numFmt numFmtId=\"165\" formatCode=\"[Red]0.00\"/></numFmts>"
                                  "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                                  "<xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>"
                                  "</styleSheet>";
        // The second item is made of runs, whose texts are joined in order: "ric", "co " and the
        // "!" inside rPh give "ricco !". The blank after "co" has to survive the joining.
        const QByteArray strings =
            "<si><t>uno</t></si>"
            "<si><r><t>ric</t></r><r><rPr/><t xml:space=\"preserve\">co </t>"
            "</r><rPh><t>!</t></rPh></si>";
        // One cell per case. C1 and D1 point at no shared string and read as empty. In E1 the runs
        // inside "is" count and the "v" does not. G1 holds the word "true" and is still expected
        // as FALSO, while the 1 in F1 gives VERO. M1 and N1 name no usable style and are read as
        // plain numbers. In Q1 an XML comment splits the value, and both pieces must be joined to
        // 12.
        const QByteArray row =
            "<row r=\"1\">"
            "<c r=\"A1\" t=\"s\"><v>0</v></c>"
            "<c r=\"B1\" t=\"s\"><v>1</v></c>"
            "<c r=\"C1\" t=\"s\"><v>2</v></c>"  // past the list
            "<c r=\"D1\" t=\"s\"><v>x</v></c>"
            "<c r=\"E1\" t=\"inlineStr\"><v>ignored</v><is><r><t>in</t></r><r><t>line</t></r>"
            "</is></c>"
            "<c r=\"F1\" t=\"b\"><v>1</v></c>"
            "<c r=\"G1\" t=\"b\"><v>true</v></c>"
            "<c r=\"H1\" t=\"str\"><f>A1</f><v>testo 1.5</v></c>"
            "<c r=\"I1\" t=\"e\"><v>#DIV/0!</v></c>"
            "<c r=\"J1\" s=\"1\"><v>45292.5</v></c>"
            "<c r=\"K1\" s=\"2\"><v>45292</v></c>"
            "<c r=\"L1\" s=\"3\"><v>45292</v></c>"
            "<c r=\"M1\" s=\"9\"><v>12.5</v></c>"  // no such style
            "<c r=\"N1\" s=\"x\"><v>0.1</v></c>"
            "<c r=\"O1\"><v>abc</v></c>"
            "<c r=\"P1\"/>"
            "<c r=\"Q1\" t=\"n\"><v>1<!-- a -->2</v></c>"
            "</row>";
        const QList<XlsxSheet> sheets = parseXlsx(Book{{row}, strings, styles}.zip());
        QCOMPARE(sheets.size(), 1);
        // These are the cells A1 to Q1 in order. J1 shows a time because its serial 45292.5 has a
        // fraction; K1 has none and shows the date alone.
        const QStringList expected = {
            "uno",        "ricco !", "",          "",        "inline",
            "VERO",       "FALSO",   "testo 1.5", "#DIV/0!", "01/01/2024 12:00",
            "01/01/2024", "45292",   "12,5",      "0,1",     "abc",
            "",           "12"};
        QCOMPARE(sheets[0].rows, QList<QStringList>{expected});
        // Q is the seventeenth column. The empty P1 keeps its place in the row, otherwise the 12
        // of Q1 would move one to the left.
        QCOMPARE(sheets[0].columnCount, 17);
    }

    // Where the rows and cells land, and what is dropped.
    void layout_data() {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<int>("columnCount");

        // Inline strings keep these rows free of shared strings and of number formatting, so a
        // wrong result can only concern the position of a cell.
        const auto inl = [](const char* reference, const char* text) {
            return QByteArray("<c r=\"") + reference + "\" t=\"inlineStr\"><is><t>" + text +
                   "</t></is></c>";
        };
        // Rows 3 and 4 are not in the file, yet they must appear as empty rows so that a row's
        // index stays its number minus one. Each row reaches as far as its own last cell, and the
        // column count follows the widest one.
        QTest::newRow("gaps between rows")
            << QByteArray("<row r=\"1\">") + inl("A1", "a") + "</row><row r=\"2\">" +
                   inl("B2", "b") + "</row><row r=\"5\">" + inl("C5", "c") + "</row>"
            << QList<QStringList>{{"a"}, {"", "b"}, {}, {}, {"", "", "c"}} << 3;
        // The empty row 3 still moves the count on, so the next row without a number becomes row
        // 4. Its cell says "A9", and the 9 is ignored: a reference gives the column, while the row
        // comes from the row element.
        QTest::newRow("rows without a number follow the last")
            << QByteArray("<row>") + inl("A1", "a") + "</row><row r=\"3\"/><row>" + inl("A9", "d") +
                   "</row>"
            << QList<QStringList>{{"a"}, {}, {}, {"d"}} << 1;
        // The empty cell in E2 leaves no row behind but still widens the sheet to 5 columns.
        QTest::newRow("trailing empty rows dropped, their columns still counted")
            << QByteArray("<row r=\"1\">") + inl("A1", "a") + "</row><row r=\"2\">" +
                   inl("E2", "") + "</row><row r=\"3\"/>"
            << QList<QStringList>{{"a"}} << 5;
        QTest::newRow("only empty cells")
            << QByteArray("<row r=\"1\">") + inl("B1", "") + "</row>" << QList<QStringList>{} << 2;
        // BH is 2 * 26 + 8 = 60, so index 59 is the last column kept. The cells beyond it must not
        // raise the column count above 60, and the very long reference must not overflow into a
        // small index that would be kept.
        QTest::newRow("column BH kept, BI and beyond dropped")
            << QByteArray("<row r=\"1\">") + inl("BI1", "x") + inl("BH1", "last") +
                   inl("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1", "far") + "</row>"
            << QList<QStringList>{QStringList(59, QString()) << QByteArray("last")} << 60;
        // Without a reference a cell follows the one before it in its row, and a row without a
        // number follows the row before it.
        const auto next = [](const char* text) {
            return QByteArray("<c t=\"inlineStr\"><is><t>") + text + "</t></is></c>";
        };
        QTest::newRow("three cells without references")
            << QByteArray(
                   "<row r=\"1\"><c><v>1</v></c><c><v>2.5</v></c><c t=\"b\"><v>1</v></c>"
                   "</row>")
            << QList<QStringList>{{"1", "2,5", "VERO"}} << 3;
        QTest::newRow("rows and cells without numbers")
            << QByteArray("<row>") + next("a") + "</row><row>" + next("b") + next("c") + "</row>"
            << QList<QStringList>{{"a"}, {"b", "c"}} << 2;
        // In row 2, "y" follows B2 into C and "w" follows E2 into F, with D left empty between
        // them. The next row has no number and becomes row 3, where counting starts again at
        // column A.
        QTest::newRow("references and their absence mixed")
            << QByteArray("<row r=\"2\">") + inl("B2", "x") + next("y") + inl("E2", "z") +
                   next("w") + "</row><row>" + next("v") + "</row>"
            << QList<QStringList>{{}, {"", "x", "y", "", "z", "w"}, {"v"}} << 6;
        // The row without a number becomes row 3, after the row 2 read just before it, and not row
        // 6 after the highest number so far. The rows may therefore arrive out of order and still
        // land by their numbers.
        QTest::newRow("a row without a number follows the one just read")
            << QByteArray("<row r=\"5\">") + inl("A5", "e") + "</row><row r=\"2\">" +
                   inl("A2", "b") + "</row><row>" + inl("A3", "c") + "</row>"
            << QList<QStringList>{{}, {"b"}, {"c"}, {}, {"e"}} << 1;
        // BG has index 58, so "h" takes index 59, the last one kept, and "i" would need index 60
        // and is dropped.
        QTest::newRow("cells without references past column BH are dropped")
            << QByteArray("<row r=\"1\">") + inl("BG1", "g") + next("h") + next("i") + "</row>"
            << QList<QStringList>{QStringList(58, QString()) << "g"
                                                             << "h"}
            << 60;
        // "1A" starts with a digit and gives no column, so its cell is dropped. The cell after it
        // goes to column A, as if nothing had come before it in the row.
        QTest::newRow("a cell after an unreadable reference starts the row again")
            << QByteArray("<row r=\"1\">") + inl("1A", "no") + next("a") + "</row>"
            << QList<QStringList>{{"a"}} << 1;
        // The second reference is in lower case and still means column A.
        QTest::newRow("a later cell of the same column wins")
            << QByteArray("<row r=\"1\">") + inl("A1", "first") + inl("a1", "second") + "</row>"
            << QList<QStringList>{{"second"}} << 1;
        // Names are compared with their prefix, so x:row is not a row and x:c is not a cell. The
        // ordinary cell inside x:row is dropped as well, since no row was opened for it.
        QTest::newRow("prefixed names are other elements")
            << QByteArray("<x:row r=\"1\">") + inl("A1", "no") +
                   "</x:row><row r=\"2\"><x:c r=\"A2\" "
                   "t=\"inlineStr\"><is><t>no</t></is></x:c></row>"
            << QList<QStringList>{} << 0;
    }
    void layout() {
        QFETCH(QByteArray, sheetData);
        QFETCH(QList<QStringList>, rows);
        QFETCH(int, columnCount);
        // Declares the x prefix just for the table row that uses it; the other rows run with a
        // worksheet that has no namespace at all.
        const QByteArray prefixed =
            sheetData.contains("x:") ? QByteArray(" xmlns:x=\"urn:x\"") : QByteArray();
        // Uses a bare archive instead of a Book, so these layouts do not depend on sheet
        // numbering. The target "s.xml" is taken relative to xl/, where the workbook is stored.
        const QByteArray bytes =
            zipOf({{"xl/workbook.xml",
                    "<workbook><sheets><sheet name=\"S\" r:id=\"a\"/></sheets>"
                    "</workbook>"},
                   {"xl/_rels/workbook.xml.rels",
                    "<Relationships><Relationship Id=\"a\" Target=\"s.xml\"/></Relationships>"},
                   {"xl/s.xml", "<worksheet" + prefixed + "><sheetData>" + sheetData +
                                    "</sheetData></worksheet>"}});
        const QList<XlsxSheet> sheets = parseXlsx(bytes);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].rows, rows);
        QCOMPARE(sheets[0].columnCount, columnCount);
        QVERIFY(!sheets[0].truncated);
    }

    void rowsPastTheCapAreCutAndMarked() {
        // 5000 numbered rows, each holding its own number in column A, so the first and last
        // values show which rows were kept.
        QByteArray data;
        for (int r = 1; r <= 5000; ++r) {
            const QByteArray n = QByteArray::number(r);
            data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>";
        }
        // Whatever follows the cut is not read, broken or not.
        const QByteArray bytes = oneSheet(data + "<row r=\"5001\"><c r=\"A1\">");
        const QList<XlsxSheet> sheets = parseXlsx(bytes);
        QCOMPARE(sheets[0].rows.size(), 3000);
        QCOMPARE(sheets[0].rows.front(), QStringList{"1"});
        QCOMPARE(sheets[0].rows.back(), QStringList{"3000"});
        QVERIFY(sheets[0].truncated);

        // With the row cap lifted the read goes on to the end of the sheet, so the broken tail
        // used above has to be left off here. The other limits stay at their defaults and must
        // have room for the 5000 rows.
        XlsxLimits uncapped;
        uncapped.maxRows = std::numeric_limits<int>::max();
        QCOMPARE(parseFailure(oneSheet(data), uncapped), QStringLiteral("(no failure)"));
        QCOMPARE(detail::parseXlsx(oneSheet(data), uncapped)[0].rows.size(), 5000);
    }

    // The workbook's sheets: names, relationship ids, targets and parts that are missing.
    void sheetsOfTheWorkbook() {
        // Two of these seven entries are dropped for lack of a part: "Manca" points to one that is
        // not in the archive, and "Maiuscole" asks for Six.xml where the archive has six.xml.
        // "Senza" has no id and is dropped too. The remaining four keep the workbook's order.
        const QByteArray workbook =
            "<workbook xmlns:r=\"urn:r\" xmlns:q=\"urn:q\"><sheets>"
            "<sheet name=\"Primo\" r:id=\"r1\"/>"
            "<sheet name=\"Manca\" r:id=\"r2\"/>"
            "<sheet q:id=\"r3\" r:id=\"r1\"/>"         // the first "id" counts; no name
            "<sheet name=\"Grafico\" id=\"r4\"/>"      // unprefixed, a part without rows
            "<sheet name=\"Assoluto\" r:id=\"r5\"/>"   // a target from the archive's root
            "<sheet name=\"Senza\" r:iid=\"r1\"/>"     // no id: no target
            "<sheet name=\"Maiuscole\" r:id=\"r6\"/>"  // names match case-sensitively
            "</sheets></workbook>";
        // The relationship r4 sits inside another element and must still be found. The one
        // starting with a slash is taken from the archive's root, so it leads to
        // elsewhere/five.xml and not to a path under xl/.
        const QByteArray rels =
            "<Relationships>"
            "<Relationship Id=\"r1\" Target=\"worksheets/old.xml\"/>"
            "<Relationship Id=\"r1\" Target=\"worksheets/one.xml\"/>"  // the later one holds
            "<Relationship Id=\"r2\" Target=\"worksheets/gone.xml\"/>"
            "<Relationship Id=\"r3\" Target=\"worksheets/three.xml\"/>"
            "<x><Relationship Id=\"r4\" Target=\"chartsheets/chart.xml\"/></x>"
            "<Relationship Id=\"r5\" Target=\"/elsewhere/five.xml\"/>"
            "<Relationship Id=\"r6\" Target=\"worksheets/Six.xml\"/>"
            "</Relationships>";
        // The value type "str" keeps the text as it stands, so the first cell of a sheet tells
        // which part was read for it.
        const auto cell = [](const char* text) {
            return QByteArray("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>") +
                   text + "</v></c></row></sheetData></worksheet>";
        };
        const QList<XlsxSheet> sheets =
            parseXlsx(zipOf({{"xl/workbook.xml", workbook},
                             {"xl/_rels/workbook.xml.rels", rels},
                             {"xl/worksheets/old.xml", cell("vecchio")},
                             {"xl/worksheets/one.xml", cell("uno")},
                             {"xl/worksheets/three.xml", cell("tre")},
                             {"xl/chartsheets/chart.xml", "<chartsheet><drawing/></chartsheet>"},
                             {"elsewhere/five.xml", cell("cinque")},
                             {"xl/worksheets/six.xml", cell("sei")}}));
        QStringList names;
        QStringList firstCells;
        for (const XlsxSheet& sheet : sheets) {
            names.append(sheet.name);
            // The dash stands for a sheet without rows, which keeps the two lists aligned and
            // avoids indexing into an empty one.
            firstCells.append(sheet.rows.isEmpty() ? QStringLiteral("-") : sheet.rows[0][0]);
        }
        // "Foglio" is the name given to the sheet that has none. Its cell reads "tre" because q:id
        // comes before r:id in the element, and "uno" for the first sheet shows that the later of
        // the two r1 relationships won.
        QCOMPARE(names, (QStringList{"Primo", "Foglio", "Grafico", "Assoluto"}));
        QCOMPARE(firstCells, (QStringList{"uno", "tre", "-", "cinque"}));
        QCOMPARE(sheets[2].columnCount, 0);
    }

    // Parts are read as strict UTF-8, else one character a byte, whatever they declare.
    void textDecoding_data() {
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("read");
        QTest::newRow("utf-8") << QByteArray() << QByteArray("Citt\xc3\xa0") << u"Città"_s;
        QTest::newRow("utf-8 declared as latin-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")
            << QByteArray("Citt\xc3\xa0") << u"Città"_s;
        // The byte E0 would open a three-byte sequence in UTF-8, but a quote follows it here. The
        // strict reading fails, and taken as one character a byte it is "à".
        QTest::newRow("latin-1") << QByteArray() << QByteArray("Citt\xe0") << u"Città"_s;
        // C0 AF would be a slash spelled in two bytes where one is enough, which strict UTF-8
        // forbids. The two bytes therefore come out as two characters.
        QTest::newRow("overlong form is not utf-8")
            << QByteArray() << QByteArray("a\xc0\xaf") << QStringLiteral("a\u00c0\u00af");
        // These three bytes would encode U+D800, half of a surrogate pair, which UTF-8 does not
        // allow on its own.
        QTest::newRow("surrogate is not utf-8")
            << QByteArray() << QByteArray("\xed\xa0\x80") << QStringLiteral("\u00ed\u00a0\u0080");
        // This character lies beyond 16 bits and takes two units in a QString. That matters for
        // the long name at the end of the table: its 99 kept letters fill 198 units, and the cut
        // must not fall inside a pair.
        QTest::newRow("four bytes")
            << QByteArray() << QByteArray("\xf0\x9f\x8f\x97") << QStringLiteral("\U0001F3D7");
        QTest::newRow("cut short")
            << QByteArray() << QByteArray("ab\xc3") << QStringLiteral("ab\u00c3");
        // Past the kept length, cut before a character it would halve.
        QTest::newRow("long name of four-byte letters")
            << QByteArray() << QByteArray("\xf0\x9d\x94\xb8").repeated(300)
            << QStringLiteral("\U0001D538").repeated(99) + QChar(0x2026);
    }
    void textDecoding() {
        QFETCH(QByteArray, declaration);
        QFETCH(QByteArray, name);
        QFETCH(QString, read);
        // The name goes in as raw bytes and the rest of the workbook is ASCII, so the name alone
        // decides how the whole part is decoded.
        const QByteArray bytes =
            zipOf({{"xl/workbook.xml", declaration + "<workbook><sheets><sheet name=\"" + name +
                                           "\" r:id=\"a\"/></sheets></workbook>"},
                   {"xl/_rels/workbook.xml.rels",
                    "<Relationships><Relationship Id=\"a\" Target=\"s.xml\"/></Relationships>"},
                   {"xl/s.xml", "<worksheet/>"}});
        // With value(0) an empty result gives a default sheet and fails as a wrong name, instead
        // of indexing past the end of the list.
        QCOMPARE(parseXlsx(bytes).value(0).name, read);
    }

    // A workbook of a few kilobytes may name its sheets with a million characters: each name is
    // read as its first few hundred, marked as cut.
    void longSheetNamesAreCut_data() {
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("nameLength");
        QTest::newRow("two of a million") << 2 << 1'000'000;
        QTest::newRow("a thousand of 20 000") << 1000 << 20'000;
    }
    void longSheetNamesAreCut() {
        QFETCH(int, sheets);
        QFETCH(int, nameLength);
        const QByteArray bytes = test::longSheetNamesWorkbook(sheets, nameLength);
        QVERIFY(!bytes.isEmpty());
        const QList<XlsxSheet> read = parseXlsx(bytes);
        QCOMPARE(read.size(), sheets);
        // Taken from the default limits, so the test follows if the kept length is changed. The
        // ellipsis is part of that length, hence kept - 1 letters before it.
        const int kept = detail::XlsxLimits{}.maxSheetName;
        // Looks at a sample of the sheets. With 1000 sheets the step is 1000 / 7 = 142, so the
        // indexes run 0, 142, 284 and on to 994; with two sheets the step is 1 and both are
        // checked. Sheet 142 must have the letter M, as 142 % 26 is 12.
        for (int index = 0; index < sheets; index += std::max(sheets / 7, 1)) {
            const QString letter(QChar(u'A' + index % 26));
            QCOMPARE(read[index].name, letter.repeated(kept - 1) + QChar(0x2026));
            QCOMPARE(read[index].rows, (QList<QStringList>{{QStringLiteral("x")}}));
        }
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Just the start of the message: failures() compares with startsWith, so the reader may
        // add details after these words.
        const QString damaged = QStringLiteral("Il file Excel è danneggiato");
        QTest::newRow("a zip without a workbook")
            << zipOf({{"word/document.xml", "<document/>"}}) << u"Non è un file Excel (.xlsx)."_s;
        QTest::newRow("the workbook under another case")
            << zipOf({{"XL/workbook.xml", "<workbook/>"}}) << u"Non è un file Excel (.xlsx)."_s;
        // The sheet names a relationship, but the archive has no relationships part. That is
        // reported as a file without readable sheets, not as a damaged one.
        QTest::newRow("no sheet part in the archive")
            << zipOf({{"xl/workbook.xml",
                       "<workbook><sheets><sheet name=\"a\" r:id=\"x\"/>"
                       "</sheets></workbook>"}})
            << u"Il file non contiene fogli leggibili."_s;
        QTest::newRow("no sheets") << zipOf({{"xl/workbook.xml", "<workbook/>"}})
                                   << u"Il file non contiene fogli leggibili."_s;
        // Bytes that only begin like a zip count as damaged. "Not an Excel file" is kept for
        // archives that open but have no xl/workbook.xml.
        QTest::newRow("not an archive") << QByteArray("PK\x03\x04 not really") << damaged;
        QTest::newRow("empty") << QByteArray() << damaged;
        QTest::newRow("broken workbook")
            << zipOf({{"xl/workbook.xml", "<workbook><sheets>"}}) << damaged;
        QTest::newRow("broken sheet")
            << oneSheet("<row r=\"1\"><c r=\"A1\"><v>1</v></row>") << damaged;
        QTest::newRow("row number below 1") << oneSheet("<row r=\"1\"/><row r=\"0\"/>") << damaged;
        QTest::newRow("negative row number") << oneSheet("<row r=\"-3\"/>") << damaged;
        // No cell refers to a shared string here, and the broken part must still fail the read.
        QTest::newRow("broken shared strings")
            << Book{{"<row/>"}, "<si><t>a</si>", {}}.zip() << damaged;
        // The headers now declare 10 bytes for parts that hold more, while the checksums still
        // belong to the full data.
        QTest::newRow("data that does not match its checksum")
            << withDeclaredSize(oneSheet("<row r=\"1\"/>"), 10) << damaged;
        // Three bytes of a reference would each stand for the declared kilobytes.
        QTest::newRow("a part declaring entities")
            << Book{{"<row/>"},
                    {},
                    "<!DOCTYPE s [<!ENTITY e \"" + QByteArray(4000, 'x') +
                        "\">]><styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"&e;&e;\"/>"
                        "</numFmts></styleSheet>"}
                   .zip()
            << damaged;
    }
    void failures() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QVERIFY2(parseFailure(bytes).startsWith(message), qPrintable(parseFailure(bytes)));
    }

    // No archive can make the reader hold more than its limits, however small it is.
    void limits_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<XlsxLimits>("limits");
        // Small enough for tiny inputs to cross: 64 KiB for one part, 96 KiB for the parts
        // together and 500 values. An input that should trip one of these has to stay below the
        // others, or the test would no longer tell which one was applied.
        XlsxLimits small;
        small.maxPartBytes = 64 * 1024;
        small.maxTotalBytes = 96 * 1024;
        small.maxValues = 500;
        // Two megabytes of blanks inside the sheet inflate from a few kilobytes.
        const QByteArray blanks = oneSheet("<row r=\"1\"/>" + QByteArray(2 << 20, ' '));
        QTest::newRow("a part inflating past its limit") << blanks << small;
        // The data is tiny and the limits are the defaults, so it is the declared size of almost 4
        // GiB that must bring the refusal.
        QTest::newRow("a part declaring more than its limit")
            << withDeclaredSize(oneSheet("<row/>"), 0xFFFFFFF0u) << XlsxLimits{};
        // Three sheets of 40 KiB each stay under the 64 KiB for one part, and together their 120
        // KiB pass the total of 96 KiB.
        QByteArray half(40 * 1024, ' ');
        QTest::newRow("parts together past the total")
            << Book{{half, half, half}, {}, {}}.zip() << small;
        // Ten sheets of 60 cells make 600 values against a limit of 500, so the count has to run
        // across sheets. The column letters start again after Z, which means that cells replaced
        // by a later one of the same column are counted too.
        QByteArray cells = "<row r=\"1\">";
        for (int c = 0; c < 60; ++c)
            cells += "<c r=\"" + QByteArray(1, char('A' + c % 26)) + "1\"><v>1</v></c>";
        cells += "</row>";
        QTest::newRow("too many values")
            << Book{QList<QByteArray>(10, cells), {}, {}}.zip() << small;
        QTest::newRow("too many shared strings")
            << Book{{"<row/>"}, QByteArray("<si/>").repeated(600), {}}.zip() << small;
        // Two rows and one cell in the file, but row 600 forces the reader to fill in the empty
        // rows before it, and those are charged to the budget as well.
        QTest::newRow("too many rows")
            << oneSheet("<row r=\"1\"/><row r=\"600\"><c r=\"A600\"><v>1</v></c></row>") << small;
        // Elements hold nothing here, yet each one opened costs the reader its place.
        QTest::newRow("too many empty elements")
            << Book{{"<row/>"},
                    {},
                    "<styleSheet>" + QByteArray("<x/>").repeated(600) + "</styleSheet>"}
                   .zip()
            << small;
        QTest::newRow("runs nested past the budget")
            << Book{{"<row/>"},
                    "<si>" + QByteArray("<t>").repeated(600) + QByteArray("</t>").repeated(600) +
                        "</si>",
                    {}}
                   .zip()
            << small;
        // Each string keeps the text of those inside it: 4.5 million characters from 50 kB.
        QTest::newRow("strings nested in strings")
            << Book{{"<row/>"},
                    QByteArray("<si><t>x</t>").repeated(3000) + QByteArray("</si>").repeated(3000),
                    {}}
                   .zip()
            << XlsxLimits{};
    }
    void limits() {
        QFETCH(QByteArray, bytes);
        QFETCH(XlsxLimits, limits);
        // Compared in full, because several limits share this message and a damaged file has
        // another.
        QCOMPARE(parseFailure(bytes, limits),
                 QStringLiteral("Il file Excel è troppo grande per essere letto."));
    }

    // Styles and sheets past what any spreadsheet program writes are refused as the budget
    // refuses, however little the archive weighs (a format code as long as a part would take
    // the XML reader several times its size); up to there each number format is judged once,
    // whatever the number of styles that share it.
    void stylesAndSheetsPastTheirLimits_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome");  // the message, or the cell A1 read
        const QString tooLarge = QStringLiteral("Il file Excel è troppo grande per essere letto.");
        const QByteArray bomb = test::stylesBombWorkbook(1'000'000, 100'000);
        // Shows that the archive itself is small, so its refusal cannot be put down to the size of
        // the file.
        QVERIFY(bomb.size() < 64 * 1024);
        QTest::newRow("a million formats of a 100 000-character code") << bomb << tooLarge;
        // One more than the 65 536 formats accepted further down, so the two rows together pin the
        // limit from both sides.
        QTest::newRow("one format past the most a program writes")
            << test::stylesBombWorkbook(65'537, 10) << tooLarge;
        // A single format whose code alone is 32 * 1024 * 1024 + 1 characters, which takes the
        // part past its size limit while the count of formats stays far below its own.
        QTest::newRow("a styles part past its limit, of one code")
            << test::stylesBombWorkbook(1, (32 << 20) + 1) << tooLarge;
        QTest::newRow("the most formats, all of one long code")
            << test::stylesBombWorkbook(65'536, 100'000) << u"01/01/2024 12:00"_s;
        const auto sheets = [](int count) {
            Book book;
            for (int i = 0; i < count; ++i) book.sheets.append("<row><c><v>1</v></c></row>");
            return book.zip();
        };
        QTest::newRow("one sheet past the most read") << sheets(1001) << tooLarge;
        QTest::newRow("the most sheets read") << sheets(1000) << u"1"_s;
    }
    void stylesAndSheetsPastTheirLimits() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        // Both ways out compare with the same column. A workbook that is refused when it should be
        // read fails on the message, and one that is read when it should be refused fails on the
        // cell.
        try {
            const QList<XlsxSheet> sheets = parseXlsx(bytes);
            QCOMPARE(sheets.front().rows.value(0).value(0), outcome);
            // The last sheet is checked as well, since with 1000 sheets a read that stopped early
            // would still get the first one right.
            QCOMPARE(sheets.back().rows.value(0).value(0), outcome);
        } catch (const AppError& error) {
            QCOMPARE(error.message(), outcome);
        }
    }

    // A read of a styles part of many formats of one long code ends soon, called off or not:
    // each format is judged once, and a call-off is seen wherever the read is.
    void stylesReadEnds_data() {
        QTest::addColumn<int>("formats");
        QTest::addColumn<bool>("callOff");
        QTest::newRow("a million formats, called off") << 1'000'000 << true;
        QTest::newRow("the most formats, called off") << 65'536 << true;
        QTest::newRow("the most formats, read to the end") << 65'536 << false;
    }
    void stylesReadEnds() {
        QFETCH(int, formats);
        QFETCH(bool, callOff);
        const QByteArray bytes = test::stylesBombWorkbook(formats, 100'000);
        // Shared with the read, so the test can call it off and look at the charge while the read
        // is running or after it.
        auto control = std::make_shared<XlsxReadControl>();
        struct Ending {
            bool ended = false;
            QString failure;
        };
        // The read keeps its own hold on what it reports, should the wait give up on it.
        auto ending = std::make_shared<Ending>();
        // The task and the ending are passed as parameters and not captured, because a coroutine
        // keeps its parameters in its own frame, while captures live in the lambda object and
        // would be lost with it.
        auto reading = [](QCoro::Task<QList<XlsxSheet>> task,
                          std::shared_ptr<Ending> into) -> QCoro::Task<> {
            // Only an AppError is turned into text. Any other exception skips the line that sets
            // "ended", so the waits below would not take it for a finished read.
            try {
                co_await std::move(task);
            } catch (const AppError& error) {
                into->failure = error.message();
            }
            into->ended = true;
        };
        // A QCoro task starts running when it is created, so the read goes on without being
        // awaited here, and its end is seen through "ending".
        QCoro::Task<> running = reading(parseXlsxInBackground(bytes, control), ending);
        if (callOff) {
            // Called off once a thread has taken the read up, as a viewer closed at once.
            QVERIFY(test::waitUntil(
                [&] { return kit::backgroundPool().activeThreadCount() > 0 || ending->ended; }));
            // From here the read may still be running or may have ended already. That is why the
            // checks below accept several outcomes after a call-off.
            control->cancel();
        }
        QVERIFY(test::waitUntil([&] { return ending->ended; }));
        const QString failure = ending->failure;
        if (callOff) {
            // Either the read was under way and ends called off, or it had ended on its own.
            QVERIFY2(failure.isEmpty() || failure == u"Lettura del file Excel annullata."_s ||
                         failure == u"Il file Excel è troppo grande per essere letto."_s,
                     qPrintable(failure));
        } else {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            // Guards against a read that ends early and still reports success: more must have been
            // charged than there are formats in the part.
            QVERIFY(control->charged() > formats);
        }
    }

    // Runs ("t") nested in one another, as only a hostile file writes them: each piece of text
    // is read once, however many runs hold it. The first rows are the files of about a kilobyte
    // that once took half a minute and most of a gigabyte.
    void nestedRunsAreReadOnce_data() {
        QTest::addColumn<QByteArray>("sharedStrings");
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QString>("shown");
        const QByteArray fromShared = R"(<c r="A1" t="s"><v>0</v></c>)";
        // Each level adds one "x", so the text is as long as the nesting is deep. Gathering the
        // text again for each enclosing run would come to 20000 * 20001 / 2, about 200 million
        // characters, for the smaller case and 1.8 billion for the larger.
        for (const int levels : {20000, 60000}) {
            const QByteArray nested =
                QByteArray("<t>x").repeated(levels) + QByteArray("</t>").repeated(levels);
            QTest::addRow("shared string, %d levels", levels)
                << "<si>" + nested + "</si>" << fromShared << QString(levels, u'x');
            QTest::addRow("inline string, %d levels", levels)
                << QByteArray() << R"(<c r="A1" t="inlineStr"><is>)" + nested + "</is></c>"
                << QString(levels, u'x');
        }
        // The text after the inner run belongs to the outer one, and document order must hold: a,
        // then b from inside, then c, and last the d of the following run.
        QTest::newRow("text around an inner run")
            << QByteArray("<si><t>a<t>b</t>c</t><r><t>d</t></r></si>") << fromShared << u"abcd"_s;
    }
    void nestedRunsAreReadOnce() {
        QFETCH(QByteArray, sharedStrings);
        QFETCH(QByteArray, cell);
        QFETCH(QString, shown);
        const QByteArray bytes = Book{{"<row r=\"1\">" + cell + "</row>"}, sharedStrings, {}}.zip();
        // Confirms that the input is as small as intended, so the cost of the read comes from the
        // nesting and not from the size of the file.
        QVERIFY(bytes.size() < 2048);
        const QList<XlsxSheet> sheets = parseXlsx(bytes);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].rows.size(), 1);
        const QString read = sheets[0].rows[0].value(0);
        // The lengths are compared first and the texts with QVERIFY, so a failure prints two
        // numbers instead of tens of thousands of letters.
        QCOMPARE(read.size(), shown.size());
        QVERIFY(read == shown);
    }

    // A read called off ends at its next element, in the foreground or on the pool.
    void cancelledReadStops() {
        const QByteArray bytes = oneSheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        XlsxReadControl called;
        // Called off before the read begins, so it must stop before anything is charged, which the
        // zero below confirms.
        called.cancel();
        QCOMPARE(parseFailure(bytes, XlsxLimits{}, &called),
                 QStringLiteral("Lettura del file Excel annullata."));
        QCOMPARE(called.charged(), qint64(0));

        auto control = std::make_shared<XlsxReadControl>();
        // A control that is never called off must not change the result: the background read gives
        // the same sheets as the direct one.
        QCOMPARE(test::runTask(parseXlsxInBackground(bytes, control)), parseXlsx(bytes));
        QVERIFY(control->charged() > 0);
    }

    void backgroundReadGivesTheSameSheets() {
        const QByteArray bytes = oneSheet("<row r=\"2\"><c r=\"B2\"><v>1.5</v></c></row>");
        const QList<XlsxSheet> sheets = test::runTask(parseXlsxInBackground(bytes));
        QCOMPARE(sheets, parseXlsx(bytes));
        QCOMPARE(sheets[0].rows, (QList<QStringList>{{}, {"", "1,5"}}));
    }

    void backgroundReadRethrowsTheFailure() {
        try {
            // The failure happens in the background read and must come out of runTask as the same
            // AppError, message included, for the caller to catch it.
            test::runTask(parseXlsxInBackground(zipOf({{"a.txt", "a"}})));
            QFAIL("no failure");
        } catch (const AppError& error) {
            QCOMPARE(error.message(), QStringLiteral("Non è un file Excel (.xlsx)."));
        }
    }

    // Letters count in base 26 with A as 1, and one is taken off at the end to make the index
    // start at 0. AA is 26 + 1 - 1 = 26, and XFD is 24 * 676 + 6 * 26 + 4 - 1 = 16383. Reading
    // stops at the first character that is not an ASCII letter, and without a leading letter the
    // result is -1.
    void colIndex_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("index");
        QTest::newRow("A1") << u"A1"_s << 0;
        QTest::newRow("Z7") << u"Z7"_s << 25;
        QTest::newRow("AA3") << u"AA3"_s << 26;
        QTest::newRow("BH2") << u"BH2"_s << 59;
        QTest::newRow("BI2") << u"BI2"_s << 60;
        QTest::newRow("lower case") << u"bh2"_s << 59;
        QTest::newRow("XFD, the last column of the format") << u"XFD1048576"_s << 16383;
        QTest::newRow("empty") << u""_s << -1;
        QTest::newRow("digits first") << u"1A"_s << -1;
        QTest::newRow("letters past ASCII stop") << u"Àb"_s << -1;
        QTest::newRow("only letters") << u"C"_s << 2;
    }
    void colIndex() {
        QFETCH(QString, reference);
        QFETCH(int, index);
        QCOMPARE(detail::colIndex(reference), index);
    }

    // A run of letters long enough to overflow any integer stays a column far to the right.
    void colIndexSaturates() {
        // Six letters Z come to 321 272 406, which fits 32 bits; seven come to 8 353 082 582,
        // which does not. Index 59 is the last column kept, so a value that wrapped round to
        // something small or negative could put a far cell inside the sheet.
        for (const int length : {6, 7, 8, 20, 1000}) {
            const int index = detail::colIndex(QString(length, u'Z') + QStringLiteral("1"));
            QVERIFY2(index > 59, qPrintable(QString::number(length)));
            QCOMPARE(detail::colIndex(QString(length, u'A')) > 59, true);
        }
    }

    // For ids 14 to 22 and 45 to 47 the id decides alone, even against the code. Otherwise the
    // quoted and bracketed pieces are left out of the code, and a date letter in what remains
    // makes it a date. A code containing "General" is not a date, whatever else it holds.
    void isDateFmt_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("code");  // "-" for none
        QTest::addColumn<bool>("date");
        QTest::newRow("built-in 14") << 14 << u"-"_s << true;
        QTest::newRow("built-in 22") << 22 << u"-"_s << true;
        QTest::newRow("built-in 13") << 13 << u"-"_s << false;
        QTest::newRow("built-in 23") << 23 << u"-"_s << false;
        QTest::newRow("built-in 45") << 45 << u"-"_s << true;
        QTest::newRow("built-in 47") << 47 << u"-"_s << true;
        QTest::newRow("built-in 48") << 48 << u"-"_s << false;
        QTest::newRow("built-in 14, whatever the code") << 14 << u"0.00"_s << true;
        QTest::newRow("no code") << 164 << u"-"_s << false;
        QTest::newRow("colour then digits") << 164 << u"[Red]0.00"_s << false;
        QTest::newRow("dd/mm/yyyy") << 164 << u"dd/mm/yyyy"_s << true;
        QTest::newRow("locale tag") << 165 << u"[$-410]d mmm"_s << true;
        QTest::newRow("h inside quotes") << 166 << u"0.00\" h\""_s << false;
        QTest::newRow("quotes then a real letter") << 166 << u"\"ore\" h"_s << true;
        QTest::newRow("General") << 167 << u"General"_s << false;
        QTest::newRow("General with a date letter") << 167 << u"General;d"_s << false;
        QTest::newRow("upper case") << 168 << u"HH:MM"_s << true;
        QTest::newRow("percent") << 169 << u"0%"_s << false;
        QTest::newRow("elapsed hours in brackets only") << 170 << u"[h]"_s << false;
        QTest::newRow("an unclosed quote is kept") << 171 << u"0\"d"_s << true;
        // Shows that quotes are removed before brackets. Taking out the quoted "]" leaves [hs]0,
        // then the bracket goes and 0 remains. The other way round, [h"] would go first and the
        // "s" left over would make this a date.
        QTest::newRow("a bracket closing past a quoted one") << 172 << u"[h\"]\"s]0"_s << false;
        QTest::newRow("an unclosed bracket is kept") << 173 << u"0[h"_s << true;
    }
    void isDateFmt() {
        QFETCH(int, id);
        QFETCH(QString, code);
        QFETCH(bool, date);
        // The dash in the table stands for a format that has no code, which is passed as nullopt
        // and not as an empty string.
        QCOMPARE(detail::isDateFmt(id, code == u"-" ? std::nullopt : std::optional(code)), date);
    }

    void num_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << u"123"_s << u"123"_s;
        QTest::newRow("negative whole") << u"-5"_s << u"-5"_s;
        QTest::newRow("zero") << u"0"_s << u"0"_s;
        QTest::newRow("negative zero") << u"-0"_s << u"0"_s;
        QTest::newRow("whole written with decimals") << u"42.000"_s << u"42"_s;
        QTest::newRow("one million") << u"1000000"_s << u"1000000"_s;
        QTest::newRow("whole in exponent form") << u"1E6"_s << u"1000000"_s;
        QTest::newRow("decimal") << u"12.5"_s << u"12,5"_s;
        QTest::newRow("negative decimal") << u"-3.75"_s << u"-3,75"_s;
        // Fractions are rounded to twelve significant digits, which hides the error of binary
        // arithmetic in the stored value.
        QTest::newRow("0.1 + 0.2") << u"0.30000000000000004"_s << u"0,3"_s;
        QTest::newRow("twelve significant digits") << u"3.14159265358979"_s << u"3,14159265359"_s;
        // Whether a number is whole is decided on the stored value, before rounding. This one is
        // not whole, so it goes the way of the fractions and keeps a decimal after being rounded
        // to 2.
        QTest::newRow("rounds to whole") << u"2.0000000000001"_s << u"2,0"_s;
        QTest::newRow("small") << u"0.000001"_s << u"0,000001"_s;
        QTest::newRow("smaller") << u"1e-7"_s << u"1e-7"_s;
        QTest::newRow("smaller with digits") << u"-1.5e-7"_s << u"-1,5e-7"_s;
        // Whole numbers are shown in plain digits below 1e15. From there on they are treated like
        // fractions: twelve significant digits and a ",0", which is why the next row ends in
        // zeros.
        QTest::newRow("big whole keeps a zero") << u"1e15"_s << u"1000000000000000,0"_s;
        QTest::newRow("big whole rounded") << u"123456789012345678"_s << u"123456789012000000,0"_s;
        // Plain notation ends at 1e21, and at the small end 0.000001 is still plain while 1e-7 is
        // not. The decimal comma applies to the exponent form too.
        QTest::newRow("past plain notation") << u"1e21"_s << u"1e+21"_s;
        QTest::newRow("past plain with digits") << u"1.25e300"_s << u"1,25e+300"_s;
        QTest::newRow("below 1e15 is whole") << u"999999999999999"_s << u"999999999999999"_s;
        QTest::newRow("leading plus") << u"+2.5"_s << u"2,5"_s;
        // Text that does not read as a finite number is returned exactly as stored, with its
        // spaces and signs, here and in the rows below.
        QTest::newRow("text") << u"abc"_s << u"abc"_s;
        QTest::newRow("not a finite number") << u"inf"_s << u"inf"_s;
        QTest::newRow("beyond double") << u"1e400"_s << u"1e400"_s;
        QTest::newRow("two signs") << u"+-1"_s << u"+-1"_s;
        QTest::newRow("spaces") << u" 1"_s << u" 1"_s;
        QTest::newRow("comma") << u"1,5"_s << u"1,5"_s;
    }
    void num() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(detail::num(stored), shown);
    }

    // Serial days from 30 December 1899, in UTC whatever the machine's zone.
    void date_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1 January 2024") << u"45292"_s << u"01/01/2024"_s;
        QTest::newRow("and noon") << u"45292.5"_s << u"01/01/2024 12:00"_s;
        QTest::newRow("serial 1") << u"1"_s << u"31/12/1899"_s;
        // Counting plain calendar days from 30 December 1899, serial 60 is 28 February 1900 and 61
        // is 1 March.
        QTest::newRow("serial 60, no leap day of 1900") << u"60"_s << u"28/02/1900"_s;
        QTest::newRow("serial 61") << u"61"_s << u"01/03/1900"_s;
        QTest::newRow("time only") << u"0.5"_s << u"30/12/1899 12:00"_s;
        // The fraction 0.99998 of a day is 23:59:58, and the minutes are cut off there, not
        // rounded up to midnight.
        QTest::newRow("seconds are dropped") << u"45292.99998"_s << u"01/01/2024 23:59"_s;
        QTest::newRow("to the nearest millisecond")
            << u"45292.999999999"_s << u"02/01/2024 00:00"_s;
        QTest::newRow("leap day") << u"45351"_s << u"29/02/2024"_s;
        QTest::newRow("before the base day") << u"-1"_s << u"29/12/1899"_s;
        // A negative serial counts back from the base day, so a quarter of a day before its
        // midnight is 18:00 on the day before.
        QTest::newRow("before the base day, with a time") << u"-0.25"_s << u"29/12/1899 18:00"_s;
        QTest::newRow("year 10000") << u"2958466"_s << u"01/01/10000"_s;
        QTest::newRow("text") << u"oggi"_s << u"oggi"_s;
        // A serial too large for a date is returned as stored, as text is.
        QTest::newRow("past any calendar") << u"1e12"_s << u"1e12"_s;
    }
    void date() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(detail::date(stored), shown);
    }

    void dateIgnoresTheLocalZone() {
        // A null result means the variable was not set, which differs from being set to nothing.
        // The restoring code below relies on that to choose between removing it and writing it
        // back.
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", "America/Los_Angeles");
        // Makes the C library take up the new zone, since changing the variable alone may leave
        // the old one in use.
        tzset();
        // The small fraction is 8.64 seconds past midnight in UTC. Los Angeles is eight hours
        // behind, so a conversion to local time would show 31/12/2023 16:00.
        const QString shown = detail::date(u"45292.0001");
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
        // The zone is put back before the comparison, because a failed QCOMPARE returns at once
        // and would leave the later tests in the wrong zone.
        tzset();
        QCOMPARE(shown, QStringLiteral("01/01/2024 00:00"));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so moc's output has
// to be included here, after the definition.
VELLUTARA_TEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsx_reader.moc"
