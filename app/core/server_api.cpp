/*
 * Fetches the storage figures as JSON and converts them to a Usage, through one shared, stateless
 * object apart from its ref.
 */
#include "core/server_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"

namespace vellutara {

QCoro::Task<Usage> ServerApi::spazio() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(QStringLiteral("/api/webchat/server/storage"));
    // A failed request throws at this await, so fromJson runs only on a reply that arrived.
    co_return Usage::fromJson(co_await std::move(request));
}

const kit::Provider<std::shared_ptr<const ServerApi>> serverApiProvider(
    [](kit::Ref ref) { return std::make_shared<const ServerApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
