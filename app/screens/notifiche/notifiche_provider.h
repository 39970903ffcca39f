#pragma once

// The notifications page's own list: every notification of the user, as the service orders
// them, read again 20 s after each read starts while the page is shown. A read that takes
// longer is left to its answer or its time-out.

#include "kit/providers.h"
#include "models/shared_records.h"

#include <vector>

namespace vellutara {

// NotificheApi::elenco of every category; released when unwatched, and with it the pending
// re-read. A read started later (an invalidation) leaves the earlier timer without effect.
extern const kit::FutureProvider<NotificationList> allNotificationsProvider;

}  // namespace vellutara
