#include "state/fatture_list.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/session_scoped.h"
#include "models/app_error.h"

namespace vellutara {

const kit::FutureProviderFamily<QString, std::vector<Fattura>> fattureListProvider(
    [](kit::Ref ref, QString tipo) -> QCoro::Task<std::vector<Fattura>> {
        ApiClient* client = ref.read(apiClientProvider);
        QCoro::Task<Json> request =
            client->get(QStringLiteral("/api/webchat/fatture"), {{QStringLiteral("tipo"), tipo}});
        const Json answer = co_await std::move(request);
        if (!answer.is_object())
            throw DataError(QStringLiteral("fatture: the answer is not an object"));
        co_return Fattura::list(answer.contains("fatture") ? answer["fatture"] : Json());
    },
    {.keepAlive = true, .tags = {kSessionScoped}});

}  // namespace vellutara
