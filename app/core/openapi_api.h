#pragma once

// The client of the Openapi services as the App sees them: the credit left, the use made of
// each endpoint, and the link of the Openapi account that pays for them.
//
//   const auto api = kit::ProviderScope::of(this).read(openapiApiProvider);
//   const Json answer = co_await api->collegaCredito(email, apiKey);

#include "kit/providers.h"
#include "models/rec.h"
#include "models/shared_records.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError. Nothing is caught here.
class OpenapiApi {
public:
    explicit OpenapiApi(kit::Ref ref) : ref_(std::move(ref)) {}

    QCoro::Task<OpenapiCredito> credito() const;
    // The use by endpoint, as one record.
    QCoro::Task<Rec> utilizzo() const;
    // Links the Openapi account; the answer as it came: a refused link still answers, with
    // "errore".
    QCoro::Task<Json> collegaCredito(QString email, QString apiKey) const;

private:
    kit::Ref ref_;
};

// The one OpenapiApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const OpenapiApi>> openapiApiProvider;

}  // namespace vellutara
