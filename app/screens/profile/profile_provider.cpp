/*
 * Loads the profile through the API held by profiloApiProvider and tags the result kSessionScoped,
 * so that it is handled as session data.
 */
#include "screens/profile/profile_provider.h"

#include "core/profilo_api.h"
#include "core/session_scoped.h"

namespace vellutara {

const kit::FutureProvider<Rec> profileProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        const auto api = ref.read(profiloApiProvider);
        QCoro::Task<Rec> task = api->profilo();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
