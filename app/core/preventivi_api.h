#pragma once

// The client of the quotes as the App reads them so far: every quote, and the work to recover.
//
//   const auto api = ref.read(preventiviApiProvider);
//   const std::vector<Rec> quotes = co_await api->preventivi();

#include "kit/providers.h"
#include "models/rec.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer that is not an object
// a DataError. Nothing is caught here.
class PreventiviApi {
public:
    explicit PreventiviApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The records under "preventivi", none when absent.
    QCoro::Task<std::vector<Rec>> preventivi() const;
    // The quotes whose work is to recover: the records under "preventivi", none when absent.
    QCoro::Task<std::vector<Rec>> lavoroInCorso() const;

private:
    kit::Ref ref_;
};

// The one PreventiviApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const PreventiviApi>> preventiviApiProvider;

}  // namespace vellutara
