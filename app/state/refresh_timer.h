#pragma once

// The timer of a provider that refreshes itself: started when the provider computes its
// value, it invalidates the provider one period later, and it goes with that value. So while
// the provider is watched a new request starts one period after the previous one started.
//
//   [](kit::Ref ref) -> QCoro::Task<Usage> {
//       refreshAfter(ref, ref.read(refreshPeriodsProvider).serverStorage);
//       ...
//   }

#include "kit/providers.h"

#include <chrono>

namespace vellutara {

// How often the self-refreshing providers read the service again. Tests override the
// provider with short periods.
struct RefreshPeriods {
    std::chrono::milliseconds notifications{15'000};
    // The notifications page's own full list.
    std::chrono::milliseconds notificationsPage{20'000};
    std::chrono::milliseconds chatConversations{15'000};
    std::chrono::milliseconds openapiCredito{600'000};
    std::chrono::milliseconds serverStorage{300'000};
    // After a failed read of the active custom modules.
    std::chrono::milliseconds customModulesRetry{60'000};
};

extern const kit::Provider<RefreshPeriods> refreshPeriodsProvider;

// Invalidates the value `ref` is computing `period` from now, unless that value is discarded
// first. The timer runs on the animation driver's clock while that clock is manual (tests),
// on a coarse QTimer otherwise.
void refreshAfter(const kit::Ref& ref, std::chrono::milliseconds period);

}  // namespace vellutara
