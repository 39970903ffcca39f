#include "screens/commercialista/commercialista_provider.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/session_scoped.h"

namespace vellutara {

const kit::FutureProvider<Rec> commercialistaProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        ApiClient* client = ref.read(apiClientProvider);
        QCoro::Task<Json> request =
            client->get(QStringLiteral("/api/webchat/commercialista/overview"));
        Json answer = co_await std::move(request);
        co_return Rec::of(std::move(answer));
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
