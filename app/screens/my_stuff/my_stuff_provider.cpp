/*
 * Waits for the record that mieCose fetches and passes it on unchanged, so an exception thrown
 * there leaves this task too.
 */
#include "screens/my_stuff/my_stuff_provider.h"

#include "core/my_stuff_api.h"
#include "core/session_scoped.h"

namespace vellutara {

const kit::FutureProvider<Rec> myStuffProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        const auto api = ref.read(myStuffApiProvider);
        QCoro::Task<Rec> task = api->mieCose();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
