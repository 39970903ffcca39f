#include "state/shared_state.h"

#include "core/api_client.h"
#include "core/app_error.h"
#include "state/api_client_provider.h"

#include <cmath>

namespace vellutara {
namespace {

constexpr qint64 kMillisecondsFrom = 100'000'000'000;

const Json& objectAnswer(const Json& answer, const char* what) {
    if (!answer.is_object())
        throw DataError(QStringLiteral("%1: the answer is not an object").arg(QLatin1String(what)));
    return answer;
}

std::optional<qint64> epochOf(const Json& value) {
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number())
        return qint64(std::trunc(value.get<double>()));
    return std::nullopt;
}

std::vector<AppNotification> notificationsOf(const Json& answer) {
    const Json& object = objectAnswer(answer, "notifications");
    std::vector<AppNotification> result;
    if (!object.contains("notifications") || object["notifications"].is_null())
        return result;
    const Json& list = object["notifications"];
    if (!list.is_array())
        throw DataError(QStringLiteral("notifications: \"notifications\" is not a list"));
    result.reserve(list.size());
    for (const Json& element : list) result.push_back(AppNotification::fromJson(element));
    return result;
}

// Each request gets its own address, so nothing between the App and the service answers
// from a cache.
QString nowMs() {
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

QCoro::Task<Json> getNotifications(kit::Ref ref, ApiQuery query) {
    ApiClient* client = ref.read(apiClientProvider);
    QCoro::Task<Json> request = client->get(QStringLiteral("/api/webchat/notifications"), query);
    co_return co_await std::move(request);
}

}  // namespace

QDateTime notificationTime(qint64 epoch) {
    const qint64 ms = epoch >= kMillisecondsFrom ? epoch : epoch * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

AppNotification AppNotification::fromJson(const Json& object) {
    const Rec rec = Rec::of(object);
    if (!epochOf(rec.raw("id")))
        throw DataError(QStringLiteral("notification without \"id\""));
    AppNotification notification;
    notification.id = *epochOf(rec.raw("id"));
    notification.type = rec.s("type");
    notification.category = rec.s("category");
    if (rec.raw("payload").is_object())
        notification.payload = rec.raw("payload");
    notification.createdAt = notificationTime(epochOf(rec.raw("created_at")).value_or(0));
    if (const std::optional<qint64> read = epochOf(rec.raw("read_at")))
        notification.readAt = notificationTime(*read);
    return notification;
}

const kit::FutureProvider<std::map<QString, qint64>> notificationsSummaryProvider(
    [](kit::Ref ref) -> QCoro::Task<std::map<QString, qint64>> {
        ApiClient* client = ref.read(apiClientProvider);
        QCoro::Task<Json> request =
            client->get(QStringLiteral("/api/webchat/notifications/summary"));
        const Json answer = co_await std::move(request);
        std::map<QString, qint64> counts;
        const Json& object = objectAnswer(answer, "summary");
        if (!object.contains("summary") || object["summary"].is_null())
            co_return counts;
        if (!object["summary"].is_object())
            throw DataError(QStringLiteral("summary: \"summary\" is not an object"));
        for (const auto& [key, value] : object["summary"].items()) {
            const std::optional<qint64> count = epochOf(value);
            if (!count)
                throw DataError(QStringLiteral("summary: \"%1\" is not a number")
                                    .arg(QString::fromStdString(key)));
            counts[QString::fromStdString(key)] = *count;
        }
        co_return counts;
    });

const kit::FutureProvider<std::vector<AppNotification>> mailNotificationsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<AppNotification>> {
        const ApiQuery query{{QStringLiteral("category"), QStringLiteral("mail")},
                             {QStringLiteral("_t"), nowMs()}};
        QCoro::Task<Json> request = getNotifications(ref, query);
        co_return notificationsOf(co_await std::move(request));
    });

const kit::FutureProvider<std::vector<AppNotification>> systemNotificationsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<AppNotification>> {
        const ApiQuery query{{QStringLiteral("_t"), nowMs()}};
        QCoro::Task<Json> request = getNotifications(ref, query);
        co_return notificationsOf(co_await std::move(request));
    });

}  // namespace vellutara
