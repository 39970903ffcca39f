#include "state/preventivi_lists.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/session_scoped.h"
#include "models/app_error.h"

namespace vellutara {
namespace {

QCoro::Task<std::vector<Rec>> quotesAt(kit::Ref ref, QString path) {
    ApiClient* client = ref.read(apiClientProvider);
    QCoro::Task<Json> request = client->get(path);
    const Json answer = co_await std::move(request);
    if (!answer.is_object())
        throw DataError(QStringLiteral("%1: the answer is not an object").arg(path));
    co_return Rec::list(answer.contains("preventivi") ? answer["preventivi"] : Json());
}

}  // namespace

const kit::FutureProvider<std::vector<Rec>> preventiviProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        QCoro::Task<std::vector<Rec>> task =
            quotesAt(std::move(ref), QStringLiteral("/api/webchat/preventivi"));
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<Rec>> lavoroInCorsoProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        QCoro::Task<std::vector<Rec>> task =
            quotesAt(std::move(ref), QStringLiteral("/api/webchat/preventivi/lavoro-in-corso"));
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
