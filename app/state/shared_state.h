#pragma once

// The server state that the application frame needs on every page: the notification counters
// and lists behind the bells, the assistant's conversations, the active custom modules, the
// sidebar order, the notification types, the cloud accounts and their quotas, the Openapi
// credit and the storage used on the service; and the mails marked read in this run.
//
//   auto mails = kit::ProviderScope::of(this).watch(mailNotificationsProvider, [this] { ... });
//   co_await markMailRead(kit::ProviderScope::of(this), mailId, accountId);
//
// The notification lists and the conversations refresh themselves every 15 s while watched
// and are released when nothing watches them; the Openapi credit (600 s) and the storage
// (300 s) refresh while watched and are kept; the rest are kept and read again only when
// invalidated. The kept ones belong to the session: a change of user or company clears them.

#include "kit/providers.h"
#include "models/shared_records.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

namespace vellutara {

// ---- Reading the answers (each throws DataError for a malformed answer) ------------------

// The object under "summary", every value cut to a whole number.
std::map<QString, qint64> readNotificationsSummary(const Json& answer);
// The list under "notifications".
std::vector<AppNotification> readNotifications(const Json& answer);
// The list under "json" then "conversations"; any other shape of answer gives none.
std::vector<ChatConversation> readChatConversations(const Json& answer);
// The list under "instances".
std::vector<CustomModuleInstance> readCustomModules(const Json& answer);
// The list under "items".
std::vector<SidebarNavPref> readSidebarNavPrefs(const Json& answer);
// The object under "typeMeta", by type.
std::map<QString, NotifTypeMeta> readNotificationTypeMeta(const Json& answer);
// A list of accounts: the "id" of the first, nothing when the list is empty.
std::optional<qint64> readFirstAccountId(const Json& answer);
// A Google Drive "storageQuota": "usage" and "limit", numbers or texts of digits, 0 when
// absent or unreadable; a "storageQuota" that is there but not an object is a DataError.
Usage readGoogleDriveQuota(const Json& answer);

// ---- The providers -----------------------------------------------------------------------

// Counts by category: NotificheApi::riepilogo.
extern const kit::FutureProvider<std::map<QString, qint64>> notificationsSummaryProvider;
// The mail notifications: NotificheApi::elenco of the category "mail".
extern const kit::FutureProvider<NotificationList> mailNotificationsProvider;
// Every notification: NotificheApi::elenco of every category.
extern const kit::FutureProvider<NotificationList> systemNotificationsProvider;
// The assistant's conversations: ChatApi::conversazioni.
extern const kit::FutureProvider<std::vector<ChatConversation>> chatConversationsProvider;
// ModuliApi::attivi; a read that fails is tried again a minute later.
extern const kit::FutureProvider<std::vector<CustomModuleInstance>> customModulesProvider;
// PreferenzeApi::vociSidebar. Empty when the user has chosen nothing yet.
extern const kit::FutureProvider<std::vector<SidebarNavPref>> sidebarNavPrefsProvider;
// NotificheApi::tipi.
extern const kit::FutureProvider<std::map<QString, NotifTypeMeta>> notificationTypeMetaProvider;
// The first Microsoft 365 account, if any.
extern const kit::FutureProvider<std::optional<qint64>> ms365AccountIdProvider;
// The first Google Drive account, if any.
extern const kit::FutureProvider<std::optional<qint64>> googleDriveAccountIdProvider;
// The OneDrive quota of the Microsoft 365 account; nothing (and no request) without one.
extern const kit::FutureProvider<std::optional<Usage>> onedriveQuotaProvider;
// The Google Drive quota of the Google account; nothing (and no request) without one.
extern const kit::FutureProvider<std::optional<Usage>> googleDriveQuotaProvider;
// OpenapiApi::credito.
extern const kit::FutureProvider<OpenapiCredito> openapiCreditoProvider;
// ServerApi::spazio.
extern const kit::FutureProvider<Usage> serverStorageProvider;

// The mails the user opened in this run, so the bells and the mailbox show them read at once.
// Never stored.
class ReadMailIds : public kit::Notifier<QSet<QString>> {
public:
    // Watchers see a new set that also holds the id.
    void add(const QString& mailId);
    // See markMailRead.
    QCoro::Task<> markRead(QString mailId, std::optional<qint64> accountId);

protected:
    QSet<QString> build() override { return {}; }
};

extern const kit::NotifierProvider<ReadMailIds> readMailIdsProvider;

// Marks a mail read: in ReadMailIds at once, then on the service
// (NotificheApi::segnaLettePerMail), then the notification providers are read again; with an
// account, on the Microsoft 365 mailbox too (ConnettoriApi::segnaMailLetta). Every failure is
// swallowed: the mail stays read here.
QCoro::Task<> markMailRead(kit::ProviderContainer& container, QString mailId,
                           std::optional<qint64> accountId = std::nullopt);

}  // namespace vellutara
