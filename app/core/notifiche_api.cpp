/*
 * Reads, marks and removes notifications through the service. The small helpers build the request
 * bodies and read back the count of removed entries, while the operations pick the path and wait.
 * The full list takes a different way from the rest: elenco passes a reading function to readAway,
 * and that function returns the previous list when the answer has not changed. svuota is the one
 * operation that sends several requests, so it watches whether the client still exists between
 * them.
 */
#include "core/notifiche_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"
#include "kit/saturating.h"

#include <QPointer>

namespace vellutara {

namespace {

const QString kNotifiche = QStringLiteral("/api/webchat/notifications");

Json _categoryBody(const QString& category) {
    Json body = Json::object();
    body["category"] = category.toStdString();
    return body;
}

Json _mailBody(const QString& mailId) {
    Json body = Json::object();
    body["mailId"] = mailId.toStdString();
    return body;
}

// Takes the request by value, so that this coroutine's own frame owns it until the answer arrives.
// It uses nothing of the NotificheApi that started it.
QCoro::Task<> _done(QCoro::Task<Json> request) {
    co_await std::move(request);
}

Json _idsBody(const QList<qint64>& ids) {
    // Starting from an explicit array makes an empty list go out as {"ids": []} and not as null;
    // ids 3 and 8 give {"ids": [3, 8]}.
    Json list = Json::array();
    for (const qint64 id : ids) list.push_back(id);
    Json body = Json::object();
    body["ids"] = std::move(list);
    return body;
}

// `last` itself when it was read from the same text: a hundred thousand notifications read
// anew every 15 s kept a core busy and the heap hundreds of megabytes up for nothing.
NotificationList _notificationsOf(const ApiClient::Answer& answer, const NotificationList& last) {
    // The print covers the content type as well as the body, because the content type decides
    // below how the body is read.
    const AnswerPrint print = AnswerPrint::of(answer.body, answer.contentType);
    if (last.answer() == print)
        return last;
    // Lower-casing and searching inside the text accepts "Application/JSON" as well as
    // "application/json; charset=utf-8". Such a body is read straight from its bytes; any other
    // goes through decodeAnswer first.
    if (answer.contentType.toLower().contains("json"))
        return NotificationList(AppNotification::listOf(answer.body), print);
    return NotificationList(AppNotification::listOf(decodeAnswer(answer.body, answer.contentType)),
                            print);
}

qint64 _removed(const Json& answer) {
    // The key must be known to exist before the const operator[] below, which may not be used on a
    // missing one.
    if (!answer.is_object() || !answer.contains("removed"))
        return 0;
    return jsonWhole(answer["removed"]).value_or(0);
}

}  // namespace

QCoro::Task<Json> NotificheApi::riepilogo() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kNotifiche + QStringLiteral("/summary"));
    co_return co_await std::move(request);
}

// A user's notifications can run to a hundred thousand: read as the clients are (see
// AnagraficheApi::clienti), never as a tree on the window's thread.
QCoro::Task<NotificationList> NotificheApi::elenco(std::optional<QString> category, QString stamp,
                                                   NotificationList last) const {
    ApiQuery query;
    // No category means no "category" parameter at all, which asks for the notifications of every
    // category. With category "mail" and stamp "17" the query holds category=mail and _t=17.
    if (category)
        query.emplace_back(QStringLiteral("category"), *category);
    query.emplace_back(QStringLiteral("_t"), std::move(stamp));
    // The reader owns its copy of the last list, because it can run after this function has
    // returned.
    return readAway<NotificationList>(ref_.read(apiClientProvider), kNotifiche, std::move(query),
                                      [last = std::move(last)](const ApiClient::Answer& answer) {
                                          return _notificationsOf(answer, last);
                                      });
}

QCoro::Task<Json> NotificheApi::tipi() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kNotifiche + QStringLiteral("/type-meta"));
    co_return co_await std::move(request);
}

QCoro::Task<> NotificheApi::segnaLettePerMail(QString mailId) const {
    // This is a plain function, not a coroutine, so the client is read and dereferenced during the
    // call itself. Turning it into a coroutine would move a failure here into the task.
    ApiClient& client = *ref_.read(apiClientProvider);
    return _done(client.post(kNotifiche + QStringLiteral("/mark-read-by-mail"), _mailBody(mailId)));
}

QCoro::Task<> NotificheApi::segnaLetta(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(kNotifiche + QStringLiteral("/%1/read").arg(id));
    co_await std::move(request);
}

QCoro::Task<std::optional<qint64>> NotificheApi::svuota(QStringList categories) const {
    // Held from the start: the clearing goes on while the client lives, whoever started it.
    const QPointer<ApiClient> client = ref_.read(apiClientProvider);
    // An empty list of categories sends nothing and gives 0, which differs from the empty result
    // for a client that has gone.
    qint64 removed = 0;
    for (const QString& category : categories) {
        // The client can be destroyed during the wait of the previous round, so it is tested again
        // before each request. Categories cleared by then stay cleared, though their count is not
        // reported.
        if (!client)
            co_return std::nullopt;
        QCoro::Task<Json> request =
            client->post(kNotifiche + QStringLiteral("/clear"), _categoryBody(category));
        const Json answer = co_await std::move(request);
        // The sum stops at the limit of qint64 instead of overflowing. Answers of 3, something
        // unreadable and 4 add up to 7.
        removed = kit::saturatingAdd(removed, _removed(answer));
    }
    co_return removed;
}

QCoro::Task<> NotificheApi::elimina(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->del(kNotifiche + QStringLiteral("/%1").arg(id));
    co_await std::move(request);
}

QCoro::Task<> NotificheApi::segnaLetteCategoria(QString category) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kNotifiche + QStringLiteral("/mark-all-read"), _categoryBody(category));
    co_await std::move(request);
}

QCoro::Task<qint64> NotificheApi::svuotaCategoria(QString category) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kNotifiche + QStringLiteral("/clear"), _categoryBody(category));
    // Same path and body as one round of svuota, but with the client read from the provider for
    // this single request.
    co_return _removed(co_await std::move(request));
}

QCoro::Task<> NotificheApi::segnaLetteSelezionate(QList<qint64> ids) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kNotifiche + QStringLiteral("/bulk-read"), _idsBody(ids));
    co_await std::move(request);
}

QCoro::Task<qint64> NotificheApi::eliminaSelezionate(QList<qint64> ids) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kNotifiche + QStringLiteral("/bulk-delete"), _idsBody(ids));
    co_return _removed(co_await std::move(request));
}

const kit::Provider<std::shared_ptr<const NotificheApi>> notificheApiProvider(
    [](kit::Ref ref) { return std::make_shared<const NotificheApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
