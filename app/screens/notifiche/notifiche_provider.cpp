/*
 * Reads the user's whole notification list through the notifications service, handing the previous
 * list along with each request and repeating by the page's refresh period.
 */
#include "screens/notifiche/notifiche_provider.h"

#include "core/notifiche_api.h"
#include "core/session_scoped.h"
#include "state/refresh_timer.h"
#include "state/shared_state.h"

#include <QDateTime>

namespace vellutara {
namespace {

// Taking `api` by value keeps it alive in the coroutine's frame until the awaited request has
// ended.
QCoro::Task<NotificationList> readEveryNotification(std::shared_ptr<const NotificheApi> api,
                                                    NotificationList last) {
    QCoro::Task<NotificationList> request = api->elenco(
        std::nullopt, QString::number(QDateTime::currentMSecsSinceEpoch()), std::move(last));
    co_return co_await std::move(request);
}

}  // namespace

const kit::FutureProvider<NotificationList> allNotificationsProvider(
    [](kit::Ref ref) -> QCoro::Task<NotificationList> {
        // An unchanged answer gives the list on show back, which the page leaves as it is.
        QCoro::Task<NotificationList> reading = readEveryNotification(
            ref.read(notificheApiProvider),
            ref.previousData<NotificationList>().value_or(NotificationList()));
        // A QCoro task starts when created, so the request is already running when readEvery gets
        // it.
        co_return co_await readEvery(ref, ref.read(refreshPeriodsProvider).notificationsPage,
                                     std::move(reading));
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
