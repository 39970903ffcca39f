#include "screens/notifiche/notifiche_provider.h"

#include "core/notifiche_api.h"
#include "core/session_scoped.h"
#include "state/refresh_timer.h"
#include "state/shared_state.h"

#include <QDateTime>

namespace vellutara {

const kit::FutureProvider<std::vector<AppNotification>> allNotificationsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<AppNotification>> {
        // Armed before the request, so the next read comes one period after this one started
        // whether the answer is quick or slow; it goes with this value when a newer read or
        // the release discards it.
        refreshAfter(ref, ref.read(refreshPeriodsProvider).notificationsPage);
        const auto api = ref.read(notificheApiProvider);
        QCoro::Task<Json> request =
            api->elenco(std::nullopt, QString::number(QDateTime::currentMSecsSinceEpoch()));
        co_return readNotifications(co_await std::move(request));
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
