/*
 * Computes the figures of a quote and draws them on A4 pages. importiPreventivo turns the record's
 * lines into printable rows and totals once, when Disegno is built, and the drawing methods then
 * read those same figures. The header, the table and the totals hand on the y where the next block
 * starts, and from the table onwards a block opens a page when the space above kFondo is too
 * short. Pages carrying the table are recorded on the way, because the foot pass, which must come
 * last, needs them together with the final page count.
 */
#include "core/preventivo_pdf.h"

#include "core/file_helpers.h"
#include "core/formatting.h"
#include "core/jspdf.h"
#include "kit/number_text.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

using preventivo_pdf::kDescrizione;
using preventivo_pdf::kFondo;
using preventivo_pdf::kMargin;
using preventivo_pdf::kRight;
using preventivo_pdf::kWidth;

constexpr double kPageWidth = 210;
constexpr double kPageHeight = 297;
constexpr double kTableHeaderHeight = 7;
// The top of the table when it continues on a new page, and of the page opened for the
// payment terms (below the reminder band).
constexpr double kContinuaTabella = 12.7;
// Lies 20 mm lower than the table's restart, which clears the 8 mm band that piedi later draws
// from 12.7 to 20.7.
constexpr double kContinuaTermini = 32.7;

// Widths are in millimetres and add up to kWidth (8 + 101.6 + 15 + 12 + 24 + 24 = 184.6), so the
// grid ends at kRight. tabella and totali place text and boxes at fixed x positions that match
// these widths, so a change here has to be carried over there.
struct Colonna {
    const char* titolo;
    double larghezza;
};

// Nr, Descrizione, U.M., Qtà, Prezzo Unit., Totale from x = 12.7.
const Colonna kColonne[] = {{"Nr", 8},   {"Descrizione", kDescrizione}, {"U.M.", 15},
                            {"Qtà", 12}, {"Prezzo Unit.", 24},          {"Totale", 24}};

// A number or numeric text of a line or an instalment; 0 for anything else.
double numeroDi(const Json& object, const char* key) {
    if (!object.is_object())
        return 0;
    const auto found = object.find(key);
    if (found == object.end())
        return 0;
    // Infinity and NaN count as 0, here and in the text branch, so they never reach the money
    // arithmetic.
    if (found->is_number()) {
        const double value = found->get<double>();
        return std::isfinite(value) ? value : 0;
    }
    if (found->is_string()) {
        const std::optional<double> value =
            parseDecimal(QString::fromStdString(found->get<std::string>()));
        return value && std::isfinite(*value) ? *value : 0;
    }
    return 0;
}

// Money as the document prints it: exactly two decimals, a decimal comma, thousands dots
// except in a whole part of four digits (1234,50; 12.345,00).
QString soldi(const Money& amount) {
    return italianDigits(decimalParts(amount.roundedToCents().toDouble(), 2, 2),
                         /*groupFourDigits=*/false);
}

QString euro(const Money& amount) {
    return QStringLiteral("€ ") + soldi(amount);
}

// Rounds at the point of printing, so callers can pass the exact sum.
QString euro(const ExactAmount& amount) {
    return euro(amount.roundedToCents());
}

QString testoOVuoto(const std::optional<QString>& value) {
    return value.value_or(QString());
}

bool presente(const std::optional<QString>& value) {
    return value && !value->isEmpty();
}

// Lines no wider than `width`: the layer's word wrap, and a word longer than the column cut
// into the longest leading pieces that fit (at least one character each).
QStringList divisioneIntelligente(const JsPdf& pdf, const QString& text, double width) {
    // Widths are measured in the font and size current on `pdf`, so the caller must select the
    // drawing font before calling.
    QStringList lines;
    for (const QString& line : pdf.splitTextToSize(text, width)) {
        if (pdf.getTextWidth(line) <= width) {
            lines << line;
            continue;
        }
        QString rest = line;
        while (!rest.isEmpty()) {
            // Starting from one character makes each pass shorten `rest`; with 0, a column
            // narrower than a single character would loop forever.
            qsizetype take = 1;
            while (take < rest.size() && pdf.getTextWidth(rest.left(take + 1)) <= width) ++take;
            lines << rest.left(take);
            rest.remove(0, take);
        }
    }
    // tabella draws a row by consuming these lines, so an empty text still needs one empty line;
    // otherwise the row's number and amounts would not be printed.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// Draws one quote on one document. Apart from the figures it computes itself, it holds references
// to the caller's objects, so an instance must not outlive them.
class Disegno {
public:
    Disegno(JsPdf& pdf, const Preventivo& quote, const UserCompany& company,
            const std::optional<Cliente>& cliente, const std::optional<ImageAsset>& logo)
        : pdf_(pdf),
          quote_(quote),
          company_(company),
          cliente_(cliente),
          logo_(logo),
          importi_(importiPreventivo(quote)) {}

    void run() {
        // Page 1 is registered by hand, since nuovaPaginaTabella registers just the pages it
        // opens.
        paginaTabella();
        const double top = intestazione();
        double y = tabella(top);
        y = totali(y);
        terminiEFirma(y);
        piedi();
    }

private:
    // currentPage() counts from 0, while setPage and the page numbers kept here count from 1.
    int pagina() const { return pdf_.currentPage() + 1; }
    void paginaTabella() { tablePages_.insert(pagina()); }

    void font(const char* style, double size) {
        pdf_.setFont(QString::fromLatin1(style));
        pdf_.setFontSize(size);
    }

    // The page-1 header; the y where the table header starts.
    double intestazione() {
        double y1 = kMargin + 3;
        if (logo_) {
            // Fits the logo in a box of 67.6 × 33.8 mm without distorting it: full width first,
            // then limited by height. A square logo would be 67.6 mm high, so it becomes 33.8 ×
            // 33.8 and the company name starts at 12.7 + 33.8 + 3 = 49.5.
            double w = 67.6;
            double h = w / logo_->ratio();
            if (h > 33.8) {
                h = 33.8;
                w = h * logo_->ratio();
            }
            pdf_.addImage(logo_->image, kMargin, kMargin, w, h);
            y1 = kMargin + h + 3;
        }
        // With no logo or a low one the company name stays at 37.7, level with the addressee's
        // name on the right.
        y1 = std::max(y1, 37.7);

        pdf_.setTextColor(0, 0, 0);
        font("bold", 10);
        pdf_.text(company_.name, kMargin, y1);
        font("normal", 9);
        pdf_.text(QStringLiteral("P.IVA ") + testoOVuoto(company_.piva), kMargin, y1 + 5);
        pdf_.text(QStringLiteral("Sede legale: ") + testoOVuoto(company_.sedeLegale), kMargin,
                  y1 + 9);
        pdf_.text(QStringLiteral("Tel. ") + testoOVuoto(company_.telefono), kMargin, y1 + 13);
        pdf_.text(QStringLiteral("Email: ") + testoOVuoto(company_.email), kMargin, y1 + 17);
        const double yc = y1 + 17;

        font("bold", 10);
        pdf_.text(QStringLiteral("C.a. ") + quote_.clienteNome(), kRight, 37.7, TextAlign::right);
        font("normal", 9);
        // `p` is the baseline of the next addressee line and moves on when a line is printed, so
        // missing fields leave no gap. Without a client record the name stored in the quote stands
        // alone.
        double p = 42.7;
        if (cliente_) {
            const Cliente& c = *cliente_;
            if (presente(c.piva())) {
                pdf_.text(QStringLiteral("CF/P.IVA: ") + *c.piva(), kRight, p, TextAlign::right);
                p = 46.7;
            }
            if (presente(c.via())) {
                pdf_.text(*c.via(), kRight, p, TextAlign::right);
                p += 4;
            }
            if (presente(c.citta()) || presente(c.cap())) {
                QString luogo = testoOVuoto(c.cap()) + QLatin1Char(' ') + testoOVuoto(c.citta());
                if (presente(c.provincia()))
                    luogo += QStringLiteral(" (") + *c.provincia() + QLatin1Char(')');
                // Trimming removes the joining space left over when the postcode or the town is
                // missing.
                pdf_.text(luogo.trimmed(), kRight, p, TextAlign::right);
                p += 4;
            }
            if (presente(c.telefono())) {
                pdf_.text(QStringLiteral("Tel. ") + *c.telefono(), kRight, p, TextAlign::right);
                p += 4;
            }
            if (presente(c.email()))
                pdf_.text(QStringLiteral("Email: ") + *c.email(), kRight, p, TextAlign::right);
        }

        // Continues below the longer column. With a low logo the company ends at 54.7; an
        // addressee with all its fields reaches 58.7, so `d` is 58.7 and the table starts at 90.7.
        const double d = std::max(yc, p);
        font("bold", 9);
        pdf_.text(QStringLiteral("Preventivo N. ") + quote_.numero(), kMargin, d + 10);
        font("bold", 11);
        pdf_.text(QStringLiteral("Oggetto: ") + quote_.titolo(), kMargin, d + 16);
        font("bold", 9);
        const QString label = QStringLiteral("Ubicazione lavoro:");
        pdf_.text(label, kMargin, d + 24);
        // Must be measured while the bold font of the label is still selected; after the switch to
        // normal the address would start at the wrong x.
        const double after = kMargin + pdf_.getTextWidth(label);
        font("normal", 9);
        pdf_.text(QLatin1Char(' ') + quote_.ubicazioneVia() + QStringLiteral(", ") +
                      quote_.ubicazioneCap() + QLatin1Char(' ') + quote_.ubicazioneCitta() +
                      QStringLiteral(" (") + quote_.ubicazioneProvincia() + QLatin1Char(')'),
                  after, d + 24);
        return d + 32;
    }

    // The grey header row with its top at y; the y below it.
    double intestazioneTabella(double y) {
        pdf_.setFillColor(200, 200, 200);
        pdf_.setDrawColor(0, 0, 0);
        pdf_.setLineWidth(0.3);
        double x = kMargin;
        // All boxes are painted before any title, so the fill of one cell cannot cover the text of
        // its neighbour.
        for (const Colonna& colonna : kColonne) {
            pdf_.rect(x, y, colonna.larghezza, kTableHeaderHeight, QStringLiteral("FD"));
            x += colonna.larghezza;
        }
        font("bold", 9);
        pdf_.setTextColor(0, 0, 0);
        x = kMargin;
        for (const Colonna& colonna : kColonne) {
            pdf_.text(QString::fromUtf8(colonna.titolo), x + colonna.larghezza / 2, y + 5,
                      TextAlign::center);
            x += colonna.larghezza;
        }
        // Leaves the font and colour of the body text selected for whatever is drawn below the
        // header.
        font("normal", 9);
        pdf_.setTextColor(0, 0, 0);
        return y + kTableHeaderHeight;
    }

    // Registering the page keeps piedi from painting its band over the table header, as both start
    // at 12.7. The caller still has to draw that header.
    void nuovaPaginaTabella() {
        pdf_.addPage();
        paginaTabella();
    }

    // Strokes one row of empty cells without filling them; the text is added by the caller.
    void celle(double y, double h) {
        pdf_.setDrawColor(0, 0, 0);
        pdf_.setLineWidth(0.3);
        double x = kMargin;
        for (const Colonna& colonna : kColonne) {
            pdf_.rect(x, y, colonna.larghezza, h, QStringLiteral("S"));
            x += colonna.larghezza;
        }
    }

    // Header and rows from `top`; the y after the last row.
    double tabella(double top) {
        double y = intestazioneTabella(top);
        int numero = 0;
        for (const RigaStampata& riga : importi_.righe) {
            ++numero;
            // Selected before wrapping, because the lines must be measured in the same 9 pt font
            // in which they are drawn.
            font("normal", 9);
            const QStringList lines =
                divisioneIntelligente(pdf_, riga.descrizione, kDescrizione - 4);
            // `next` is the first line not yet drawn. A pass either draws a piece of the row or
            // opens a page; below a repeated header y is 19.7, where 61 lines fit, so the loop
            // cannot keep adding pages without advancing.
            qsizetype next = 0;
            while (next < lines.size()) {
                // A piece takes 4 mm per line plus 5 mm of padding. At y = 250 there are 14.3 mm
                // left after the padding, so 3 lines fit and the piece is 17 mm high; the rest of
                // the description goes to the next page.
                const int fit = int(std::floor((kFondo - y - 5) / 4));
                if (fit > 0) {
                    const qsizetype take = std::min<qsizetype>(fit, lines.size() - next);
                    const double h = std::max(4.0 * double(take) + 5, 10.0);
                    // Needed for the minimum height of 10 mm: at y = 260 one line fits by count,
                    // but the row would end at 270, below kFondo (269.3), so it moves to a new
                    // page.
                    if (h <= kFondo - y) {
                        celle(y, h);
                        font("normal", 9);
                        pdf_.setTextColor(0, 0, 0);
                        // A description split between pages carries its row number on the first
                        // piece alone.
                        if (next == 0)
                            pdf_.text(QString::number(numero), 16.7, y + 5, TextAlign::center);
                        for (qsizetype i = 0; i < take; ++i)
                            pdf_.text(lines[next + i], 22.7, y + 5 + 4 * double(i));
                        next += take;
                        // Unit, quantity and amounts go on the last piece, 2 mm above its lower
                        // edge, so a split row shows them once.
                        if (next == lines.size()) {
                            const double base = y + h - 2;
                            pdf_.text(riga.unita, 129.8, base, TextAlign::center);
                            pdf_.text(numeroStampa(riga.quantita), 147.3, base, TextAlign::right);
                            pdf_.text(euro(riga.prezzo), 171.3, base, TextAlign::right);
                            pdf_.text(euro(riga.totale), 195.3, base, TextAlign::right);
                        }
                        y += h;
                        continue;
                    }
                }
                nuovaPaginaTabella();
                y = intestazioneTabella(kContinuaTabella);
            }
        }
        return y;
    }

    // The totals block after the table; the y below it.
    double totali(double y) {
        double ty = y + 5;
        // The block has up to three rows of 6 mm, 18 in all, and is kept whole. At y = 240 `ty` is
        // 245 and 24.3 mm remain, so it moves to a new page under a repeated table header,
        // starting at 24.7.
        if (kFondo - ty < 25) {
            nuovaPaginaTabella();
            ty = intestazioneTabella(kContinuaTabella) + 5;
        }
        // Read after the possible page break, so it names the page that really holds the totals.
        totalsPage_ = pagina();
        font("bold", 9);
        pdf_.setTextColor(0, 0, 0);
        pdf_.setDrawColor(0, 0, 0);
        pdf_.setLineWidth(0.3);
        // Draws one row and moves `ty` down for the next. The label box is 160.6 mm wide and ends
        // at 173.3, where the Totale column begins, so the values line up under the line totals.
        const auto riga = [&](const QString& label, const QString& value) {
            pdf_.rect(kMargin, ty, kDescrizione + 59, 6, QStringLiteral("S"));
            pdf_.rect(173.3, ty, 24, 6, QStringLiteral("S"));
            pdf_.text(label, kRight - 26, ty + 4, TextAlign::right);
            pdf_.text(value, kRight - 2, ty + 4, TextAlign::right);
            ty += 6;
        };
        // With the discount folded into the prices the printed lines add up to the total, so the
        // subtotal shows that figure; the sum before the discount would not match them.
        riga(QStringLiteral("Subtotale:"),
             euro(importi_.mostraSconto ? importi_.subtotale : importi_.totale));
        if (importi_.mostraSconto && importi_.sconto > ExactAmount()) {
            pdf_.setTextColor(255, 0, 0);
            riga(QStringLiteral("Sconto:"),
                 importi_.scontoInPercentuale
                     ? QStringLiteral("-") + numeroStampa(quote_.scontoPercentuale().value_or(0)) +
                           QLatin1Char('%')
                     : QStringLiteral("-") + euro(importi_.sconto));
            pdf_.setTextColor(0, 0, 0);
        }
        const double totaleTop = ty;
        riga(QStringLiteral("TOTALE:"), euro(importi_.totale));
        // The height of the last row (6 mm) plus a gap of 10.
        return totaleTop + 16;
    }

    void terminiEFirma(double position) {
        const std::optional<QString> termini = buildModalitaPagamentoText(quote_);
        // Estimated in the totals' bold 9 pt, as the block is measured before it is drawn.
        const double stima =
            termini ? 4 * double(pdf_.splitTextToSize(*termini, kWidth).size()) + 20 : 0;
        // Terms and signature stay together: 4 mm per line plus 20, and 40 for the signature.
        // Three lines need 72 mm, so at position 200, with 69.3 left, the block moves to a new
        // page.
        if (kFondo - position < stima + 40) {
            // Opened directly and not through nuovaPaginaTabella, so the page stays unregistered
            // and piedi gives it the reminder band.
            pdf_.addPage();
            position = kContinuaTermini;
        }
        pdf_.setTextColor(0, 0, 0);
        if (termini) {
            font("bold", 10);
            pdf_.text(QStringLiteral("Modalità di pagamento:"), kMargin, position + 5);
            font("normal", 9);
            // Wrapped again in the normal 9 pt font used for drawing; the signature is placed by
            // this count, which may differ from the estimate.
            const QStringList lines = pdf_.splitTextToSize(*termini, kWidth);
            pdf_.text(lines, kMargin, position + 10);
            position = position + 10 + 4 * double(lines.size()) + 10;
        }
        font("bold", 10);
        pdf_.text(QStringLiteral("Firma per Accettazione"), kRight, position + 5, TextAlign::right);
        pdf_.setFont(QStringLiteral("normal"));
        pdf_.setDrawColor(0, 0, 0);
        pdf_.setLineWidth(0.3);
        pdf_.line(kRight - 60, position + 20, kRight, position + 20);
    }

    void piedi() {
        // The count is final here because no later step adds a page; this is why piedi runs after
        // all the other blocks.
        const int n = pdf_.getNumberOfPages();
        const QString pagine = QStringLiteral(" di ") + QString::number(n);
        const QString aziendaRiga =
            company_.name + QStringLiteral(" - P.IVA ") + testoOVuoto(company_.piva) +
            QStringLiteral(" - ") + testoOVuoto(company_.sedeLegale) + QStringLiteral(" - Tel. ") +
            testoOVuoto(company_.telefono) + QStringLiteral(" - ") + testoOVuoto(company_.email);
        for (int p = 1; p <= n; ++p) {
            pdf_.setPage(p);
            const QString pagina = QStringLiteral("Pagina ") + QString::number(p) + pagine;
            // The band repeats number and total on pages opened for the terms. Table pages are
            // left out because their header occupies the same place.
            if (p > 1 && !tablePages_.contains(p) && p != totalsPage_) {
                pdf_.setFillColor(245, 245, 250);
                pdf_.setDrawColor(0, 0, 0);
                pdf_.setLineWidth(0.3);
                pdf_.rect(kMargin, kMargin, kWidth, 8, QStringLiteral("FD"));
                font("bold", 7);
                pdf_.setTextColor(0, 0, 0);
                pdf_.text(QStringLiteral("PREVENTIVO N. ") + quote_.numero() +
                              QStringLiteral(" | TOTALE: ") + euro(importi_.totale),
                          kPageWidth / 2, 17.7, TextAlign::center);
            }
            // Page 1 already has the company's details at the top, so its foot carries just the
            // page number.
            if (p == 1) {
                font("normal", 8);
                pdf_.setTextColor(100, 100, 100);
                pdf_.text(pagina, kPageWidth - kMargin, kPageHeight - 7, TextAlign::right);
                continue;
            }
            const double top = kPageHeight - 13;
            // Same fitting as in the header, in a box of 10 × 5 mm: a square logo becomes 5 × 5.
            if (logo_) {
                double w = 10;
                double h = w / logo_->ratio();
                if (h > 5) {
                    h = 5;
                    w = h * logo_->ratio();
                }
                pdf_.addImage(logo_->image, kMargin, top, w, h);
            }
            font("normal", 6.5);
            pdf_.setTextColor(80, 80, 80);
            pdf_.text(aziendaRiga, kPageWidth / 2, kPageHeight - 7, TextAlign::center);
            pdf_.setFontSize(7.5);
            pdf_.setTextColor(100, 100, 100);
            pdf_.text(pagina, kPageWidth - kMargin, kPageHeight - 7, TextAlign::right);
        }
    }

    JsPdf& pdf_;
    const Preventivo& quote_;
    const UserCompany& company_;
    const std::optional<Cliente>& cliente_;
    const std::optional<ImageAsset>& logo_;
    // Computed once at construction, so table, totals and band print the same figures.
    const ImportiPreventivo importi_;
    // Page numbers counted from 1, filled while drawing and read by piedi.
    QSet<int> tablePages_;
    int totalsPage_ = 0;
};

}  // namespace

QString numeroStampa(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    // Below 1e15 a whole double is exact and fits in qint64, so the conversion loses nothing.
    // Larger values take the 'f' format below, which avoids an exponent.
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

ImportiPreventivo importiPreventivo(const Preventivo& quote) {
    ImportiPreventivo importi;
    importi.mostraSconto = quote.mostraSconto();
    // These two run parallel to importi.righe and keep the unrounded price and amount of each row;
    // folding the discount in needs them after the rows have been rounded. A line that is not an
    // object is skipped in all three, so the indexes stay aligned.
    std::vector<Money> prezzi;
    std::vector<ExactAmount> importiRighe;
    for (const Json& line : quote.righe()) {
        if (!line.is_object())
            continue;
        RigaStampata riga;
        riga.descrizione = formText(line, "descrizione");
        riga.unita = formText(line, "unita");
        riga.quantita = numeroDi(line, "quantita");
        const Money prezzo = Money::fromDouble(numeroDi(line, "prezzoUnitario"));
        const ExactAmount importo = ExactAmount::product(prezzo, riga.quantita);
        riga.prezzo = prezzo.roundedToCents();
        riga.totale = importo.roundedToCents();
        // Adds the exact amount and not the rounded line total, so rounding errors do not build up
        // in the subtotal.
        importi.subtotale += importo;
        prezzi.push_back(prezzo);
        importiRighe.push_back(importo);
        importi.righe.push_back(std::move(riga));
    }

    const double valore = quote.scontoValore().value_or(0);
    const double percentuale = quote.scontoPercentuale().value_or(0);
    // A fixed discount wins over a percentage when the record has both.
    if (valore != 0) {
        importi.sconto = ExactAmount::of(Money::fromDouble(valore));
    } else {
        importi.sconto = importi.subtotale.percent(percentuale);
        importi.scontoInPercentuale = percentuale != 0;
    }
    importi.totale = importi.subtotale - importi.sconto;
    // A discount larger than the subtotal gives 0: 100 less 150 prints a total of 0,00, while
    // `sconto` keeps its 150.
    if (importi.totale.isNegative())
        importi.totale = ExactAmount();

    // Past this point the subtotal is above zero, so it can serve as the divisor of the shares.
    if (importi.mostraSconto || importi.subtotale <= ExactAmount())
        return importi;
    // The discount folded into the prices: each line its share of the total as printed; the
    // cents the rounding leaves go to the last line that has an amount, so the lines add up
    // exactly to that total.
    const qint64 totale = importi.totale.roundedToCents().cents();
    qint64 distribuito = 0;
    std::optional<std::size_t> ultima;
    for (std::size_t i = 0; i < importi.righe.size(); ++i) {
        RigaStampata& riga = importi.righe[i];
        if (!importiRighe[i].isZero())
            ultima = i;
        riga.totale = Money::fromCents(
            ExactAmount::ratio(importiRighe[i], importi.subtotale, totale).value_or(0));
        // The unit price is scaled and rounded on its own, so price × quantity may differ by cents
        // from the line total: 3 pieces at 10,00 reduced to 10,00 in all print 3,33 each.
        riga.prezzo = Money::fromCents(
            ExactAmount::ratio(ExactAmount::of(prezzi[i]), importi.subtotale, totale).value_or(0));
        distribuito += riga.totale.cents();
    }
    // Choosing the last line with an amount keeps a free line at 0,00 instead of giving it the
    // leftover cents.
    if (ultima)
        importi.righe[*ultima].totale += Money::fromCents(totale - distribuito);
    return importi;
}

std::optional<QString> buildModalitaPagamentoText(const Preventivo& quote) {
    QStringList lines;
    for (const Json& rata : quote.pianoPagamenti()) {
        // One entry that is not an object discards the lines gathered so far and falls back to the
        // free text, so a partial payment plan is never printed.
        if (!rata.is_object())
            return quote.modalitaPagamentoTesto().isEmpty()
                       ? std::nullopt
                       : std::optional<QString>(quote.modalitaPagamentoTesto());
        // An empty due date is passed to dataIt as absent, not as an empty string.
        const QString scadenza = formText(rata, "scadenza");
        lines << formText(rata, "tipo") + QStringLiteral(" — ") +
                     numeroStampa(numeroDi(rata, "percentuale")) + QStringLiteral("% (€ ") +
                     soldi(Money::fromDouble(numeroDi(rata, "importo"))) +
                     QStringLiteral(") entro il ") +
                     dataIt(scadenza.isEmpty() ? std::nullopt : std::optional<QString>(scadenza));
    }
    if (!lines.isEmpty())
        return lines.join(QLatin1Char('\n'));
    const QString testo = quote.modalitaPagamentoTesto();
    if (testo.isEmpty())
        return std::nullopt;
    return testo;
}

void disegnaPreventivo(JsPdf& pdf, const Preventivo& quote, const UserCompany& company,
                       const std::optional<Cliente>& cliente,
                       const std::optional<ImageAsset>& logo) {
    // The temporary Disegno lives just for this call, so its references to the arguments stay
    // valid.
    Disegno(pdf, quote, company, cliente, logo).run();
}

// The arguments are taken by value because the coroutine suspends before drawing: the copies live
// in its frame, whatever happens to the caller's objects meanwhile. The drawing itself runs
// without suspending.
QCoro::Task<QByteArray> generaPreventivoPdf(Preventivo quote, UserCompany company,
                                            std::optional<Cliente> cliente) {
    std::unique_ptr<JsPdf> pdf = co_await JsPdf::create();
    const std::optional<ImageAsset> logo = co_await imageAssetFromDataUrl(company.logoUrl);
    disegnaPreventivo(*pdf, quote, company, cliente, logo);
    co_return co_await pdf->output();
}

QString nomeFilePreventivo(const Preventivo& quote) {
    QString numero = quote.numero();
    // Replaced before the cleaning, so a number such as 12/2024 keeps its two parts apart as
    // 12-2024.
    numero.replace(QLatin1Char('/'), QLatin1Char('-'));
    return nomePulito(QStringLiteral("Preventivo ") + numero + QStringLiteral(" - ") +
                      quote.clienteNome() + QStringLiteral(".pdf"));
}

}  // namespace vellutara
