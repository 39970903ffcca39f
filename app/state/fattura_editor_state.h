#pragma once

// What the invoice editor does over time, apart from its widgets: it loads the lists and the
// draft, keeps the form and the lines, asks the instalments 350 ms after the last edit, saves
// the one draft body, reads the service's checks and derives from them what may be sent, checks,
// previews and transmits. The page draws it and sends every edit through it; dialogs are the
// page's, and hand their answers here.
//
//   FatturaEditorState state(container, {.bozzaId = 42, .tipoDoc = QStringLiteral("TD01")});
//   connect(&state, &FatturaEditorState::changed, page, &Page::refresh);
//   state.start();
//   state.setDataEmissione(QStringLiteral("2025-03-31"));
//   const std::optional<qint64> id = co_await state.salva();

#include "core/fatture_api.h"
#include "kit/providers.h"
#include "models/fatture.h"
#include "models/money.h"
#include "state/fattura_editor_rows.h"
#include "state/preventivo_editor_state.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellutara {

// A payment-terms expression as the service reads it: upper case, no blanks, "," and ";"
// written as "/" ("30, 60" gives "30/60", "60fm + 10" gives "60FM+10").
QString normTermini(const QString& text);

// The hidden first line of an invoice: the site's name and the month of the work (the period's
// start, else the invoice date); nothing without a site or a readable month.
std::optional<QString> generaIntro(const std::optional<QString>& cantiere,
                                   const QString& periodoInizio, const QString& dataEmissione);

// The payment methods offered when the client's billing data bring none, in this order.
const std::vector<std::pair<QString, QString>>& modalitaPredefinite();

// The fixed text of the Article 15 line (two blanks before "del").
extern const QString kTestoArt15;

// The stamp duty the service adds to an invoice above this total.
inline const Money kSogliaBollo = Money::fromCents(7747);

// What the send confirmation says besides the number, the client and the total.
struct InfoInvio {
    QString numero;
    QString cliente;
    Money totale;
    bool notaDiCredito = false;
    // The invoice date is more than 12 days old: the service dates it today.
    bool tardiva = false;
    // The client has neither a recipient code nor a certified address.
    bool senzaDestinatario = false;
};

// A preview ready to show: the PDF and what the panel names it by.
struct AnteprimaBozza {
    QByteArray pdf;
    QString nomeFile;
    QString cliente;
};

enum class EsitoInvio {
    // Transmitted now, or found sent by the service after an unanswered request.
    inviata,
    // Not saved, blocked by the checks, or refused: the editor stays open.
    fallita,
};

class FatturaEditorState : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::optional<qint64> bozzaId;
        QString tipoDoc;
        EditorClock* clock = nullptr;
    };

    static constexpr qint64 kRateDebounceMs = 350;
    static constexpr qint64 kGiorniRitardo = 12;

    FatturaEditorState(kit::ProviderContainer& container, Options options,
                       QObject* parent = nullptr);
    // Cancels the instalment wait; later answers find nothing to change.
    ~FatturaEditorState() override;

    // Loads the lists, the draft, the client's data and the checks. Call once.
    QCoro::Task<> start();

    // ---- Form, as last edited ----
    std::optional<qint64> id() const { return id_; }
    const std::optional<FatturaBozza>& bozza() const { return bozza_; }
    const QString& tipoDoc() const { return tipoDoc_; }
    bool td04() const { return tipoDoc_ == QLatin1String("TD04"); }
    bool inviata() const { return bozza_ && bozza_->inviata(); }
    std::optional<qint64> clienteId() const { return clienteId_; }
    std::optional<qint64> cantiereId() const { return cantiereId_; }
    const QString& modalita() const { return modalita_; }
    const QString& dataEmissione() const { return dataEmissione_; }
    const QString& periodoInizio() const { return periodoInizio_; }
    const QString& periodoFine() const { return periodoFine_; }
    const QString& termini() const { return termini_; }
    const std::optional<QString>& intro() const { return intro_; }
    const QString& rifOrdine() const { return rifOrdine_; }
    const QString& collegataNumero() const { return collegataNumero_; }
    const QString& collegataData() const { return collegataData_; }
    const std::vector<FatturaEditorRow>& rows() const { return rows_; }
    std::vector<FatturaRiga> righe() const;
    const std::optional<QString>& aiNote() const { return aiNote_; }

    // ---- Progress ----
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    bool dirty() const { return dirty_; }
    // The draft asked for could not be read: the page shows why and nothing can be saved, so
    // the failure never turns into a second, blank draft.
    const std::optional<QString>& erroreApertura() const { return erroreApertura_; }
    bool salvabile() const { return !erroreApertura_ && !inviata(); }
    const std::optional<QString>& errore() const { return errore_; }
    const std::optional<QString>& verifica() const { return verifica_; }
    bool verificaOk() const { return verificaOk_; }
    // A transmission got no answer and the draft could not be read since: another one waits
    // for that read.
    bool invioIncerto() const { return invioIncerto_; }

    // ---- What the service gave ----
    const std::vector<ClienteMini>& clienti() const { return clienti_; }
    const std::vector<CantiereMini>& cantieri() const { return cantieri_; }
    const std::optional<Tariffa>& tariffa() const { return tariffa_; }
    const std::optional<DatiFatturazioneCliente>& dati() const { return dati_; }
    const std::optional<ControlliBozza>& controlli() const { return controlli_; }
    const std::optional<Rec>& statoFatturazione() const { return stato_; }
    const QString& prossimo() const { return prossimo_; }
    const std::vector<RataCalcolata>& rate() const { return rate_; }
    const std::optional<QString>& rateErrore() const { return rateErrore_; }

    // ---- Derived ----
    Money totale() const;
    int numeroVoci() const;
    // The draft's provisional number, else the next number the service gives.
    QString numeroMostrato() const;
    QString titolo() const;
    // The stamp duty the service will add (an invoice above 77.47).
    bool bolloVirtuale() const;
    // The client's method map when it has one, else the default one.
    const std::vector<std::pair<QString, QString>>& modalitaMap() const;
    // The label of `modalita()` in that map; empty when it is not there.
    QString modalitaLabel() const;
    // The name of the chosen client in the client list, "cliente" when it is not there.
    QString nomeCliente() const;
    QStringList bloccanti() const;
    QStringList problemi() const;
    QStringList avvisiControlli() const;
    QStringList note() const;
    bool pronta() const;
    bool inviaAbilitato() const;
    InfoInvio infoInvio() const;
    // The preview's file name: "Anteprima fattura <number with - for /> - <client>.pdf".
    QString nomeFileAnteprima() const;
    // The draft body: 13 keys, in order, nulls written out.
    Json payload() const;
    // The price the client's rates give a line, or none.
    std::optional<Money> prezzoTariffa(const FatturaRiga& riga) const;

    // ---- Edits: each marks the draft unsaved and restarts the instalment wait ----
    void touch(const std::function<void()>& change);
    QCoro::Task<> scegliCliente(std::optional<qint64> id);
    QCoro::Task<> scegliCantiere(std::optional<qint64> id);
    void setDataEmissione(const QString& iso);
    void setPeriodoInizio(const QString& iso);
    void setPeriodoFine(const QString& iso);
    void setCollegataData(const QString& iso);
    void setCollegataNumero(const QString& text);
    void setRifOrdine(const QString& text);
    void setModalita(const QString& code);
    void setTermini(const QString& text);
    // Any edit of one line in place; the Article 15 line and a sent draft take none.
    void modificaRiga(int key, const std::function<void(FatturaRiga&)>& change);
    void setDescrizione(int key, const QString& text);
    void setQuantita(int key, std::optional<double> value);
    void setUnita(int key, const QString& text);
    void setPrezzo(int key, Money value);
    void rimuoviRiga(int key);
    // New lines before the Article 15 line, priced from the rates where they apply.
    void aggiungiRighe(std::vector<FatturaRiga> nuove);
    // Re-prices every line the rates apply to; says so even when none changed.
    void applicaTariffario();
    // Replaces the lines with a month of the work register ("2025-03").
    QCoro::Task<> importaMese(QString mese);
    // After the billing-data dialog saved: the client's data and the checks again.
    QCoro::Task<> ricaricaCliente();

    // ---- Actions ----
    // Saves; the draft's id, or nothing when it was not saved (a toast says why).
    QCoro::Task<std::optional<qint64>> salva();
    // "Salva": saving with busy set, and "Bozza salvata." after it.
    QCoro::Task<> salvaConAvviso();
    QCoro::Task<> loadControlli();
    QCoro::Task<> verificaBozza();
    // Saves and reads the preview; nothing when either failed (a toast says why).
    QCoro::Task<std::optional<AnteprimaBozza>> anteprima();
    // Before the confirmation: reads the draft again after an unanswered transmission, and
    // saves an unsaved draft so its blocking checks are known. False: nothing may be sent now
    // (inviata() tells whether it turned out sent already).
    QCoro::Task<bool> preparaInvio();
    // After the confirmation: saves and transmits.
    QCoro::Task<EsitoInvio> invia();
    // Deletes the draft from the service (nothing to delete before the first save). False on
    // failure (a toast says why).
    QCoro::Task<bool> elimina();

    int rateRequests() const { return rateRequests_; }

Q_SIGNALS:
    // The state changed: redraw.
    void changed();
    // One line's content changed and nothing else but the totals: redraw that row and them.
    void rigaCambiata(int key);
    // A toast to show.
    void avviso(const QString& text, bool errore);

private:
    QCoro::Task<> loadCliente();
    QCoro::Task<> loadRate();
    void applyBozza(const FatturaBozza& bozza);
    void scheduleRate();
    void refillRows(const std::vector<FatturaRiga>& righe, bool takeIntro);
    FatturaRiga* rigaDi(int key);
    FatturaEditorRow newRow(FatturaRiga riga);
    void setBusy(bool busy);
    std::shared_ptr<const FattureApi> api() const;

    kit::ProviderContainer& container_;
    EditorClock& clock_;
    const std::optional<qint64> bozzaIdIniziale_;

    std::optional<qint64> id_;
    std::optional<FatturaBozza> bozza_;
    QString tipoDoc_;
    std::optional<qint64> clienteId_;
    std::optional<qint64> cantiereId_;
    QString modalita_ = QStringLiteral("MP05");
    QString dataEmissione_;
    QString periodoInizio_;
    QString periodoFine_;
    QString termini_ = QStringLiteral("30");
    std::optional<QString> intro_;
    QString rifOrdine_;
    QString collegataNumero_;
    QString collegataData_;
    std::vector<FatturaEditorRow> rows_;
    int nextKey_ = 0;
    bool dirty_ = false;
    bool busy_ = false;
    bool loading_ = true;
    std::optional<QString> errore_;
    std::optional<QString> erroreApertura_;
    std::optional<QString> aiNote_;
    std::optional<QString> verifica_;
    bool verificaOk_ = false;
    bool invioIncerto_ = false;
    std::vector<ClienteMini> clienti_;
    std::vector<CantiereMini> cantieri_;
    std::optional<Tariffa> tariffa_;
    std::optional<DatiFatturazioneCliente> dati_;
    std::optional<ControlliBozza> controlli_;
    std::optional<Rec> stato_;
    QString prossimo_ = QStringLiteral("…");
    std::vector<RataCalcolata> rate_;
    std::optional<QString> rateErrore_;
    std::unique_ptr<EditorTimer> rateTimer_;
    int rateRequests_ = 0;

    // Every edit counts; a save clears "unsaved" only when no edit came after its body.
    quint64 edits_ = 0;
    // Each client choice, site choice and instalment request is numbered as it starts: an
    // answer for an earlier one is dropped.
    quint64 clienteSerial_ = 0;
    quint64 tariffaSerial_ = 0;
    quint64 rateSerial_ = 0;
    bool started_ = false;
};

}  // namespace vellutara
