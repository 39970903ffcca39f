// The printed quote: its figures (the discount shown, or folded into the prices with the
// lines adding up to the total), the payment terms, the header's positions for each kind of
// addressee and logo, the table flowing over pages (a long description split, a word longer
// than the column cut), the totals and the terms moved to pages of their own, the reminder
// band, the feet, and the finished file read back by QtPdf and pdftotext.
// With VELLUTARA_SHOTS set, the documents are written there as PDFs to look at.

#include "core/file_helpers.h"
#include "core/jspdf.h"
#include "core/preventivo_pdf.h"
#include "exact_amount_print.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "test_wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

// Tolerance in millimetres for comparing positions and widths. It is far below the 4 mm between
// two text lines, so onBaseline() cannot take a neighbouring line for the one asked for.
constexpr double kEps = 0.01;

// Builds one quote line under the keys used inside "righe_json". Quantity and price go in as
// numbers; the tests that need them as text, such as "2,5", write the object by hand.
Json riga(const QString& descrizione, double qta, double prezzo,
          const QString& unita = QStringLiteral("pz")) {
    return Json{{"descrizione", descrizione.toStdString()},
                {"unita", unita.toStdString()},
                {"quantita", qta},
                {"prezzoUnitario", prezzo}};
}

// Gives n lines "Voce 1" to "Voce n" of quantity 1, so at the default price the total is ten times
// n: 14 lines make 140 and 15 make 150, amounts the page break tests rely on. The short
// descriptions give rows of 10 mm, from which those tests work out where a page ends.
Json righe(int n, double prezzo = 10) {
    Json list = Json::array();
    for (int i = 1; i <= n; ++i) list.push_back(riga(QStringLiteral("Voce %1").arg(i), 1, prezzo));
    return list;
}

// A saved quote; `extra` overrides or adds keys.
Preventivo savedQuote(const Json& lines, Json extra = Json::object()) {
    // The lines are stored as JSON text inside the record, hence dump(). The discount is shown
    // unless `extra` says otherwise, so a test of folded prices has to pass "mostra_sconto" false.
    Json record{{"id", 7},
                {"numero", "12/2024"},
                {"titolo", "Bagno"},
                {"cliente_nome", "Alfa Costruzioni"},
                {"righe_json", lines.dump()},
                {"mostra_sconto", true}};
    // A null in `extra` is stored as a null and does not remove the key. figures() needs keys that
    // are really absent, so it builds its own record.
    for (auto it = extra.begin(); it != extra.end(); ++it) record[it.key()] = it.value();
    return Preventivo::of(record);
}

// The company used by every drawing test. Its name, VAT number, address, telephone and e-mail
// reappear joined by " - " in the foot of later pages, so a change here must be carried into the
// texts expected there. No logo is set; tests pass one to draw() or fill in logoUrl.
UserCompany azienda() {
    return UserCompany{.slug = QStringLiteral("edil"),
                       .name = QStringLiteral("Edil Ferri S.r.l."),
                       .piva = QStringLiteral("01234567890"),
                       .sedeLegale = QStringLiteral("Via Roma 1, Bergamo"),
                       .telefono = QStringLiteral("035 123456"),
                       .email = QStringLiteral("info@edilferri.it")};
}

// Encodes a plain rectangle of the given pixel size as PNG in memory. The buffer writes straight
// into `bytes` and has to be opened for writing before save() can use it.
QByteArray png(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(20, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A logo as the drawing code takes it, with the encoded bytes and the decoded picture both made
// from the same PNG. The tests choose the pixel size for its proportions: 400 × 100 is printed
// four times as wide as high.
ImageAsset logo(QSize size) {
    const QByteArray bytes = png(size);
    return ImageAsset{bytes, size.width(), size.height(), 1, 0, decodeOutsideImage(bytes)};
}

// Draws the quote with the fixed company and hands back the document still in memory, so that
// tests can look at the drawing operations and their coordinates without parsing a file. Without
// the last two arguments there is neither a client record nor a logo.
std::unique_ptr<JsPdf> draw(const Preventivo& record, const std::optional<Cliente>& cliente = {},
                            const std::optional<ImageAsset>& image = {}) {
    auto pdf = JsPdf::createNow();
    disegnaPreventivo(*pdf, record, azienda(), cliente, image);
    return pdf;
}

// Collects the operations of one kind from a page (0-based), in the order they were drawn. get_if
// gives null for the other kinds, which are passed over. The order matters to first(), which takes
// the earliest match.
template <class Op>
std::vector<Op> ops(const JsPdf& pdf, int page) {
    std::vector<Op> found;
    for (const PdfOp& op : pdf.operations(page))
        if (const auto* each = std::get_if<Op>(&op))
            found.push_back(*each);
    return found;
}

// The texts of a page (0-based) that read `text`.
std::vector<PdfTextOp> texts(const JsPdf& pdf, int page, const QString& text) {
    // The whole text has to match, not a part of it: "16" finds the row number but not "Voce 16",
    // and "Riga 5" does not find "Riga 50".
    std::vector<PdfTextOp> found;
    for (const PdfTextOp& op : ops<PdfTextOp>(pdf, page))
        if (op.text == text)
            found.push_back(op);
    return found;
}

// The earliest match in drawing order, or nothing. When a unit price and a line total read the
// same, this is the unit price, because it is drawn first; moneyPrintsInItalianDigits() depends on
// that.
std::optional<PdfTextOp> first(const JsPdf& pdf, int page, const QString& text) {
    const auto found = texts(pdf, page, text);
    return found.empty() ? std::nullopt : std::optional<PdfTextOp>(found.front());
}

// The text `text` drawn on the baseline y.
std::optional<PdfTextOp> onBaseline(const JsPdf& pdf, int page, const QString& text, double y) {
    // The same amount can stand in several places on a page, so finding it somewhere proves
    // little. Asking for it at the y of its label ties it to the right row.
    for (const PdfTextOp& op : texts(pdf, page, text))
        if (qAbs(op.y - y) < kEps)
            return op;
    return std::nullopt;
}

// The pages (0-based) on which `text` is drawn.
QList<int> pagesOf(const JsPdf& pdf, const QString& text) {
    // A page is listed once even when the text is drawn there several times. Comparing with a list
    // of one page therefore also proves that the text is missing from all the others.
    QList<int> pages;
    for (int page = 0; page < pdf.getNumberOfPages(); ++page)
        if (!texts(pdf, page, text).empty())
            pages << page;
    return pages;
}

bool near(double a, double b) {
    return qAbs(a - b) < kEps;
}

// Money as the document writes it, worked out here on its own: two decimals after a comma,
// the whole part in threes with dots, except a whole part of exactly four digits (1234,50).
QString euroText(double value) {
    // The sign is taken off first so that it does not count as a digit when the length of the
    // whole part is looked at; it returns after the euro sign, as in "€ -20,00". Rounding to two
    // decimals also comes before grouping, so an amount rounded up to 1000,00 is treated as four
    // digits.
    const QString fixed = QString::number(std::abs(value), 'f', 2);
    QString whole = fixed.left(fixed.size() - 3);
    // Dots go in from the right, so the positions still to come are not shifted by those already
    // placed. For 1234567 the first dot goes in at 4, giving 1234.567, and the next at 1, giving
    // 1.234.567. With three digits or fewer the loop does not run.
    if (whole.size() != 4)
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, QLatin1Char('.'));
    return QStringLiteral("€ ") + (value < 0 ? QStringLiteral("-") : QString()) + whole +
           QLatin1Char(',') + fixed.right(2);
}

// Saves the document for the eyes when VELLUTARA_SHOTS names a folder.
void keep(const QString& name, const QByteArray& bytes) {
    // In a plain run the variable is unset and nothing is written. A file that cannot be opened is
    // passed over, since the saved copies are no part of what the tests check.
    const QString folder = qEnvironmentVariable("VELLUTARA_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name + QStringLiteral(".pdf")));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// A quote of `lines` lines with two-line descriptions, a plan of three instalments and a 5 %
// discount folded into the prices (or shown): 355 lines make 20 pages.
Preventivo grande(int lines, bool mostraSconto = false) {
    Json list = Json::array();
    for (int i = 1; i <= lines; ++i)
        list.push_back(
            riga(QStringLiteral("Fornitura e posa in opera di materiale edile, lotto %1, "
                                "compresi trasporto e smaltimento — voce %2")
                     .arg(i % 17 + 1)
                     .arg(i),
                 (i % 7) + 0.5, 12.75 + (i % 41) * 3.1, QStringLiteral("m²")));
    // The instalment amounts are printed as given and are not worked out from the quote's total.
    // The last one has no due date, and twentyPageDocumentReadsBack() looks for the dash printed
    // in its place.
    Json plan = Json::array(
        {Json{{"tipo", "Acconto"},
              {"percentuale", 30},
              {"importo", 300},
              {"scadenza", "2026-03-01"}},
         Json{{"tipo", "SAL"}, {"percentuale", 40}, {"importo", 400}, {"scadenza", "2026-05-01"}},
         Json{{"tipo", "Saldo"}, {"percentuale", 30}, {"importo", 300}}});
    return savedQuote(list, {{"sconto_percentuale", 5},
                             {"mostra_sconto", mostraSconto},
                             {"piano_pagamenti_json", plan.dump()}});
}

}  // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its table of cases. Tests share no state: each builds its own quote and document.
// Most check the drawing operations in memory; twentyPageDocumentReadsBack() goes through the
// finished bytes. Distances are in millimetres from the top left corner of the page, and the text
// margins are at 12.7 and 197.3.
class TestPreventivoPdf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Plain numbers keep a decimal point, unlike money, which takes a comma; a percentage in the
    // payment terms therefore prints as 70.5%. Whole numbers have no decimals.
    void numbersPrintWithAPoint_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("printed");
        QTest::newRow("whole") << 3.0 << QStringLiteral("3");
        QTest::newRow("half") << 2.5 << QStringLiteral("2.5");
        QTest::newRow("negative") << -1.25 << QStringLiteral("-1.25");
        // Qt's default number format would turn this into 1e+07, so the case makes sure that large
        // numbers are written out in full.
        QTest::newRow("large whole") << 1e7 << QStringLiteral("10000000");
        QTest::newRow("small") << 0.001 << QStringLiteral("0.001");
    }
    void numbersPrintWithAPoint() {
        QFETCH(double, value);
        QFETCH(QString, printed);
        QCOMPARE(numeroStampa(value), printed);
    }

    // The discount shown, in euro or per cent, or folded into the prices; the editor's default
    // for a record without "mostra_sconto"; unreadable lines.
    void figures_data() {
        // `extra` is laid over a bare record, and a null there means that the key is to be absent.
        // `prices` and `totals` hold the printed unit price and total of each line, in order.
        QTest::addColumn<Json>("lines");
        QTest::addColumn<Json>("extra");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QList<double>>("totals");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("total");

        const Json mille = Json::array({riga("Demolizioni", 2, 300), riga("Intonaco", 4, 100)});
        QTest::newRow("10% folded")
            << mille << Json{{"sconto_percentuale", 10}, {"mostra_sconto", false}} << false
            << QList<double>{270, 90} << QList<double>{540, 360} << 1000.0 << 100.0 << 900.0;
        QTest::newRow("10% shown")
            << mille << Json{{"sconto_percentuale", 10}, {"mostra_sconto", true}} << true
            << QList<double>{300, 100} << QList<double>{600, 400} << 1000.0 << 100.0 << 900.0;
        // With both discounts set, the fixed amount is subtracted and the percentage is ignored:
        // 1000 − 50 = 950, not 900.
        QTest::newRow("euro wins over percent")
            << mille << Json{{"sconto_valore", 50}, {"sconto_percentuale", 10}} << true
            << QList<double>{300, 100} << QList<double>{600, 400} << 1000.0 << 50.0 << 950.0;
        // The null makes figures() remove the key, and a missing key has to count as a shown
        // discount, so the unit prices stay whole.
        QTest::newRow("no key: shown as in the editor")
            << mille << Json{{"sconto_percentuale", 10}, {"mostra_sconto", nullptr}} << true
            << QList<double>{300, 100} << QList<double>{600, 400} << 1000.0 << 100.0 << 900.0;
        // The discount is reported as entered, 1500, but the total stops at zero instead of
        // becoming −500. The folded prices stop at zero with it.
        QTest::newRow("discount above subtotal")
            << mille << Json{{"sconto_valore", 1500}, {"mostra_sconto", false}} << false
            << QList<double>{0, 0} << QList<double>{0, 0} << 1000.0 << 1500.0 << 0.0;
        // 3 × 33.33 less 10 %: the discount is 9,999 and the total 89,991, printed 89,99; each
        // line's share 29.997 rounds to 30.00, three make 90.00: the last line gives the cent
        // back.
        QTest::newRow("remainder to the last line")
            << Json::array({riga("A", 1, 33.33), riga("B", 1, 33.33), riga("C", 1, 33.33)})
            << Json{{"sconto_percentuale", 10}, {"mostra_sconto", false}} << false
            << QList<double>{30, 30, 30} << QList<double>{30, 30, 29.99} << 99.99 << 9.999
            << 89.991;
        // Three half cents: each line prints 0,50, the subtotal is 1,485 (printed 1,49).
        QTest::newRow("lines are not rounded before they are summed")
            << Json::array({riga("A", 1.5, 0.33), riga("B", 1.5, 0.33), riga("C", 1.5, 0.33)})
            << Json::object() << true << QList<double>{0.33, 0.33, 0.33}
            << QList<double>{0.5, 0.5, 0.5} << 1.485 << 0.0 << 1.485;
        // Numbers may arrive as text with either a comma or a point: 2,5 × 12.40 = 31. A quantity
        // that is no number counts as zero, so that line adds nothing while its unit price of 10
        // is still printed.
        QTest::newRow("numeric texts")
            << Json::array(
                   {Json{{"descrizione", "Ponteggio"},
                         {"quantita", "2,5"},
                         {"prezzoUnitario", "12.40"}},
                    Json{{"descrizione", "Errato"}, {"quantita", "tre"}, {"prezzoUnitario", 10}}})
            << Json::object() << true << QList<double>{12.4, 10} << QList<double>{31, 0} << 31.0
            << 0.0 << 31.0;
        // A negative discount is subtracted like any other, so −20 brings 1000 to 1020. It is
        // shown, so the line prices do not change.
        QTest::newRow("negative discount raises")
            << mille << Json{{"sconto_valore", -20}} << true << QList<double>{300, 100}
            << QList<double>{600, 400} << 1000.0 << -20.0 << 1020.0;
    }
    void figures() {
        QFETCH(Json, lines);
        QFETCH(Json, extra);
        QFETCH(bool, shown);
        QFETCH(QList<double>, prices);
        QFETCH(QList<double>, totals);
        QFETCH(double, subtotal);
        QFETCH(double, discount);
        QFETCH(double, total);
        // Built without savedQuote() because that sets "mostra_sconto", and some cases need a
        // record in which the key does not exist.
        Json record{{"numero", "1"}, {"righe_json", lines.dump()}};
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (it.value().is_null())
                record.erase(it.key());
            else
                record[it.key()] = it.value();
        }
        const ImportiPreventivo importi = importiPreventivo(Preventivo::of(record));
        QCOMPARE(importi.mostraSconto, shown);
        // Checked before the loop because a failed QCOMPARE leaves the test, so the loop cannot
        // read past the end of the lines.
        QCOMPARE(int(importi.righe.size()), prices.size());
        for (int i = 0; i < prices.size(); ++i) {
            QCOMPARE(importi.righe[std::size_t(i)].prezzo, Money::fromDouble(prices[i]));
            QCOMPARE(importi.righe[std::size_t(i)].totale, Money::fromDouble(totals[i]));
        }
        // The three amounts are compared before they are rounded to cents. A subtotal of 1.485
        // must come back as 1.485 and not as the printed 1,49; rounding belongs to the printing.
        QCOMPARE(importi.subtotale, ExactAmount::of(Money::fromDouble(subtotal)));
        QCOMPARE(importi.sconto, ExactAmount::of(Money::fromDouble(discount)));
        QCOMPARE(importi.totale, ExactAmount::of(Money::fromDouble(total)));
    }

    // Whatever the lines and the discount, the folded line totals add up to the total to the
    // cent.
    void foldedLinesAlwaysAddUpToTheTotal() {
        // The seed is fixed, so every run tries the same 500 quotes and the round named in a
        // failure can be repeated.
        QRandomGenerator random(34);
        for (int round = 0; round < 500; ++round) {
            Json lines = Json::array();
            // The upper bound is left out, so a quote has from 1 to 11 lines, with quantities up
            // to 39.99 and prices up to 4999.99. A single line matters too, as it is then also the
            // last line, the one that takes the remainder.
            const int count = random.bounded(1, 12);
            for (int i = 0; i < count; ++i)
                lines.push_back(riga(QStringLiteral("x"), random.bounded(1, 4000) / 100.0,
                                     random.bounded(1, 500000) / 100.0));
            Json extra{{"mostra_sconto", false}};
            // Odd rounds take a percentage from 0.01 to 99.98, even ones an amount from 0.01 to
            // 999.99. The amount can be larger than a small subtotal, in which case the folded
            // lines have to add up to zero.
            if (round % 2)
                extra["sconto_percentuale"] = random.bounded(1, 9999) / 100.0;
            else
                extra["sconto_valore"] = random.bounded(1, 100000) / 100.0;
            const ImportiPreventivo importi = importiPreventivo(savedQuote(lines, extra));
            // Summed as Money and compared for equality with no tolerance: a single cent of
            // difference between the printed lines and the printed total is a failure.
            Money sum;
            for (const RigaStampata& each : importi.righe) sum += each.totale;
            QVERIFY2(sum == importi.totale.roundedToCents(),
                     qPrintable(QStringLiteral("round %1: %2 != %3")
                                    .arg(round)
                                    .arg(sum.text(), importi.totale.text())));
        }
    }

    void paymentTerms_data() {
        QTest::addColumn<Json>("extra");
        QTest::addColumn<QString>("terms");
        // The second amount is text with a comma, to show that instalments accept both forms. The
        // second instalment also lacks a date.
        const Json rates =
            Json::array({Json{{"tipo", "Acconto"},
                              {"percentuale", 30},
                              {"importo", 1234.5},
                              {"scadenza", "2026-03-01"}},
                         Json{{"tipo", "Saldo"}, {"percentuale", 70.5}, {"importo", "2880,5"}}});
        // A readable plan wins over the free text, so "Bonifico" must not appear. ISO dates are
        // turned round to day/month/year, and a missing one prints as a dash.
        QTest::newRow("rates, one without date")
            << Json{{"piano_pagamenti_json", rates.dump()},
                    {"modalita_pagamento_testo", "Bonifico"}}
            << QStringLiteral(
                   "Acconto — 30% (€ 1234,50) entro il 01/03/2026\n"
                   "Saldo — 70.5% (€ 2880,50) entro il —");
        // The plan breaks off in the middle and cannot be parsed. The quote still prints, with the
        // free text as its terms.
        QTest::newRow("unreadable plan falls back to the text")
            << Json{{"piano_pagamenti_json", "[{"}, {"modalita_pagamento_testo", "Bonifico"}}
            << QStringLiteral("Bonifico");
        // This one parses as a list, but its entries are not objects, so there is no instalment to
        // print and the free text is used again.
        QTest::newRow("a list of numbers is no plan")
            << Json{{"piano_pagamenti_json", "[1,2]"}, {"modalita_pagamento_testo", "Rimessa"}}
            << QStringLiteral("Rimessa");
        // An empty expected text stands for no terms at all: paymentTerms() then requires an empty
        // optional, not an optional that holds an empty string.
        QTest::newRow("empty plan and no text")
            << Json{{"piano_pagamenti_json", "[]"}} << QString();
    }
    void paymentTerms() {
        QFETCH(Json, extra);
        QFETCH(QString, terms);
        // The optional and its text are checked separately, because value_or() alone would make a
        // missing value and an empty text look alike.
        const std::optional<QString> printed =
            buildModalitaPagamentoText(savedQuote(Json::array(), extra));
        QCOMPARE(printed.value_or(QString()), terms);
        QCOMPARE(printed.has_value(), !terms.isEmpty());
    }

    // Money prints with exactly two decimals and a comma, thousands dots except in a whole
    // part of four digits, as the unit price, the line total and the total.
    void moneyPrintsInItalianDigits_data() {
        // The dot depends on the digits of each amount by itself: in the second case the unit
        // price 6172,50 has none while its double, 12.345,00, has one.
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("unitPrice");
        QTest::addColumn<QString>("total");
        QTest::newRow("four digits, no dot")
            << 1.0 << 1234.5 << QStringLiteral("€ 1234,50") << QStringLiteral("€ 1234,50");
        QTest::newRow("five digits")
            << 2.0 << 6172.5 << QStringLiteral("€ 6172,50") << QStringLiteral("€ 12.345,00");
        QTest::newRow("seven digits") << 1.0 << 1234567.8 << QStringLiteral("€ 1.234.567,80")
                                      << QStringLiteral("€ 1.234.567,80");
        // The unrounded whole part has three digits and the printed one has four, so this case
        // fixes the rounded amount as the one that decides about the dot.
        QTest::newRow("rounded up into four digits")
            << 1.0 << 999.995 << QStringLiteral("€ 1000,00") << QStringLiteral("€ 1000,00");
        QTest::newRow("below one")
            << 0.5 << 1.0 << QStringLiteral("€ 1,00") << QStringLiteral("€ 0,50");
    }
    void moneyPrintsInItalianDigits() {
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(QString, unitPrice);
        QFETCH(QString, total);
        // One line and no discount, so the line total, the subtotal and the total are the same
        // amount. That text appears three times, or four when a quantity of 1 makes the unit price
        // equal to it.
        auto pdf = draw(savedQuote(Json::array({riga("Intonaco", quantity, price)})));
        const auto priceText = first(*pdf, 0, unitPrice);
        // Prices are aligned on their right edge, so the test checks x plus width. The unit price
        // has to end at 171.3 whatever its length.
        QVERIFY2(priceText && near(priceText->x + priceText->width, 171.3), qPrintable(unitPrice));
        const auto label = first(*pdf, 0, QStringLiteral("TOTALE:"));
        QVERIFY(label);
        QVERIFY2(onBaseline(*pdf, 0, total, label->y), qPrintable(total));
        QVERIFY(pagesOf(*pdf, total).size() == 1);
        // The line's own total and "Subtotale:" say the same.
        QCOMPARE(texts(*pdf, 0, total).size(), std::size_t(unitPrice == total ? 4 : 3));
    }

    // The 355 lines of half quantities: the subtotal and the total are the exact sums, printed
    // rounded once; worked out here in half cents (every quantity is n + ½, every price whole
    // cents). Rounding each line first would print a total of € 86.779,89.
    void longQuotePrintsItsExactTotals_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("discount shown") << true;
        QTest::newRow("discount folded") << false;
    }
    void longQuotePrintsItsExactTotals() {
        QFETCH(bool, shown);
        qint64 halfCents = 0;
        for (int i = 1; i <= 355; ++i)
            halfCents += qint64(2 * (i % 7) + 1) * (1275 + 310 * (i % 41));
        // Adding 1 before halving rounds a lone half cent upwards.
        const qint64 subtotalCents = (halfCents + 1) / 2;
        // Taking off 5 % leaves 19/20, and going from half cents to cents divides by 2 again,
        // hence 19/40. The 20 added is half the divisor, so the division rounds to the nearest
        // cent with halves going up.
        const qint64 totalCents = (halfCents * 19 + 20) / 40;
        // Pins the test's own arithmetic to € 86.778,20, so that a slip in the formulas above is
        // caught here and not blamed on the document.
        QCOMPARE(totalCents, 8677820);
        auto pdf = draw(grande(355, shown));
        const QList<int> totalsPages = pagesOf(*pdf, QStringLiteral("TOTALE:"));
        QCOMPARE(totalsPages.size(), 1);
        const int page = totalsPages.first();
        const auto subtotal = first(*pdf, page, QStringLiteral("Subtotale:"));
        const auto total = first(*pdf, page, QStringLiteral("TOTALE:"));
        QVERIFY(subtotal && total);
        // When the discount is folded in, the prices already contain it, so the "Subtotale:" row
        // shows the discounted total. Dividing by 100.0 keeps the cents, which a whole-number
        // division would drop.
        const QString subtotalText = euroText((shown ? subtotalCents : totalCents) / 100.0);
        const QString totalText = euroText(totalCents / 100.0);
        QVERIFY2(onBaseline(*pdf, page, subtotalText, subtotal->y), qPrintable(subtotalText));
        QVERIFY2(onBaseline(*pdf, page, totalText, total->y), qPrintable(totalText));
        QCOMPARE(first(*pdf, page, QStringLiteral("Sconto:")).has_value(), shown);
    }

    // An empty quote: header, zero totals, terms and signature, all on one page.
    void emptyQuoteIsOnePage() {
        // With no lines the table is just its header, but the totals, terms and signature must
        // still be drawn.
        auto pdf =
            draw(savedQuote(Json::array(), {{"modalita_pagamento_testo", "Bonifico 30 gg"}}));
        QCOMPARE(pdf->getNumberOfPages(), 1);
        // The names go through fromUtf8 because "Qtà" is not plain ASCII. As texts() wants exact
        // matches, "Totale" here is the column heading and not the "TOTALE:" row.
        for (const char* header : {"Nr", "Descrizione", "U.M.", "Qtà", "Prezzo Unit.", "Totale"})
            QVERIFY2(first(*pdf, 0, QString::fromUtf8(header)), header);
        // Header at 86.7 (no logo, no client details), totals 5 mm under its 7 mm.
        const auto subtotal = first(*pdf, 0, QStringLiteral("Subtotale:"));
        QVERIFY(subtotal);
        // The header's top, its height, the gap and 4 mm down to the first baseline make 102.7.
        QVERIFY(near(subtotal->y, 86.7 + 7 + 5 + 4));
        // Zero is printed twice, for the subtotal and for the total.
        QCOMPARE(texts(*pdf, 0, euroText(0)).size(), std::size_t(2));
        QVERIFY(first(*pdf, 0, QStringLiteral("TOTALE:")));
        QVERIFY(!first(*pdf, 0, QStringLiteral("Sconto:")));
        QVERIFY(first(*pdf, 0, QStringLiteral("Modalità di pagamento:")));
        QVERIFY(first(*pdf, 0, QStringLiteral("Bonifico 30 gg")));
        const auto firma = first(*pdf, 0, QStringLiteral("Firma per Accettazione"));
        QVERIFY(firma);
        QVERIFY(near(firma->x + firma->width, 197.3));
        const auto lines = ops<PdfLineOp>(*pdf, 0);
        QCOMPARE(lines.size(), std::size_t(1));
        QVERIFY(near(lines[0].from.x(), 137.3) && near(lines[0].to.x(), 197.3));
        QVERIFY(near(lines[0].from.y(), firma->y - 5 + 20));
        const auto foot = first(*pdf, 0, QStringLiteral("Pagina 1 di 1"));
        QVERIFY(foot);
        QVERIFY(near(foot->y, 290) && near(foot->x + foot->width, 197.3));
        QCOMPARE(foot->color, QColor(100, 100, 100));
    }

    // Folded: prices at 90 %, "Subtotale:" shows the total and no discount row. Shown: the
    // red "-10%" row; a euro discount prints its amount.
    void discountRows_data() {
        // The quote is 10 × 100 = 1000. An empty `discount` means that no discount row may be
        // drawn.
        QTest::addColumn<Json>("extra");
        QTest::addColumn<QString>("subtotal");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("unitPrice");
        QTest::newRow("folded") << Json{{"sconto_percentuale", 10}, {"mostra_sconto", false}}
                                << euroText(900) << QString() << euroText(90);
        QTest::newRow("percent") << Json{{"sconto_percentuale", 10}} << euroText(1000)
                                 << QStringLiteral("-10%") << euroText(100);
        // In this row the minus goes before the euro sign, "-€ 50,00", so it is put in front by
        // hand; euroText(-50) would give "€ -50,00".
        QTest::newRow("euro") << Json{{"sconto_valore", 50}} << euroText(1000)
                              << QStringLiteral("-") + euroText(50) << euroText(100);
        // The row has to show the amount that was really taken off. Printing "-10%" next to a
        // total of 950 would contradict the sum.
        QTest::newRow("both set: the euro amount is what is subtracted")
            << Json{{"sconto_valore", 50}, {"sconto_percentuale", 10}} << euroText(1000)
            << QStringLiteral("-") + euroText(50) << euroText(100);
    }
    void discountRows() {
        QFETCH(Json, extra);
        QFETCH(QString, subtotal);
        QFETCH(QString, discount);
        QFETCH(QString, unitPrice);
        auto pdf = draw(savedQuote(Json::array({riga("Intonaco", 10, 100)}), extra));
        const auto label = first(*pdf, 0, QStringLiteral("Subtotale:"));
        QVERIFY(label);
        QVERIFY(onBaseline(*pdf, 0, subtotal, label->y));
        QVERIFY(first(*pdf, 0, unitPrice));
        const auto row = first(*pdf, 0, QStringLiteral("Sconto:"));
        // Checked both ways: the row must be there when a discount is expected and must be missing
        // when it is folded in.
        QCOMPARE(row.has_value(), !discount.isEmpty());
        if (row) {
            const auto amount = onBaseline(*pdf, 0, discount, row->y);
            QVERIFY(amount);
            QCOMPARE(row->color, QColor(255, 0, 0));
            QCOMPARE(amount->color, QColor(255, 0, 0));
            const auto total = first(*pdf, 0, QStringLiteral("TOTALE:"));
            // The total comes right after the red row, 6 mm lower, so this makes sure that the
            // text colour has gone back to black.
            QCOMPARE(total->color, QColor(Qt::black));
            QVERIFY(near(total->y, row->y + 6));
        }
        const auto total = first(*pdf, 0, QStringLiteral("TOTALE:"));
        QVERIFY(
            onBaseline(*pdf, 0, euroText(extra.contains("sconto_valore") ? 950 : 900), total->y));
    }

    // The header's positions: logo size, company block, addressee lines, and the number line
    // 10 mm under the lower of the two blocks.
    void headerPositions_data() {
        // The number's baseline is 10 mm under the last line of whichever block reaches lower. The
        // company block ends 17 mm below its name: from 37.7 that is 54.7, which puts the number
        // at 64.7. A null `client`, an invalid size and a null box mean no client record, no logo
        // and no image.
        QTest::addColumn<Json>("client");
        QTest::addColumn<QSize>("logoSize");
        QTest::addColumn<QStringList>("addressee");
        QTest::addColumn<double>("numberY");
        QTest::addColumn<QRectF>("logoBox");
        QTest::addColumn<double>("companyY");

        QTest::newRow("no client, no logo")
            << Json() << QSize() << QStringList() << 64.7 << QRectF() << 37.7;
        // An empty street takes up no line, so the e-mail moves up to the first detail position.
        // The addressee block ends at 42.7, above the company's 54.7, and the number stays at
        // 64.7.
        QTest::newRow("e-mail only")
            << Json{{"email", "alfa@example.it"}, {"via", ""}} << QSize()
            << QStringList{QStringLiteral("Email: alfa@example.it")} << 64.7 << QRectF() << 37.7;
        // Five details reach 42.7 + 4 × 4 = 58.7, lower than the company block, so this time the
        // addressee decides and the number goes to 68.7.
        QTest::newRow("every detail")
            << Json{{"codice_fiscale_piva", "IT0987"},
                    {"via", "Via Po 3"},
                    {"cap", "24100"},
                    {"citta", "Bergamo"},
                    {"provincia", "BG"},
                    {"telefono", "035 1"},
                    {"email", "a@b.it"}}
            << QSize()
            << QStringList{QStringLiteral("CF/P.IVA: IT0987"), QStringLiteral("Via Po 3"),
                           QStringLiteral("24100 Bergamo (BG)"), QStringLiteral("Tel. 035 1"),
                           QStringLiteral("Email: a@b.it")}
            << 68.7 << QRectF() << 37.7;
        // The town line is put together from the parts that exist: a postcode by itself has no
        // trailing space and no empty brackets.
        QTest::newRow("cap alone")
            << Json{{"cap", "24100"}} << QSize() << QStringList{QStringLiteral("24100")} << 64.7
            << QRectF() << 37.7;
        // A square logo is 33.8 mm high and ends at 46.5, so the company name is pushed to 3 mm
        // below it, at 49.5. The block then ends at 66.5 and the number stands at 76.5.
        QTest::newRow("square logo")
            << Json() << QSize(200, 200) << QStringList() << 12.7 + 33.8 + 3 + 17 + 10
            << QRectF(12.7, 12.7, 33.8, 33.8) << 12.7 + 33.8 + 3;
        // A logo four times as wide as high becomes 67.6 × 16.9 and ends at 29.6. Three
        // millimetres below that is still above 37.7, so the company name keeps its usual place.
        QTest::newRow("wide logo") << Json() << QSize(400, 100) << QStringList() << 64.7
                                   << QRectF(12.7, 12.7, 67.6, 16.9) << 37.7;
    }
    void headerPositions() {
        QFETCH(Json, client);
        QFETCH(QSize, logoSize);
        QFETCH(QStringList, addressee);
        QFETCH(double, numberY);
        QFETCH(QRectF, logoBox);
        QFETCH(double, companyY);
        std::optional<Cliente> cliente;
        // A default Json is null and not an object, so those cases pass no client at all, which is
        // different from a client with empty fields.
        if (client.is_object())
            cliente = Cliente::of(client);
        std::optional<ImageAsset> image;
        if (logoSize.isValid())
            image = logo(logoSize);
        auto pdf = draw(savedQuote(Json::array()), cliente, image);

        // The name comes from the quote itself, so this line is expected even when there is no
        // client record.
        const auto ca = first(*pdf, 0, QStringLiteral("C.a. Alfa Costruzioni"));
        QVERIFY(ca);
        QVERIFY(near(ca->y, 37.7) && near(ca->x + ca->width, 197.3));
        // Each detail 4 mm under the one before, from 42.7, right-aligned.
        for (int i = 0; i < addressee.size(); ++i) {
            const auto line = first(*pdf, 0, addressee[i]);
            QVERIFY2(line, qPrintable(addressee[i]));
            QVERIFY2(near(line->y, 42.7 + 4 * i), qPrintable(addressee[i]));
            QVERIFY(near(line->x + line->width, 197.3));
        }
        const auto number = first(*pdf, 0, QStringLiteral("Preventivo N. 12/2024"));
        QVERIFY(number);
        QVERIFY2(near(number->y, numberY), qPrintable(QString::number(number->y)));
        const auto company = first(*pdf, 0, QStringLiteral("Edil Ferri S.r.l."));
        QVERIFY(company);
        QVERIFY(near(company->y, companyY));
        const auto email = first(*pdf, 0, QStringLiteral("Email: info@edilferri.it"));
        QVERIFY(email && near(email->y, companyY + 17));
        const auto images = ops<PdfImageOp>(*pdf, 0);
        // The count is checked first, so images[0] is read only when an image has been drawn.
        QCOMPARE(images.size(), std::size_t(logoBox.isNull() ? 0 : 1));
        if (!images.empty()) {
            QVERIFY(near(images[0].box.x(), logoBox.x()) && near(images[0].box.y(), logoBox.y()));
            QVERIFY(near(images[0].box.width(), logoBox.width()));
            QVERIFY(near(images[0].box.height(), logoBox.height()));
        }
        // The site line follows its bold label on the same baseline.
        const auto site = first(*pdf, 0, QStringLiteral("Ubicazione lavoro:"));
        QVERIFY(near(site->y, numberY + 14));
        // The saved quote has no site address, so the separators are all that is printed. The
        // match is exact, spaces included.
        const auto place = onBaseline(*pdf, 0, QStringLiteral(" ,   ()"), site->y);
        QVERIFY(place);
        // The place begins where the label ends, so the label's width has to be measured in its
        // own bold style before the text goes back to normal.
        QVERIFY(near(place->x, site->x + site->width));
        QCOMPARE(place->style, QStringLiteral("normal"));
    }

    // A description of 80 lines starting near the foot of page 1: its first part carries the
    // row number, the header is repeated, and unit, quantity and prices stand on its last part.
    void longDescriptionSplitsAcrossPages() {
        Json lines = righe(15);
        QStringList text;
        // Explicit line breaks make exactly 80 lines whatever the font measures, so the split can
        // be counted by hand. A part of n lines is 4n + 5 mm high: 5 lines fit on page 1, 61 in
        // the 249.6 mm under the header of page 2, and the other 14 go to page 3.
        for (int i = 1; i <= 80; ++i) text << QStringLiteral("Riga %1").arg(i);
        lines.push_back(riga(text.join(QLatin1Char('\n')), 3, 55, QStringLiteral("m²")));
        auto pdf = draw(savedQuote(lines));
        keep(QStringLiteral("preventivo-descrizione-lunga"), pdf->outputNow());
        QCOMPARE(pdf->getNumberOfPages(), 3);
        // Fifteen rows of 10 mm from 93.7: the 16th starts at 243.7, where 5 lines fit.
        const auto number = first(*pdf, 0, QStringLiteral("16"));
        QVERIFY(number);
        // The first baseline of a row is 5 mm below its top, here 243.7 + 5.
        QVERIFY(near(number->y, 248.7));
        // The row number belongs to the first part and is not repeated where the row goes on.
        QCOMPARE(pagesOf(*pdf, QStringLiteral("16")), QList<int>{0});
        QCOMPARE(pagesOf(*pdf, QStringLiteral("Riga 5")), QList<int>{0});
        const auto cont = first(*pdf, 1, QStringLiteral("Riga 6"));
        QVERIFY(cont);
        // The top margin, the 7 mm header and the 5 mm down to the first baseline: the text
        // carries on right under the repeated header.
        QVERIFY(near(cont->y, 12.7 + 7 + 5));
        for (int page : {1, 2}) {
            const auto header = first(*pdf, page, QStringLiteral("Descrizione"));
            QVERIFY(header);
            QVERIFY(near(header->y, 17.7));
            QCOMPARE(header->style, QStringLiteral("bold"));
        }
        // Unit, quantity and prices once, on the row's last part (page 3), at its foot.
        QCOMPARE(pagesOf(*pdf, QStringLiteral("m²")), QList<int>{2});
        QCOMPARE(pagesOf(*pdf, euroText(55)), QList<int>{2});
        // 3 × 55 is the line's own total. The quote's total is 150 more, so this amount cannot be
        // found in the totals by chance.
        QCOMPARE(pagesOf(*pdf, euroText(165)), QList<int>{2});
        const auto last = first(*pdf, 2, QStringLiteral("Riga 80"));
        const auto unit = first(*pdf, 2, QStringLiteral("m²"));
        // Fourteen lines left for page 3: a part 61 mm high from 19.7, prices 2 mm above its foot.
        QVERIFY(near(last->y, 19.7 + 5 + 4 * 13));
        QVERIFY(near(unit->y, 19.7 + 61 - 2));
        // No cell goes below the table's floor.
        for (int page = 0; page < 3; ++page)
            for (const PdfRectOp& rect : ops<PdfRectOp>(*pdf, page))
                QVERIFY(rect.box.bottom() <= 269.3 + kEps);
    }

    // A word of 150 characters is cut into pieces that each fit the description column.
    void overlongWordIsCut() {
        // Eight times a word of 20 letters is 160, cut to 150. There is no space in it, so
        // breaking between words cannot help.
        const QString word = QString(QStringLiteral("Impermeabilizzazione")).repeated(8).left(150);
        auto pdf =
            draw(savedQuote(Json::array({riga(word, 1, 10)}),
                            {{"sconto_percentuale", 10}, {"modalita_pagamento_testo", "Bonifico"}}),
                 Cliente::of(Json{{"via", "Via Po 3"},
                                  {"cap", "24100"},
                                  {"citta", "Bergamo"},
                                  {"provincia", "BG"},
                                  {"email", "alfa@example.it"}}));
        keep(QStringLiteral("preventivo-parola-lunga"), pdf->outputNow());
        QString joined;
        int pieces = 0;
        for (const PdfTextOp& op : ops<PdfTextOp>(*pdf, 0)) {
            // Picks out the pieces of the description: 22.7 is the left edge of that column's
            // text, "normal" leaves out the bold heading, and the limit on y leaves out the blocks
            // above the table.
            if (!near(op.x, 22.7) || op.style != u"normal" || op.y < 90)
                continue;
            // The column is 101.6 mm wide, of which 4 mm are kept free at its sides.
            QVERIFY(op.width <= 101.6 - 4 + kEps);
            joined += op.text;
            ++pieces;
        }
        // Joined with nothing between them, the pieces give back the word exactly, so no letter
        // was lost or repeated and no hyphen was added at a cut.
        QCOMPARE(joined, word);
        QVERIFY(pieces >= 2);
    }

    // Totals that would start less than 25 mm above the floor move to a new page that starts
    // with the header and has no band; 14 rows keep them on page 1.
    void totalsMoveWithTheHeader_data() {
        // Rows begin at 93.7 and are 10 mm high. After 14 the totals would start at 238.7, which
        // leaves 30.6 mm above the floor at 269.3; after 15 they would start at 248.7 with 20.6 mm
        // left, under the 25 needed.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("totalsPage");
        QTest::newRow("fits") << 14 << 0;
        QTest::newRow("moves") << 15 << 1;
    }
    void totalsMoveWithTheHeader() {
        QFETCH(int, rows);
        QFETCH(int, totalsPage);
        auto pdf = draw(savedQuote(righe(rows)));
        QCOMPARE(pagesOf(*pdf, QStringLiteral("Subtotale:")), QList<int>{totalsPage});
        if (totalsPage == 0)
            return;
        const auto subtotal = first(*pdf, 1, QStringLiteral("Subtotale:"));
        // The repeated header ends at 19.7, the totals start 5 mm lower at 24.7, and their first
        // baseline is another 4 mm down.
        QVERIFY(near(subtotal->y, 24.7 + 4));
        QVERIFY(first(*pdf, 1, QStringLiteral("Descrizione")));
        // The band and the table header exclude each other: a page that carries the totals has the
        // header. The text has to be built with the real total, 15 × 10 = 150, or its absence
        // would prove nothing.
        QVERIFY(pagesOf(*pdf, QStringLiteral("PREVENTIVO N. 12/2024 | TOTALE: ") + euroText(150))
                    .isEmpty());
    }

    // When only the terms and the signature move on, their page carries the reminder band,
    // starts at 32.7, and its foot holds the company line and the logo.
    void termsPageHasTheBand() {
        // Fourteen rows are the most that keep the totals on page 1, and they leave too little
        // room below for the terms and the signature.
        auto pdf =
            draw(savedQuote(righe(14), {{"modalita_pagamento_testo", "Bonifico a 30 giorni"}}),
                 std::nullopt, logo(QSize(300, 100)));
        keep(QStringLiteral("preventivo-pagina-termini"), pdf->outputNow());
        QCOMPARE(pdf->getNumberOfPages(), 2);
        QCOMPARE(pagesOf(*pdf, QStringLiteral("TOTALE:")), QList<int>{0});
        const auto band =
            first(*pdf, 1, QStringLiteral("PREVENTIVO N. 12/2024 | TOTALE: ") + euroText(140));
        QVERIFY(band);
        // The band's text is centred on 105, the middle of the page, so half its width is added to
        // its left edge.
        QVERIFY(near(band->y, 17.7) && near(band->x + band->width / 2, 105));
        QCOMPARE(band->style, QStringLiteral("bold"));
        const auto rects = ops<PdfRectOp>(*pdf, 1);
        // The band is the one rectangle on the page, which also shows that the table header is not
        // repeated here: there are no rows or totals for it to head.
        QCOMPARE(rects.size(), std::size_t(1));
        QCOMPARE(rects[0].box, QRectF(12.7, 12.7, 184.6, 8));
        QVERIFY(rects[0].fill && rects[0].stroke);
        QCOMPARE(rects[0].fillColor, QColor(245, 245, 250));
        const auto terms = first(*pdf, 1, QStringLiteral("Modalità di pagamento:"));
        QVERIFY(near(terms->y, 32.7 + 5));
        QVERIFY(first(*pdf, 1, QStringLiteral("Firma per Accettazione")));
        QVERIFY(first(*pdf, 1,
                      QStringLiteral("Edil Ferri S.r.l. - P.IVA 01234567890 - Via Roma "
                                     "1, Bergamo - Tel. 035 123456 - "
                                     "info@edilferri.it")));
        const auto images = ops<PdfImageOp>(*pdf, 1);
        QCOMPARE(images.size(), std::size_t(1));
        // In the foot the 300 × 100 logo is 10 mm wide and keeps its proportions, hence a third of
        // that in height. It is the page's one image, so the large logo is not drawn again.
        QCOMPARE(images[0].box, QRectF(12.7, 284, 10, 10.0 / 3));
        // No band on page 1.
        QCOMPARE(pagesOf(*pdf, band->text), QList<int>{1});
    }

    // In a document of three pages, page 1's foot holds only its page text; the later ones
    // the company line, the logo and theirs.
    void feetOfAThreePageDocument() {
        // The square logo moves the number line down to 76.5 and the table with it, so page 1
        // holds fewer rows than it would without a logo. Page 2 has 249.6 mm under its header,
        // room for 24 whole rows of 10 mm, and the quote ends on page 3.
        auto pdf = draw(savedQuote(righe(41)), std::nullopt, logo(QSize(100, 100)));
        QCOMPARE(pdf->getNumberOfPages(), 3);
        const QString line = QStringLiteral(
            "Edil Ferri S.r.l. - P.IVA 01234567890 - Via Roma 1, Bergamo - Tel. 035 123456 - "
            "info@edilferri.it");
        for (int page = 0; page < 3; ++page) {
            const QString label = QStringLiteral("Pagina %1 di 3").arg(page + 1);
            const auto foot = first(*pdf, page, label);
            QVERIFY2(foot, qPrintable(label));
            QVERIFY(near(foot->y, 290) && near(foot->x + foot->width, 197.3));
            // The page text stands in the same place on all three pages but is slightly smaller
            // where it shares the foot with the company line.
            QCOMPARE(foot->fontSize, page == 0 ? 8.0 : 7.5);
            QCOMPARE(bool(first(*pdf, page, line)), page > 0);
            int footLogos = 0;
            // Counts images by their box and not just by number, because page 1 also has an image,
            // the large logo in the header. Each match adds 1, and the square logo has a foot box
            // of 5 × 5.
            for (const PdfImageOp& image : ops<PdfImageOp>(*pdf, page))
                footLogos += image.box == QRectF(12.7, 284, 5, 5);
            QCOMPARE(footLogos, page > 0 ? 1 : 0);
        }
        QCOMPARE(first(*pdf, 1, line)->fontSize, 6.5);
        QCOMPARE(first(*pdf, 1, line)->color, QColor(80, 80, 80));
    }

    // The file itself: a 20-page quote read back by QtPdf (pages, page texts, the figures)
    // and by pdftotext, with the logo from the company's data URL.
    void twentyPageDocumentReadsBack() {
        UserCompany company = azienda();
        // Here the logo travels as a data URL inside the company, so this test also covers
        // decoding it, which draw() skips by taking a ready image.
        company.logoUrl = QStringLiteral("data:image/png;base64,") +
                          QString::fromLatin1(png(QSize(240, 120)).toBase64());
        const Preventivo record = grande(355);
        // Goes through the task that produces the finished bytes; runTask() waits for its result.
        // The client record is absent, yet the name is expected on page 1 because it is saved in
        // the quote.
        const QByteArray bytes = runTask(generaPreventivoPdf(record, company, std::nullopt));
        keep(QStringLiteral("preventivo-20-pagine"), bytes);
        QVERIFY(bytes.startsWith("%PDF-"));
        // Declared before the document that reads from it, so it is also destroyed after it.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        // Page count and texts mean something only once loading has succeeded, so the status comes
        // first.
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
        const int pages = document.pageCount();
        QCOMPARE(pages, 20);
        // Inside this test the name hides the helper first(), which works on drawing operations
        // and has no use here, where the text comes from the file.
        const QString first = document.getAllText(0).text();
        QVERIFY(first.contains(QStringLiteral("Pagina 1 di %1").arg(pages)));
        QVERIFY(first.contains(QStringLiteral("C.a. Alfa Costruzioni")));
        const QString second = document.getAllText(1).text();
        QVERIFY(second.contains(QStringLiteral("Prezzo Unit.")));
        QVERIFY(second.contains(QStringLiteral("Edil Ferri S.r.l. - P.IVA 01234567890")));
        const ImportiPreventivo importi = importiPreventivo(record);
        // The amount comes from importiPreventivo(), rounded to cents as the last step, but is put
        // into words by euroText(), so the formatting is still checked independently.
        const QString total = euroText(importi.totale.roundedToCents().toDouble());
        const QString last = document.getAllText(pages - 1).text();
        QVERIFY(last.contains(QStringLiteral("Firma per Accettazione")));
        QVERIFY(last.contains(QStringLiteral("Saldo — 30% (€ 300,00) entro il —")));
        // The terms and signature may move to the last page by themselves and leave the totals on
        // the one before, so either of the two pages will do.
        bool totalFound = false;
        for (int page = pages - 2; page < pages; ++page)
            totalFound = totalFound || document.getAllText(page).text().contains(total);
        QVERIFY2(totalFound, qPrintable(total));
        // Every text drawn is text in the file: the description of the last line is there.
        QVERIFY(document.getAllText(pages - 1).text().contains(QStringLiteral("voce 355")));
        // The ceiling is 409600 bytes, about 20 KiB for each of the 20 pages.
        QVERIFY(bytes.size() < 400 * 1024);

        // Everything above has already been checked with QtPdf. Where the tool is missing, the
        // rest is reported as skipped, not as failed.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        QProcess process;
        // The two dashes make the tool read the document from its standard input and write the
        // text to its standard output. With -layout the text keeps its arrangement on the page,
        // which the comparison of positions below needs.
        process.start(pdftotext,
                      {QStringLiteral("-layout"), QStringLiteral("-"), QStringLiteral("-")});
        process.write(bytes);
        // Closing the channel marks the end of the input. Without it the tool would keep waiting
        // for more bytes and the wait below would run out after 30 seconds.
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
        const QString layout = QString::fromUtf8(process.readAllStandardOutput());
        // pdftotext puts a form feed after each page, so the split leaves an empty piece at the
        // end, which is dropped. The size is checked before the pages are taken by index.
        const QStringList pageTexts = layout.split(QChar(u'\f'), Qt::SkipEmptyParts);
        QVERIFY(pageTexts.size() >= pages);
        // Starts from the second page: the first has the quote's own heading above the table and
        // no continued rows.
        for (int page = 1; page < pages; ++page) {
            const QString text = pageTexts[page];
            // A continued table starts with its header, above the rows.
            const qsizetype header = text.indexOf(QStringLiteral("Descrizione"));
            // A page without any row gives −1 and is not held to the order of header and rows. Its
            // page text is still checked.
            const qsizetype row = text.indexOf(QStringLiteral("Fornitura"));
            if (row >= 0)
                QVERIFY2(header >= 0 && header < row, qPrintable(QString::number(page)));
            QVERIFY(text.contains(QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(pages)));
        }
    }

    // The file name of the quote: "/" in the number becomes "-", and a client name with
    // characters no file system takes is cleaned.
    void fileName_data() {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("12/2024") << QStringLiteral("Alfa Costruzioni")
                               << QStringLiteral("Preventivo 12-2024 - Alfa Costruzioni.pdf");
        // The expected name is made by the same cleaning function applied to the whole name, so
        // this case shows that it is used. The loop in fileName() then checks the result against a
        // fixed list of characters.
        QTest::newRow("unsafe client")
            << QStringLiteral("3") << QStringLiteral("Rossi/Bianchi: \"S.n.c.\"")
            << nomePulito(QStringLiteral("Preventivo 3 - Rossi/Bianchi: \"S.n.c.\".pdf"));
    }
    void fileName() {
        QFETCH(QString, numero);
        QFETCH(QString, cliente);
        QFETCH(QString, expected);
        const QString name = nomeFilePreventivo(savedQuote(
            Json::array(),
            {{"numero", numero.toStdString()}, {"cliente_nome", cliente.toStdString()}}));
        QCOMPARE(name, expected);
        // Checked for every case, so that a separator or reserved character coming from either the
        // number or the client name is caught.
        for (const QChar bad : QStringLiteral("/\\:*?\"<>|"))
            QVERIFY2(!name.contains(bad), qPrintable(name));
        QVERIFY(name.endsWith(QStringLiteral(".pdf")));
    }
};

// The .moc file has to be included after the class, because Q_OBJECT is used in a .cpp file and
// not in a header; without it the class's meta-object code would be missing at link time.
VELLUTARA_TEST_MAIN(TestPreventivoPdf)
#include "tst_preventivo_pdf.moc"
