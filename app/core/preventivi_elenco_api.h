#pragma once

// The requests the quote list and the number dialog send about single quotes: delete one,
// drop or put back its working draft, change its number and year.
//
//   const auto api = ref.read(preventiviElencoApiProvider);
//   co_await api->elimina(12);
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

    // DELETE preventivi/{id}; the answer is not read.
    QCoro::Task<> elimina(qint64 id) const;
    // POST preventivi/{id}/draft/scarta, without body.
    QCoro::Task<> scartaBozza(qint64 id) const;
    // POST preventivi/{id}/draft with {"content": content}.
    QCoro::Task<> salvaBozza(qint64 id, Json content) const;
    // PATCH preventivi/{id}/numero with {"numero", "anno"}; the record under "preventivo".
    QCoro::Task<Preventivo> modificaNumero(qint64 id, QString numero, qint64 anno) const;

private:
    kit::Ref ref_;
};

// The one PreventiviElencoApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const PreventiviElencoApi>> preventiviElencoApiProvider;

}  // namespace vellutara
