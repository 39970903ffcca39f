#include "core/anagrafiche_api.h"

#include "core/api_client.h"
#include "state/api_client_provider.h"
#include "state/session_scoped.h"

namespace vellutara {

QCoro::Task<std::vector<Cliente>> AnagraficheApi::clienti() const {
    ApiClient* client = ref_.read(apiClientProvider);
    QCoro::Task<Json> request = client->get(QStringLiteral("/api/webchat/clienti"));
    const Json answer = co_await std::move(request);
    if (!answer.is_object())
        throw DataError(QStringLiteral("clienti: the answer is not an object"));
    co_return Cliente::list(answer.contains("clienti") ? answer["clienti"] : Json());
}

const kit::FutureProvider<std::vector<Cliente>> clientiProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Cliente>> {
        const AnagraficheApi api(ref);
        QCoro::Task<std::vector<Cliente>> task = api.clienti();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
