#pragma once

// The client of the service's price list: every item of every level in one read, and the
// changes to one item or to the order of a group, each answer turned into records.
//
//   voci_ = kit::FutureProvider<std::vector<Rec>>(tariffarioProvider);
//   const auto api = kit::ProviderScope::of(this).read(tariffarioApiProvider);
//   co_await api->eliminaVoce(voce.id());

#include "kit/providers.h"
#include "models/rec.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient of `apiClientProvider` at the time
// of the call; a failed request raises its ApiError, an answer of the wrong shape a DataError.
// The answers of the changes are not read. Nothing is caught here.
class TariffarioApi {
public:
    explicit TariffarioApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // Every item of every level, under "voci" of GET "/api/webchat/tariffario".
    QCoro::Task<std::vector<Rec>> voci() const;
    // A new item; the body names its level with "clienteId" and "cantiereId".
    QCoro::Task<> creaVoce(Json body) const;
    // "categoria", "voce", "unita", "prezzo", "note" of an existing item; its level stays.
    QCoro::Task<> aggiornaVoce(qint64 id, Json body) const;
    QCoro::Task<> eliminaVoce(qint64 id) const;
    // The new order of one group's items.
    QCoro::Task<> riordina(std::vector<qint64> orderedIds) const;

private:
    kit::Ref ref_;
};

// The one TariffarioApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const TariffarioApi>> tariffarioApiProvider;

// Every item of every level; released when no page watches it.
extern const kit::FutureProvider<std::vector<Rec>> tariffarioProvider;

}  // namespace vellutara
