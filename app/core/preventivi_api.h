#pragma once

// The client of the quotes: the lists, one quote with its edit lock, the next free number,
// the lock itself, the server draft, creation, update, status, acceptance and deletion.
//
//   const auto api = ref.read(preventiviApiProvider);
//   const std::vector<Rec> quotes = co_await api->preventivi();
//   const PreventivoDettaglio detail = co_await api->preventivo(101);

#include "kit/providers.h"
#include "models/preventivo.h"
#include "models/preventivo_in_elenco.h"
#include "models/rec.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// One quote as GET preventivi/{id} answers it.
struct PreventivoDettaglio {
    Preventivo preventivo;
    // The lock of the first "lockStatus" entry of type "preventivo", when it holds one.
    std::optional<LockPreventivo> lock;
};

// The next free number of a year.
struct ProssimoNumero {
    qint64 anno = 0;
    QString numero;
};

// What a status change gave: the updated quote, or the service's refusal.
struct EsitoStato {
    std::optional<Preventivo> preventivo;
    // The refusal's "error" and "statoAttuale"; empty when the move was made.
    QString errore;
    QString statoAttuale;
};

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer that is not an object
// a DataError. Nothing is caught here.
class PreventiviApi {
public:
    explicit PreventiviApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The quotes under "preventivi", none when absent.
    QCoro::Task<std::vector<PreventivoInElenco>> preventivi() const;
    // The quotes whose work is to recover: those under "preventivi", none when absent.
    QCoro::Task<std::vector<PreventivoInElenco>> lavoroInCorso() const;

    // The recurring items the line table offers: the records under "voci", none when absent.
    QCoro::Task<std::vector<Rec>> vociRicorrenti() const;

    // GET preventivi/{id}; an answer without an object under "preventivo" is a DataError.
    QCoro::Task<PreventivoDettaglio> preventivo(qint64 id) const;
    // GET preventivi/prossimo-numero?anno=…; "numero" read as text.
    QCoro::Task<ProssimoNumero> prossimoNumero(qint64 anno) const;
    // POST preventivi/{id}/lock. A refusal is the ApiError whose data holds the other
    // user's lock (lockDaRifiuto reads it).
    QCoro::Task<> lock(qint64 id) const;
    // POST preventivi/{id}/release with {}.
    QCoro::Task<> release(qint64 id) const;
    // POST preventivi/{id}/draft with {"content": form map}.
    QCoro::Task<> salvaBozza(qint64 id, Json formMap) const;
    // POST preventivi/{id}/draft/scarta without body.
    QCoro::Task<> scartaBozza(qint64 id) const;
    // POST preventivi with the create body; the record under "preventivo".
    QCoro::Task<Preventivo> crea(Json body) const;
    // PATCH preventivi/{id} with the update body.
    QCoro::Task<> aggiorna(qint64 id, Json body) const;
    // POST preventivi/{id}/stato with {"nuovoStato": status}. A move the service does not
    // allow comes back as a success carrying "error"; it is returned, not raised.
    QCoro::Task<EsitoStato> cambiaStato(qint64 id, QString nuovoStato) const;
    // POST preventivi/{id}/accetta without body: the work order under "commessa".
    QCoro::Task<Rec> accetta(qint64 id) const;
    // DELETE preventivi/{id}.
    QCoro::Task<> elimina(qint64 id) const;

private:
    kit::Ref ref_;
};

// The one PreventiviApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const PreventiviApi>> preventiviApiProvider;

// PreventiviApi::vociRicorrenti; released when unwatched.
extern const kit::FutureProvider<std::vector<Rec>> vociRicorrentiProvider;

}  // namespace vellutara
