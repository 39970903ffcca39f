#pragma once

// The timer of a provider that refreshes itself: started when the provider computes its
// value, it invalidates the provider one period later, and it goes with that value. So while
// the provider is watched a new request starts one period after the previous one started.
//
//   [](kit::Ref ref) -> QCoro::Task<Usage> {
//       QCoro::Task<Usage> reading = ref.read(serverApiProvider)->spazio();
//       co_return co_await readEvery(ref, ref.read(refreshPeriodsProvider).serverStorage,
//                                    std::move(reading));
//   }

#include "kit/providers.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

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

namespace detail {

// One read of a self-refreshing provider, between its timer and its end.
class PolledRead {
public:
    static std::shared_ptr<PolledRead> start(const kit::Ref& ref, std::chrono::milliseconds period);
    void end();

private:
    explicit PolledRead(kit::Ref ref) : ref_(std::move(ref)) {}
    void due();
    void readAgain() const;

    kit::Ref ref_;
    bool reading_ = true;
    bool due_ = false;
};

}  // namespace detail

// Awaits `read`, the one read of a self-refreshing provider's value, and has the provider read
// again one period after this read started. A read still waiting for its answer then is left to
// end, by its answer or by the client's time-out, and the next starts as it ends: restarted
// every period, an answer slower than the period would never come nor time out. A failed read
// is read again as an answered one is.
template <class T>
QCoro::Task<T> readEvery(kit::Ref ref, std::chrono::milliseconds period, QCoro::Task<T> read) {
    const std::shared_ptr<detail::PolledRead> poll = detail::PolledRead::start(ref, period);
    std::optional<T> value;
    try {
        value.emplace(co_await std::move(read));
    } catch (...) {
        poll->end();
        throw;
    }
    poll->end();
    co_return std::move(*value);
}

}  // namespace vellutara
