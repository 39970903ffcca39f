/*
 * Asks the service for the figures behind the top bar's chips and turns its JSON answers into
 * plain values. Each provider's coroutine waits for a request made through _get, then reads the
 * answer; a DataError thrown there leaves through that provider's own task. The quota providers
 * first wait for their account provider, since the account's id is part of the path they ask for.
 * Usage::fromJson and _firstAccountId throw on a wrong field, while the Openapi credit and the
 * Google Drive numbers have fallbacks.
 */
#include "layout/top_bar_sources.h"

#include "core/api_client.h"
#include "core/app_error.h"
#include "state/api_client_provider.h"

namespace vellutara::top_bar_sources {

namespace {

// `path` comes by value so that the coroutine's frame owns it; a reference to a caller's temporary
// could dangle once the coroutine waits.
QCoro::Task<Json> _get(kit::Ref ref, QString path) {
    ApiClient* client = ref.read(apiClientProvider);
    QCoro::Task<Json> request = client->get(std::move(path));
    co_return co_await std::move(request);
}

double _requiredNumber(const Json& object, const char* key) {
    // The presence test must come before object[key]: on a const Json, operator[] with a missing
    // key is undefined behaviour.
    if (!object.is_object() || !object.contains(key) || !object[key].is_number())
        throw DataError(QStringLiteral("usage: \"%1\" is not a number").arg(QLatin1String(key)));
    return object[key].get<double>();
}

// Numbers, or texts of digits, as numbers; 0 otherwise.
double _looseNumber(const Json& value) {
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        // The whole text must read as a number: "1024" gives 1024, while "1024 B" leaves `ok`
        // false and gives 0.
        const double number = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
        return ok ? number : 0.0;
    }
    return 0.0;
}

std::optional<qint64> _firstAccountId(const Json& answer) {
    if (!answer.is_array())
        throw DataError(QStringLiteral("accounts: the answer is not a list"));
    // An empty list is an ordinary answer, not a wrong shape: [] gives nothing, [{"id": 7}, {"id":
    // 9}] gives 7.
    if (answer.empty())
        return std::nullopt;
    const Json& first = answer.front();
    if (!first.is_object() || !first.contains("id") || !first["id"].is_number())
        throw DataError(QStringLiteral("accounts: the first account has no id"));
    return first["id"].get<qint64>();
}

}  // namespace

OpenapiCredito OpenapiCredito::fromJson(const Json& object) {
    if (!object.is_object())
        throw DataError(QStringLiteral("openapi credito: the answer is not an object"));
    OpenapiCredito result;
    // A missing key compares as null, and 1 or "true" differ from true in type, so all of these
    // give false.
    result.configurato = object.value("configurato", Json()) == Json(true);
    // A field of the wrong type stays empty instead of throwing, so the other fields are still
    // read.
    if (object.contains("credito") && object["credito"].is_number())
        result.credito = object["credito"].get<double>();
    if (object.contains("errore") && object["errore"].is_string())
        result.errore = QString::fromStdString(object["errore"].get<std::string>());
    return result;
}

Usage Usage::fromJson(const Json& object) {
    // Braces evaluate left to right, so when both are missing the error names "used".
    return {_requiredNumber(object, "used"), _requiredNumber(object, "total")};
}

const kit::FutureProvider<OpenapiCredito> openapiCreditoProvider(
    [](kit::Ref ref) -> QCoro::Task<OpenapiCredito> {
        QCoro::Task<Json> request = _get(ref, QStringLiteral("/api/webchat/openapi/credito"));
        const Json answer = co_await std::move(request);
        co_return OpenapiCredito::fromJson(answer);
    },
    {.keepAlive = true});

const kit::FutureProvider<Usage> serverStorageProvider(
    [](kit::Ref ref) -> QCoro::Task<Usage> {
        QCoro::Task<Json> request = _get(ref, QStringLiteral("/api/webchat/server/storage"));
        const Json answer = co_await std::move(request);
        co_return Usage::fromJson(answer);
    },
    {.keepAlive = true});

const kit::FutureProvider<std::optional<qint64>> ms365AccountIdProvider(
    [](kit::Ref ref) -> QCoro::Task<std::optional<qint64>> {
        QCoro::Task<Json> request =
            _get(ref, QStringLiteral("/api/webchat/connectors/microsoft365/accounts"));
        const Json answer = co_await std::move(request);
        co_return _firstAccountId(answer);
    },
    {.keepAlive = true});

const kit::FutureProvider<std::optional<qint64>> googleDriveAccountIdProvider(
    [](kit::Ref ref) -> QCoro::Task<std::optional<qint64>> {
        QCoro::Task<Json> request =
            _get(ref, QStringLiteral("/api/webchat/connectors/google-drive/accounts"));
        const Json answer = co_await std::move(request);
        co_return _firstAccountId(answer);
    },
    {.keepAlive = true});

const kit::FutureProvider<std::optional<Usage>> onedriveQuotaProvider(
    [](kit::Ref ref) -> QCoro::Task<std::optional<Usage>> {
        QCoro::Task<std::optional<qint64>> waiting = ref.watchFuture(ms365AccountIdProvider);
        const std::optional<qint64> account = co_await std::move(waiting);
        if (!account)
            co_return std::nullopt;
        QCoro::Task<Json> request = _get(
            ref,
            QStringLiteral("/api/webchat/connectors/microsoft365/%1/onedrive/quota").arg(*account));
        const Json answer = co_await std::move(request);
        co_return Usage::fromJson(answer);
    },
    {.keepAlive = true});

const kit::FutureProvider<std::optional<Usage>> googleDriveQuotaProvider(
    [](kit::Ref ref) -> QCoro::Task<std::optional<Usage>> {
        QCoro::Task<std::optional<qint64>> waiting = ref.watchFuture(googleDriveAccountIdProvider);
        const std::optional<qint64> account = co_await std::move(waiting);
        if (!account)
            co_return std::nullopt;
        QCoro::Task<Json> request = _get(
            ref,
            QStringLiteral("/api/webchat/connectors/google-drive/%1/drive/quota").arg(*account));
        const Json answer = co_await std::move(request);
        // Without a storageQuota both reads below find null and give 0 rather than a DataError.
        const Json quota =
            answer.is_object() ? answer.value("storageQuota", Json::object()) : Json::object();
        // A missing "limit" gives a total of 0, to be checked before dividing by it: {"usage":
        // "2048"} gives used 2048 and total 0.
        co_return Usage{_looseNumber(quota.value("usage", Json())),
                        _looseNumber(quota.value("limit", Json()))};
    },
    {.keepAlive = true});

}  // namespace vellutara::top_bar_sources
