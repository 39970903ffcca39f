/*
 * Until an override supplies a client, reading the provider throws instead of yielding null.
 */
#include "core/api_client_provider.h"

#include <stdexcept>

namespace vellutara {

const kit::Provider<ApiClient*> apiClientProvider(
    [](kit::Ref) -> ApiClient* { throw std::logic_error("ApiClient non inizializzato"); },
    {.keepAlive = true});

}  // namespace vellutara
