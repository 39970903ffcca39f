#pragma once

// The quote editor's form as plain data: what the user typed, kept as typed, and everything
// computed from it without I/O — the form map (the one JSON text that change detection and
// drafts compare), the create and update bodies, the totals and the payment plan's coverage.
// Widgets bind their fields to these texts. The totals are exact and never rounded (a line's
// amount, the subtotal, the discount, the total): each is rounded to cents only where it is
// shown, so a long quote shows the cents its lines really make.
//
//   PreventivoForm form;
//   form.apply(PreventivoForm::fromPreventivo(quote, /*clone=*/false, form.annoCorrente()));
//   form.righe[0].quantita = QStringLiteral("2,5");
//   subtotal->setText(eur(form.totali().subtotale.roundedToCents().toDouble()));
//   const bool changed = form.formMapText() != baseline;

#include "models/exact_amount.h"
#include "models/money.h"
#include "models/preventivo.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellutara {

// A typed number read with parseDecimal; 0 when blank or not a number.
double decimaleCampo(const QString& text);
// The same, as an exact amount.
Money importoCampo(const QString& text);

// One row of the line table.
struct RigaPreventivo {
    QString descrizione;
    QString quantita = QStringLiteral("1");
    QString prezzo = QStringLiteral("0");
    // The unit sent and saved; empty stays empty (the select shows "pz" for it).
    QString unita = QStringLiteral("pz");
    // The line shows a free-unit text field instead of the select.
    bool unitaLiberaScelta = false;
    // The free-unit field's text, made on first use with the text of `unita`.
    std::optional<QString> unitaC;

    static RigaPreventivo nuova(const QString& descrizione = QString(), double qta = 1,
                                double prezzo = 0, const QString& unita = QStringLiteral("pz"));

    // Quantity × unit price, not rounded.
    ExactAmount totale() const;
    // {"descrizione", "quantita", "prezzoUnitario", "unita"}.
    Json toJson() const;
    // Whether the line shows the free-unit field.
    bool mostraUnitaLibera() const { return unitaLiberaScelta || unitaLibera(unita); }
};

// One instalment of the payment plan.
struct RataPreventivo {
    QString tipo = QStringLiteral("acconto");
    QString percentuale = QStringLiteral("0");
    QString importo = QStringLiteral("0");
    // ISO date, empty when none.
    QString scadenza;
    // Collected: the editor does not change it, and sends it back as the quote holds it.
    bool incassato = false;

    static RataPreventivo nuova(const QString& tipo = QStringLiteral("acconto"), double perc = 0,
                                double importo = 0, const QString& scadenza = QString());

    // {"tipo", "percentuale", "importo", "scadenza", "incassato"}.
    Json toJson() const;
};

// Never rounded: the sum of the lines as typed, the discount as typed or its share of that sum.
struct TotaliPreventivo {
    ExactAmount sconto;
    ExactAmount subtotale;
    // Subtotal less discount, never below zero.
    ExactAmount totale;
};

// How far the payment plan covers the total.
struct CoperturaRate {
    bool copre = false;
    // The sum of the percentages, exact in millionths of a percent.
    Money sommaPercentuali;
    Money sommaImporti;
    ExactAmount totale;

    // "Le rate coprono tutto il totale." or "Le rate coprono 99,98% (… €) del totale di … €.".
    QString testo() const;
};

class PreventivoForm {
public:
    // `annoCorrente` stands in for a year field that holds no whole number.
    explicit PreventivoForm(int annoCorrente = 0);

    int annoCorrente() const { return annoCorrente_; }

    // The six text fields, as typed.
    QString numero;
    QString anno;
    QString titolo;
    QString scontoPercentuale;
    QString scontoValore;
    QString modalitaPagamentoTesto;

    QString clienteNome;
    std::optional<qint64> clienteId;

    QString via;
    QString citta;
    QString provincia;
    QString cap;
    // Foreign country; empty for Italy.
    QString paese;
    bool estero = false;

    bool mostraSconto = true;
    // The payment text is edited as free text instead of a preset.
    bool modalitaPersonalizzata = false;

    std::vector<RigaPreventivo> righe{RigaPreventivo::nuova()};
    std::vector<RataPreventivo> rate;

    // Goes up on every apply(), so the address block rebuilds with the loaded values.
    int revisioneIndirizzo = 0;

    // The form map of a quote record. A clone gets an empty number and the current year.
    static Json fromPreventivo(const Preventivo& quote, bool clone, int annoCorrente);

    // Loads a form map; every key may be missing.
    void apply(const Json& formMap);
    // The whole form, keys in their fixed order.
    Json formMap() const;
    // Its compact JSON text: the unit of change detection.
    QString formMapText() const;

    // POST body of a new quote.
    Json createBody() const;
    // PATCH body of an existing quote. An emptied title, discount or payment text is sent as
    // cleared, so the service drops what the user removed.
    Json updateBody() const;

    // The Anno field as a whole number, else the current year.
    int annoValue() const;

    TotaliPreventivo totali() const;
    CoperturaRate copertura() const;
    // Whether a quote without id is worth keeping as a local draft.
    bool haContenuto() const;

    // Linked instalment fields: the typed side is set as typed, the other side recomputed.
    void setPercentualeRata(std::size_t index, const QString& text);
    void setImportoRata(std::size_t index, const QString& text);
    // Replaces the plan with the template's instalments, amounts from the current total.
    void applicaModello(const ModelloPiano& modello);

private:
    int annoCorrente_;
};

}  // namespace vellutara
