#pragma once

// The client of the service's two deadline registers: the expiry dates of the firm's
// documents and the tax deadlines with their payments. Each answer is turned into records;
// a failed request raises its ApiError, an answer of the wrong shape a DataError. Nothing is
// caught here.
//
//   const auto api = kit::ProviderScope::of(this).read(scadenzeApiProvider);
//   co_await api->pagaScadenzaFiscale(id, QStringLiteral("2026-12-16"));

#include "kit/providers.h"
#include "models/rec.h"
#include "models/scadenze.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

class ScadenzeApi {
public:
    explicit ScadenzeApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The document register: "documenti" and "inCoda".
    QCoro::Task<DocumentiScadenze> documentiScadenze() const;
    // "titolo", "categoria", "intestatario" (only when given), "dataScadenza".
    QCoro::Task<> aggiungiDocumento(Json body) const;
    // "stato", or "dataScadenza".
    QCoro::Task<> aggiornaDocumento(qint64 id, Json body) const;
    QCoro::Task<> eliminaDocumento(qint64 id) const;

    // The tax deadlines, in the service's order.
    QCoro::Task<std::vector<Rec>> scadenzeFiscali() const;
    // "tipo", "descrizione", "importo", "dataScadenza".
    QCoro::Task<> aggiungiScadenzaFiscale(Json body) const;
    // The service registers the outflow in the bank ledger on `dataPagamento`.
    QCoro::Task<> pagaScadenzaFiscale(qint64 id, QString dataPagamento) const;
    // The service removes the outflow again.
    QCoro::Task<> annullaPagamento(qint64 id) const;
    QCoro::Task<> eliminaScadenzaFiscale(qint64 id) const;

private:
    kit::Ref ref_;
};

extern const kit::Provider<std::shared_ptr<const ScadenzeApi>> scadenzeApiProvider;

// The document register; released when no screen watches it.
extern const kit::FutureProvider<DocumentiScadenze> documentiScadenzeProvider;
// The tax deadlines; released when no screen watches it.
extern const kit::FutureProvider<std::vector<Rec>> scadenzeFiscaliProvider;

}  // namespace vellutara
