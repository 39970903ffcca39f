/*
 * Both providers have the same shape: read the quote API, start its request and hand the awaited
 * vector on. Nothing is caught, so a request's exception reaches the provider. The quote editor
 * invalidates both after a successful save, and the second also once a server draft is discarded.
 */
#include "state/preventivi_lists.h"

#include "core/preventivi_api.h"
#include "core/session_scoped.h"

namespace vellutara {

const kit::FutureProvider<std::vector<PreventivoInElenco>> preventiviProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<PreventivoInElenco>> {
        const auto api = ref.read(preventiviApiProvider);
        QCoro::Task<std::vector<PreventivoInElenco>> task = api->preventivi();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<PreventivoInElenco>> lavoroInCorsoProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<PreventivoInElenco>> {
        const auto api = ref.read(preventiviApiProvider);
        QCoro::Task<std::vector<PreventivoInElenco>> task = api->lavoroInCorso();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
