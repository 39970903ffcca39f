/*
 * Turns the service's JSON answers into typed records and serves them through providers. Small
 * helpers check the shape of an answer: an absent or null value reads as empty, while one of the
 * wrong kind throws DataError. A provider starts its request, awaits it and, where the client
 * returns raw JSON, passes the answer to its parser; the polled ones give the running task to
 * readEvery with a period from refreshPeriodsProvider. The quota providers first wait for the
 * matching account provider. Marking a mail read goes the other way: the local set changes first,
 * then the service is told, then the three notification providers are invalidated.
 */
#include "state/shared_state.h"

#include "core/chat_api.h"
#include "core/connettori_api.h"
#include "core/moduli_api.h"
#include "core/notifiche_api.h"
#include "core/openapi_api.h"
#include "core/preferenze_api.h"
#include "core/server_api.h"
#include "core/session_scoped.h"
#include "models/app_error.h"
#include "state/refresh_timer.h"

#include <cmath>

namespace vellutara {
namespace {

// Must stay above the providers that take it: objects at namespace scope in one file are
// initialised in the order they are defined.
const kit::ProviderOptions kKeptForTheSession{.keepAlive = true, .tags = {kSessionScoped}};

// Hands back the same reference it was given, so the answer has to outlive the result. The text in
// `what` serves only the error message.
const Json& objectAnswer(const Json& answer, const char* what) {
    if (!answer.is_object())
        throw DataError(QStringLiteral("%1: the answer is not an object").arg(QLatin1String(what)));
    return answer;
}

// The value under `key` of an object answer; null when absent, so callers read "empty".
const Json& member(const Json& answer, const char* key) {
    // Static because the function returns a reference: a local or temporary null would be gone by
    // the time the caller looked at it.
    static const Json kNull;
    // The key doubles as the label of the error, so a list passed by readCustomModules fails with
    // "instances: the answer is not an object".
    const Json& object = objectAnswer(answer, key);
    const auto found = object.find(key);
    return found == object.end() ? kNull : *found;
}

// All or nothing: an exception from T::fromJson on one element ends the whole read, and no partial
// list is returned.
template <class T>
std::vector<T> listUnder(const Json& answer, const char* key) {
    const Json& list = member(answer, key);
    std::vector<T> result;
    if (list.is_null())
        return result;
    if (!list.is_array())
        throw DataError(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    result.reserve(list.size());
    for (const Json& element : list) result.push_back(T::fromJson(element));
    return result;
}

// A number, or a text of one; 0 otherwise.
double numberOfText(const Json& value) {
    if (value.is_null())
        return 0;
    bool ok = false;
    // Spaces around the number are dropped and the whole remaining text must parse: " 1024 " gives
    // 1024, "12 GB" gives 0.
    const double number = jsonText(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

// Each request gets its own address, so nothing between the App and the service answers
// from a cache.
QString nowMs() {
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Takes the client as a shared_ptr by value, so the coroutine's frame keeps it alive while the
// request is suspended.
QCoro::Task<NotificationList> readNotificationsOf(std::shared_ptr<const NotificheApi> api,
                                                  std::optional<QString> category,
                                                  NotificationList last) {
    QCoro::Task<NotificationList> request =
        api->elenco(std::move(category), nowMs(), std::move(last));
    co_return co_await std::move(request);
}

// Each re-read hands on the list it read last when the answer is the same, so the bells and
// the mail pages, which compare lists by identity, do nothing every 15 s.
QCoro::Task<NotificationList> notifications(kit::Ref ref, std::optional<QString> category) {
    // A QCoro task starts running when it is created, so the request is already under way when
    // readEvery receives it. On the first read there is no previous data and an empty list stands
    // in for it.
    QCoro::Task<NotificationList> reading =
        readNotificationsOf(ref.read(notificheApiProvider), std::move(category),
                            ref.previousData<NotificationList>().value_or(NotificationList()));
    co_return co_await readEvery(ref, ref.read(refreshPeriodsProvider).notifications,
                                 std::move(reading));
}

// Request and parsing form one task, so readEvery gets a malformed answer as a failure of the
// read, just like a failed request.
QCoro::Task<std::map<QString, qint64>> readSummaryOf(std::shared_ptr<const NotificheApi> api) {
    QCoro::Task<Json> request = api->riepilogo();
    co_return readNotificationsSummary(co_await std::move(request));
}

QCoro::Task<std::vector<ChatConversation>> readConversationsOf(std::shared_ptr<const ChatApi> api) {
    QCoro::Task<Json> request = api->conversazioni();
    co_return readChatConversations(co_await std::move(request));
}

// The connector name is owned by the coroutine's frame, then moved into the request.
QCoro::Task<std::optional<qint64>> firstAccount(kit::Ref ref, QString connector) {
    QCoro::Task<Json> request = ref.read(connettoriApiProvider)->account(std::move(connector));
    co_return readFirstAccountId(co_await std::move(request));
}

}  // namespace

// An absent or null "summary" gives an empty map, but a single value that is not a number rejects
// the whole answer.
std::map<QString, qint64> readNotificationsSummary(const Json& answer) {
    const Json& summary = member(answer, "summary");
    std::map<QString, qint64> counts;
    if (summary.is_null())
        return counts;
    if (!summary.is_object())
        throw DataError(QStringLiteral("summary: \"summary\" is not an object"));
    for (const auto& [key, value] : summary.items()) {
        const std::optional<qint64> count = jsonWhole(value);
        if (!count)
            throw DataError(
                QStringLiteral("summary: \"%1\" is not a number").arg(QString::fromStdString(key)));
        counts[QString::fromStdString(key)] = *count;
    }
    return counts;
}

std::vector<AppNotification> readNotifications(const Json& answer) {
    return AppNotification::listOf(answer);
}

// Lenient only as far as "json": once that is an object, a "conversations" that is neither null
// nor a list still throws DataError.
std::vector<ChatConversation> readChatConversations(const Json& answer) {
    // The key is tested before it is indexed, because indexing a const JSON object requires the
    // key to exist.
    if (!answer.is_object() || !answer.contains("json") || !answer["json"].is_object())
        return {};
    return listUnder<ChatConversation>(answer["json"], "conversations");
}

// An answer without "instances" counts as no modules, not as a failure, so it does not set off the
// retry in customModulesProvider.
std::vector<CustomModuleInstance> readCustomModules(const Json& answer) {
    return listUnder<CustomModuleInstance>(answer, "instances");
}

std::vector<SidebarNavPref> readSidebarNavPrefs(const Json& answer) {
    return listUnder<SidebarNavPref>(answer, "items");
}

std::map<QString, NotifTypeMeta> readNotificationTypeMeta(const Json& answer) {
    const Json& types = member(answer, "typeMeta");
    std::map<QString, NotifTypeMeta> result;
    if (types.is_null())
        return result;
    if (!types.is_object())
        throw DataError(QStringLiteral("\"typeMeta\" is not an object"));
    for (const auto& [key, value] : types.items()) {
        const QString type = QString::fromStdString(key);
        // The type exists only as the key of the object, so it is passed to the record along with
        // the value.
        result[type] = NotifTypeMeta::fromJson(type, value);
    }
    return result;
}

// Nothing means "no account connected", and the quota providers then skip their request. A first
// account without a usable id therefore throws instead of returning nothing. Example: [] gives
// nothing, [{"id": 7}, {"id": 9}] gives 7, [5] throws.
std::optional<qint64> readFirstAccountId(const Json& answer) {
    if (!answer.is_array())
        throw DataError(QStringLiteral("accounts: the answer is not a list"));
    if (answer.empty())
        return std::nullopt;
    const Json& first = answer.front();
    // The object test comes first because value() throws the JSON library's own error on anything
    // else, and callers expect DataError.
    const std::optional<qint64> id =
        first.is_object() ? jsonWhole(first.value("id", Json())) : std::nullopt;
    if (!id)
        throw DataError(QStringLiteral("accounts: the first account has no \"id\""));
    return id;
}

Usage readGoogleDriveQuota(const Json& answer) {
    const Json& quota = member(answer, "storageQuota");
    // Drawn as "0 of 0" it would read as an empty drive, not as a quota that is unknown.
    if (!quota.is_null() && !quota.is_object())
        throw DataError(QStringLiteral("\"storageQuota\" is not an object"));
    // Only an absent or null quota gets this far, since other kinds have thrown above.
    if (!quota.is_object())
        return Usage{};
    // Usage first, limit second. For {"usage": "1024", "limit": "2048"} the result is 1024 and
    // 2048; without "limit" the second number is 0.
    return Usage{numberOfText(quota.value("usage", Json())),
                 numberOfText(quota.value("limit", Json()))};
}

const kit::FutureProvider<std::map<QString, qint64>> notificationsSummaryProvider(
    [](kit::Ref ref) -> QCoro::Task<std::map<QString, qint64>> {
        QCoro::Task<std::map<QString, qint64>> reading =
            readSummaryOf(ref.read(notificheApiProvider));
        co_return co_await readEvery(ref, ref.read(refreshPeriodsProvider).notifications,
                                     std::move(reading));
    },
    // The bells watch these for the whole session: after a change of company they are read
    // again at once, not left on the other company's notifications until their next refresh.
    {.tags = {kSessionScoped}});

const kit::FutureProvider<NotificationList> mailNotificationsProvider(
    [](kit::Ref ref) -> QCoro::Task<NotificationList> {
        QCoro::Task<NotificationList> read = notifications(ref, QStringLiteral("mail"));
        co_return co_await std::move(read);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<NotificationList> systemNotificationsProvider(
    [](kit::Ref ref) -> QCoro::Task<NotificationList> {
        QCoro::Task<NotificationList> read = notifications(ref, std::nullopt);
        co_return co_await std::move(read);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<ChatConversation>> chatConversationsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<ChatConversation>> {
        QCoro::Task<std::vector<ChatConversation>> reading =
            readConversationsOf(ref.read(chatApiProvider));
        co_return co_await readEvery(ref, ref.read(refreshPeriodsProvider).chatConversations,
                                     std::move(reading));
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<CustomModuleInstance>> customModulesProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<CustomModuleInstance>> {
        // Otherwise read again only when a module is removed: a failed read is tried again
        // later instead of leaving the sidebar without its modules for the whole session.
        try {
            // Both the request and the parsing lie inside the try, so a malformed answer is tried
            // again later just like a failed request.
            QCoro::Task<Json> request = ref.read(moduliApiProvider)->attivi();
            co_return readCustomModules(co_await std::move(request));
        } catch (...) {
            // The provider may have been released during the await, and then there is nothing left
            // to refresh.
            if (ref.mounted())
                refreshAfter(ref, ref.read(refreshPeriodsProvider).customModulesRetry);
            // Thrown on so that the provider still reports the failure; the scheduled retry does
            // not hide it.
            throw;
        }
    },
    kKeptForTheSession);

const kit::FutureProvider<std::vector<SidebarNavPref>> sidebarNavPrefsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<SidebarNavPref>> {
        QCoro::Task<Json> request = ref.read(preferenzeApiProvider)->vociSidebar();
        co_return readSidebarNavPrefs(co_await std::move(request));
    },
    kKeptForTheSession);

const kit::FutureProvider<std::map<QString, NotifTypeMeta>> notificationTypeMetaProvider(
    [](kit::Ref ref) -> QCoro::Task<std::map<QString, NotifTypeMeta>> {
        QCoro::Task<Json> request = ref.read(notificheApiProvider)->tipi();
        co_return readNotificationTypeMeta(co_await std::move(request));
    },
    kKeptForTheSession);

// Not a coroutine itself: it returns the task of firstAccount, whose frame holds its own copies of
// the Ref and the name.
const kit::FutureProvider<std::optional<qint64>> ms365AccountIdProvider(
    [](kit::Ref ref) { return firstAccount(ref, QStringLiteral("microsoft365")); },
    kKeptForTheSession);

const kit::FutureProvider<std::optional<qint64>> googleDriveAccountIdProvider(
    [](kit::Ref ref) { return firstAccount(ref, QStringLiteral("google-drive")); },
    kKeptForTheSession);

const kit::FutureProvider<std::optional<Usage>> onedriveQuotaProvider(
    [](kit::Ref ref) -> QCoro::Task<std::optional<Usage>> {
        // A failure to read the account comes out of this await and fails the quota too, so it is
        // not mistaken for having no account.
        QCoro::Task<std::optional<qint64>> waiting = ref.watchFuture(ms365AccountIdProvider);
        const std::optional<qint64> account = co_await std::move(waiting);
        if (!account)
            co_return std::nullopt;
        QCoro::Task<Usage> request = ref.read(connettoriApiProvider)->quotaOneDrive(*account);
        co_return co_await std::move(request);
    },
    kKeptForTheSession);

const kit::FutureProvider<std::optional<Usage>> googleDriveQuotaProvider(
    [](kit::Ref ref) -> QCoro::Task<std::optional<Usage>> {
        QCoro::Task<std::optional<qint64>> waiting = ref.watchFuture(googleDriveAccountIdProvider);
        const std::optional<qint64> account = co_await std::move(waiting);
        if (!account)
            co_return std::nullopt;
        // Unlike the OneDrive call, which already returns a Usage, this one returns raw JSON that
        // has to be parsed here.
        QCoro::Task<Json> request = ref.read(connettoriApiProvider)->quotaGoogleDrive(*account);
        co_return readGoogleDriveQuota(co_await std::move(request));
    },
    kKeptForTheSession);

const kit::FutureProvider<OpenapiCredito> openapiCreditoProvider(
    [](kit::Ref ref) -> QCoro::Task<OpenapiCredito> {
        QCoro::Task<OpenapiCredito> request = ref.read(openapiApiProvider)->credito();
        co_return co_await readEvery(ref, ref.read(refreshPeriodsProvider).openapiCredito,
                                     std::move(request));
    },
    kKeptForTheSession);

const kit::FutureProvider<Usage> serverStorageProvider(
    [](kit::Ref ref) -> QCoro::Task<Usage> {
        QCoro::Task<Usage> request = ref.read(serverApiProvider)->spazio();
        co_return co_await readEvery(ref, ref.read(refreshPeriodsProvider).serverStorage,
                                     std::move(request));
    },
    kKeptForTheSession);

// Carries the session tag, so an invalidation of the session's providers rebuilds it from the
// empty set and the next user does not inherit these ids.
const kit::NotifierProvider<ReadMailIds> readMailIdsProvider(kKeptForTheSession);

void ReadMailIds::add(const QString& mailId) {
    // Works on a copy and hands it over whole, because the change has to go through setState to
    // reach the watchers.
    QSet<QString> next = state();
    next.insert(mailId);
    setState(std::move(next));
}

// The id is held by value and passed on without being moved, since the mailbox request further
// down needs it again after the awaits.
QCoro::Task<> ReadMailIds::markRead(QString mailId, std::optional<qint64> accountId) {
    add(mailId);
    // Held apart from `this`: the notifier goes with its scope, and after an await only the
    // Ref can tell whether it is still there.
    const kit::Ref self = ref();
    const auto notifiche = self.read(notificheApiProvider);
    // Outside the try, as the look-up of the client: without one, nothing below happens.
    QCoro::Task<> marking = notifiche->segnaLettePerMail(mailId);
    try {
        co_await std::move(marking);
    } catch (...) {
        // Only informs the service: the mail is read here whatever it answers.
    }
    // With the scope gone, neither the invalidations nor the mailbox request take place.
    if (!self.mounted())
        co_return;
    kit::ProviderContainer& container = self.container();
    // Done only after the service has answered, since a read started earlier could still bring the
    // mail back as unread. It is done after a failed call as well.
    container.invalidate(mailNotificationsProvider);
    container.invalidate(systemNotificationsProvider);
    container.invalidate(notificationsSummaryProvider);
    if (!accountId)
        co_return;
    try {
        // Here the look-up of the client is inside the try, so its failure is swallowed too.
        QCoro::Task<> request =
            self.read(connettoriApiProvider)->segnaMailLetta(*accountId, mailId);
        co_await std::move(request);
    } catch (...) {
        // As above.
    }
}

QCoro::Task<> markMailRead(kit::ProviderContainer& container, QString mailId,
                           std::optional<qint64> accountId) {
    // The task runs up to its first suspension during this call, so the id is already in the set
    // when the caller gets the task back.
    return container.notifier(readMailIdsProvider).markRead(std::move(mailId), accountId);
}

}  // namespace vellutara
