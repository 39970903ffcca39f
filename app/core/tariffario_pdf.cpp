/*
 * Lays out a price list as a PDF and words the texts that name it. generaTariffarioPdf awaits the
 * document and the logo, then disegna draws everything in one synchronous pass: company header,
 * title, and for each category a heading, column heads and rows, with y as the running position
 * down the page. Each row is measured before it is drawn, since its height decides whether it
 * still fits. Font, size and colours are state of the document, so the order of the setters
 * matters to both measuring and drawing.
 */
#include "core/tariffario_pdf.h"

#include "core/jspdf.h"
#include "core/pdf_helpers.h"
#include "kit/number_text.h"
#include "models/tariffario.h"

#include <algorithm>

namespace vellutara {

namespace tariffario_pdf {

namespace {

const QString kBoldFont = QStringLiteral("bold");
const QString kNormal = QStringLiteral("normal");
const QString kDash = QStringLiteral("—");
constexpr double kCellSizeStep = 0.5;
constexpr double kHeadingSize = 10;
constexpr double kHeadingGap = 4;
constexpr double kTitleGap = 9;
constexpr double kGroupGap = 6;
constexpr double kFooterSize = 7.5;
constexpr double kFooterDrop = 6;

std::optional<QString> _testo(const Rec& voce, const char* key) {
    return voce.n(key);
}

QString _nomeCliente(const std::optional<Cliente>& cliente) {
    return cliente ? cliente->nome() : QString();
}

// Leaves the bold font set, so the caller switches back before measuring rows. The columns adjoin:
// each left edge is the previous one plus its width (12.7 + 89.6 = 102.3), and the widths add up
// to kUsable. Changing a width means moving every edge after it.
void _intestazioneTabella(JsPdf& pdf, double y) {
    static const QStringList kLabels{QStringLiteral("Voce"), QStringLiteral("Unità"),
                                     QStringLiteral("Prezzo"), QStringLiteral("Note")};
    pdf.setFillColor(220, 220, 220);
    pdf.setDrawColor(0, 0, 0);
    pdf.setLineWidth(0.3);
    for (int column = 0; column < 4; ++column)
        pdf.rect(kColumnLefts[column], y, kColumnWidths[column], kHeaderHeight,
                 QStringLiteral("FD"));
    pdf.setFont(kBoldFont);
    pdf.setFontSize(kCellSize);
    for (int column = 0; column < 4; ++column)
        pdf.text(kLabels[column], kColumnLefts[column] + kCellInset, y + kBaselineDrop);
}

}  // namespace

// Measures in the font currently set, so the caller must choose it first. The sizes 9, 8.5 and so
// on down to 6 are exact in binary, so the loop does reach 6.
FittedCell fitWrapped(JsPdf& pdf, const QString& text, double width) {
    for (double size = kCellSize; size >= kCellMinSize; size -= kCellSizeStep) {
        pdf.setFontSize(size);
        QStringList lines = wrapAtSpaces(pdf, text, width);
        // Wrapping only at spaces can leave a single long word wider than the cell, hence the
        // check of each line.
        if (std::all_of(lines.begin(), lines.end(),
                        [&](const QString& line) { return pdf.getTextWidth(line) <= width; }))
            return {std::move(lines), size};
    }
    pdf.setFontSize(kCellMinSize);
    return {wrapAtSpaces(pdf, text, width), kCellMinSize};
}

QString num(double value) {
    return italianDigits(decimalParts(value, 2, 0), true);
}

QString formatPrezzo(const Rec& voce) {
    const std::optional<double> prezzo = voce.dblN("prezzo");
    // Tests for a missing price, not for zero: an item priced 0 shows its price, not its note.
    if (!prezzo)
        return _testo(voce, "note").value_or(kDash);
    const QString unita = voce.s("unita");
    // The match is exact, capital H included. A price of 15 with unit "%/H" reads "15%"; with any
    // other unit the number stands alone.
    const bool percento = unita == u"%" || unita == u"%/H";
    return num(*prezzo) + (percento ? QStringLiteral("%") : QString());
}

// The site takes precedence over the client. A site given without a client still yields the
// separator, with nothing before it.
QString etichetta(const std::optional<Cantiere>& cantiere, const std::optional<Cliente>& cliente) {
    if (cantiere)
        return _nomeCliente(cliente) + QStringLiteral(" / ") + cantiere->s("nome");
    if (cliente)
        return cliente->nome();
    return QStringLiteral("Generale");
}

QString titolo(const std::optional<Cantiere>& cantiere, const std::optional<Cliente>& cliente) {
    if (!cantiere && !cliente)
        return QStringLiteral("TARIFFARIO GENERALE");
    return QStringLiteral("TARIFFARIO — ") + etichetta(cantiere, cliente);
}

QString nomeFile(const std::optional<Cantiere>& cantiere, const std::optional<Cliente>& cliente) {
    if (cantiere)
        return QStringLiteral("Tariffario - ") + _nomeCliente(cliente) + QStringLiteral(" - ") +
               cantiere->s("nome") + QStringLiteral(".pdf");
    if (cliente)
        return QStringLiteral("Tariffario - ") + cliente->nome() + QStringLiteral(".pdf");
    return QStringLiteral("Tariffario generale.pdf");
}

QString testoMail(const std::optional<Cantiere>& cantiere, const std::optional<Cliente>& cliente) {
    // Carries its own leading space, so the sentence joins up in both cases.
    const QString per = !cantiere && !cliente
                            ? QStringLiteral(" generale")
                            : QStringLiteral(" per ") + etichetta(cantiere, cliente);
    return QStringLiteral("In allegato il tariffario") + per + QLatin1Char('.');
}

void disegna(JsPdf& pdf, const std::vector<Rec>& voci, const UserCompany& company,
             const std::optional<ImageAsset>& logo, const std::optional<Cantiere>& cantiere,
             const std::optional<Cliente>& cliente) {
    const double y0 = drawCompanyHeader(pdf, company, logo, kMargin);

    const QString title = titolo(cantiere, cliente);
    pdf.setFont(kBoldFont);
    double size = kTitleSize;
    pdf.setFontSize(size);
    // Goes down from 16 in whole points and stops at 10 even if the title is still too wide. The
    // bold font has to be set before this, as it affects the measured width.
    while (size > kTitleMinSize && pdf.getTextWidth(title) > kUsable) {
        size -= 1;
        pdf.setFontSize(size);
    }
    pdf.text(title, pdf.pageWidth() / 2, y0, TextAlign::center);
    double y = y0 + kTitleGap;

    for (const GruppoVoci& gruppo : perCategoria(voci)) {
        // The room of 16 covers the gap under the heading (4) and the column heads (7), so these
        // two are not parted by a page break.
        if (y + kGroupRoom > kBottom) {
            pdf.addPage();
            y = kMargin;
        }
        pdf.setFont(kBoldFont);
        pdf.setFontSize(kHeadingSize);
        pdf.setTextColor(60, 60, 60);
        pdf.text(gruppo.categoria, kMargin, y);
        pdf.setTextColor(0, 0, 0);
        y += kHeadingGap;

        _intestazioneTabella(pdf, y);
        y += kHeaderHeight;
        pdf.setFont(kNormal);

        for (const Rec& voce : gruppo.voci) {
            // Without a price, formatPrezzo already shows the note in the price column, so the
            // note column stays empty rather than repeat it.
            const bool conPrezzo = voce.dblN("prezzo").has_value();
            const QString texts[4] = {
                voce.s("voce"),
                _testo(voce, "unita").value_or(kDash),
                formatPrezzo(voce),
                conPrezzo ? _testo(voce, "note").value_or(QString()) : QString(),
            };
            FittedCell cells[4];
            qsizetype lines = 1;
            for (int column = 0; column < 4; ++column) {
                cells[column] =
                    fitWrapped(pdf, texts[column], kColumnWidths[column] - 2 * kCellInset);
                lines = std::max(lines, cells[column].lines.size());
            }
            // Four units a line plus three of padding, whatever size the text shrank to: one line
            // gives 7, two give 11, three give 15. The tallest cell sets the height of the whole
            // row.
            const double height = std::max(7.0, 4.0 * double(lines) + 3.0);
            // A row moves to the next page whole, and the column heads are not repeated there.
            if (y + height > kBottom) {
                pdf.addPage();
                y = kMargin;
            }
            pdf.setDrawColor(0, 0, 0);
            pdf.setLineWidth(0.2);
            for (int column = 0; column < 4; ++column)
                pdf.rect(kColumnLefts[column], y, kColumnWidths[column], height);
            for (int column = 0; column < 4; ++column) {
                // Each cell may have settled on its own size, and fitting the later columns has
                // changed the document's size since, so it is set again here.
                pdf.setFontSize(cells[column].fontSize);
                pdf.text(cells[column].lines, kColumnLefts[column] + kCellInset, y + kBaselineDrop);
            }
            pdf.setFontSize(kCellSize);
            y += height;
        }
        y += kGroupGap;
    }

    // The footers need the total, which is known only once all rows are placed, so they are added
    // in a second pass over the finished pages.
    const int pages = pdf.getNumberOfPages();
    for (int page = 1; page <= pages; ++page) {
        pdf.setPage(page);
        pdf.setFontSize(kFooterSize);
        pdf.setTextColor(120, 120, 120);
        pdf.text(QStringLiteral("Pagina %1 di %2").arg(page).arg(pages), pdf.pageWidth() - kMargin,
                 pdf.pageHeight() - kMargin + kFooterDrop, TextAlign::right);
        pdf.setTextColor(0, 0, 0);
    }
}

}  // namespace tariffario_pdf

// The arguments are taken by value because the coroutine suspends before using them; references
// could outlive the caller's objects.
QCoro::Task<QByteArray> generaTariffarioPdf(std::vector<Rec> voci, UserCompany company,
                                            std::optional<Cantiere> cantiere,
                                            std::optional<Cliente> cliente) {
    QCoro::Task<std::unique_ptr<JsPdf>> creating = JsPdf::create();
    std::unique_ptr<JsPdf> pdf = co_await std::move(creating);
    QCoro::Task<std::optional<ImageAsset>> loading = imageAssetFromDataUrl(company.logoUrl);
    const std::optional<ImageAsset> logo = co_await std::move(loading);
    tariffario_pdf::disegna(*pdf, voci, company, logo, cantiere, cliente);
    QCoro::Task<QByteArray> writing = pdf->output();
    co_return co_await std::move(writing);
}

}  // namespace vellutara
