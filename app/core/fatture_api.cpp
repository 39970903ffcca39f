#include "core/fatture_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "models/app_error.h"

namespace vellutara {

QCoro::Task<std::vector<Fattura>> FattureApi::fatture(QString tipo) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(QStringLiteral("/api/webchat/fatture"), {{QStringLiteral("tipo"), tipo}});
    const Json answer = co_await std::move(request);
    if (!answer.is_object())
        throw DataError(QStringLiteral("fatture: the answer is not an object"));
    co_return Fattura::list(answer.contains("fatture") ? answer["fatture"] : Json());
}

const kit::Provider<std::shared_ptr<const FattureApi>> fattureApiProvider(
    [](kit::Ref ref) { return std::make_shared<const FattureApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
