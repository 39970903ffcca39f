#pragma once

// The client of the service's bank ledger: one month of movements with its balances, and the
// manual movements the user adds and deletes. The other movements come from the other modules
// and are the service's work. A failed request raises its ApiError, an answer of the wrong
// shape a DataError; nothing is caught here.
//
//   const auto api = kit::ProviderScope::of(this).read(bancaApiProvider);
//   const MeseConto mese = co_await api->mese(QStringLiteral("2026-12-01"),
//                                             QStringLiteral("2026-12-31"));

#include "kit/providers.h"
#include "models/money.h"
#include "models/scadenze.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellutara {

class BancaApi {
public:
    explicit BancaApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The movements dated from `inizio` to `fine` (ISO dates, both included).
    QCoro::Task<MeseConto> mese(QString inizio, QString fine) const;
    // Sends "data", "descrizione", "importo" (signed), in this order.
    QCoro::Task<> aggiungiMovimento(QString data, QString descrizione, Money importo) const;
    QCoro::Task<> eliminaMovimento(qint64 id) const;

private:
    kit::Ref ref_;
};

extern const kit::Provider<std::shared_ptr<const BancaApi>> bancaApiProvider;

}  // namespace vellutara
