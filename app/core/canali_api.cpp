/*
 * Turns each operation on the connectors into one HTTP request and its answer into a plain value
 * or records. Paths are built from one root plus the app's segment, and the answers that are read
 * have their shape checked before use. The providers at the end wrap the read operations: each
 * takes the shared CanaliApi, starts one of its tasks and awaits it, so errors thrown in the
 * client reach the provider's own task. Writing operations refresh no provider here; whoever calls
 * them must see to that.
 */
#include "core/canali_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/connettori_api.h"
#include "core/session_scoped.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

using detail::_object;
using detail::_under;

const QString kConnectorsPath = QStringLiteral("/api/webchat/connectors");

// For Google Drive this gives "/api/webchat/connectors/google-drive"; the operations append their
// own last segment to it.
QString _connectorBase(ConnectorApp app) {
    return kConnectorsPath + QLatin1Char('/') + connectorSegment(app);
}

// A flag of the service that counts only when it is the JSON true: "true" or 1 are not.
bool _strictlyTrue(const Json& answer, const char* key, const char* what) {
    // `what` only names the answer for the shape check. A missing key, a null or any non-boolean
    // value reads as false rather than failing.
    const Json& object = _object(answer, what);
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Account 42 gives "/api/webchat/connectors/microsoft365/42/mail-split". The app is fixed, so the
// id must be that of a Microsoft 365 account.
QString _mailSplitPath(qint64 accountId) {
    return _connectorBase(ConnectorApp::microsoft365) + QLatin1Char('/') +
           QString::number(accountId) + QStringLiteral("/mail-split");
}

}  // namespace

QString connectorSegment(ConnectorApp app) {
    // Whatever is not microsoft365 counts as Google Drive, here and in the two selectors by app
    // below: a third ConnectorApp value needs a branch in each.
    return app == ConnectorApp::microsoft365 ? QStringLiteral("microsoft365")
                                             : QStringLiteral("google-drive");
}

QCoro::Task<bool> CanaliApi::appConfigurata(ConnectorApp app) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(_connectorBase(app) + QStringLiteral("/app-config"));
    const Json answer = co_await std::move(request);
    co_return _strictlyTrue(answer, "configured", "app-config");
}

QCoro::Task<> CanaliApi::salvaApp(ConnectorApp app, QString clientId, QString clientSecret) const {
    Json body = Json::object();
    body["clientId"] = clientId.trimmed().toStdString();
    body["clientSecret"] = clientSecret.trimmed().toStdString();
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_connectorBase(app) + QStringLiteral("/app-config"), body);
    // Awaited although the answer is dropped, so that a failed request still raises in the caller.
    co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> CanaliApi::account(ConnectorApp app) const {
    QCoro::Task<Json> request = ref_.read(connettoriApiProvider)->account(connectorSegment(app));
    const Json answer = co_await std::move(request);
    // Anything but an array is refused, null included, and the message carries the JSON type
    // found, such as "object". An empty array is a valid answer: no linked accounts.
    if (!answer.is_array()) {
        throw DataError(QStringLiteral("accounts: the answer is not a list (%1)")
                            .arg(QString::fromUtf8(answer.type_name())));
    }
    co_return Rec::list(answer);
}

QCoro::Task<QString> CanaliApi::collega(ConnectorApp app) const {
    // The POST carries an empty object, as the app in the path is all the request has to say.
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_connectorBase(app) + QStringLiteral("/connect"), Json::object());
    const Json answer = co_await std::move(request);
    co_return Rec::of(_object(answer, "connect")).s("url");
}

QCoro::Task<> CanaliApi::scollega(ConnectorApp app, qint64 accountId) const {
    // Sends a DELETE on the account's own path, such as "/api/webchat/connectors/google-drive/7".
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->del(_connectorBase(app) + QLatin1Char('/') + QString::number(accountId));
    co_await std::move(request);
}

QCoro::Task<bool> CanaliApi::mailSplit(qint64 accountId) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(_mailSplitPath(accountId));
    const Json answer = co_await std::move(request);
    co_return _strictlyTrue(answer, "mailSplitFocused", "mail-split");
}

QCoro::Task<> CanaliApi::setMailSplit(qint64 accountId, bool focused) const {
    Json body = Json::object();
    // Sent as a JSON boolean under the same key mailSplit reads, where a text or a number would
    // count as false.
    body["mailSplitFocused"] = focused;
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(_mailSplitPath(accountId), body);
    co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> CanaliApi::canali() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(kConnectorsPath);
    const Json answer = co_await std::move(request);
    const Json& object = _object(answer, "connectors");
    const auto found = object.find("connectors");
    // A missing or null list means no channels, whereas account() treats a null answer as an
    // error.
    if (found == object.end() || found->is_null())
        co_return std::vector<Rec>();
    co_return Rec::list(*found);
}

QCoro::Task<Rec> CanaliApi::chiediAlWizard(QString message) const {
    Json body = Json::object();
    body["message"] = message.toStdString();
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(kConnectorsPath + QStringLiteral("/chat"), body);
    Json answer = co_await std::move(request);
    // Called for its check alone, and it has to come before the move below, which empties
    // `answer`.
    _object(answer, "connectors/chat");
    co_return Rec::of(std::move(answer));
}

QString CanaliApi::serviceBaseUrl() const {
    // Works on a text copy, so the client's own URL is unchanged. The loop drops every trailing
    // slash, not just one.
    QString base = ref_.read(apiClientProvider)->baseUrl().toString();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

// The object keeps the Ref, not a client: each operation reads apiClientProvider again, so this
// one instance can live on when the client is replaced.
const kit::Provider<std::shared_ptr<const CanaliApi>> canaliApiProvider(
    [](kit::Ref ref) { return std::make_shared<const CanaliApi>(ref); }, {.keepAlive = true});

namespace {

kit::FutureProvider<bool> configOf(ConnectorApp app) {
    return kit::FutureProvider<bool>(
        [app](kit::Ref ref) -> QCoro::Task<bool> {
            // The shared_ptr stays in the coroutine's frame, which keeps the CanaliApi alive while
            // its member coroutine is suspended. `app` belongs to the lambda, not to the frame,
            // and is read here before the first suspension; keep any use of it above the co_await.
            const auto api = ref.read(canaliApiProvider);
            QCoro::Task<bool> task = api->appConfigurata(app);
            co_return co_await std::move(task);
        },
        {.tags = {kSessionScoped}});
}

kit::FutureProvider<std::vector<Rec>> accountsOf(ConnectorApp app) {
    return kit::FutureProvider<std::vector<Rec>>(
        [app](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
            // Same order as in configOf: `api` is held across the await, and the captured `app` is
            // used before it.
            const auto api = ref.read(canaliApiProvider);
            QCoro::Task<std::vector<Rec>> task = api->account(app);
            co_return co_await std::move(task);
        },
        {.tags = {kSessionScoped}});
}

}  // namespace

const kit::FutureProvider<bool> ms365ConfigProvider = configOf(ConnectorApp::microsoft365);
const kit::FutureProvider<bool> gdriveConfigProvider = configOf(ConnectorApp::googleDrive);
const kit::FutureProvider<std::vector<Rec>> ms365AccountsProvider =
    accountsOf(ConnectorApp::microsoft365);
const kit::FutureProvider<std::vector<Rec>> gdriveAccountsProvider =
    accountsOf(ConnectorApp::googleDrive);

// Returns the namespace-level provider itself rather than a new one per call, so callers asking
// for the same app share one object.
const kit::FutureProvider<bool>& appConfigProvider(ConnectorApp app) {
    return app == ConnectorApp::microsoft365 ? ms365ConfigProvider : gdriveConfigProvider;
}

const kit::FutureProvider<std::vector<Rec>>& appAccountsProvider(ConnectorApp app) {
    return app == ConnectorApp::microsoft365 ? ms365AccountsProvider : gdriveAccountsProvider;
}

// Here the account id is a parameter, so it is copied into the coroutine's frame and, unlike a
// lambda capture, stays valid after a suspension.
const kit::FutureProviderFamily<qint64, bool> mailSplitProvider(
    [](kit::Ref ref, qint64 accountId) -> QCoro::Task<bool> {
        const auto api = ref.read(canaliApiProvider);
        QCoro::Task<bool> task = api->mailSplit(accountId);
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<Rec>> connectorsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(canaliApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->canali();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
