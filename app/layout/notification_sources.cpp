#include "layout/notification_sources.h"

#include "core/api_client.h"
#include "core/app_error.h"
#include "kit/provider_scope.h"
#include "state/api_client_provider.h"
#include "state/shared_state.h"

#include <QUrl>
#include <QWidget>

namespace vellutara {

const kit::FutureProvider<std::map<QString, NotifTypeDescription>> bellTypeDescriptionsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::map<QString, NotifTypeDescription>> {
        ApiClient* client = ref.read(apiClientProvider);
        QCoro::Task<Json> request =
            client->get(QStringLiteral("/api/webchat/notifications/type-meta"));
        const Json answer = co_await std::move(request);
        std::map<QString, NotifTypeDescription> types;
        if (!answer.is_object())
            throw DataError(QStringLiteral("type-meta: the answer is not an object"));
        const Json& meta = answer.contains("typeMeta") ? answer["typeMeta"] : Json();
        if (meta.is_null())
            co_return types;
        if (!meta.is_object())
            throw DataError(QStringLiteral("type-meta: \"typeMeta\" is not an object"));
        for (const auto& [key, value] : meta.items()) {
            const QString type = QString::fromStdString(key);
            const Rec rec = Rec::of(value.is_object() ? value : Json::object());
            types[type] = {rec.n("label").value_or(type), rec.s("icon")};
        }
        co_return types;
    },
    {.keepAlive = true});

void BellReadMails::add(const QString& mailId) {
    std::set<QString> next = state();
    next.insert(mailId);
    setState(std::move(next));
}

const kit::NotifierProvider<BellReadMails> bellReadMailIdsProvider({.keepAlive = true});

QPointer<kit::ProviderScope> providerScopeAbove(QWidget* widget) {
    for (QWidget* at = widget; at; at = at->parentWidget()) {
        if (auto* scope =
                at->findChild<kit::ProviderScope*>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

QString uriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

QCoro::Task<> bellMarkMailRead(QWidget* context, QString mailId,
                               std::optional<qint64> accountId) {
    const QPointer<kit::ProviderScope> scope = providerScopeAbove(context);
    if (!scope)
        co_return;
    kit::ProviderContainer* container = &scope->container();
    container->notifier(bellReadMailIdsProvider).add(mailId);
    const QPointer<ApiClient> client = container->read(apiClientProvider);
    try {
        QCoro::Task<Json> request =
            client->post(QStringLiteral("/api/webchat/notifications/mark-read-by-mail"),
                         Json{{"mailId", mailId.toStdString()}});
        co_await std::move(request);
    } catch (const std::exception&) {
        // Only informs the service: the mail is read here whatever it answers.
    }
    if (!scope || !client)
        co_return;
    container->invalidate(mailNotificationsProvider);
    container->invalidate(systemNotificationsProvider);
    container->invalidate(notificationsSummaryProvider);
    if (!accountId)
        co_return;
    try {
        const QString path = QStringLiteral("/api/webchat/connectors/microsoft365/%1/mail/%2/read")
                                 .arg(*accountId)
                                 .arg(uriComponent(mailId));
        QCoro::Task<Json> request = client->post(path, Json{{"isRead", true}});
        co_await std::move(request);
    } catch (const std::exception&) {
        // As above.
    }
}

}  // namespace vellutara
