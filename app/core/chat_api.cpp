#include "core/chat_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "kit/url_encoding.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <stdexcept>

namespace vellutara {

namespace {

const QString kConversazioni = QStringLiteral("/api/v2/conversations");

// An override may hold no client; the assistant's callers take that as any other failure.
ApiClient& _client(const kit::Ref& ref) {
    ApiClient* client = ref.read(apiClientProvider);
    if (!client)
        throw std::logic_error("ApiClient non inizializzato");
    return *client;
}

}  // namespace

QCoro::Task<Json> ChatApi::conversazioni() const {
    QCoro::Task<Json> request = _client(ref_).get(kConversazioni, {{"p", "0"}});
    co_return co_await std::move(request);
}

QNetworkReply* ChatApi::turno(const Json& body) const {
    ApiClient& client = _client(ref_);
    QNetworkRequest request = client.request(QStringLiteral("/api/chat"));
    request.setRawHeader("Accept", "application/x-ndjson");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
    return client.http().post(request, QByteArray::fromStdString(body.dump()));
}

ApiError ChatApi::erroreTurno(QNetworkReply& reply, bool timedOut) const {
    return _client(ref_).failureOf(reply, timedOut, /*keepData=*/false);
}

QCoro::Task<> ChatApi::interrompi(QString requestId) const {
    QCoro::Task<Json> request = _client(ref_).post(
        QStringLiteral("/api/abort/") + kit::percentEncoded(requestId), Json::object());
    co_await std::move(request);
}

QCoro::Task<Json> ChatApi::storico(QString conversationId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(QStringLiteral("/api/history/") + kit::percentEncoded(conversationId));
    co_return co_await std::move(request);
}

QCoro::Task<> ChatApi::eliminaConversazione(QString conversationId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->del(kConversazioni + QLatin1Char('/') + kit::percentEncoded(conversationId));
    co_await std::move(request);
}

QCoro::Task<Json> ChatApi::motore() const {
    QCoro::Task<Json> request =
        _client(ref_).get(QStringLiteral("/api/webchat/profile/chat-engine"));
    co_return co_await std::move(request);
}

QCoro::Task<Json> ChatApi::suggerimentoNavigazione() const {
    QCoro::Task<Json> request = _client(ref_).get(QStringLiteral("/api/webchat/chat-nav-hint"));
    co_return co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const ChatApi>> chatApiProvider(
    [](kit::Ref ref) { return std::make_shared<const ChatApi>(ref); }, {.keepAlive = true});

QCoro::Task<Json> ChatApi::allega(QString name, QByteArray contentBase64) const {
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["contentBase64"] = contentBase64.toStdString();
    QCoro::Task<Json> request =
        _client(ref_).post(QStringLiteral("/api/webchat/claude-code/attach"), std::move(body));
    co_return co_await std::move(request);
}

}  // namespace vellutara
