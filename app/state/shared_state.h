#pragma once

// Server state the application frame needs on every page. For now the notification counters
// and the two notification lists behind the bells, which the splash gate preloads; their
// 15 s refresh and the other shared providers come with the top bar that owns them.
//
//   auto mails = kit::ProviderScope::of(this).watch(mailNotificationsProvider, [this] { ... });

#include "kit/providers.h"
#include "models/rec.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vellutara {

// One notification of the service.
struct AppNotification {
    qint64 id = 0;
    QString type;
    QString category;  // "mail", "gestione", "errore", ...
    Json payload = Json::object();
    QDateTime createdAt;              // local time; the epoch when absent
    std::optional<QDateTime> readAt;  // nothing while unread

    // One element of "notifications": "id" is required (a DataError without it); epoch times
    // of at least 100 000 000 000 are milliseconds, smaller ones seconds.
    static AppNotification fromJson(const Json& object);
    bool operator==(const AppNotification&) const = default;
};

// Epoch seconds or milliseconds, told apart by size, as a local date and time.
QDateTime notificationTime(qint64 epoch);

// Counts by category: GET "/api/webchat/notifications/summary", the object under "summary".
extern const kit::FutureProvider<std::map<QString, qint64>> notificationsSummaryProvider;
// The mail notifications: GET "/api/webchat/notifications" with "category" = "mail" and "_t".
extern const kit::FutureProvider<std::vector<AppNotification>> mailNotificationsProvider;
// Every notification: GET "/api/webchat/notifications" with "_t" alone.
extern const kit::FutureProvider<std::vector<AppNotification>> systemNotificationsProvider;

}  // namespace vellutara
