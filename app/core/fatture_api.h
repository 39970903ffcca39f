#pragma once

// The invoice module's client of the service: invoices, invoicing status and drafts; the
// editor's look-ups (the FattureEditorApi group); the links between an invoice and an expense
// receipt (the FattureScontrini group). Every invoice screen reaches the service through it;
// it adds no logic of its own: one request per operation, the answer read into the records of
// models/fatture.h or of this file.
//
//   const auto api = kit::ProviderScope::of(this).read(fattureApiProvider);
//   const std::vector<FatturaBozza> coda = co_await api->bozze();
//   const std::vector<RataCalcolata> rate =
//       co_await api->scadenze(QStringLiteral("30/60"), QStringLiteral("2025-03-01"), totale);
//
// Every operation reads the ApiClient that `apiClientProvider` holds at the moment it is
// called and keeps nothing between calls, so any number may be in flight. A request the
// service refuses, or that cannot reach it, raises its ApiError unchanged; an answer without
// a required list or object, or with a value of the wrong JSON type where a reading rule asks
// for one, raises a DataError and nothing is returned in part. Nothing is caught or retried:
// the caller shows the failure's message. Operations documented as returning nothing ignore
// the answer's content.

#include "kit/providers.h"
#include "models/fatture.h"
#include "models/money.h"
#include "models/rec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellutara {

// The rates that apply to a client, or to one of its sites; each absent when the service
// gives none.
struct Tariffa {
    std::optional<Money> lavoro;   // per hour of work
    std::optional<Money> viaggio;  // per hour of travel
    std::optional<Money> km;       // per kilometre
    // Where the rates come from: "tariffario" when the price list gives them, else "nessuno".
    QString fonte = QStringLiteral("nessuno");

    static Tariffa fromJson(const Json& answer);
};

// One payment-terms preset of the terms picker.
struct TerminiPreset {
    QString label;
    QString value;
};

// A client's billing data with what the editor needs around it.
struct DatiFatturazioneCliente {
    ClienteFatturazione cliente;  // "cliente", required
    QStringList mancanti;         // names of the billing data still missing
    // Payment-method code to label ("MP05" to "Bonifico"), in the answer's order.
    std::vector<std::pair<QString, QString>> modalita;
    std::vector<TerminiPreset> terminiPreset;

    static DatiFatturazioneCliente fromJson(const Json& answer);
};

// Invoice lines made from one month of the work register.
struct RigheDaRegistro {
    std::vector<FatturaRiga> righe;
    QString periodoInizio;  // first worked day, ISO; empty when the service leaves it out
    QString periodoFine;    // last worked day, ISO; empty when the service leaves it out
    QStringList avvisi;     // warnings about the month
    // From the optional "riepilogo"; 0 when it or the key is absent.
    qint64 giornate = 0;
    double oreLavoro = 0;
    double oreViaggio = 0;

    static RigheDaRegistro fromJson(const Json& answer);
};

// One month of the work register offered for invoicing.
struct MeseRegistro {
    QString mese;  // "2025-03"; empty when the service leaves it out
    qint64 giornate = 0;
    double oreLavoro = 0;
    double oreViaggio = 0;
    double km = 0;
    // Already invoiced: only the JSON true counts (1 or "true" do not).
    bool fatturato = false;
    std::optional<QString> fatturaNumero;  // the invoice that covered the month
    std::optional<qint64> inBozzaId;       // a draft that already holds the month

    static MeseRegistro fromJson(const Json& element);
};

// A building site of a client, for the editor's site choice.
struct CantiereMini {
    qint64 id = 0;
    QString nome;

    static CantiereMini fromJson(const Json& element);
};

// A client, for the editor's client choice.
struct ClienteMini {
    qint64 id = 0;
    QString nome;  // "nome_ragione_sociale"

    static ClienteMini fromJson(const Json& element);
};

// An expense receipt that can be linked to a purchase invoice.
struct ScontrinoMini {
    qint64 id = 0;
    QString data;                  // ISO date, empty when absent
    std::optional<Money> importo;  // none when the receipt was filed without one
    QString descrizione;
    // "fattura" when the receipt was made from this invoice, else "scontrino".
    QString origine = QStringLiteral("scontrino");

    static ScontrinoMini fromJson(const Json& element);
};

// The receipt linked to an invoice, if any, and those that could be.
struct ScontrinoDiFattura {
    std::optional<ScontrinoMini> collegato;
    std::vector<ScontrinoMini> candidati;
};

class FattureApi {
public:
    explicit FattureApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // ---- Invoices ----
    // The invoices of a type ("vendita" or "acquisto"), in the service's order.
    QCoro::Task<std::vector<Fattura>> lista(QString tipo) const;
    QCoro::Task<Fattura> dettaglio(qint64 id) const;
    // The invoice's PDF; no bytes when the body is empty.
    QCoro::Task<QByteArray> pdf(qint64 id) const;
    // The whole answer: "azione" ("rinvio", "nota_credito", "attesa"; "nessuna" when absent)
    // and "testo".
    QCoro::Task<Rec> correzione(qint64 id) const;
    // `modo`: "rinvia_scartata", "nota_di_credito_e_nuova" or "nota_di_credito". The drafts
    // the service prepared.
    QCoro::Task<std::vector<FatturaBozza>> creaCorrezione(qint64 id, QString modo) const;
    QCoro::Task<> elimina(qint64 id) const;
    QCoro::Task<> segnaIncassata(qint64 id) const;
    QCoro::Task<> segnaPagata(qint64 id) const;

    // ---- Invoicing status ----
    // The whole answer: "collegata" (false: the exchange intermediary is not connected) and
    // "impostazioniMancanti" (the invoicing settings still missing).
    QCoro::Task<Rec> stato() const;
    // The whole answer: the count of new invoices under "nuove", else "create".
    QCoro::Task<Rec> sync() const;

    // ---- Drafts ----
    QCoro::Task<std::vector<FatturaBozza>> bozze() const;
    QCoro::Task<FatturaBozza> bozza(qint64 id) const;
    // `body`: the draft body the editor builds (camelCase keys).
    QCoro::Task<FatturaBozza> creaBozza(Json body) const;
    QCoro::Task<FatturaBozza> aggiornaBozza(qint64 id, Json body) const;
    QCoro::Task<> eliminaBozza(qint64 id) const;
    QCoro::Task<ControlliBozza> controlli(qint64 id) const;
    // The whole answer: "ok", "error", "numero", "message", "errori".
    QCoro::Task<Rec> valida(qint64 id) const;
    // The preview PDF; no bytes when the body is empty.
    QCoro::Task<QByteArray> anteprimaBozza(qint64 id) const;
    // Sends the draft to the exchange ({"confermato": true}); the whole answer, with the
    // number given under "numero".
    QCoro::Task<Rec> invia(qint64 id) const;
    // Swaps two drafts in the queue; the queue after the swap.
    QCoro::Task<std::vector<FatturaBozza>> scambia(qint64 idA, qint64 idB) const;
    // `verso`: "inizio" (first) or "fine" (last).
    QCoro::Task<> sposta(qint64 id, QString verso) const;

    // ---- FattureEditorApi: the editor's look-ups ----
    QCoro::Task<std::vector<ClienteMini>> clienti() const;
    QCoro::Task<std::vector<CantiereMini>> cantieri(qint64 clienteId) const;
    // "cantiereId" goes in the query only when a site is given.
    QCoro::Task<Tariffa> tariffa(qint64 clienteId, std::optional<qint64> cantiereId) const;
    QCoro::Task<DatiFatturazioneCliente> datiCliente(qint64 clienteId) const;
    // Sends ClienteFatturazione::toJson of `dati` (nine keys, no id).
    QCoro::Task<> salvaDatiCliente(qint64 clienteId, ClienteFatturazione dati) const;
    // The number the next invoice will take; empty when the service leaves it out.
    QCoro::Task<QString> prossimoNumero() const;
    // The instalments of `totale` under the terms expression from the issue date (ISO), in
    // the service's order. The total travels as exact decimal text with a point.
    QCoro::Task<std::vector<RataCalcolata>> scadenze(QString termini, QString data,
                                                     Money totale) const;
    // The work-register months of a client (and site, only when given).
    QCoro::Task<std::vector<MeseRegistro>> mesiRegistro(qint64 clienteId,
                                                        std::optional<qint64> cantiereId) const;
    // The lines of one month ("2025-03"); "cantiereId" is sent as null when no site is given.
    QCoro::Task<RigheDaRegistro> importaDaRegistro(qint64 clienteId,
                                                   std::optional<qint64> cantiereId,
                                                   QString mese) const;

    // ---- FattureScontrini: receipt links ----
    QCoro::Task<ScontrinoDiFattura> scontrinoDiFattura(qint64 id) const;
    QCoro::Task<> collegaScontrino(qint64 id, qint64 scontrinoId) const;
    QCoro::Task<> scollegaScontrino(qint64 id) const;

private:
    kit::Ref ref_;
};

// The one FattureApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const FattureApi>> fattureApiProvider;

}  // namespace vellutara
