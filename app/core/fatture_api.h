#pragma once

// The client of the invoices as the App reads them so far: the list of one type.
//
//   const auto api = ref.read(fattureApiProvider);
//   const std::vector<Fattura> vendite = co_await api->fatture(QStringLiteral("vendita"));

#include "kit/providers.h"
#include "models/fattura.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer that is not an object
// a DataError. Nothing is caught here.
class FattureApi {
public:
    explicit FattureApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The invoices of a type ("vendita" or "acquisto"): the records under "fatture", none when
    // absent.
    QCoro::Task<std::vector<Fattura>> fatture(QString tipo) const;

private:
    kit::Ref ref_;
};

// The one FattureApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const FattureApi>> fattureApiProvider;

}  // namespace vellutara
