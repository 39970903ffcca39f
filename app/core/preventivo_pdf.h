#pragma once

// The printable quote, drawn on this machine from the record as saved: the company and the
// addressee, number, subject and work site, a ruled table of the lines that flows over as many
// pages as it needs (a long description is split between pages), the totals, the payment
// terms, the line for the client's signature, a reminder band on a page that holds only the
// terms, and "Pagina i di n" at every foot.
//
//   const QByteArray pdf = co_await generaPreventivoPdf(quote, *company, cliente);
//
// Amounts are exact and never rounded until printed, as the editor computes them: the subtotal
// is the sum of the lines' price × quantity, the discount a share of it, and each figure is
// rounded to cents only as it is written. Money prints with exactly two decimals, thousands
// dots except in a four-digit whole part (€ 1234,50). When the discount is folded into the
// prices, the printed line totals are the printed total shared out in proportion to the lines,
// and the cent left over by the rounding goes to the last line, so that what the client adds up
// is what the document calls the total.

#include "core/pdf_helpers.h"
#include "models/exact_amount.h"
#include "models/money.h"
#include "models/preventivo.h"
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

// One row of the table as printed.
struct RigaStampata {
    QString descrizione;
    QString unita;
    double quantita = 0;
    // The unit price and the line total after the discount is folded in (when it is), to
    // whole cents.
    Money prezzo;
    Money totale;
};

// The figures the document prints, the totals not rounded.
struct ImportiPreventivo {
    std::vector<RigaStampata> righe;
    // The sum of the lines before any discount.
    ExactAmount subtotale;
    ExactAmount sconto;
    // Subtotal less discount, never below zero.
    ExactAmount totale;
    bool mostraSconto = true;
    // The discount came from "sconto_percentuale" (the row then reads "-10%").
    bool scontoInPercentuale = false;
};

// The page geometry, in millimetres.
namespace preventivo_pdf {
inline constexpr double kMargin = 12.7;
inline constexpr double kWidth = 184.6;
inline constexpr double kRight = 197.3;
inline constexpr double kDescrizione = 101.6;
// The lowest baseline or edge that the table and the closing blocks may reach.
inline constexpr double kFondo = 269.3;
}  // namespace preventivo_pdf

// The lines and totals of the record: "righe_json" (none when unreadable), the discount
// ("sconto_valore" when not 0, else "sconto_percentuale" of the subtotal) and "mostra_sconto"
// with the editor's default (absent is shown).
ImportiPreventivo importiPreventivo(const Preventivo& quote);

// One line per instalment of "piano_pagamenti_json" ("Acconto — 30% (€ 300,00) entro il
// 01/03/2026"); without instalments "modalita_pagamento_testo"; none when both are missing.
std::optional<QString> buildModalitaPagamentoText(const Preventivo& quote);

// A whole number without decimals (3), any other as its shortest text with a point (2.5).
QString numeroStampa(double value);

// Draws the whole quote on `pdf`, a fresh portrait document of one page.
void disegnaPreventivo(JsPdf& pdf, const Preventivo& quote, const UserCompany& company,
                       const std::optional<Cliente>& cliente,
                       const std::optional<ImageAsset>& logo);

// The quote's PDF bytes. Fails with AppError when the fonts cannot be loaded.
QCoro::Task<QByteArray> generaPreventivoPdf(Preventivo quote, UserCompany company,
                                            std::optional<Cliente> cliente);

// "Preventivo 12-2024 - Alfa Costruzioni.pdf", made safe as a file name.
QString nomeFilePreventivo(const Preventivo& quote);

}  // namespace vellutara
