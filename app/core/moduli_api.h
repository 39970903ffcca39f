#pragma once

// The client of the custom modules: the active module instances, each module's rows, and
// adding, changing and deleting rows and whole modules.
//
//   const auto api = kit::ProviderScope::of(this).read(moduliApiProvider);
//   co_await api->eliminaRiga(recordId);

#include "kit/providers.h"
#include "models/rec.h"
#include "models/riga_modulo.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError. Nothing is caught here.
class ModuliApi {
public:
    explicit ModuliApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The active modules, as the answer came.
    QCoro::Task<Json> attivi() const;
    // The records under "instances" of the active modules.
    QCoro::Task<std::vector<Rec>> istanze() const;
    // The rows under "records" of one module, in the service's order; each has a whole "id".
    QCoro::Task<std::vector<RigaModulo>> righe(qint64 moduleId) const;
    // Sends {"data": data}.
    QCoro::Task<> aggiungiRiga(qint64 moduleId, Json data) const;
    QCoro::Task<> aggiornaRiga(qint64 recordId, Json data) const;
    QCoro::Task<> eliminaRiga(qint64 recordId) const;
    // Deletes the module with all its rows; the answer as it came ("recordsDeleted").
    QCoro::Task<Json> eliminaModulo(qint64 moduleId) const;

private:
    kit::Ref ref_;
};

// The one ModuliApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const ModuliApi>> moduliApiProvider;

}  // namespace vellutara
