#pragma once

// The client of the accountant's page: the overview of deadlines and the checklist, and the
// tick of one checklist entry.
//
//   const auto api = kit::ProviderScope::of(this).read(commercialistaApiProvider);
//   co_await api->spunta(id, true);

#include "kit/providers.h"
#include "models/rec.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError. Nothing is caught here.
class CommercialistaApi {
public:
    explicit CommercialistaApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The overview as one record.
    QCoro::Task<Rec> panoramica() const;
    // Marks a checklist entry done or not done.
    QCoro::Task<> spunta(qint64 id, bool done) const;

private:
    kit::Ref ref_;
};

// The one CommercialistaApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const CommercialistaApi>> commercialistaApiProvider;

}  // namespace vellutara
