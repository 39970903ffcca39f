#include "state/preventivi_lists.h"

#include "core/preventivi_api.h"
#include "core/session_scoped.h"

namespace vellutara {

const kit::FutureProvider<std::vector<Rec>> preventiviProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(preventiviApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->preventivi();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<Rec>> lavoroInCorsoProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(preventiviApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->lavoroInCorso();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
