/*
 * Turns calls about linked cloud accounts into requests under the connectors path or the drive
 * paths, and unwraps the answers. Listings come back as the records under "value", downloads as
 * raw bytes, and a few answers as untouched JSON for the caller to read. The object holds no state
 * beyond its Ref, so calls need no particular order.
 */
#include "core/connettori_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/drive_api.h"
#include "kit/url_encoding.h"

namespace vellutara {

namespace {

// Ends with a slash, so a connector name is appended directly: "google-drive" gives
// "/api/webchat/connectors/google-drive/accounts".
const QString kConnettori = QStringLiteral("/api/webchat/connectors/");
// Has to stay below kConnettori: objects at namespace scope in one file are initialised in the
// order they are defined, and this one copies from it.
const QString kMicrosoftConnector = kConnettori + QStringLiteral("microsoft365");

Json _isReadBody() {
    Json body = Json::object();
    body["isRead"] = true;
    return body;
}

// The flag given to drivePaths::drive picks the service, false here and true in _googleDrive. The
// tail starts with its own slash; without one the path is that of the folder listing.
QString _oneDrive(qint64 accountId, const char* tail = "") {
    return drivePaths::drive(false, accountId, QLatin1String(tail));
}

QString _googleDrive(qint64 accountId, const char* tail = "") {
    return drivePaths::drive(true, accountId, QLatin1String(tail));
}

}  // namespace

// The connector name goes into the path unencoded, so it has to be a plain path segment.
QCoro::Task<Json> ConnettoriApi::account(QString connector) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kConnettori + connector + QStringLiteral("/accounts"));
    co_return co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> ConnettoriApi::accountMicrosoft365() const {
    QCoro::Task<Json> request = account(QStringLiteral("microsoft365"));
    const Json answer = co_await std::move(request);
    co_return Rec::list(answer);
}

// ultimeMail(12) asks for ".../microsoft365/12/mail" with "top" at 25, the default in the
// declaration.
QCoro::Task<std::vector<Rec>> ConnettoriApi::ultimeMail(qint64 accountId, int top) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(kMicrosoftConnector + QLatin1Char('/') +
                      kit::percentEncoded(QString::number(accountId)) + QStringLiteral("/mail"),
                  {{QStringLiteral("top"), QString::number(top)}});
    const Json answer = co_await std::move(request);
    co_return Rec::of(answer).l("value");
}

QCoro::Task<Usage> ConnettoriApi::quotaOneDrive(qint64 accountId) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(_oneDrive(accountId, "/quota"));
    co_return Usage::fromJson(co_await std::move(request));
}

QCoro::Task<Json> ConnettoriApi::quotaGoogleDrive(qint64 accountId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(_googleDrive(accountId, "/quota"));
    co_return co_await std::move(request);
}

// The mail id needs encoding because a raw "/" in it would split it into two segments, and "/read"
// would then hang from a different path.
QCoro::Task<> ConnettoriApi::segnaMailLetta(qint64 accountId, QString mailId) const {
    const QString path = kMicrosoftConnector + QLatin1Char('/') + QString::number(accountId) +
                         QStringLiteral("/mail/") + kit::percentEncoded(mailId) +
                         QStringLiteral("/read");
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(path, _isReadBody());
    co_await std::move(request);
}

// The folder travels as a request parameter, so the slashes between its parts stay out of the
// route.
QCoro::Task<std::vector<Rec>> ConnettoriApi::cartellaOneDrive(qint64 accountId,
                                                              QString path) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(_oneDrive(accountId), {{QStringLiteral("path"), path}});
    const Json answer = co_await std::move(request);
    co_return Rec::of(answer).l("value");
}

// Uses bytes() instead of get(), as the answer is file content and not JSON. The whole file is
// held in memory by the time the caller gets it.
QCoro::Task<QByteArray> ConnettoriApi::scaricaDaOneDrive(qint64 accountId, QString path) const {
    QCoro::Task<QByteArray> request =
        ref_.read(apiClientProvider)
            ->bytes(_oneDrive(accountId, "/download"), {{QStringLiteral("path"), path}});
    co_return co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const ConnettoriApi>> connettoriApiProvider(
    [](kit::Ref ref) { return std::make_shared<const ConnettoriApi>(ref); }, {.keepAlive = true});

// Unlike the OneDrive listing, a folder here is named by its id, so going down a level takes the
// id of an entry from an earlier answer.
QCoro::Task<std::vector<Rec>> ConnettoriApi::cartellaGoogleDrive(qint64 accountId,
                                                                 QString folderId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(_googleDrive(accountId), {{QStringLiteral("folderId"), folderId}});
    const Json answer = co_await std::move(request);
    co_return Rec::of(answer).l("value");
}

QCoro::Task<QByteArray> ConnettoriApi::scaricaDaGoogleDrive(qint64 accountId,
                                                            QString fileId) const {
    QCoro::Task<QByteArray> request =
        ref_.read(apiClientProvider)
            ->bytes(_googleDrive(accountId, "/download"), {{QStringLiteral("fileId"), fileId}});
    co_return co_await std::move(request);
}

}  // namespace vellutara
