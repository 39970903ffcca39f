#include "core/drive_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "kit/number_text.h"
#include "models/app_error.h"

#include <QStringList>

namespace vellutara {

namespace {

const QString kConnectorsPrefix = QStringLiteral("/api/webchat/connectors/");

const Json& _null() {
    static const Json null;
    return null;
}

// The member `key` of an object, null when absent.
const Json& _member(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? _null() : *found;
}

[[noreturn]] void _wrongType(const char* what, const Json& value) {
    throw DataError(QStringLiteral("%1: tipo non valido (%2)")
                        .arg(QString::fromUtf8(what), QString::fromUtf8(value.type_name())));
}

// The text form of a value; empty when it is absent.
QString _fieldText(const Json& value) {
    return value.is_null() ? QString() : jsonText(value);
}

// A number written as text, blanks around allowed: whole first, else real.
std::optional<double> _numberOfText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool whole = false;
    const qint64 value = trimmed.toLongLong(&whole);
    if (whole)
        return double(value);
    return parseDotDecimal(trimmed);
}

DItem _googleItem(const Json& object) {
    DItem item;
    item.id = _fieldText(_member(object, "id"));
    item.name = _fieldText(_member(object, "name"));
    item.mimeType = _fieldText(_member(object, "mimeType"));
    item.isFolder = item.mimeType == QLatin1String(kGoogleFolderType);
    // Google sends sizes as text, and none for folders and its own documents.
    item.size = _numberOfText(_fieldText(_member(object, "size")));
    return item;
}

std::optional<QString> _thumbnail(const Json& object) {
    const Json& thumbnails = _member(object, "thumbnails");
    if (thumbnails.is_null())
        return std::nullopt;
    if (!thumbnails.is_array())
        _wrongType("\"thumbnails\"", thumbnails);
    if (thumbnails.empty() || thumbnails.front().is_null())
        return std::nullopt;
    const Json& first = thumbnails.front();
    if (!first.is_object())
        _wrongType("\"thumbnails\"[0]", first);
    const Json& small = _member(first, "small");
    if (small.is_null())
        return std::nullopt;
    if (!small.is_object())
        _wrongType("\"small\"", small);
    const Json& url = _member(small, "url");
    if (url.is_null())
        return std::nullopt;
    if (!url.is_string())
        _wrongType("\"url\"", url);
    return QString::fromStdString(url.get<std::string>());
}

DItem _oneDriveItem(const Json& object) {
    DItem item;
    item.id = _fieldText(_member(object, "id"));
    item.name = _fieldText(_member(object, "name"));
    if (const Json& file = _member(object, "file"); file.is_object())
        item.mimeType = _fieldText(_member(file, "mimeType"));
    item.isFolder = !_member(object, "folder").is_null();
    const Json& size = _member(object, "size");
    if (size.is_number())
        item.size = size.get<double>();
    else if (!size.is_null())
        _wrongType("\"size\"", size);
    item.thumbUrl = _thumbnail(object);
    return item;
}

// A OneDrive count: a number, 0 when absent.
double _oneDriveCount(const Json& answer, const char* key) {
    const Json& value = _member(answer, key);
    if (value.is_null())
        return 0;
    if (!value.is_number())
        _wrongType(key, value);
    return value.get<double>();
}

Json _textBody(std::initializer_list<std::pair<const char*, QString>> entries) {
    Json body = Json::object();
    for (const auto& [key, value] : entries) body[key] = value.toStdString();
    return body;
}

}  // namespace

namespace drivePaths {

QString accounts(bool google) {
    return kConnectorsPrefix +
           (google ? QStringLiteral("google-drive") : QStringLiteral("microsoft365")) +
           QStringLiteral("/accounts");
}

QString drive(bool google, qint64 accountId, const QString& tail) {
    return kConnectorsPrefix +
           (google ? QStringLiteral("google-drive/%1/drive")
                   : QStringLiteral("microsoft365/%1/onedrive"))
               .arg(accountId) +
           tail;
}

}  // namespace drivePaths

QString driveFolderOf(const DriveCrumbs& crumbs) {
    return crumbs.empty() ? QStringLiteral("root") : crumbs.back().id;
}

QString oneDriveFolderPath(const DriveCrumbs& crumbs) {
    QStringList names;
    for (const DriveCrumb& crumb : crumbs) names << crumb.name;
    return names.join(QLatin1Char('/'));
}

QString oneDriveItemPath(const DriveCrumbs& crumbs, const QString& name) {
    return oneDriveFolderPath(crumbs) + QLatin1Char('/') + name;
}

std::vector<DItem> readDriveListing(const Json& answer, bool google) {
    if (!answer.is_object())
        _wrongType("elenco del drive", answer);
    const Json& value = _member(answer, "value");
    std::vector<DItem> items;
    if (value.is_null())
        return items;
    if (!value.is_array())
        _wrongType("\"value\"", value);
    items.reserve(value.size());
    for (const Json& element : value) {
        if (element.is_null()) {
            items.emplace_back();
            continue;
        }
        if (!element.is_object())
            _wrongType("elemento di \"value\"", element);
        items.push_back(google ? _googleItem(element) : _oneDriveItem(element));
    }
    return items;
}

std::optional<DriveQuota> readDriveQuota(const Json& answer, bool google) {
    try {
        if (!answer.is_object())
            return std::nullopt;
        if (google) {
            const Json& quota = _member(answer, "storageQuota");
            if (!quota.is_object())
                return std::nullopt;
            return DriveQuota{_numberOfText(_fieldText(_member(quota, "limit"))).value_or(0),
                              _numberOfText(_fieldText(_member(quota, "usage"))).value_or(0)};
        }
        return DriveQuota{_oneDriveCount(answer, "total"), _oneDriveCount(answer, "used")};
    } catch (const DataError&) {
        return std::nullopt;
    }
}

QCoro::Task<std::vector<Rec>> DriveBackend::accounts() const {
    QCoro::Task<Json> request = api_->get(drivePaths::accounts(google_));
    Json answer = co_await std::move(request);
    // The id is read again on every choice of account, tab and folder: one of the wrong type
    // fails the list here, where the page says so with its retry.
    co_return expectEach(Rec::list(std::move(answer)), {"id"}, {"config"});
}

QCoro::Task<std::vector<DItem>> DriveBackend::items(qint64 accountId, DriveCrumbs crumbs) const {
    const ApiQuery query{
        google_ ? ApiQuery::value_type{QStringLiteral("folderId"), driveFolderOf(crumbs)}
                : ApiQuery::value_type{QStringLiteral("path"), oneDriveFolderPath(crumbs)}};
    QCoro::Task<Json> request = api_->get(drivePaths::drive(google_, accountId), query);
    const Json answer = co_await std::move(request);
    co_return readDriveListing(answer, google_);
}

QCoro::Task<std::optional<DriveQuota>> DriveBackend::quota(qint64 accountId) const {
    // A drive that cannot tell its quota still works: the request and its reading are guarded
    // together, and either failing yields no quota.
    std::optional<DriveQuota> quota;
    try {
        QCoro::Task<Json> request =
            api_->get(drivePaths::drive(google_, accountId, QStringLiteral("/quota")));
        const Json answer = co_await std::move(request);
        quota = readDriveQuota(answer, google_);
    } catch (const std::exception&) {
        quota.reset();
    }
    co_return quota;
}

QCoro::Task<> DriveBackend::rename(qint64 accountId, DriveCrumbs crumbs, DItem item,
                                   QString newName) const {
    const Json body =
        google_ ? _textBody({{"fileId", item.id}, {"name", newName}})
                : _textBody({{"path", oneDriveItemPath(crumbs, item.name)}, {"name", newName}});
    QCoro::Task<Json> request =
        api_->post(drivePaths::drive(google_, accountId, QStringLiteral("/rename")), body);
    co_await std::move(request);
}

QCoro::Task<QByteArray> DriveBackend::download(qint64 accountId, DriveCrumbs crumbs,
                                               DItem item) const {
    const ApiQuery query{google_ ? ApiQuery::value_type{QStringLiteral("fileId"), item.id}
                                 : ApiQuery::value_type{QStringLiteral("path"),
                                                        oneDriveItemPath(crumbs, item.name)}};
    QCoro::Task<QByteArray> request =
        api_->bytes(drivePaths::drive(google_, accountId, QStringLiteral("/download")), query);
    co_return co_await std::move(request);
}

QCoro::Task<QByteArray> DriveBackend::downloadPdf(qint64 accountId, DriveCrumbs crumbs,
                                                  DItem item) const {
    const ApiQuery query{{QStringLiteral("path"), oneDriveItemPath(crumbs, item.name)},
                         {QStringLiteral("format"), QStringLiteral("pdf")}};
    QCoro::Task<QByteArray> request =
        api_->bytes(drivePaths::drive(false, accountId, QStringLiteral("/download")), query);
    co_return co_await std::move(request);
}

QCoro::Task<> DriveBackend::deleteItem(qint64 accountId, DriveCrumbs crumbs, DItem item) const {
    const Json body = google_ ? _textBody({{"fileId", item.id}})
                              : _textBody({{"itemId", item.id},
                                           {"name", item.name},
                                           {"path", oneDriveItemPath(crumbs, item.name)}});
    QCoro::Task<Json> request =
        api_->post(drivePaths::drive(google_, accountId, QStringLiteral("/delete")), body);
    co_await std::move(request);
}

QCoro::Task<> DriveBackend::upload(qint64 accountId, DriveCrumbs crumbs, QString fileName,
                                   QByteArray bytes, QString contentType) const {
    ApiQuery query;
    if (google_) {
        query = {{QStringLiteral("folderId"), driveFolderOf(crumbs)},
                 {QStringLiteral("name"), fileName}};
    } else {
        query = {{QStringLiteral("path"), oneDriveItemPath(crumbs, fileName)}};
    }
    QCoro::Task<Json> request =
        api_->postRaw(drivePaths::drive(google_, accountId, QStringLiteral("/upload")),
                      std::move(bytes), std::move(query), std::move(contentType));
    co_await std::move(request);
}

QCoro::Task<> DriveBackend::newFolder(qint64 accountId, DriveCrumbs crumbs, QString name) const {
    const Json body = google_ ? _textBody({{"folderId", driveFolderOf(crumbs)}, {"name", name}})
                              : _textBody({{"path", oneDriveFolderPath(crumbs)}, {"name", name}});
    QCoro::Task<Json> request =
        api_->post(drivePaths::drive(google_, accountId, QStringLiteral("/folder")), body);
    co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> DriveBackend::trash(qint64 accountId) const {
    QCoro::Task<Json> request =
        api_->get(drivePaths::drive(google_, accountId, QStringLiteral("/trash")));
    Json answer = co_await std::move(request);
    if (!answer.is_object())
        _wrongType("cestino del drive", answer);
    co_return Rec::of(std::move(answer)).l("value");
}

QCoro::Task<> DriveBackend::restore(qint64 accountId, QString entryId) const {
    const Json body = _textBody({{google_ ? "fileId" : "itemId", entryId}});
    QCoro::Task<Json> request =
        api_->post(drivePaths::drive(google_, accountId, QStringLiteral("/restore")), body);
    co_await std::move(request);
}

const kit::ProviderFamily<bool, std::shared_ptr<const DriveBackend>> driveBackendProvider(
    [](kit::Ref ref, bool google) {
        return std::make_shared<const DriveBackend>(ref.read(apiClientProvider), google);
    },
    {.keepAlive = true});

}  // namespace vellutara
