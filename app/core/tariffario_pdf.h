#pragma once

// The printable price list: one list (the general one, a client's or a site's) as an A4
// document with the company header, a title naming the list, and the items as a four-column
// table (description, unit, price, note) under their category headings, with "Pagina i di n"
// at the foot of every page.
//
//   const QByteArray pdf = co_await generaTariffarioPdf(voci, *company, cantiere, cliente);
//
// The texts that name the list (its label, the file, the e-mail) are here too, so the panel
// and the document never disagree.

#include "core/pdf_helpers.h"
#include "models/rec.h"
#include "models/session.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellutara {

class JsPdf;

namespace tariffario_pdf {

inline constexpr double kMargin = 12.7;
// Page width less both margins.
inline constexpr double kUsable = 184.6;
inline constexpr double kBottom = 272.3;
inline constexpr double kColumnWidths[4] = {89.6, 22, 28, 45};
inline constexpr double kColumnLefts[4] = {12.7, 102.3, 124.3, 152.3};
inline constexpr double kCellInset = 2;
inline constexpr double kBaselineDrop = 5;
inline constexpr double kHeaderHeight = 7;
// A category heading needs this much room above the bottom, or it starts a new page.
inline constexpr double kGroupRoom = 16;
inline constexpr double kTitleSize = 16;
inline constexpr double kTitleMinSize = 10;
inline constexpr double kCellSize = 9;
inline constexpr double kCellMinSize = 6;

// The lines of a cell and the size at which they were wrapped.
struct FittedCell {
    QStringList lines;
    double fontSize = kCellSize;
};

// Wraps at spaces from 9 pt down to 6 pt in half points until every line fits the width;
// at 6 pt when none does. Leaves the document at the size it ends on.
FittedCell fitWrapped(JsPdf& pdf, const QString& text, double width);

// An Italian number with at most two decimals, grouped by thousands from four digits on:
// 1.234,5.
QString num(double value);

// The Prezzo cell: the price (with "%" for a unit "%" or "%/H"), else the item's note, else
// "—".
QString formatPrezzo(const Rec& voce);

// "Generale"; the client's name; or the client's name, " / " and the site's name.
QString etichetta(const std::optional<Cantiere>& cantiere, const std::optional<Cliente>& cliente);
// "TARIFFARIO GENERALE" or "TARIFFARIO — " and the names.
QString titolo(const std::optional<Cantiere>& cantiere, const std::optional<Cliente>& cliente);
// As the user's documents call it; the panel hands it through the name sanitiser before it
// touches a disk or an e-mail.
QString nomeFile(const std::optional<Cantiere>& cantiere, const std::optional<Cliente>& cliente);
// "In allegato il tariffario generale." or "... per " and the label.
QString testoMail(const std::optional<Cantiere>& cantiere, const std::optional<Cliente>& cliente);

// Draws the whole document onto a fresh one-page document.
void disegna(JsPdf& pdf, const std::vector<Rec>& voci, const UserCompany& company,
             const std::optional<ImageAsset>& logo, const std::optional<Cantiere>& cantiere,
             const std::optional<Cliente>& cliente);

}  // namespace tariffario_pdf

// The PDF bytes of one list; fails (AppError) when the fonts cannot be loaded. A logo that is
// no image is left out.
QCoro::Task<QByteArray> generaTariffarioPdf(std::vector<Rec> voci, UserCompany company,
                                            std::optional<Cantiere> cantiere,
                                            std::optional<Cliente> cliente);

}  // namespace vellutara
