#pragma once

// What the top bar's chips read from the shared server state: the Openapi credit, the storage
// used on the service, the first cloud accounts and their quotas. They stand in the bar's own
// files until the shared state offers openapiCreditoProvider, serverStorageProvider and the
// account and quota providers, to which this header then only forwards. They read the service
// when first watched and again when invalidated; the timed refresh comes with the shared state.
//
//   sub_ = container.watch(top_bar_sources::openapiCreditoProvider, [this] { ... });

#include "kit/providers.h"
#include "models/rec.h"

#include <optional>

namespace vellutara::top_bar_sources {

// The credit left with the e-invoicing intermediary Openapi.
struct OpenapiCredito {
    bool configurato = false;
    std::optional<double> credito;
    std::optional<QString> errore;

    // "configurato" true only when it is true; "credito" a number or nothing; "errore" a text
    // or nothing.
    static OpenapiCredito fromJson(const Json& object);
    bool operator==(const OpenapiCredito&) const = default;
};

// Storage in use and available, in bytes as the service reports them.
struct Usage {
    double used = 0;
    double total = 0;

    // "used" and "total", both required numbers (a DataError otherwise).
    static Usage fromJson(const Json& object);
    bool operator==(const Usage&) const = default;
};

// GET "/api/webchat/openapi/credito".
extern const kit::FutureProvider<OpenapiCredito> openapiCreditoProvider;
// GET "/api/webchat/server/storage".
extern const kit::FutureProvider<Usage> serverStorageProvider;
// The first Microsoft 365 / Google Drive account, if any.
extern const kit::FutureProvider<std::optional<qint64>> ms365AccountIdProvider;
extern const kit::FutureProvider<std::optional<qint64>> googleDriveAccountIdProvider;
// The quota of that account; nothing (and no request) without one.
extern const kit::FutureProvider<std::optional<Usage>> onedriveQuotaProvider;
extern const kit::FutureProvider<std::optional<Usage>> googleDriveQuotaProvider;

}  // namespace vellutara::top_bar_sources
