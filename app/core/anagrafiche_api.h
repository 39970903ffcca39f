#pragma once

// The client of the service's registry, for now only the client list and the provider that
// caches it; suppliers, sites and the rest come with the registry screens.
//
//   auto clienti = kit::ProviderScope::of(this).watch(clientiProvider, [this] { update(); });

#include "kit/providers.h"
#include "models/rec.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellutara {

class AnagraficheApi {
public:
    // Reads the one ApiClient through `ref` at each call.
    explicit AnagraficheApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // GET "/api/webchat/clienti": the records under "clienti" (none when absent). The answer
    // must be an object holding a list there, else a DataError; a failed request is its
    // ApiError.
    QCoro::Task<std::vector<Cliente>> clienti() const;

private:
    kit::Ref ref_;
};

// The client list; released when no screen watches it, reset with the session.
extern const kit::FutureProvider<std::vector<Cliente>> clientiProvider;

}  // namespace vellutara
