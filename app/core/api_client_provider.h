#pragma once

// The provider of the one ApiClient. It has no working default: the entry point creates the
// client and overrides the provider with it for the whole App; tests do the same with theirs.
//
//   kit::ProviderContainer root({apiClientProvider.overrideWithValue(client.get())});

#include "kit/providers.h"

namespace vellutara {

class ApiClient;

// Read without an override: throws std::logic_error "ApiClient non inizializzato".
extern const kit::Provider<ApiClient*> apiClientProvider;

}  // namespace vellutara
