// The receipts sheet read back from what it draws: the information rows, the table with its
// heading, shaded rows and total going on over further pages, the cells' texts, and the receipt
// pages with each picture's slot, size and source (OneDrive, Google Drive, the invoice's PDF
// through the rasteriser), the receipts that bring no picture and the ones counted as missing.
// The files come from the stand-in's drives, filled by each test; the written file is read back
// through QtPdf.

#include "core/formatting.h"
#include "core/jspdf.h"
#include "core/pdf_helpers.h"
#include "fake_channels.h"
#include "screens/scontrini/modulo_scontrini_pdf.h"
#include "service_session.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "test_wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace vellutara;
using test::runTask;

namespace {

// Tolerance for comparing drawn positions, in mm. Rows are at least 7 mm apart, so it absorbs
// floating-point noise without merging neighbours.
constexpr double kEps = 1e-6;
// Points in a millimetre, about 2.8346. The slots below are reckoned in points, while the boxes
// read back from the document are in mm, so expectedBox() divides by this at the end.
constexpr double kK = 72.0 / 25.4;
// Width of a picture's cell in points: an A4 page is 595.28 wide, less two margins of 20 and two
// gaps of 10, shared by three columns, which gives about 178.43.
constexpr double kCellW = (595.28 - 60) / 3;
// The same reckoning down the page: 841.89 less 60, over three rows, gives about 260.63 points.
// These values must move together with the 20 and 10 in expectedBox().
constexpr double kCellH = (841.89 - 60) / 3;
// The user the session signs in (the office account) and the drive accounts the tests give it.
const char* const kOfficeUserId = "4";
// These numbers tie three things together: the receipt's "connectorId", the account that init()
// registers and the key of the drive that holds the files. A receipt with another number would not
// reach the test's files.
constexpr int kOneDrive = 5;
constexpr int kGoogle = 8;

UserCompany company() {
    return UserCompany{.slug = QStringLiteral("edil"),
                       .name = QStringLiteral("Edil Ferri S.r.l."),
                       .piva = QStringLiteral("01234567890"),
                       .sedeLegale = QStringLiteral("Via Roma 1, Bergamo")};
}

// The id 1 is the one that storedReceipt() writes as "clienteId" and the site as "cliente_id", so
// the three records belong together.
Cliente clienteRossi() {
    return Cliente::of(Json{{"id", 1}, {"nome_ragione_sociale", "Edilizia Rossi S.p.A."}});
}

// The name starts in lower case so that the two uses can be told apart: infoRows() expects it as
// stored, label() expects "Villa rossi".
Cantiere cantiereVilla() {
    return Cantiere::of(Json{{"id", 9}, {"cliente_id", 1}, {"nome", "villa rossi"}});
}

// A receipt with usable values in its table fields apart from the reimbursable flag. A test passes
// in `extra` just what it cares about; cells() does without this helper because it needs fields
// that are really absent.
Rec storedReceipt(int n, Json extra = Json::object()) {
    Json object{{"id", n},
                {"data", "2025-03-04"},
                {"importo", 10.5},
                {"descrizione", QStringLiteral("Spesa %1").arg(n).toStdString()},
                {"categoria", "Carburante"},
                {"clienteId", 1}};
    // Keys in `extra` replace the defaults as well as adding new ones, so {"importo", n} in
    // longMonthGoesOn() takes the place of 10.5.
    for (auto& [key, value] : extra.items()) object[key] = value;
    return Rec::of(std::move(object));
}

QByteArray imageBytes(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An opaque picture of one colour. PNG loses nothing, so the colour given here is the one the
// sheet starts from and a test can recognise a picture by it.
QByteArray picture(QSize size, QColor colour = QColor(200, 40, 40)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return imageBytes(image, "PNG");
}

// A OneDrive receipt whose file is "Scontrini/<name>" on the test's account.
Rec onedrive(int n, const QString& name, Json extra = Json::object()) {
    // `extra` is the function's own copy. The three keys set here win over the caller's, while
    // others, such as "mimeType", pass through to the receipt.
    extra["connectorId"] = kOneDrive;
    // The folder has to be the "Scontrini" entry that putOnOneDrive() writes. A name never put
    // there makes a receipt whose file is not found, as "sparito.png" in receiptsWithoutPicture().
    extra["onedrivePath"] = (QStringLiteral("Scontrini/") + name).toStdString();
    extra["fileName"] = name.toStdString();
    return storedReceipt(n, std::move(extra));
}

// The Google file's id travels in "onedriveItemId", with "provider" marking the receipt as a
// Google Drive one. `fileId` must equal the id given to putOnGoogle().
Rec google(int n, const QString& fileId) {
    return storedReceipt(n, {{"connectorId", kGoogle},
                             {"provider", "google-drive"},
                             {"onedriveItemId", fileId.toStdString()},
                             {"fileName", "foto.jpg"}});
}

// What one table row shows, read from its outlined cells and the texts on its baseline.
struct TableRow {
    double top = 0;
    bool shaded = false;
    // One entry for each heading column, empty where nothing is printed. Several texts in the same
    // column are joined without a space.
    QStringList cells;
    std::vector<PdfTextOp> texts;
};

// A drawn page sorted into the parts the tests ask about. `total` stays empty on pages where the
// table goes on, and a receipt page has images but no heading, hence no rows.
struct Page {
    std::vector<PdfRectOp> heading;
    std::vector<TableRow> rows;
    std::optional<TableRow> total;
    std::vector<PdfImageOp> images;
    QStringList texts;
};

// Sorts a page's drawing operations by their looks, since the document keeps no notion of a table:
// fill colour tells heading, shading and total apart, and an unfilled box 7 mm high is a row's
// cell. A first pass collects the positions, a second gathers the texts, so the order in which
// boxes and texts are drawn within a row does not matter. A change to the sheet's colours or row
// height must be followed here.
Page readPage(const JsPdf& pdf, int index) {
    Page page;
    std::vector<double> rowTops;
    std::vector<double> shadedTops;
    // Drawn tops are never negative here, so -1 stands for a page without a total.
    double totalTop = -1;
    for (const PdfOp& op : pdf.operations(index)) {
        if (const auto* rect = std::get_if<PdfRectOp>(&op)) {
            if (rect->fill && rect->fillColor == QColor(30, 41, 59))
                page.heading.push_back(*rect);
            else if (rect->fill && rect->fillColor == QColor(240, 244, 248))
                shadedTops.push_back(rect->box.top());
            else if (rect->fill && rect->fillColor == QColor(230, 230, 230))
                totalTop = rect->box.top();
            else if (!rect->fill && qAbs(rect->box.height() - 7) < kEps &&
                     (rowTops.empty() || qAbs(rowTops.back() - rect->box.top()) > kEps) &&
                     !page.heading.empty())
                rowTops.push_back(rect->box.top());
        } else if (const auto* image = std::get_if<PdfImageOp>(&op)) {
            page.images.push_back(*image);
        } else if (const auto* text = std::get_if<PdfTextOp>(&op)) {
            page.texts << text->text;
        }
    }
    // Rebuilds one row from its top and height. Texts are taken by their baseline, which must lie
    // strictly inside the row, so those of the rows above and below stay out.
    const auto rowAt = [&](double top, double height) {
        TableRow row{top, false, QStringList(int(page.heading.size())), {}};
        // The shading is a box of its own, matched to the row by having the same top.
        for (double shaded : shadedTops) row.shaded = row.shaded || qAbs(shaded - top) < kEps;
        for (const PdfOp& op : pdf.operations(index)) {
            const auto* text = std::get_if<PdfTextOp>(&op);
            if (!text || text->y <= top || text->y >= top + height)
                continue;
            // The middle of the text decides its column, so left-aligned, centred and
            // right-aligned cells are treated alike. The left edge counts as inside and the right
            // one as outside, so a text centred on a shared border lands in one column, not two.
            const double centre = text->x + text->width / 2;
            for (std::size_t c = 0; c < page.heading.size(); ++c) {
                if (centre >= page.heading[c].box.left() && centre < page.heading[c].box.right())
                    row.cells[int(c)] += text->text;
            }
            row.texts.push_back(*text);
        }
        return row;
    };
    for (double top : rowTops) page.rows.push_back(rowAt(top, 7));
    // The total is 8 mm high against a row's 7, which also keeps its outlines from being counted
    // as a row above.
    if (totalTop >= 0)
        page.total = rowAt(totalTop, 8);
    return page;
}

// Draws the sheet straight into a document, without the service or any picture, for the tests that
// look at the table alone. The operations can then be read exactly, which a written file would not
// allow.
std::unique_ptr<JsPdf> table(const std::vector<Rec>& receipts,
                             const std::optional<Cantiere>& cantiere = std::nullopt) {
    auto pdf = JsPdf::createNow();
    drawModuloScontrini(*pdf, receipts, company(), std::nullopt, std::nullopt, clienteRossi(),
                        cantiere, QStringLiteral("Marzo 2025"));
    return pdf;
}

// Opens written bytes as a PDF again. The document reads from the buffer while it is in use, so
// the buffer is declared first: members are destroyed in reverse order and it outlives the
// document.
struct ReadBack {
    explicit ReadBack(const QByteArray& bytes) : buffer(new QBuffer) {
        // The data goes in before the buffer is opened, because QBuffer ignores setData() while
        // open.
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        document.load(buffer.get());
    }
    std::unique_ptr<QBuffer> buffer;
    QPdfDocument document;
};

// Keeps a copy for looking at by eye when VELLUTARA_SHOTS names a folder. Without the variable, or
// if the file cannot be opened, it does nothing and the test goes on.
void savePdfShot(const QByteArray& bytes, const QString& name) {
    const QString shots = qEnvironmentVariable("VELLUTARA_SHOTS");
    if (shots.isEmpty())
        return;
    QDir().mkpath(shots);
    QFile file(QDir(shots).filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Where a picture of w × h pixels stands in slot `slot`, in mm.
QRectF expectedBox(int slot, double w, double h) {
    // The tighter side sets the scale, and the cap of 1.0 stops enlargement. For 640 × 480 the
    // width gives 178.43 / 640 = 0.279 against 0.543 for the height; for 160 × 640 the height
    // rules with 0.407; for 100 × 100 the cap holds.
    const double f = std::min({kCellW / w, kCellH / h, 1.0});
    // Slots run left to right, then down, counted from 0. Slot 4 is column 1, row 1: x0 = 20 +
    // 188.43 = 208.43 and y0 = 20 + 270.63 = 290.63 points.
    const double x0 = 20 + (slot % 3) * (kCellW + 10);
    const double y0 = 20 + (slot / 3) * (kCellH + 10);
    // Half of the space left over goes before the picture on both axes, which centres it in the
    // cell; the division by kK turns points into mm.
    return QRectF((x0 + (kCellW - w * f) / 2) / kK, (y0 + (kCellH - h * f) / 2) / kK, w * f / kK,
                  h * f / kK);
}

bool nearBox(const QRectF& a, const QRectF& b, double tolerance = 1e-3) {
    return qAbs(a.x() - b.x()) < tolerance && qAbs(a.y() - b.y()) < tolerance &&
           qAbs(a.width() - b.width()) < tolerance && qAbs(a.height() - b.height()) < tolerance;
}

QString describe(const QRectF& box) {
    return QStringLiteral("(%1, %2, %3 × %4)")
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height());
}

}  // namespace

// Tests of the receipts sheet. QtTest runs init() and cleanup() around each test function and each
// of its data rows, so every case starts from fresh drives and a fresh session. A case fills the
// drives, draws with draw() or table(), and reads the result through readPage().
class TestModuloScontriniPdf : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;
    // Stands in for the platform's services; the tests set its `printing` member to choose what
    // the rasteriser returns or that it fails.
    std::unique_ptr<test::FakePlatform> platform_;
    // All files put on the OneDrive account in the current case. The list is kept here because
    // putOnOneDrive() writes the whole folder anew at each call.
    Json oneDriveFiles_ = Json::array();

    // Files of the test's OneDrive account under "Scontrini".
    void putOnOneDrive(const QString& name, const QByteArray& bytes,
                       const char* mime = "image/png") {
        // The id comes from the length before the new entry is added, so it is unique within a
        // case: the file from init() is "f0", the test's first is "f1".
        oneDriveFiles_.push_back({{"id", ("f" + std::to_string(oneDriveFiles_.size())).c_str()},
                                  {"name", name.toStdString()},
                                  {"file", {{"mimeType", mime}}},
                                  {"contentBase64", bytes.toBase64().toStdString()}});
        auto& store = session_->service.service().store();
        // Replaces the account's whole content with one "Scontrini" folder. Earlier files survive
        // because they are still in oneDriveFiles_; anything else put under this account would be
        // lost.
        store.area(QStringLiteral("onedrive"))["drives"][std::to_string(kOneDrive)] =
            Json::array({{{"id", "d1"}, {"name", "Scontrini"}, {"children", oneDriveFiles_}}});
    }

    // Appends to the account's list, which init() has set to an empty array, so files from earlier
    // calls stay. The name is the same for all of them and the id tells them apart.
    void putOnGoogle(const QString& id, const QByteArray& bytes) {
        auto& store = session_->service.service().store();
        store.area(QStringLiteral("google_drive"))["drives"][std::to_string(kGoogle)].push_back(
            {{"id", id.toStdString()},
             {"name", "foto.png"},
             {"mimeType", "image/png"},
             {"parents", {"root"}},
             {"contentBase64", bytes.toBase64().toStdString()}});
    }

    // Runs the full path, fetching the pictures as well as drawing, and waits for its result. It
    // returns the document before writing, so operations can be inspected, along with the count of
    // missing pictures.
    ModuloScontriniDisegnato draw(const std::vector<Rec>& receipts,
                                  const std::optional<Cantiere>& cantiere = std::nullopt) {
        return runTask(disegnaModuloScontrini(
            session_->client.get(), session_->container->read(signatureLookupProvider), receipts,
            company(), clienteRossi(), cantiere, std::nullopt, QStringLiteral("Marzo 2025")));
    }

private Q_SLOTS:
    void init() {
        platform_ = std::make_unique<test::FakePlatform>();
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn());
        auto& store = session_->service.service().store();
        // Accounts are listed under the signed-in user's id. They are set before a test draws,
        // since the receipts refer to them by number.
        store.area(QStringLiteral("connectors"))["microsoft365"]["accounts"][kOfficeUserId] =
            Json::array({{{"id", kOneDrive}, {"status", "attivo"}}});
        store.area(QStringLiteral("connectors"))["googleDrive"]["accounts"][kOfficeUserId] =
            Json::array({{{"id", kGoogle}, {"status", "attivo"}}});
        store.area(QStringLiteral("google_drive"))["drives"][std::to_string(kGoogle)] =
            Json::array();
        oneDriveFiles_ = Json::array();
        // A file no receipt refers to. It gives the account its "Scontrini" folder even in cases
        // that put nothing else there.
        putOnOneDrive(QStringLiteral("leggimi.txt"), "-");
    }
    void cleanup() {
        // The session goes before the platform, the reverse of init(). Plain member destruction
        // would do it the other way round, because platform_ is declared after session_.
        session_.reset();
        platform_.reset();
    }

    // No receipts: the heading and a total of 0, the signature boxes, no receipt page; the file
    // has one page.
    void emptySheet() {
        // The first half goes through the function that returns finished bytes, so it covers the
        // writing too; the second half draws with table(), where boxes and outlines can be
        // measured.
        const ModuloScontrini modulo = runTask(generaModuloScontriniPdf(
            session_->client.get(), session_->container->read(signatureLookupProvider), {},
            company(), clienteRossi(), std::nullopt, std::nullopt, QStringLiteral("Marzo 2025")));
        QCOMPARE(modulo.immaginiMancanti, 0);
        ReadBack back(modulo.pdf);
        QCOMPARE(back.document.pageCount(), 1);
        const QString text = back.document.getAllText(0).text();
        for (const char* expected :
             {"MODULO SCONTRINI", "MESE", "Marzo 2025", "CLIENTE", "Edilizia Rossi S.p.A.",
              "DESCRIZIONE", "TOTALE", "FIRMA OPERATORE", "FIRMA CLIENTE"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        const auto pdf = table({});
        QCOMPARE(pdf->getNumberOfPages(), 1);
        const Page page = readPage(*pdf, 0);
        QCOMPARE(page.heading.size(), std::size_t(5));
        QVERIFY(page.rows.empty());
        QVERIFY(page.total.has_value());
        // The label falls in the description column and the sum in the amount column; the other
        // three stay empty.
        QCOMPARE(page.total->cells, (QStringList{"", "", "TOTALE", eur(0.0), ""}));
        // Straight under the heading, with the heading's 0.3 mm outlines.
        QVERIFY(qAbs(page.total->top - page.heading.front().box.bottom()) < kEps);
        QCOMPARE(page.heading.front().lineWidth, 0.3);
        QVERIFY(page.images.empty());
    }

    // "MESE" and "CLIENTE", and "COMMESSA" only with a site; the table 4 mm under the last.
    void infoRows_data() {
        QTest::addColumn<bool>("site");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("client") << false << QStringList{"MESE", "CLIENTE"};
        QTest::newRow("site") << true << QStringList{"MESE", "CLIENTE", "COMMESSA"};
    }
    void infoRows() {
        QFETCH(bool, site);
        QFETCH(QStringList, labels);
        const auto pdf =
            table({storedReceipt(1)}, site ? std::optional(cantiereVilla()) : std::nullopt);
        std::vector<PdfRectOp> boxes;
        QStringList drawn;
        QStringList values;
        for (const PdfOp& op : pdf->operations(0)) {
            if (const auto* rect = std::get_if<PdfRectOp>(&op);
                rect && rect->fill && rect->fillColor == QColor(245, 245, 245))
                boxes.push_back(*rect);
            // Labels and values share the font size of 9 and differ in where they start: 14.7 mm
            // for labels, 44.7 mm for values. Other texts on the page match neither test.
            if (const auto* text = std::get_if<PdfTextOp>(&op); text && text->fontSize == 9) {
                if (qAbs(text->x - 14.7) < kEps)
                    drawn << text->text;
                if (qAbs(text->x - 44.7) < kEps)
                    values << text->text;
            }
        }
        QCOMPARE(drawn, labels);
        QStringList expectedValues{"Marzo 2025", "Edilizia Rossi S.p.A."};
        if (site)
            expectedValues << "villa rossi";
        QCOMPARE(values, expectedValues);
        QCOMPARE(boxes.size(), std::size_t(labels.size()));
        // The label boxes are stacked without a gap, each top on the bottom before it.
        for (std::size_t i = 1; i < boxes.size(); ++i)
            QVERIFY(qAbs(boxes[i].box.top() - boxes[i - 1].box.bottom()) < kEps);
        const Page page = readPage(*pdf, 0);
        QVERIFY(qAbs(page.heading.front().box.top() - (boxes.back().box.bottom() + 4)) < kEps);
    }

    // A long month: rows end at or above 244.3 mm, the first that would end lower opens a page
    // at 12.7 mm under the heading again (drawn with the rows' 0.2 mm outlines); the shading
    // follows the receipt's place in the whole list; the total is every page's rows together.
    void longMonthGoesOn() {
        std::vector<Rec> receipts;
        // The amounts are 0 to 60, so a row left out or counted twice would nearly always change
        // the total, and "Spesa n" shows each receipt's place.
        for (int n = 0; n < 61; ++n) receipts.push_back(storedReceipt(n, {{"importo", n}}));
        const auto pdf = table(receipts);
        QCOMPARE(pdf->getNumberOfPages(), 3);
        int overall = 0;
        for (int index = 0; index < pdf->getNumberOfPages(); ++index) {
            const Page page = readPage(*pdf, index);
            QCOMPARE(page.heading.size(), std::size_t(5));
            QCOMPARE(page.heading.front().lineWidth, index == 0 ? 0.3 : 0.2);
            QVERIFY(!page.rows.empty());
            if (index > 0) {
                QVERIFY(qAbs(page.heading.front().box.top() - 12.7) < kEps);
                // The repeated heading is 8 mm high: 12.7 + 8 = 20.7.
                QVERIFY(qAbs(page.rows.front().top - 20.7) < kEps);
            }
            for (const TableRow& row : page.rows) {
                QVERIFY2(row.top + 7 <= 244.3 + kEps, qPrintable(QString::number(row.top)));
                QCOMPARE(row.cells.at(2), QStringLiteral("Spesa %1").arg(overall));
                // `overall` is not reset between pages, so a page may begin with a shaded or a
                // plain row depending on how many came before.
                QCOMPARE(row.shaded, overall % 2 == 0);
                ++overall;
            }
            if (index + 1 < pdf->getNumberOfPages()) {
                // The next row would have ended below the line.
                QVERIFY(page.rows.back().top + 14 > 244.3);
                QVERIFY(!page.total);
            }
        }
        QCOMPARE(overall, 61);
        const Page last = readPage(*pdf, 2);
        QVERIFY(last.total);
        // The sum of 0 to 60 is 1830, and it stands on the last page for the rows of all three.
        QCOMPARE(last.total->cells.at(3), eur(60.0 * 61 / 2));
        QVERIFY(last.texts.contains(QStringLiteral("FIRMA CLIENTE")));
    }

    // The cells of one row as printed.
    void cells_data() {
        QTest::addColumn<Json>("fields");
        QTest::addColumn<QStringList>("expected");
        const QString sixty(60, QLatin1Char('M'));
        // The amount is given as text, "12.5", and must still print as a number would.
        QTest::newRow("all given, reimbursable 1")
            << Json{{"data", "2025-03-04"},
                    {"categoria", "Carburante"},
                    {"descrizione", "Gasolio furgone"},
                    {"importo", "12.5"},
                    {"rimborsabile", 1}}
            << QStringList{"04/03/2025", "Carburante", "Gasolio furgone", eur(12.5), "Sì"};
        // Empty and absent values print differently by column: a category or amount shows a dash,
        // a description stays blank.
        QTest::newRow("reimbursable true")
            << Json{{"data", "2025-03-04"}, {"categoria", ""}, {"rimborsabile", true}}
            << QStringList{"04/03/2025", "—", "", QStringLiteral("—"), "Sì"};
        QTest::newRow("no category, 0")
            << Json{{"data", "2025-03-31"}, {"rimborsabile", 0}, {"importo", 3}}
            << QStringList{"31/03/2025", "—", "", eur(3.0), "No"};
        // Only the number 1 and true count as reimbursable in these cases; the text "1" gives
        // "No".
        QTest::newRow("text 1 is no")
            << Json{{"rimborsabile", "1"}} << QStringList{"—", "—", "", QStringLiteral("—"), "No"};
        QTest::newRow("false") << Json{{"rimborsabile", false}}
                               << QStringList{"—", "—", "", QStringLiteral("—"), "No"};
        // The "…" is a marker for cells(), not the expected text: where the cut falls depends on
        // the font's widths.
        QTest::newRow("long category") << Json{{"categoria", sixty.toStdString()}}
                                       << QStringList{"—", "…", "", QStringLiteral("—"), "No"};
    }
    void cells() {
        QFETCH(Json, fields);
        QFETCH(QStringList, expected);
        // The record holds just the row's own fields plus an id, so a key not listed is truly
        // missing.
        fields["id"] = 1;
        const auto pdf = table({Rec::of(fields)});
        const Page page = readPage(*pdf, 0);
        QCOMPARE(page.rows.size(), std::size_t(1));
        const TableRow& row = page.rows.front();
        // Baselines sit a third of the row's height above its bottom, about 4.67 mm under its top.
        for (const PdfTextOp& text : row.texts)
            QVERIFY(qAbs(text.y - (row.top + 7 - 7.0 / 3)) < kEps);
        if (expected.at(1) == QStringLiteral("…")) {
            const QString cut = row.cells.at(1);
            QVERIFY2(cut.endsWith(QStringLiteral("…")) && cut.size() > 2, qPrintable(cut));
            // Finds the text operation that holds the whole cut string, which also shows that the
            // cell was printed as one line and not in pieces.
            const auto text = std::find_if(row.texts.begin(), row.texts.end(),
                                           [&](const PdfTextOp& t) { return t.text == cut; });
            QVERIFY(text != row.texts.end());
            QVERIFY(text->width <= 28 + kEps);
            QVERIFY(qAbs(text->x - 36.7) < kEps);
            // With the cut checked on its own, the printed text takes the marker's place so that
            // the comparison below still covers the other four cells.
            expected[1] = cut;
        }
        QCOMPARE(row.cells, expected);
    }

    // Ten pictures: nine on the first receipt page in three rows of three, the tenth at the top
    // left of the next; a 640 × 480 picture is drawn 62.95 × 47.21 mm centred in its cell.
    // Pictures come from OneDrive and Google Drive; the file has 1 + 2 pages.
    void tenPictures() {
        std::vector<Rec> receipts;
        for (int n = 0; n < 10; ++n) {
            // The red part carries the receipt's number in steps of 20, from 0 to 180. The check
            // below allows less than 10 either way, so neighbouring receipts cannot be confused.
            const QByteArray png = picture(QSize(640, 480), QColor(20 * n, 100, 200));
            // Receipts 2, 5 and 8 come from Google Drive and the rest from OneDrive. Mixing them
            // shows that the slots follow the receipts' order and not the source.
            if (n % 3 == 2) {
                const QString id = QStringLiteral("g%1").arg(n);
                putOnGoogle(id, png);
                receipts.push_back(google(n, id));
            } else {
                const QString name = QStringLiteral("foto%1.png").arg(n);
                putOnOneDrive(name, png);
                receipts.push_back(onedrive(n, name));
            }
        }
        const ModuloScontriniDisegnato drawn = draw(receipts);
        QCOMPARE(drawn.immaginiMancanti, 0);
        QCOMPARE(drawn.pdf->getNumberOfPages(), 3);
        const Page first = readPage(*drawn.pdf, 1);
        const Page second = readPage(*drawn.pdf, 2);
        QCOMPARE(first.images.size(), std::size_t(9));
        QCOMPARE(second.images.size(), std::size_t(1));
        for (int slot = 0; slot < 9; ++slot) {
            const QRectF box = first.images[std::size_t(slot)].box;
            QVERIFY2(nearBox(box, expectedBox(slot, 640, 480)), qPrintable(describe(box)));
            // Each in its own receipt's colour, in order.
            const QRgb pixel = first.images[std::size_t(slot)].image.pixel(320, 240);
            QVERIFY2(qAbs(qRed(pixel) - 20 * slot) < 10, qPrintable(QString::number(slot)));
        }
        // The same first slot with figures worked out by hand, so that a mistake in expectedBox()
        // would show: 178.43 × 480 / 640 = 133.82 points high, leaving 63.4 above it in the cell.
        QVERIFY(nearBox(first.images[0].box,
                        QRectF(20 / kK, (20 + (kCellH - 133.82) / 2) / kK, 62.95, 47.21), 0.01));
        QVERIFY(nearBox(second.images.front().box, expectedBox(0, 640, 480)));
        QVERIFY(first.texts.isEmpty());

        const QByteArray bytes = runTask(drawn.pdf->output());
        savePdfShot(bytes, QStringLiteral("modulo_scontrini.pdf"));
        ReadBack back(bytes);
        QCOMPARE(back.document.pageCount(), 3);
    }

    // The drawn size of a picture: shrunk to 640 pixels on its longer side by the nearest
    // pixel, never drawn larger than a point per pixel, transparent parts white.
    void pictureSizes_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("printed");
        QTest::newRow("640 × 480") << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("100 × 100, a point per pixel") << QSize(100, 100) << QSize(100, 100);
        // The longer side sets the factor: 640 / 2000 = 0.32, and 1500 × 0.32 = 480. The tall scan
        // below has the same factor and becomes 160 × 640.
        QTest::newRow("large photo") << QSize(2000, 1500) << QSize(640, 480);
        QTest::newRow("tall scan, height bound") << QSize(500, 2000) << QSize(160, 640);
    }
    void pictureSizes() {
        QFETCH(QSize, source);
        QFETCH(QSize, printed);
        QImage image(source, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // The rectangle starts at half the width and is as large as the whole picture; the painter
        // clips what sticks out, leaving the left half transparent and the right half blue.
        painter.fillRect(QRect(QPoint(source.width() / 2, 0), source), QColor(0, 0, 160));
        // The painter is ended before the image is saved, so that the drawing is complete and
        // nothing is still holding the image.
        painter.end();
        putOnOneDrive(QStringLiteral("trasparente.png"), imageBytes(image, "PNG"));
        const ModuloScontriniDisegnato drawn =
            draw({onedrive(1, QStringLiteral("trasparente.png"))});
        QCOMPARE(drawn.pdf->getNumberOfPages(), 2);
        const Page page = readPage(*drawn.pdf, 1);
        QCOMPARE(page.images.size(), std::size_t(1));
        const PdfImageOp& op = page.images.front();
        QCOMPARE(op.image.size(), printed);
        QVERIFY2(nearBox(op.box, expectedBox(0, printed.width(), printed.height())),
                 qPrintable(describe(op.box)));
        // A point per pixel makes 100 pixels 100 / 2.8346 = 35.28 mm, checked here without the
        // help of expectedBox().
        if (source == QSize(100, 100))
            QVERIFY(qAbs(op.box.width() - 100 / kK) < kEps &&
                    qAbs(op.box.height() - 100 / kK) < kEps);
        // The left half was transparent.
        const QRgb left = op.image.pixel(2, printed.height() / 2);
        QVERIFY2(qRed(left) > 245 && qGreen(left) > 245 && qBlue(left) > 245,
                 qPrintable(QString::number(left, 16)));
        const QRgb right = op.image.pixel(printed.width() - 3, printed.height() / 2);
        QVERIFY(qBlue(right) > 120 && qRed(right) < 60);
    }

    // The files printed as PDFs: the first page through the rasteriser, at 110 dpi, shrunk like
    // a photo; any other file is decoded as it is.
    void pdfFilesRasterised_data() {
        QTest::addColumn<Json>("fields");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("rasterised");
        // The file name is empty, so nothing is put on a drive: the PDF is to come from the
        // service by the invoice's id.
        QTest::newRow("from an invoice") << Json{{"origine", "fattura"}, {"fatturaId", 602}} << ""
                                         << "" << true;
        // The type says nothing here, so the ending of the name has to decide, in capitals too.
        // The next row is the opposite: the name is no help and the type decides.
        QTest::newRow(".PDF path") << Json::object() << "SCONTRINO.PDF"
                                   << "application/octet-stream" << true;
        QTest::newRow("pdf mime, other name")
            << Json{{"mimeType", "application/pdf"}} << "scansione.bin"
            << "application/pdf" << true;
        QTest::newRow("photo") << Json::object() << "foto.png"
                               << "image/png" << false;
    }
    void pdfFilesRasterised() {
        QFETCH(Json, fields);
        QFETCH(QString, file);
        QFETCH(QString, mime);
        QFETCH(bool, rasterised);
        // The rasteriser's pages: only the first is wanted.
        QImage first(QSize(909, 1286), QImage::Format_RGB32);
        // 909 × 1286 pixels is an A4 page at 110 dpi: 210 / 25.4 × 110 = 909.4 and 297 / 25.4 ×
        // 110 = 1286.2.
        first.fill(QColor(0, 120, 0));
        QImage second(QSize(300, 300), QImage::Format_RGB32);
        second.fill(Qt::black);
        platform_->printing->pages = {first, second};
        Rec item = storedReceipt(1, fields);
        if (!file.isEmpty()) {
            putOnOneDrive(file,
                          rasterised ? QByteArray("%PDF-1.4 scontrino") : picture(QSize(200, 100)),
                          mime.toLatin1().constData());
            // Built again with the same fields plus the drive's, so a "mimeType" from the data row
            // is still there.
            item = onedrive(1, file, fields);
        }
        const ModuloScontriniDisegnato drawn = draw({item});
        QCOMPARE(platform_->printing->rasterRequests, rasterised ? 1 : 0);
        QCOMPARE(drawn.immaginiMancanti, 0);
        const Page page = readPage(*drawn.pdf, 1);
        QCOMPARE(page.images.size(), std::size_t(1));
        // 1286 is brought down to 640, and 909 × 640 / 1286 = 452.4 gives 452. The 200 × 100 photo
        // is under the limit and keeps its size.
        QCOMPARE(page.images.front().image.size(), rasterised ? QSize(452, 640) : QSize(200, 100));
        if (fields.contains("fatturaId")) {
            bool asked = false;
            // The picture alone does not prove where the PDF came from, since the rasteriser's
            // pages are fixed; the request for invoice 602 does.
            for (const auto& request : session_->service.received())
                asked = asked || request.path == QStringLiteral("/api/webchat/fatture/602/pdf");
            QVERIFY(asked);
        }
    }

    // A receipt without a file keeps its row and leaves no gap on the receipt pages; files that
    // give no picture (not an image, not found, a PDF the rasteriser refuses) are counted, a
    // receipt with an account but no path is not.
    void receiptsWithoutPicture() {
        putOnOneDrive(QStringLiteral("a.png"), picture(QSize(300, 200)));
        // The name and type promise a JPEG but the bytes are plain text, so the failure comes at
        // decoding, after the file has been found.
        putOnOneDrive(QStringLiteral("rotto.jpg"), QByteArray("non è un'immagine"), "image/jpeg");
        putOnOneDrive(QStringLiteral("rifiutato.pdf"), QByteArray("%PDF-1.4 rotto"),
                      "application/pdf");
        putOnGoogle(QStringLiteral("gb"), picture(QSize(200, 300)));
        platform_->printing->rasterFailure = QStringLiteral("Il documento PDF non si può leggere");
        const std::vector<Rec> receipts{
            onedrive(0, QStringLiteral("a.png")),
            storedReceipt(1),
            onedrive(2, QStringLiteral("rotto.jpg")),
            onedrive(3, QStringLiteral("sparito.png")),
            storedReceipt(4, {{"connectorId", kOneDrive}}),
            onedrive(5, QStringLiteral("rifiutato.pdf")),
            google(6, QStringLiteral("gb")),
        };
        const ModuloScontriniDisegnato drawn = draw(receipts);
        // Receipts 2, 3 and 5 are the three counted: undecodable, not found and refused by the
        // rasteriser. Receipts 1 and 4 name no file, so nothing is missing for them.
        QCOMPARE(drawn.immaginiMancanti, 3);
        QCOMPARE(drawn.pdf->getNumberOfPages(), 2);
        QCOMPARE(readPage(*drawn.pdf, 0).rows.size(), receipts.size());
        const Page pictures = readPage(*drawn.pdf, 1);
        QCOMPARE(pictures.images.size(), std::size_t(2));
        QCOMPARE(pictures.images[0].image.size(), QSize(300, 200));
        QVERIFY(nearBox(pictures.images[0].box, expectedBox(0, 300, 200)));
        QCOMPARE(pictures.images[1].image.size(), QSize(200, 300));
        // Receipt 6 takes slot 1, right after receipt 0: slots are given to pictures that exist,
        // not to places in the list. Being upright, it is bound by the cell's height, 260.63 / 300
        // = 0.869.
        QVERIFY(nearBox(pictures.images[1].box, expectedBox(1, 200, 300)));
    }

    // The name the sheet goes by.
    void label_data() {
        QTest::addColumn<bool>("site");
        QTest::addColumn<QString>("label");
        // With a site the sheet goes by the site's name, its first letter made a capital; without
        // one it goes by the client's.
        QTest::newRow("site") << true << "Villa rossi";
        QTest::newRow("client") << false << "Edilizia Rossi S.p.A.";
    }
    void label() {
        QFETCH(bool, site);
        QFETCH(QString, label);
        QCOMPARE(moduloScontriniLabel(clienteRossi(),
                                      site ? std::optional(cantiereVilla()) : std::nullopt),
                 label);
    }
};

// Supplies the program's entry point for this class. The class with Q_OBJECT is declared in a
// .cpp, so the moc output has to be included after it for the test to link.
VELLUTARA_TEST_MAIN(TestModuloScontriniPdf)
#include "tst_modulo_scontrini_pdf.moc"
