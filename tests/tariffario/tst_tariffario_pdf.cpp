// The printed price list: the texts that name it, the number and price cells, the cell
// fitting, then the document as drawn (title size, headings, table header, row heights, page
// breaks, footers) read from the recorded operations, and its bytes read back as a PDF.

#include "core/app_fonts.h"
#include "core/jspdf.h"
#include "core/pdf_helpers.h"
#include "core/tariffario_pdf.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "test_wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QTest>

using namespace vellutara;
using test::runTask;
namespace tp = vellutara::tariffario_pdf;

namespace {

// outputReadsBack looks for this name on the first page, so the two change together.
UserCompany letterheadCompany() {
    return UserCompany{.slug = QStringLiteral("edil"),
                       .name = QStringLiteral("Edil Ferri S.r.l."),
                       .piva = QStringLiteral("01234567890"),
                       .sedeLegale = QStringLiteral("Via Roma 1, Bergamo")};
}

Cliente cliente(const char* nome, const char* email = "ufficio@esempio.it") {
    return Cliente::of(Json{{"id", 7}, {"nome_ragione_sociale", nome}, {"email", email}});
}

// The cliente_id is the id that cliente() gives, so a site and a client made here belong together.
Cantiere cantiere(const char* nome) {
    return Cantiere::of(Json{{"id", 4}, {"cliente_id", 7}, {"nome", nome}});
}

Rec voce(Json fields) {
    return Rec::of(std::move(fields));
}

// Copies the text operations of one page, counted from 0, in the order they were drawn.
std::vector<PdfTextOp> texts(const JsPdf& pdf, int page) {
    std::vector<PdfTextOp> found;
    for (const PdfOp& op : pdf.operations(page)) {
        if (const auto* text = std::get_if<PdfTextOp>(&op))
            found.push_back(*text);
    }
    return found;
}

std::vector<PdfRectOp> rects(const JsPdf& pdf, int page) {
    std::vector<PdfRectOp> found;
    for (const PdfOp& op : pdf.operations(page)) {
        if (const auto* rect = std::get_if<PdfRectOp>(&op))
            found.push_back(*rect);
    }
    return found;
}

// Matches the whole text of one operation, so a text wrapped over several lines is not found by
// its full wording. Null when nothing matches, which the tests also use to show that a text is
// absent.
const PdfTextOp* textNamed(const std::vector<PdfTextOp>& all, const QString& text) {
    for (const PdfTextOp& op : all) {
        if (op.text == text)
            return &op;
    }
    return nullptr;
}

// The rows' outlines of the Voce column (stroked, not filled, 0.2 mm), top to bottom.
std::vector<QRectF> voceCells(const JsPdf& pdf, int page) {
    std::vector<QRectF> cells;
    for (const PdfRectOp& rect : rects(pdf, page)) {
        // Header cells start at the same left edge but are filled as well as stroked, so asking
        // for no fill leaves the body rows.
        if (!rect.fill && qFuzzyCompare(rect.box.x(), tp::kColumnLefts[0]))
            cells.push_back(rect.box);
    }
    return cells;
}

// Draws through tp::disegna because generaTariffarioPdf hands back bytes, while these tests need
// the recorded operations. With neither site nor client the document is the general price list.
std::unique_ptr<JsPdf> drawn(const std::vector<Rec>& voci,
                             std::optional<Cantiere> site = std::nullopt,
                             std::optional<Cliente> client = std::nullopt) {
    auto pdf = JsPdf::createNow();
    tp::disegna(*pdf, voci, letterheadCompany(), std::nullopt, site, client);
    return pdf;
}

}  // namespace

// Checks the price list at three depths: text functions called directly, operations recorded while
// drawing, and the finished bytes. Positions and heights are in millimetres, font sizes in points.
class TestTariffarioPdf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. If the fonts cannot be registered, Qt Test runs none of
    // the tests, so no width is measured without them.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // Together the rows pin the format: at most two decimals, no trailing zeros, a comma before
    // the decimals and a point between thousands. So 12.0 gives "12" and 27.456 gives "27,46".
    void numbers_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("one decimal") << 12.5 << "12,5";
        QTest::newRow("four digits are grouped") << 1234.5 << "1.234,5";
        QTest::newRow("millions") << 1000000.0 << "1.000.000";
        QTest::newRow("rounded to two decimals") << 27.456 << "27,46";
        QTest::newRow("cents") << 0.55 << "0,55";
    }
    void numbers() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(tp::num(value), text);
    }

    // The Prezzo cell, and what the Unità and Note cells show beside it.
    void priceCell_data() {
        // A Json column works only because table_metatypes.h declares the type as a metatype.
        QTest::addColumn<Json>("fields");
        QTest::addColumn<QString>("prezzo");
        QTest::addColumn<QString>("unita");
        QTest::addColumn<QString>("note");
        // A unit that starts with "%" shows twice: its sign joins the number in Prezzo, and the
        // full unit stays in Unità.
        QTest::newRow("percent unit") << Json{{"prezzo", 20}, {"unita", "%"}} << "20%"
                                      << "%"
                                      << "";
        QTest::newRow("percent per hour") << Json{{"prezzo", 20}, {"unita", "%/H"}} << "20%"
                                          << "%/H"
                                          << "";
        QTest::newRow("other unit stays in its column")
            << Json{{"prezzo", 20}, {"unita", "h"}, {"note", "feriali"}} << "20"
            << "h"
            << "feriali";
        // A missing unit prints a dash, while a missing note leaves its cell empty.
        QTest::newRow("no unit") << Json{{"prezzo", 1250.5}} << "1.250,5"
                                 << "—"
                                 << "";
        QTest::newRow("numeric text price") << Json{{"prezzo", "38.5"}} << "38,5"
                                            << "—"
                                            << "";
        // The note moves into the Prezzo cell and its own cell goes empty, so it is not printed
        // twice.
        QTest::newRow("note stands in for the price")
            << Json{{"prezzo", nullptr}, {"note", "a carico cliente"}} << "a carico cliente"
            << "—"
            << "";
        // An empty note counts as no note, so Prezzo falls back to the dash.
        QTest::newRow("neither price nor note") << Json{{"note", ""}} << "—"
                                                << "—"
                                                << "";
    }
    void priceCell() {
        QFETCH(Json, fields);
        QFETCH(QString, prezzo);
        QFETCH(QString, unita);
        QFETCH(QString, note);
        // The table rows leave the description out; it is added here so that each drawn row has
        // one.
        fields["voce"] = "Voce di prova";
        QCOMPARE(tp::formatPrezzo(voce(fields)), prezzo);

        const auto pdf = drawn({voce(fields)});
        const std::vector<PdfTextOp> all = texts(*pdf, 0);
        // Finds a cell's text by its left edge, the column's left plus the inset. Bold text
        // starting at the same x is left out, and wrapped lines are joined with spaces, so a note
        // broken over two lines still compares as one. A cell with no text gives an empty string.
        const auto at = [&](int column) {
            QStringList found;
            for (const PdfTextOp& op : all) {
                if (qFuzzyCompare(op.x, tp::kColumnLefts[column] + tp::kCellInset) &&
                    op.style == u"normal")
                    found << op.text;
            }
            return found.join(QLatin1Char(' '));
        };
        QCOMPARE(at(1), unita);
        QCOMPARE(at(2), prezzo);
        QCOMPARE(at(3), note);
    }

    // The three texts differ in their separators: where the title has a dash or a slash, the file
    // name has a hyphen, as a slash would split a path.
    void names_data() {
        QTest::addColumn<bool>("site");
        QTest::addColumn<bool>("client");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mail");
        QTest::newRow("general") << false << false << "TARIFFARIO GENERALE"
                                 << "Tariffario generale.pdf"
                                 << "In allegato il tariffario generale.";
        QTest::newRow("client") << false << true << "TARIFFARIO — Rossi Marco"
                                << "Tariffario - Rossi Marco.pdf"
                                << "In allegato il tariffario per Rossi Marco.";
        QTest::newRow("site") << true << true << "TARIFFARIO — Rossi Marco / Bagno"
                              << "Tariffario - Rossi Marco - Bagno.pdf"
                              << "In allegato il tariffario per Rossi Marco / Bagno.";
        // The site alone is enough for the form with both names. The client's name is then empty
        // but its separators stay, hence the double spaces.
        QTest::newRow("site without its client") << true << false << "TARIFFARIO —  / Bagno"
                                                 << "Tariffario -  - Bagno.pdf"
                                                 << "In allegato il tariffario per  / Bagno.";
    }
    void names() {
        QFETCH(bool, site);
        QFETCH(bool, client);
        QFETCH(QString, title);
        QFETCH(QString, file);
        QFETCH(QString, mail);
        // The optionals are built here from flags, so the table needs no metatype for either
        // record.
        const std::optional<Cantiere> s = site ? std::optional(cantiere("Bagno")) : std::nullopt;
        const std::optional<Cliente> c =
            client ? std::optional(cliente("Rossi Marco")) : std::nullopt;
        QCOMPARE(tp::titolo(s, c), title);
        QCOMPARE(tp::nomeFile(s, c), file);
        QCOMPARE(tp::testoMail(s, c), mail);
    }

    // Only a single word wider than the cell makes the size shrink: to the largest half point
    // at which it fits, and never below 6 pt.
    void cellFitting() {
        auto pdf = JsPdf::createNow();
        // The room for text is the column less the inset on both sides.
        const double width = tp::kColumnWidths[2] - 2 * tp::kCellInset;
        // Each word fits by itself, so the text wraps and keeps the starting 9 pt.
        const tp::FittedCell words = tp::fitWrapped(
            *pdf, QStringLiteral("una nota lunga fatta di parole brevi che vanno a capo"), width);
        QCOMPARE(words.fontSize, 9.0);
        QVERIFY(words.lines.size() > 2);

        const QString word = QStringLiteral("Impermeabilizzazione");
        const tp::FittedCell shrunk = tp::fitWrapped(*pdf, word, width);
        QVERIFY(shrunk.fontSize < 9.0 && shrunk.fontSize >= 6.0);
        // Proves that the size is the largest that fits without fixing its value: the word fits at
        // the size found and is too wide half a point above it. A result of 8.5 would thus be
        // tested again at 9.
        pdf->setFontSize(shrunk.fontSize);
        QVERIFY(pdf->getTextWidth(word) <= width);
        pdf->setFontSize(shrunk.fontSize + 0.5);
        QVERIFY(pdf->getTextWidth(word) > width);

        // At the 6 pt floor the word stays whole on one line instead of being broken.
        const tp::FittedCell tooLong = tp::fitWrapped(
            *pdf, QStringLiteral("Sovraimpermeabilizzazionecontrotettoventilato"), width);
        QCOMPARE(tooLong.fontSize, 6.0);
        QCOMPARE(tooLong.lines.size(), 1);
    }

    // The title starts at 16 pt and loses a point at a time while wider than the usable
    // width, stopping at 10.
    void titleSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("size");
        QTest::newRow("short") << "Rossi Marco" << 16.0;
        QTest::newRow("never below 10") << QString(120, QLatin1Char('W')) << 10.0;
    }
    void titleSize() {
        QFETCH(QString, name);
        QFETCH(double, size);
        // Holds the UTF-8 bytes that cliente() reads through its const char* parameter.
        const QByteArray utf8 = name.toUtf8();
        const auto pdf = drawn({voce({{"voce", "x"}})}, std::nullopt, cliente(utf8.constData()));
        const PdfTextOp* title = textNamed(texts(*pdf, 0), QStringLiteral("TARIFFARIO — ") + name);
        QVERIFY(title);
        QCOMPARE(title->fontSize, size);
        QCOMPARE(title->style, QStringLiteral("bold"));
        // Centred on the page.
        QVERIFY(qAbs(title->x + title->width / 2 - 105) < 0.01);
    }
    void titleShrinksToTheFirstSizeThatFits() {
        auto probe = JsPdf::createNow();
        // The title is drawn in bold, so the probe must measure in bold for its widths to match.
        probe->setFont(QStringLiteral("bold"));
        // A name that needs between 13 and 14 pt: too wide at 14, fits at 13.
        QString name = QStringLiteral("Condominio");
        // Captures `name` by reference, so each call measures the name as grown so far. It also
        // leaves the probe at the size asked for.
        const auto width = [&](double size) {
            probe->setFontSize(size);
            return probe->getTextWidth(QStringLiteral("TARIFFARIO — ") + name);
        };
        while (width(14) <= tp::kUsable) name += QStringLiteral(" Betulle");
        // The name grows by a whole word at a time and could jump past what fits at 13 pt. This
        // check rules that out, leaving 13 as the one right answer: too wide at 14, fitting at 13.
        QVERIFY(width(13) <= tp::kUsable);
        const QByteArray utf8 = name.toUtf8();
        const auto pdf = drawn({voce({{"voce", "x"}})}, std::nullopt, cliente(utf8.constData()));
        const PdfTextOp* title = textNamed(texts(*pdf, 0), QStringLiteral("TARIFFARIO — ") + name);
        QVERIFY(title);
        QCOMPARE(title->fontSize, 13.0);
    }

    // Headings and the grey header once per group, rows 7, 11 and 15 mm high by their widest
    // cell, groups in the order of their first item, 6 mm between groups.
    void groupsAndRows() {
        // Long enough for two lines in the Voce column. A row is 3 mm plus 4 mm for each line of
        // its tallest cell: 7 for one line, 11 for two, 15 for three.
        const QString twoLines = QStringLiteral(
            "Ponteggio tubo-giunto montato compreso "
            "trasporto, montaggio e smontaggio a fine lavori");
        // The Noleggi item stands between the two Montaggio ones, so grouping has to bring items
        // together that are not neighbours. The drawn order is therefore voci[0], voci[2],
        // voci[1].
        const std::vector<Rec> voci{
            voce({{"categoria", "Montaggio"},
                  {"voce", "Tariffa oraria"},
                  {"unita", "€/ora"},
                  {"prezzo", 38}}),
            voce({{"categoria", "Noleggi"}, {"voce", twoLines.toStdString()}, {"prezzo", 12.8}}),
            voce({{"categoria", "Montaggio"},
                  {"voce", "Capocantiere"},
                  {"prezzo", 45},
                  {"note",
                   "solo su richiesta del committente con preavviso di una "
                   "settimana"}}),
        };
        const auto pdf = drawn(voci);
        QCOMPARE(pdf->getNumberOfPages(), 1);
        const std::vector<PdfTextOp> all = texts(*pdf, 0);
        const PdfTextOp* montaggio = textNamed(all, QStringLiteral("Montaggio"));
        const PdfTextOp* noleggi = textNamed(all, QStringLiteral("Noleggi"));
        QVERIFY(montaggio && noleggi);
        QCOMPARE(montaggio->style, QStringLiteral("bold"));
        QCOMPARE(montaggio->fontSize, 10.0);
        QCOMPARE(montaggio->color, QColor(60, 60, 60));
        QCOMPARE(montaggio->x, 12.7);

        const std::vector<QRectF> cells = voceCells(*pdf, 0);
        // Ends the test before the indexing below when a row is missing or one too many.
        QCOMPARE(cells.size(), std::size_t(3));
        // Montaggio: its two rows one under the other under the header (heading + 4 + 7).
        QCOMPARE(cells[0].top(), montaggio->y + 4 + 7);
        QCOMPARE(cells[0].height(), 7.0);
        // Measures the note by itself, to confirm that it takes three lines. Should the fonts or
        // the fitting change, this count fails and shows that the sample text no longer suits the
        // 15 mm expected below.
        const int noteLines = [&] {
            auto probe = JsPdf::createNow();
            return int(
                tp::fitWrapped(*probe, QString::fromStdString(voci[2].s("note").toStdString()), 41)
                    .lines.size());
        }();
        QCOMPARE(noteLines, 3);
        QCOMPARE(cells[1].top(), cells[0].bottom());
        QCOMPARE(cells[1].height(), 15.0);
        // Noleggi after a 6 mm gap, its two-line description 11 mm high.
        QCOMPARE(noleggi->y, cells[1].bottom() + 6);
        // The third outline is voci[1], whose two lines give 3 + 2 × 4 mm.
        QCOMPARE(cells[2].height(), 11.0);

        // One grey header per group: four filled cells 7 mm high each.
        int headerCells = 0;
        for (const PdfRectOp& rect : rects(*pdf, 0)) {
            if (rect.fill) {
                ++headerCells;
                QCOMPARE(rect.fillColor, QColor(220, 220, 220));
                QCOMPARE(rect.box.height(), 7.0);
                QVERIFY(rect.stroke);
            }
        }
        // Two groups of four columns. Any other filled rectangle on the page, such as a shaded
        // body row, would upset the count.
        QCOMPARE(headerCells, 8);
        int labels = 0;
        for (const PdfTextOp& op : all) labels += op.text == u"Prezzo" ? 1 : 0;
        QCOMPARE(labels, 2);
    }

    // A group whose heading would have less than 16 mm above the bottom starts a new page; a
    // row that does not fit goes on without repeating the header; every page is numbered.
    void pagesAndFooters() {
        // Forty rows of 7 mm need 280 mm, more than the 259.6 mm between 12.7 and 272.3, so the
        // first group must itself run over a page break. That puts a continued row, not a heading,
        // at the top of the second page.
        std::vector<Rec> voci;
        for (int at = 0; at < 60; ++at)
            voci.push_back(voce({{"categoria", at < 40 ? "Prima" : "Seconda"},
                                 {"voce", QStringLiteral("Voce %1").arg(at).toStdString()},
                                 {"prezzo", at}}));
        const auto pdf = drawn(voci);
        const int pages = pdf->getNumberOfPages();
        QVERIFY(pages >= 2);
        for (int page = 0; page < pages; ++page) {
            const std::vector<PdfTextOp> all = texts(*pdf, page);
            // The total comes from the finished document, so a footer numbered with any other
            // count is not found.
            const PdfTextOp* footer =
                textNamed(all, QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(pages));
            QVERIFY2(footer, qPrintable(QString::number(page)));
            QCOMPARE(footer->fontSize, 7.5);
            QCOMPARE(footer->color, QColor(120, 120, 120));
            // `x` is the text's left edge, so adding the width gives the right edge: the 210 mm
            // page less a 12.7 mm margin. The tolerance allows for the measured width.
            QVERIFY(qAbs(footer->x + footer->width - 197.3) < 0.01);
            QVERIFY(qAbs(footer->y - 290.3) < 0.01);
            // Rows end at 272.3 mm at the latest, well above the footer at 290.3. The tiny
            // allowance covers rounding in the summed row heights.
            for (const QRectF& cell : voceCells(*pdf, page)) QVERIFY(cell.bottom() <= 272.3 + 1e-9);
        }
        // The second page goes on from its top margin without a header.
        const std::vector<QRectF> second = voceCells(*pdf, 1);
        QVERIFY(!second.empty());
        // A repeated header would push the first row 7 mm down, to 19.7.
        QCOMPARE(second.front().top(), 12.7);
        QVERIFY(!textNamed(texts(*pdf, 1), QStringLiteral("TARIFFARIO GENERALE")));
    }
    void groupStartsOnANewPageWhenLittleRoomIsLeft() {
        // Fill the first page until the next heading would start less than 16 mm from the
        // bottom, then add one more group.
        std::vector<Rec> voci;
        int rows = 0;
        // Adds one row at a time and draws the whole list again, until the next heading falls in
        // the wanted band. One-line texts keep every row at 7 mm.
        for (;; ++rows) {
            voci.push_back(voce({{"categoria", "Prima"}, {"voce", "riga"}, {"prezzo", 1}}));
            const auto probe = drawn(voci);
            const std::vector<QRectF> cells = voceCells(*probe, 0);
            // Also ends the loop, which has no bound of its own: if the band were missed, the rows
            // would spill onto a second page and fail here.
            QCOMPARE(probe->getNumberOfPages(), 1);
            const double next = cells.back().bottom() + 6;
            // The next heading must fall above 256.3 and up to 265.3. That band is 9 mm wide and a
            // row adds 7, so the steps cannot jump over it.
            if (next + 16 > 272.3 && next + 7 <= 272.3)
                break;
        }
        voci.push_back(voce({{"categoria", "Seconda"}, {"voce", "dopo"}, {"prezzo", 2}}));
        const auto pdf = drawn(voci);
        // Rows step by 7 mm, so the loop stops with the next heading between 16 and 7 mm
        // above the bottom: room for the heading, none for its block.
        QVERIFY(!textNamed(texts(*pdf, 0), QStringLiteral("Seconda")));
        QCOMPARE(pdf->getNumberOfPages(), 2);
        const PdfTextOp* moved = textNamed(texts(*pdf, 1), QStringLiteral("Seconda"));
        QVERIFY(moved);
        // The heading sits right at the top margin; the 6 mm gap between groups is not carried
        // over to the new page.
        QCOMPARE(moved->y, 12.7);
    }

    // The bytes are a PDF whose text reads as the page shows it.
    void outputReadsBack() {
        // Every third item, from 0 on, goes to Montaggio, which is therefore drawn first. Item 0
        // puts that heading and the price "1.000" on the first page, and the 70 rows of at least 7
        // mm are too many for one page.
        std::vector<Rec> voci;
        for (int at = 0; at < 70; ++at)
            voci.push_back(voce({{"categoria", at % 3 == 0 ? "Montaggio in sede" : "Trasferta"},
                                 {"voce", QStringLiteral("Tariffa %1").arg(at).toStdString()},
                                 {"unita", "€/ora"},
                                 {"prezzo", 1000 + at}}));
        // The last item of the last group, so its text must be on the last page. Without a price,
        // its note is printed in the Prezzo cell.
        voci.push_back(voce({{"categoria", "Trasferta"},
                             {"voce", "Vitto e alloggio"},
                             {"note", "a carico cliente"}}));
        // The generator is a coroutine; runTask turns the event loop until it finishes, and throws
        // if it takes longer than the default wait.
        const QByteArray bytes = runTask(generaTariffarioPdf(
            voci, letterheadCompany(), cantiere("Bagno padronale"), cliente("Rossi Marco")));
        QVERIFY(bytes.startsWith("%PDF"));
        // Declared before the document, so it is destroyed after it: the document reads from this
        // device.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        QVERIFY(document.pageCount() >= 2);
        const QString first = document.getAllText(0).text();
        // The page total is taken from the PDF as read back, so the printed number must agree with
        // the pages really written.
        for (const QString& expected :
             {QStringLiteral("Edil Ferri S.r.l."),
              QStringLiteral("TARIFFARIO — Rossi Marco / Bagno padronale"),
              QStringLiteral("Montaggio in sede"), QStringLiteral("1.000"),
              QStringLiteral("Pagina 1 di %1").arg(document.pageCount())})
            QVERIFY2(first.contains(expected), qPrintable(expected));
        const QString last = document.getAllText(document.pageCount() - 1).text();
        QVERIFY(last.contains(QStringLiteral("a carico cliente")));

        // With this variable set to a folder, the PDF is also saved there to be looked at,
        // replacing an earlier copy. Unset or empty, nothing is written.
        const QString shots = qEnvironmentVariable("VELLUTARA_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QFile file(QDir(shots).filePath(QStringLiteral("tariffario.pdf")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }
};

// The class has Q_OBJECT inside a .cpp, so its moc output has to be included after it, as the last
// line does.
VELLUTARA_TEST_MAIN(TestTariffarioPdf)
#include "tst_tariffario_pdf.moc"
