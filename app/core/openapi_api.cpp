/*
 * Both reads and the link call follow one path: a URL under a shared prefix, a request on the
 * current ApiClient, then an awaited JSON answer. The reads turn it into records; the link call
 * returns it unparsed.
 */
#include "core/openapi_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"

namespace vellutara {

namespace {

const QString kOpenapi = QStringLiteral("/api/webchat/openapi");

// toStdString gives UTF-8, the encoding JSON text needs. The second key is spelled "apikey", all
// in lower case, unlike the parameter.
Json _configBody(const QString& email, const QString& apiKey) {
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["apikey"] = apiKey.toStdString();
    return body;
}

}  // namespace

QCoro::Task<OpenapiCredito> OpenapiApi::credito() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kOpenapi + QStringLiteral("/credito"));
    co_return OpenapiCredito::fromJson(co_await std::move(request));
}

QCoro::Task<Rec> OpenapiApi::utilizzo() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kOpenapi + QStringLiteral("/utilizzo"));
    co_return Rec::of(co_await std::move(request));
}

// Both strings are taken by value, so the coroutine frame holds its own copies.
QCoro::Task<Json> OpenapiApi::collegaCredito(QString email, QString apiKey) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kOpenapi + QStringLiteral("/credito/config"), _configBody(email, apiKey));
    co_return co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const OpenapiApi>> openapiApiProvider(
    [](kit::Ref ref) { return std::make_shared<const OpenapiApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
