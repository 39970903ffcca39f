#include "screens/my_stuff/my_stuff_provider.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/session_scoped.h"

namespace vellutara {
namespace {

// Reads what the page will read, so a malformed answer fails here, as a load error, and not
// later while the page draws it.
void _check(const Rec& stuff) {
    stuff.l("notificationsUnread");
    stuff.l("activeLocks");
    for (const Rec& draft : stuff.l("drafts")) draft.id();
}

}  // namespace

const kit::FutureProvider<Rec> myStuffProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        ApiClient* client = ref.read(apiClientProvider);
        QCoro::Task<Json> request = client->get(QStringLiteral("/api/webchat/my-stuff"));
        Json answer = co_await std::move(request);
        Rec stuff = Rec::of(std::move(answer));
        _check(stuff);
        co_return stuff;
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
