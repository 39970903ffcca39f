#pragma once

// The records of the invoice module: an issued or received invoice (Fattura), a draft in the
// sending queue (FatturaBozza), one line of either (FatturaRiga), a client's billing data
// (ClienteFatturazione), the service's pre-send checks of a draft (ControlliBozza) and one
// computed payment instalment (RataCalcolata).
//
// Each is a plain value built from one JSON object of the service and holds nothing of it
// afterwards; whoever asked for it owns it. Keys are read as the service writes them: the
// invoice with snake_case keys ("cliente_nome", "data_scadenza"), everything else with
// camelCase keys ("clienteNome", "codiceDestinatario").
//
//   const Fattura fattura = Fattura::fromJson(answer["fattura"]);
//   if (fattura.daIncassare()) ... fattura.controparte() ... eur(fattura.importo.toDouble())
//
// Reading rules (per field below):
// - lenient: a JSON number, or any other value whose text form reads as a number with a
//   decimal point ("17", "123.45"); 0 when absent, null or unreadable ("abc", "1.234,56").
//   The invoicing client (core/fatture_api) holds the amounts and dates of kFigureKeys… below
//   to the figure rules (models/figures.h) before it reads a record: one no real invoice holds
//   fails the answer. Read here, alone, a record keeps the rules of its fields.
// - text: the text form of any value (the number 14 becomes "14"); the named default when
//   absent or null.
// - optional: a value of the one JSON type named (text or number); nothing when absent or
//   null; any other JSON type makes the whole record fail with a DataError.
// - list: a JSON array; the named default when absent or null; any other type fails.
// A failed record fails the request that brought it: nothing is returned in part.
//
// Amounts are Money (models/money.h): exact decimals, never binary doubles. Dates are ISO
// texts ("2025-03-01"); instants are milliseconds since 1970-01-01 UTC.

#include "models/figures.h"
#include "models/money.h"
#include "models/rec.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellutara {

// An issued (sales) or received (purchase) invoice as the service lists it. Never changed by
// the App: after a change the list is read again.
struct Fattura {
    qint64 id = 0;  // lenient
    // As printed (text, default empty); an instalment invoice ends in "(Rata 2 di 3)".
    QString numero;
    qint64 anno = 0;                           // lenient; year of the numbering
    QString tipo = QStringLiteral("vendita");  // text: "vendita" or "acquisto"
    // Lenient; a credit note has a negative total.
    Money importo;
    // Text, default empty. Sales: "emessa" (open) or "incassata"; purchases: "ricevuta"
    // (open) or "pagata".
    QString stato;
    std::optional<QString> clienteNome;    // "cliente_nome", sales
    std::optional<qint64> clienteId;       // "cliente_id", sales
    std::optional<QString> fornitoreNome;  // "fornitore_nome", purchases
    std::optional<QString> dataEmissione;  // "data_emissione", ISO
    std::optional<QString> dataScadenza;   // "data_scadenza", ISO; its first ten characters
    std::optional<QString> periodoLavori;  // "periodo_lavori", free text shown as it is
    // "periodo_inizio", ISO: its first seven characters (year-month) group the list by month.
    std::optional<QString> periodoInizio;
    // "sdi_state": "NEW", "SENT", "DONE", "RECEIVED", "ERROR" (the e-invoicing exchange).
    std::optional<QString> sdiState;
    std::optional<qint64> sdiStateAt;  // "sdi_state_at", epoch ms of the last state change
    qint64 updatedAt = 0;              // "updated_at", lenient, epoch ms
    // "righe_json": the lines as JSON text, an array of objects in the FatturaRiga form.
    std::optional<QString> righeJson;

    // A DataError for a value that is not an object or a key of the wrong type.
    static Fattura fromJson(const Json& object);

    bool isAcquisto() const { return tipo == QLatin1String("acquisto"); }
    // Still to be collected (a sale "emessa") or paid (a purchase "ricevuta").
    bool daIncassare() const;
    // The supplier of a purchase, else the client; empty when that name is absent.
    QString controparte() const;
    // The number without its instalment suffix: "2025/14 (Rata 2 di 3)" gives "2025/14".
    QString numeroBase() const;
};

// What an invoice must hold to be true: its amount, and days that are real when given.
inline const FigureKeys kFigureKeysFattura{
    .amounts = {"importo"}, .optionalDates = {"data_emissione", "data_scadenza", "periodo_inizio"}};

// One line of a draft or of an invoice. A mutable value: the editor changes quantity, unit
// and price in place.
struct FatturaRiga {
    // Text, default "voce": "voce" (priced), "testo" (text only) or "art15" (the fixed
    // Article 15 line a sales invoice carries last, text only).
    QString tipo = QStringLiteral("voce");
    QString descrizione;             // text, default empty
    std::optional<double> quantita;  // optional number; absent counts as 1 in the amount
    std::optional<QString> unita;    // optional text: "ore", "km", "pz"
    std::optional<Money> prezzo;     // optional number; absent counts as 0
    // Optional number: the amount as the service stored it (shown for issued invoices; drafts
    // show importoCalcolato()).
    std::optional<Money> importo;

    static FatturaRiga fromJson(const Json& object);

    bool isVoce() const { return tipo == QLatin1String("voce"); }
    // For a "voce" line, prezzo × quantita rounded half away from zero to cents (0.125 × 1
    // gives 0.13); 0 for every other kind.
    Money importoCalcolato() const;
    // {"tipo", "descrizione"} and, for a "voce" line, then "quantita" (null when absent),
    // "unita" (null when absent), "prezzo" (0 when absent) and "importo" (importoCalcolato).
    Json toJson() const;
    FatturaRiga copy() const { return *this; }
};

// A line's figures, each real when given (a text line has none). A quantity is held to the
// bound of an amount: no line runs to a thousand billion units.
inline const FigureKeys kFigureKeysRiga{.optionalAmounts = {"quantita", "prezzo", "importo"}};

// A sales invoice or credit note still in the sending queue. Never changed by the App: after
// a change the queue is read again.
struct FatturaBozza {
    qint64 id = 0;                                // lenient
    QString stato = QStringLiteral("bozza");      // "bozza", "inviata", "errore"
    QString origine = QStringLiteral("manuale");  // "manuale" or "ordine"
    std::optional<qint64> clienteId;
    std::optional<QString> clienteNome;
    std::optional<qint64> cantiereId;          // the building site (job)
    std::optional<QString> modalitaPagamento;  // "MP05" and the like
    std::optional<QString> terminiPagamento;   // "30", "30/60", "30FM", "30+10"
    std::optional<QString> numeroProvvisorio;  // while it waits in the queue
    std::optional<qint64> posizione;           // place in the queue
    std::optional<QString> dataEmissione;      // ISO
    std::optional<QString> periodoInizio;      // ISO
    std::optional<QString> periodoFine;        // ISO
    std::vector<FatturaRiga> righe;            // list of objects, default none
    Money totale;                              // lenient
    // List, default [30]; each element lenient. The editor joins them with "/" as the terms
    // when terminiPagamento is absent.
    std::vector<qint64> rateGiorni{30};
    std::optional<QString> riferimentoOrdine;
    std::optional<QString> aiNote;
    std::optional<QString> errore;                   // last sending error
    std::optional<QString> numeroAssegnato;          // final number once sent
    QString tipoDocumento = QStringLiteral("TD01");  // "TD01" invoice, "TD04" credit note
    std::optional<QString> collegataNumero;          // invoice a credit note refers to
    std::optional<QString> collegataData;

    static FatturaBozza fromJson(const Json& object);

    bool inviata() const { return stato == QLatin1String("inviata"); }
    bool notaDiCredito() const { return tipoDocumento == QLatin1String("TD04"); }
};

// A draft's total and days, each real when given (the editor sums the lines again; the queue
// of a service that leaves the total out shows it as 0); its lines are held to
// kFigureKeysRiga.
inline const FigureKeys kFigureKeysBozza{
    .optionalAmounts = {"totale"},
    .optionalDates = {"dataEmissione", "periodoInizio", "periodoFine", "collegataData"}};

// A client's billing data (every field text, default empty unless named). A mutable value:
// the client dialog edits a copy in place.
struct ClienteFatturazione {
    qint64 id = 0;  // lenient
    QString denominazione;
    QString piva;  // VAT number or tax code
    QString indirizzo;
    QString cap;
    QString comune;
    QString provincia;           // two letters
    QString codiceDestinatario;  // exchange recipient code, up to 7 characters
    QString pec;                 // certified address, used without a recipient code
    QString terminiPagamento = QStringLiteral("30");
    QString modalitaPagamento = QStringLiteral("MP05");

    static ClienteFatturazione fromJson(const Json& object);
    // The body of the billing-data save: the nine keys from "denominazione" to
    // "terminiPagamento", in that order; never "id" nor "modalitaPagamento".
    Json toJson() const;
};

// The service's pre-send checks of a draft: lists of texts (elements in their text form),
// empty when absent.
struct ControlliBozza {
    QStringList errori;
    QStringList avvisi;
    QStringList correzioni;
    QStringList bloccanti;

    static ControlliBozza fromJson(const Json& object);
};

// One payment instalment computed by the service (read by FattureApi::scadenze): a real day
// and amount, both required.
inline const FigureKeys kFigureKeysRata{.amounts = {"importo"}, .dates = {"scadenza"}};
struct RataCalcolata {
    QString scadenza;  // ISO date
    Money importo;
};

}  // namespace vellutara
