#pragma once

// The client of what the service tells about itself: the storage the company uses on it.
//
//   const Usage used = co_await ref.read(serverApiProvider)->spazio();

#include "kit/providers.h"
#include "models/shared_records.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError. Nothing is caught here.
class ServerApi {
public:
    explicit ServerApi(kit::Ref ref) : ref_(std::move(ref)) {}

    QCoro::Task<Usage> spazio() const;

private:
    kit::Ref ref_;
};

// The one ServerApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const ServerApi>> serverApiProvider;

}  // namespace vellutara
