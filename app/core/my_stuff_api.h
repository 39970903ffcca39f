#pragma once

// The client of the user's own page: what is waiting for them (unread notifications, drafts,
// records they hold locked) and the recovery of a draft.
//
//   const auto api = kit::ProviderScope::of(this).read(myStuffApiProvider);
//   co_await api->recuperaBozza(id);

#include "kit/providers.h"
#include "models/rec.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here.
class MyStuffApi {
public:
    explicit MyStuffApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // One record with the lists "notificationsUnread", "drafts" and "activeLocks". Whatever the
    // page will read is read here, so a malformed answer fails as a load error and not later
    // while the page draws it.
    QCoro::Task<Rec> mieCose() const;
    QCoro::Task<> recuperaBozza(qint64 id) const;

private:
    kit::Ref ref_;
};

// The one MyStuffApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const MyStuffApi>> myStuffApiProvider;

}  // namespace vellutara
