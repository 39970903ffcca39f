/*
 * Fetches the overview with one panoramica request per run of the provider; an exception from it
 * leaves the coroutine through co_await, uncaught here.
 */
#include "screens/commercialista/commercialista_provider.h"

#include "core/commercialista_api.h"
#include "core/session_scoped.h"

namespace vellutara {

const kit::FutureProvider<Rec> commercialistaProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        const auto api = ref.read(commercialistaApiProvider);
        QCoro::Task<Rec> task = api->panoramica();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
