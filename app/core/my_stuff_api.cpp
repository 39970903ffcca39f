/*
 * Fetches the user's own page as one record and asks the service to recover a draft. mieCose runs
 * the record through _check before handing it out, so the page gets a record whose lists have
 * already been read once.
 */
#include "core/my_stuff_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"

namespace vellutara {

namespace {

void _check(const Rec& stuff) {
    stuff.l("notificationsUnread");
    stuff.l("activeLocks");
    // The ids are read draft by draft, so a single malformed draft fails the whole answer.
    for (const Rec& draft : stuff.l("drafts")) draft.id();
}

}  // namespace

QCoro::Task<Rec> MyStuffApi::mieCose() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(QStringLiteral("/api/webchat/my-stuff"));
    Json answer = co_await std::move(request);
    Rec stuff = Rec::of(std::move(answer));
    _check(stuff);
    co_return stuff;
}

QCoro::Task<> MyStuffApi::recuperaBozza(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(QStringLiteral("/api/webchat/drafts/%1/recover").arg(id));
    co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const MyStuffApi>> myStuffApiProvider(
    [](kit::Ref ref) { return std::make_shared<const MyStuffApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
