#pragma once

// The number dialog's request: a saved quote's number and year, changed apart from the rest of
// the quote (deleting and the working drafts are PreventiviApi's).
//
//   const auto api = ref.read(preventiviElencoApiProvider);
//   const Preventivo renumbered = co_await api->modificaNumero(12, QStringLiteral("7"), 2026);

#include "kit/providers.h"
#include "models/preventivo.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer that is not what the
// operation reads a DataError. Nothing is caught here.
class PreventiviElencoApi {
public:
    explicit PreventiviElencoApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // PATCH preventivi/{id}/numero with {"numero", "anno"}; the record under "preventivo".
    QCoro::Task<Preventivo> modificaNumero(qint64 id, QString numero, qint64 anno) const;

private:
    kit::Ref ref_;
};

// The one PreventiviElencoApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const PreventiviElencoApi>> preventiviElencoApiProvider;

}  // namespace vellutara
