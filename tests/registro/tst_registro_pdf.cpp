// The work register's two documents, read back as a person reads them: the table drawn on
// each page (its header cells, then the texts of each row by column), and the files themselves
// through QtPdf and pdftotext.
// - the monthly register: one row per entry and an empty row per free day, weekday texts,
//   the order of a day's clients, cell formats, amounts as the service computed them, the
//   row height shared by the month, the totals, and a month too long for one page going on
//   over further pages with nothing lost; a bad "data" failing with its parse error;
// - the hour sheet: per-day sums, the route text of sites and places, free days, the totals,
//   the signature boxes under the table with the operator's signature from OneDrive.

#include "core/jspdf.h"
#include "core/pdf_helpers.h"
#include "models/app_error.h"
#include "screens/registro_lavori/registro_format.h"
#include "screens/registro_lavori/registro_pdf.h"
#include "service_session.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "test_wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

constexpr double kEps = 1e-6;

// Names of the fixtures' clients and sites.
const NomiPerId kClienti{{1, QStringLiteral("Zeta Costruzioni")},
                         {2, QStringLiteral("alfa restauri")},
                         {3, QStringLiteral("Impresa Edile Fratelli Bianchi & Figli di Bergamo")},
                         {4, QStringLiteral("Sede")}};
const NomiPerId kCantieri{{10, QStringLiteral("Cantiere Nord")},
                          {11, QStringLiteral("Via Roma 12")},
                          {12, QStringLiteral("Sede")}};

Rec entry(const char* data, qint64 client, Json extra = Json::object()) {
    Json object{{"id", 1}, {"data", data}, {"cliente_id", client}};
    for (auto& [key, value] : extra.items()) object[key] = value;
    return Rec::of(std::move(object));
}

UserCompany company() {
    return UserCompany{.slug = QStringLiteral("edil"),
                       .name = QStringLiteral("Edil Ferri S.r.l."),
                       .piva = QStringLiteral("01234567890"),
                       .sedeLegale = QStringLiteral("Via Roma 1, Bergamo")};
}

QString dataUrlLogo() {
    QImage image(QSize(240, 100), QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// The table drawn on one page: its columns from the dark header cells, then every text under
// the header, row by row (one baseline each), in the column its centre falls in. Texts below
// the totals row (the signature boxes) are not the table's.
struct DrawnRow {
    double baseline = 0;
    QStringList cells;
    std::vector<PdfTextOp> ops;
    QString at(int column) const { return cells.value(column); }
};

struct DrawnTable {
    std::vector<QRectF> columns;
    std::vector<DrawnRow> rows;
    std::vector<PdfRectOp> rects;
    // The bottom of the lowest thing drawn on the page.
    double lowest = 0;
    bool hasTotals() const { return !rows.empty() && rows.back().at(totalsColumn) == "TOTALI"; }
    int totalsColumn = 1;
};

DrawnTable readTable(const JsPdf& pdf, int page, int totalsColumn) {
    DrawnTable table;
    table.totalsColumn = totalsColumn;
    double headerBottom = 0;
    double totalsBottom = 1e9;
    for (const PdfOp& op : pdf.operations(page)) {
        if (const auto* rect = std::get_if<PdfRectOp>(&op)) {
            table.rects.push_back(*rect);
            table.lowest = std::max(table.lowest, rect->box.bottom());
            if (rect->fill && rect->fillColor == QColor(30, 41, 59)) {
                table.columns.push_back(rect->box);
                headerBottom = rect->box.bottom();
            }
            if (rect->fill && rect->fillColor == QColor(230, 230, 230))
                totalsBottom = std::min(totalsBottom, rect->box.bottom());
        } else if (const auto* text = std::get_if<PdfTextOp>(&op)) {
            table.lowest = std::max(table.lowest, text->y);
        }
    }
    for (const PdfOp& op : pdf.operations(page)) {
        const auto* text = std::get_if<PdfTextOp>(&op);
        if (text == nullptr || text->y <= headerBottom || text->y >= totalsBottom)
            continue;
        const double centre = text->x + text->width / 2;
        int column = -1;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if (centre >= table.columns[c].left() && centre < table.columns[c].right())
                column = int(c);
        }
        if (table.rows.empty() || qAbs(table.rows.back().baseline - text->y) > kEps) {
            table.rows.push_back(DrawnRow{text->y, QStringList(int(table.columns.size())), {}});
        }
        DrawnRow& row = table.rows.back();
        if (column >= 0)
            row.cells[column] += text->text;
        row.ops.push_back(*text);
    }
    return table;
}

// The register's twelve columns.
enum RegCol {
    cData,
    cCliente,
    cCommessa,
    cOre,
    cTariffa,
    cCompenso,
    cOreV,
    cTariffaV,
    cCompensoV,
    cKm,
    cRimborso,
    cTotale
};

std::unique_ptr<JsPdf> registro(const std::vector<Rec>& entries, QDate month,
                                const std::optional<ImageAsset>& logo = std::nullopt) {
    auto pdf = JsPdf::createNow(true);
    drawRegistroMensile(*pdf, buildRigheRegistroMensile(entries, kClienti, kCantieri, month),
                        company(), logo, month);
    return pdf;
}

// Every table row of the document, page after page, without the totals.
std::vector<DrawnRow> entryRows(const JsPdf& pdf, int totalsColumn = cCliente) {
    std::vector<DrawnRow> rows;
    for (int page = 0; page < pdf.getNumberOfPages(); ++page) {
        DrawnTable table = readTable(pdf, page, totalsColumn);
        if (table.hasTotals())
            table.rows.pop_back();
        rows.insert(rows.end(), table.rows.begin(), table.rows.end());
    }
    return rows;
}

// The bytes read back by QtPdf.
struct ReadBack {
    explicit ReadBack(const QByteArray& bytes) : buffer(new QBuffer) {
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        document.load(buffer.get());
    }
    QString text(int page) { return document.getAllText(page).text(); }
    std::unique_ptr<QBuffer> buffer;
    QPdfDocument document;
};

// What a poppler tool prints about the document, or none when the tool is missing.
std::optional<QString> poppler(const char* name, const QByteArray& bytes, QStringList arguments) {
    const QString tool = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (tool.isEmpty())
        return std::nullopt;
    QTemporaryFile file;
    if (!file.open())
        return QString();
    file.write(bytes);
    file.close();
    arguments << file.fileName();
    if (QString::fromLatin1(name) == QStringLiteral("pdftotext"))
        arguments << QStringLiteral("-");
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// One page (1-based) as pdftotext lays it out.
std::optional<QString> pdftotext(const QByteArray& bytes, int page) {
    return poppler("pdftotext", bytes,
                   {"-layout", "-f", QString::number(page), "-l", QString::number(page)});
}

void savePdfShot(const QByteArray& bytes, const QString& name) {
    const QString shots = qEnvironmentVariable("VELLUTARA_SHOTS");
    if (shots.isEmpty())
        return;
    QDir().mkpath(shots);
    QFile file(QDir(shots).filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// A busy month: `perDay` entries on each working day, clients and sites in turn.
std::vector<Rec> busyMonth(QDate month, int perDay, int days = 0) {
    std::vector<Rec> entries;
    int n = 0;
    const int last = days > 0 ? days : month.daysInMonth();
    for (int day = 1; day <= last; ++day) {
        const QDate date(month.year(), month.month(), day);
        if (date.dayOfWeek() > 5)
            continue;
        for (int k = 0; k < perDay; ++k, ++n) {
            const QByteArray iso = date.toString(Qt::ISODate).toLatin1();
            entries.push_back(entry(iso.constData(), 1 + n % 3,
                                    {{"cantiere_id", 10 + n % 2},
                                     {"ore_lavoro", 8},
                                     {"tariffa_lavoro", 30},
                                     {"compenso_lavoro", 240},
                                     {"ore_viaggio", 0.5},
                                     {"tariffa_viaggio", 25},
                                     {"compenso_viaggio", 12.5},
                                     {"km", 14.2},
                                     {"rimborso_km_totale", 5.68},
                                     {"totale_giornata", 258.18},
                                     {"tipo_luogo", "Cantiere"}}));
        }
    }
    return entries;
}

// The hour sheet's six columns.
enum SheetCol { sGiorno, sOre, sKm, sOreV, sTratta, sNote };

}  // namespace

class TestRegistroPdf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- The monthly register ----

    void fmtData_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("text");
        QTest::newRow("Monday the 3rd") << "2025-03-03"
                                        << "LUN - 03";
        QTest::newRow("Tuesday the 1st") << "2025-04-01"
                                         << "MAR - 01";
        QTest::newRow("Sunday") << "2025-03-30"
                                << "DOM - 30";
        QTest::newRow("leap day") << "2024-02-29"
                                  << "GIO - 29";
        QTest::newRow("past the month's end runs on") << "2025-02-30"
                                                      << "DOM - 30";
        QTest::newRow("slashes") << "2025/03/15"
                                 << "";
        QTest::newRow("a time after the day") << "2025-03-15T08:00:00"
                                              << "";
        QTest::newRow("letters") << "2025-03-1a"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fmtData() {
        QFETCH(QString, data);
        QFETCH(QString, text);
        if (!text.isEmpty()) {
            QCOMPARE(_fmtData(data), text);
            return;
        }
        try {
            _fmtData(data);
            QFAIL("no parse error");
        } catch (const DataError& error) {
            QVERIFY2(error.detail().contains(data), qPrintable(error.detail()));
        }
    }

    void emptyThirtyDayMonth() {
        // April 2025 begins on a Tuesday: 30 rows with only their weekday and day, and totals
        // with only their label.
        auto pdf = registro({}, QDate(2025, 4, 1));
        QCOMPARE(pdf->getNumberOfPages(), 1);
        const DrawnTable table = readTable(*pdf, 0, cCliente);
        QCOMPARE(table.columns.size(), std::size_t(12));
        QCOMPARE(table.rows.size(), std::size_t(31));
        QCOMPARE(table.rows.front().at(cData), QStringLiteral("MAR - 01"));
        QCOMPARE(table.rows[29].at(cData), QStringLiteral("MER - 30"));
        // Holidays (Easter Monday, Liberation Day) are days like the others in the register.
        QCOMPARE(table.rows[20].at(cData), QStringLiteral("LUN - 21"));
        QCOMPARE(table.rows[24].at(cData), QStringLiteral("VEN - 25"));
        for (std::size_t i = 0; i < 30; ++i) QCOMPARE(table.rows[i].ops.size(), std::size_t(1));
        const DrawnRow& totals = table.rows.back();
        QCOMPARE(totals.ops.size(), std::size_t(1));
        QCOMPARE(totals.at(cCliente), QStringLiteral("TOTALI"));
        QCOMPARE(totals.ops[0].style, QStringLiteral("bold"));
        QCOMPARE(totals.ops[0].x, table.columns[cCliente].left() + 2);
    }

    void rowsOfADay() {
        // Zeta, then alfa, then an unknown client: sorted alfa, Zeta ("#99" sorts as no name
        // first); ties keep the service's order; entries outside the month's days are left out.
        const std::vector<Rec> entries{
            entry("2025-03-05", 1, {{"cantiere_id", 10}, {"note", "primo Zeta"}}),
            entry("2025-03-05", 2, {{"cantiere_id", 77}}),
            entry("2025-03-05", 1, {{"cantiere_id", 11}}),
            entry("2025-03-05", 99),
            entry("2025-03-32", 1),
            entry("2025-03-00", 1),
            entry("2025-03-5", 1),
            entry("2025-03-xx", 1),
        };
        const auto rows =
            buildRigheRegistroMensile(entries, kClienti, kCantieri, QDate(2025, 3, 9));
        QCOMPARE(rows.size(), std::size_t(31 - 1 + 4));
        QStringList day5;
        for (std::size_t i = 4; i < 8; ++i) day5 << rows[i].cliente + " / " + rows[i].commessa;
        QCOMPARE(day5,
                 (QStringList{"#99 / ", "alfa restauri / #77", "Zeta Costruzioni / Cantiere Nord",
                              "Zeta Costruzioni / Via Roma 12"}));
        QCOMPARE(rows[3].data, QStringLiteral("2025-03-04"));
        QCOMPARE(rows[8].data, QStringLiteral("2025-03-06"));
        QVERIFY(rows[3].cliente.isEmpty() && rows[3].totaleGiornata == 0);
    }

    void cellsAsTheServiceComputedThem() {
        // The service's amounts are printed as given (240.4 is not 7.5 × 30); rates and
        // amounts with two decimals, hours with up to two, km with at most one; a negative
        // amount keeps its sign, negative hours and km leave their cells empty; a number sent
        // as text counts.
        const std::vector<Rec> entries{
            entry("2025-03-03", 1,
                  {{"cantiere_id", 10},
                   {"ore_lavoro", 7.5},
                   {"tariffa_lavoro", 30},
                   {"compenso_lavoro", 240.4},
                   {"ore_viaggio", 1.255},
                   {"tariffa_viaggio", "25.5"},
                   {"compenso_viaggio", 32.01},
                   {"km", 12.25},
                   {"rimborso_km_totale", 4.9},
                   {"totale_giornata", 12345.6}}),
            entry("2025-03-04", 2,
                  {{"ore_lavoro", -2},
                   {"km", -10},
                   {"compenso_lavoro", -12.5},
                   {"totale_giornata", -12.5}}),
        };
        auto pdf = registro(entries, QDate(2025, 3, 1));
        const DrawnTable table = readTable(*pdf, 0, cCliente);
        const DrawnRow& full = table.rows[2];
        const QStringList expected{"LUN - 03",      "Zeta Costruzioni",
                                   "Cantiere Nord", "7,5",
                                   "30,00",         "240,40",
                                   "1,26",          "25,50",
                                   "32,01",         "12,3",
                                   "4,90",          "12.345,60"};
        QCOMPARE(full.cells, expected);
        const DrawnRow& negative = table.rows[3];
        QCOMPARE(negative.cells, (QStringList{"MAR - 04", "alfa restauri", "", "", "", "-12,50", "",
                                              "", "", "", "", "-12,50"}));
        // The day total is bold in a row of normal texts.
        for (const PdfTextOp& op : full.ops) {
            const bool total = op.text == QStringLiteral("12.345,60");
            QCOMPARE(op.style, total ? QStringLiteral("bold") : QStringLiteral("normal"));
        }
        // Totals: sums where they mean something, the rates' columns empty.
        const DrawnRow& totals = table.rows.back();
        QCOMPARE(totals.cells, (QStringList{"", "TOTALI", "", "5,5", "", "227,90", "1,26", "",
                                            "32,01", "2,3", "4,90", "12.333,10"}));
        for (const PdfTextOp& op : totals.ops) {
            QCOMPARE(op.style, QStringLiteral("bold"));
            QCOMPARE(op.fontSize, 8.0);
        }
    }

    void longNamesCut() {
        auto pdf = registro({entry("2025-03-03", 3, {{"cantiere_id", 11}})}, QDate(2025, 3, 1));
        const DrawnTable table = readTable(*pdf, 0, cCliente);
        const QString name = table.rows[2].at(cCliente);
        QVERIFY2(name.endsWith(QStringLiteral("…")), qPrintable(name));
        QVERIFY(kClienti[3].startsWith(name.chopped(1)));
        const PdfTextOp& op = table.rows[2].ops[1];
        QCOMPARE(op.x, table.columns[cCliente].left() + 2);
        QVERIFY(op.x + op.width <= table.columns[cCliente].right() - 2 + kEps);
        // The columns beyond the base widths: the name columns share what the page has left.
        QVERIFY(qAbs(table.columns[cCliente].width() - 48.5) < kEps);
        QVERIFY(qAbs(table.columns[cCommessa].width() - 46.5) < kEps);
        QCOMPARE(table.columns.front().left(), 9.0);
        QVERIFY(qAbs(table.columns.back().right() - 288) < kEps);
    }

    void rowLayout_data() {
        QTest::addColumn<double>("available");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("font");
        QTest::newRow("upper limit") << 58.0 << 10 << 5.8 << 8.0;
        QTest::newRow("more room stays at the upper limit") << 150.0 << 10 << 5.8 << 8.0;
        QTest::newRow("between") << 43.5 << 10 << 4.35 << 6.0;
        QTest::newRow("lower limit: font at its own limit") << 32.0 << 10 << 3.2 << 5.5;
        QTest::newRow("less room stays at the lower limit") << 100.0 << 62 << 3.2 << 5.5;
        QTest::newRow("no rows") << 150.0 << 0 << 5.8 << 8.0;
    }
    void rowLayout() {
        QFETCH(double, available);
        QFETCH(int, rows);
        QFETCH(double, height);
        QFETCH(double, font);
        const RegistroRowLayout layout = registroRowLayout(available, std::size_t(rows));
        QVERIFY(qAbs(layout.height - height) < kEps);
        QVERIFY(qAbs(layout.fontSize - font) < kEps);
    }

    void rowsShareThePage() {
        // With room to spare on the way down, the rows share it: the totals end on the bottom
        // margin, every row is as high as the others, and zebra fills every other row.
        const QDate march(2025, 3, 1);
        auto pdf = registro(busyMonth(march, 1), march);
        QCOMPARE(pdf->getNumberOfPages(), 1);
        const DrawnTable table = readTable(*pdf, 0, cCliente);
        QCOMPARE(table.rows.size(), std::size_t(32));

        // The header: each label wrapped to its column in white bold 7 pt, left in the name
        // columns and centred in the others; the row as high as its longest label needs.
        QStringList labels(12);
        for (const PdfOp& op : pdf->operations(0)) {
            const auto* text = std::get_if<PdfTextOp>(&op);
            if (text == nullptr || text->y <= table.columns[0].top() ||
                text->y >= table.columns[0].bottom())
                continue;
            QCOMPARE(text->color, QColor(Qt::white));
            QCOMPARE(text->fontSize, 7.0);
            for (int c = 0; c < 12; ++c) {
                const QRectF& cell = table.columns[std::size_t(c)];
                if (text->x >= cell.left() && text->x < cell.right()) {
                    labels[c] = (labels[c] + ' ' + text->text).trimmed();
                    const bool left = c == cCliente || c == cCommessa;
                    QVERIFY(qAbs((left ? text->x - cell.left() - 2
                                       : text->x + text->width / 2 - cell.center().x())) < kEps);
                }
            }
        }
        QCOMPARE(labels, (QStringList{"DATA", "CLIENTE", "COMMESSA", "ORE LAVORO", "TARIFFA €/h",
                                      "COMPENSO LAVORO €", "ORE VIAGGIO", "TARIFFA VIAGGIO €/h",
                                      "COMPENSO VIAGGIO €", "KM", "RIMBORSO KM €", "TOTALE €"}));
        QVERIFY(qAbs(table.columns[0].height() - (2 * 2.8 + 2.5)) < kEps);

        std::vector<QRectF> zebra;
        std::vector<QRectF> totals;
        for (const PdfRectOp& rect : table.rects) {
            if (rect.fill && rect.fillColor == QColor(240, 244, 248))
                zebra.push_back(rect.box);
            if (rect.fill && rect.fillColor == QColor(230, 230, 230))
                totals.push_back(rect.box);
        }
        QCOMPARE(zebra.size(), std::size_t(16));
        const double r = zebra[0].height();
        QVERIFY(r > 3.2 && r < 5.8);
        QVERIFY(qAbs(zebra[1].top() - zebra[0].top() - 2 * r) < kEps);
        QVERIFY(qAbs(zebra[0].top() - table.columns[0].bottom()) < kEps);
        QCOMPARE(totals.size(), std::size_t(12));
        QVERIFY(qAbs(totals[0].bottom() - (210 - 9)) < 1e-6);
        QVERIFY(qAbs(totals[0].top() - (table.columns[0].bottom() + 31 * r)) < 1e-6);
        const double font = table.rows[0].ops[0].fontSize;
        QVERIFY(qAbs(font - r / 5.8 * 8) < kEps);
    }

    void longMonthGoesOn_data() {
        // With this header the first page holds 48 rows of the smallest height (153.9 mm under
        // its header row), a further page 57 (183.9 mm).
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("lastPageRows");
        QTest::newRow("62 rows") << 62 << 2 << 14;
        QTest::newRow("the last row takes the totals over") << 48 << 2 << 1;
        QTest::newRow("more rows than the smallest height allows on one page") << 209 << 4 << 47;
    }
    void longMonthGoesOn() {
        QFETCH(int, rowCount);
        QFETCH(int, pages);
        QFETCH(int, lastPageRows);
        const QDate march(2025, 3, 1);
        // One entry a day, then the rest spread over the days in turn.
        std::vector<Rec> entries;
        for (int n = 0; n < rowCount; ++n) {
            const QByteArray iso = QDate(2025, 3, 1 + n % 31).toString(Qt::ISODate).toLatin1();
            entries.push_back(entry(iso.constData(), 1 + n % 3,
                                    {{"ore_lavoro", 8}, {"totale_giornata", 240.5 + n}}));
        }
        const auto rows = buildRigheRegistroMensile(entries, kClienti, kCantieri, march);
        auto pdf = registro(entries, march);
        QCOMPARE(pdf->getNumberOfPages(), pages);

        // Every row once, in order, at the smallest height; nothing below the bottom margin;
        // each page under its own header row.
        const std::vector<DrawnRow> drawn = entryRows(*pdf);
        QCOMPARE(drawn.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(drawn[i].at(cData), _fmtData(rows[i].data));
            QCOMPARE(drawn[i].ops.front().fontSize, 5.5);
        }
        double sum = 0;
        for (const auto& row : rows) sum += row.totaleGiornata;
        for (int page = 0; page < pages; ++page) {
            const DrawnTable table = readTable(*pdf, page, cCliente);
            QCOMPARE(table.columns.size(), std::size_t(12));
            QVERIFY2(table.lowest <= 210 - 9 + kEps, qPrintable(QString::number(table.lowest)));
            QCOMPARE(table.hasTotals(), page == pages - 1);
            if (page > 0) {
                QCOMPARE(table.columns[0].top(), 9.0);
            }
            if (page == pages - 1) {
                // The totals under the last rows, with the month's sums.
                QCOMPARE(int(table.rows.size()), lastPageRows + 1);
                QCOMPARE(table.rows.back().at(cTotale), itNum(sum, 2, 2));
            }
        }
        // The first page is filled as far as the smallest rows allow.
        const DrawnTable first = readTable(*pdf, 0, cCliente);
        QVERIFY(first.lowest > 210 - 9 - 3.2 - 6);
    }

    void badDateFailsTheDocument() {
        // A day that reads as a day of the month but is no plain ISO date: the register is not
        // drawn, and the failure says which.
        const std::vector<Rec> entries{entry("2025-03-03", 1), entry("2025-03-15T08:00:00", 2)};
        try {
            runTask(generaRegistroMensilePdf(entries, company(), kClienti, kCantieri,
                                             QDate(2025, 3, 1)));
            QFAIL("the register was generated");
        } catch (const DataError& error) {
            QVERIFY(error.detail().contains(QStringLiteral("2025-03-15T08:00:00")));
            QVERIFY(!error.message().isEmpty());
        }
    }

    void registerFile() {
        const QDate march(2025, 3, 1);
        UserCompany withLogo = company();
        withLogo.logoUrl = dataUrlLogo();
        std::vector<Rec> entries = busyMonth(march, 1);
        entries.push_back(entry("2025-03-03", 2, {{"cantiere_id", 12}, {"totale_giornata", 99}}));
        const QByteArray bytes =
            runTask(generaRegistroMensilePdf(entries, withLogo, kClienti, kCantieri, march));
        savePdfShot(bytes, QStringLiteral("registro_mensile.pdf"));
        ReadBack back(bytes);
        QCOMPARE(back.document.pageCount(), 1);
        QCOMPARE(back.document.pagePointSize(0).toSize(), QSize(842, 595));
        const QString text = back.text(0);
        for (const char* expected :
             {"Edil Ferri S.r.l.", "REGISTRO LAVORO", "MESE", "Marzo 2025", "COMMESSA", "TOTALE €",
              "alfa restauri", "LUN - 03", "TOTALI", "5520,78"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        // A long month, as its pages come out of the file.
        std::vector<Rec> many = busyMonth(march, 2);
        many.insert(many.end(), entries.begin(), entries.begin() + 20);
        const QByteArray longer =
            runTask(generaRegistroMensilePdf(many, withLogo, kClienti, kCantieri, march));
        savePdfShot(longer, QStringLiteral("registro_mensile_lungo.pdf"));
        ReadBack pages(longer);
        QCOMPARE(pages.document.pageCount(), 2);
        QCOMPARE(pages.document.pagePointSize(1).toSize(), QSize(842, 595));
        QVERIFY(!pages.text(0).contains(QStringLiteral("TOTALI")));
        QVERIFY(pages.text(1).contains(QStringLiteral("TOTALI")));
        QVERIFY(pages.text(1).contains(QStringLiteral("LUN - 31")));
        QVERIFY(pages.text(1).contains(QStringLiteral("COMPENSO")));
        if (const auto laidOut = pdftotext(longer, 2)) {
            QVERIFY(laidOut->contains(QStringLiteral("TOTALI")));
            QVERIFY(!laidOut->contains(QStringLiteral("REGISTRO LAVORO")));
        }
    }

    // ---- The hour sheet ----

    void routeText_data() {
        QTest::addColumn<Json>("entries");
        QTest::addColumn<QString>("text");
        QTest::newRow("the head office beside a site is dropped")
            << Json::array({{{"cantiere_id", 12}}, {{"cantiere_id", 10}}}) << "Cantiere Nord";
        QTest::newRow("the head office alone stays")
            << Json::array({{{"cantiere_id", 12}}, {{"cantiere_id", 12}}}) << "Sede";
        QTest::newRow("two sites, each once, in the order met")
            << Json::array({{{"cantiere_id", 11}}, {{"cantiere_id", 10}}, {{"cantiere_id", 11}}})
            << "Via Roma 12-Cantiere Nord";
        QTest::newRow("Altro is no place") << Json::array({{{"tipo_luogo", "Altro"}},
                                                           {{"tipo_luogo", "Magazzino"}},
                                                           {{"tipo_luogo", " altro "}}})
                                           << "Magazzino";
        QTest::newRow("the same place twice")
            << Json::array({{{"tipo_luogo", "Magazzino"}}, {{"tipo_luogo", "Magazzino"}}})
            << "Magazzino; Magazzino";
        QTest::newRow("sites and places")
            << Json::array(
                   {{{"cantiere_id", 10}, {"tipo_luogo", "In sede "}}, {{"tipo_luogo", ""}}})
            << "Cantiere Nord — In sede ";
        QTest::newRow("sites without places")
            << Json::array({{{"cantiere_id", 10}}}) << "Cantiere Nord";
        QTest::newRow("a site not in the map, no place")
            << Json::array({{{"cantiere_id", 55}}}) << "";
    }
    void routeText() {
        QFETCH(Json, entries);
        QFETCH(QString, text);
        std::vector<Rec> records;
        for (Json& each : entries) {
            each["data"] = "2025-03-07";
            records.push_back(Rec::of(each));
        }
        const auto days = aggregaModuloOre(records, kCantieri);
        QCOMPARE(days.size(), std::size_t(1));
        QCOMPARE(trattaLuogo(days.at(7)), text);
    }

    void hourSheetDays() {
        // April: 30 rows; the 2nd sums two entries; the 31st of another month and an entry
        // without a day are not shown and not added up.
        const std::vector<Rec> entries{
            entry("2025-04-02", 1,
                  {{"ore_lavoro", 4}, {"km", 10}, {"cantiere_id", 12}, {"tipo_luogo", "Altro"}}),
            entry("2025-04-02", 1,
                  {{"ore_lavoro", 3.5}, {"km", 12.5}, {"ore_viaggio", 0.75}, {"cantiere_id", 10}}),
            entry("2025-04-03", 1, {{"ore_lavoro", "8"}, {"tipo_luogo", "Magazzino"}}),
            entry("2025-04-31", 1, {{"ore_lavoro", 6}}),
            entry("2025-04-00", 1, {{"ore_lavoro", 6}}),
            entry("2025-04", 1, {{"ore_lavoro", 6}}),
        };
        const auto days = aggregaModuloOre(entries, kCantieri);
        QCOMPARE(days.size(), std::size_t(3));  // 2, 3 and 31
        auto pdf = JsPdf::createNow();
        drawModuloOre(*pdf, days, company(), std::nullopt, std::nullopt,
                      Cliente::of(Json{{"id", 1}, {"nome_ragione_sociale", "Zeta Costruzioni"}}),
                      QStringLiteral("Aprile 2025"), 30);
        QCOMPARE(pdf->getNumberOfPages(), 1);
        const DrawnTable table = readTable(*pdf, 0, sGiorno);
        QCOMPARE(table.columns.size(), std::size_t(6));
        QCOMPARE(table.rows.size(), std::size_t(31));
        for (int day = 1; day <= 30; ++day)
            QCOMPARE(table.rows[day - 1].at(sGiorno), QString::number(day));
        QCOMPARE(table.rows[1].cells,
                 (QStringList{"2", "7,5", "22,5", "0,75", "Cantiere Nord", ""}));
        QCOMPARE(table.rows[2].cells, (QStringList{"3", "8", "", "", "Magazzino", ""}));
        QCOMPARE(table.rows[0].ops.size(), std::size_t(1));  // a free day: its number only
        QCOMPARE(table.rows.back().cells, (QStringList{"TOTALI", "15,5", "22,5", "0,75", "", ""}));

        // The geometry the form is printed with: columns, rows, zebra on even days, and the
        // signature boxes 3 mm under the totals.
        const double widths[] = {12, 17, 17, 17, 66.88, 54.72};
        for (std::size_t c = 0; c < 6; ++c)
            QVERIFY(qAbs(table.columns[c].width() - widths[c]) < kEps);
        QCOMPARE(table.columns[0].left(), 12.7);
        const double top = table.columns[0].bottom();
        std::vector<QRectF> zebra;
        QRectF totals;
        for (const PdfRectOp& rect : table.rects) {
            if (rect.fill && rect.fillColor == QColor(240, 244, 248))
                zebra.push_back(rect.box);
            if (rect.fill && rect.fillColor == QColor(230, 230, 230))
                totals = rect.box;
        }
        QCOMPARE(zebra.size(), std::size_t(15));
        QVERIFY(qAbs(zebra[0].top() - (top + 5.4)) < kEps);
        QVERIFY(qAbs(totals.top() - (top + 30 * 5.4)) < kEps);
        QCOMPARE(totals.height(), 6.5);
        bool boxes = false;
        for (const PdfOp& op : pdf->operations(0)) {
            const auto* text = std::get_if<PdfTextOp>(&op);
            if (text && text->text == QStringLiteral("FIRMA OPERATORE")) {
                QVERIFY(qAbs(text->y - (totals.top() + 9.5 + 3.3)) < kEps);
                boxes = true;
            }
        }
        QVERIFY(boxes);
        QVERIFY(table.lowest < 297);
    }

    void emptyHourSheet() {
        auto pdf = JsPdf::createNow();
        drawModuloOre(*pdf, {}, company(), std::nullopt, std::nullopt, Cliente(),
                      QStringLiteral("Febbraio 2025"), 28);
        const DrawnTable table = readTable(*pdf, 0, sGiorno);
        QCOMPARE(table.rows.size(), std::size_t(29));
        QCOMPARE(table.rows.back().cells, (QStringList{"TOTALI", "0", "0", "0", "", ""}));
    }

    void hourSheetFile() {
        // Over the stand-in: the operator's signature from the Microsoft 365 account's
        // OneDrive, in the operator's box; one portrait page.
        test::ServiceSession session;
        QVERIFY(session.signIn());
        auto& store = session.service.service().store();
        store.area(QStringLiteral("connectors"))["googleDrive"]["accounts"]["4"] = Json::array();
        store.area(QStringLiteral("connectors"))["microsoft365"]["accounts"]["4"] =
            Json::array({{{"id", 5}, {"status", "attivo"}}});
        QImage signature(QSize(600, 300), QImage::Format_RGB32);
        signature.fill(Qt::white);
        for (int x = 100; x < 500; ++x) signature.setPixel(x, 150 + (x % 40) - 20, qRgb(0, 0, 90));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        signature.save(&buffer, "PNG");
        store.area(QStringLiteral("onedrive"))["drives"]["5"] = Json::array(
            {{{"id", "d1"},
              {"name", "DOCUMENTI"},
              {"children", Json::array({{{"id", "f1"},
                                         {"name", "FIRMA DIGITALE.png"},
                                         {"file", {{"mimeType", "image/png"}}},
                                         {"contentBase64", png.toBase64().toStdString()}}})}}});

        UserCompany withLogo = company();
        withLogo.logoUrl = dataUrlLogo();
        std::vector<Rec> entries = busyMonth(QDate(2025, 3, 1), 1);
        entries.push_back(entry("2025-03-04", 1, {{"cantiere_id", 12}, {"ore_lavoro", 1.5}}));
        const QByteArray bytes = runTask(generaModuloOrePdf(
            session.client.get(), session.container->read(signatureLookupProvider), entries,
            withLogo, Cliente::of(Json{{"id", 1}, {"nome_ragione_sociale", "Zeta Costruzioni"}}),
            kCantieri, QStringLiteral("Marzo 2025"), 31, qint64(5)));
        savePdfShot(bytes, QStringLiteral("modulo_ore.pdf"));
        ReadBack back(bytes);
        QCOMPARE(back.document.pageCount(), 1);
        QCOMPARE(back.document.pagePointSize(0).toSize(), QSize(595, 842));
        const QString text = back.text(0);
        for (const char* expected :
             {"MODULO ORE", "Marzo 2025", "Zeta Costruzioni", "TRATTA / LUOGO / COMMESSA",
              "FIRMA OPERATORE", "FIRMA CLIENTE", "TOTALI", "169,5"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        if (const auto laidOut = pdftotext(bytes, 1)) {
            // The 4th: 8 + 1.5 hours, the head office dropped beside the other site.
            QVERIFY2(laidOut->contains(QRegularExpression(QStringLiteral(
                         "\\n\\s*4\\s+9,5\\s+14,2\\s+0,5\\s+Via Roma 12 — Cantiere"))),
                     qPrintable(*laidOut));
        }
        // The logo and the signature are the page's two images.
        if (const auto listed = poppler("pdfimages", bytes, {"-list"})) {
            // Two heading lines, then one line per image.
            QCOMPARE(listed->split('\n', Qt::SkipEmptyParts).size(), 2 + 2);
        }
    }
};

VELLUTARA_TEST_MAIN(TestRegistroPdf)
#include "tst_registro_pdf.moc"
