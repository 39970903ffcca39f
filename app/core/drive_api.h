#pragma once

// The user's Google Drive and OneDrive as the service offers them: the accounts, the listing of
// a folder, download, upload, new folder, rename, the bin and its restore, the storage quota.
// Every drive path of the App is built here, so the browser, the pickers and the filing speak
// to the service in one way.
//
//   const auto backend = kit::ProviderScope::of(this).read(driveBackendProvider(google));
//   const std::vector<DItem> items = co_await backend->items(accountId, crumbs);

#include "kit/providers.h"
#include "models/rec.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

class ApiClient;

// One folder on the way from the top of a drive down to the folder shown: the provider's id
// of the folder and its display name.
struct DriveCrumb {
    QString id;
    QString name;
    bool operator==(const DriveCrumb&) const = default;
};

// The folder trail; empty at the top of the drive.
using DriveCrumbs = std::vector<DriveCrumb>;

// One file or folder of a listing.
struct DItem {
    QString id;
    QString name;
    // Empty for OneDrive folders and when the service sends none.
    QString mimeType;
    bool isFolder = false;
    // Bytes; none for Google folders and Google's own documents.
    std::optional<double> size;
    // OneDrive's small thumbnail; never for Google.
    std::optional<QString> thumbUrl;

    bool operator==(const DItem&) const = default;
};

// Byte counts of a drive's storage.
struct DriveQuota {
    double total = 0;
    double used = 0;
    bool operator==(const DriveQuota&) const = default;
};

// The mime type of Google Drive folders; Google's own documents share its prefix.
inline constexpr char kGoogleFolderType[] = "application/vnd.google-apps.folder";

// The paths of the service's drive interface. ConnettoriApi builds its drive requests with
// them too.
namespace drivePaths {
// The accounts list of the provider.
QString accounts(bool google);
// The account base and the drive segment: ".../google-drive/<id>/drive" or
// ".../microsoft365/<id>/onedrive"; `tail` ("/quota", "/download", ...) follows.
QString drive(bool google, qint64 accountId, const QString& tail = {});
}  // namespace drivePaths

// Google's id of the folder the trail ends in; "root" at the top.
QString driveFolderOf(const DriveCrumbs& crumbs);
// The OneDrive path of the folder: the names joined by "/", empty at the top.
QString oneDriveFolderPath(const DriveCrumbs& crumbs);
// The OneDrive path of an item in that folder. At the top it starts with "/" (the service
// takes both forms).
QString oneDriveItemPath(const DriveCrumbs& crumbs, const QString& name);

// The items of a listing answer, in the service's order. An answer that is not an object, a
// "value" that is not a list of objects, or a value of the wrong JSON type for its field (a
// OneDrive "size" sent as text, "thumbnails" that is not a list) is a DataError.
std::vector<DItem> readDriveListing(const Json& answer, bool google);
// The quota of a quota answer, or nothing when it cannot be read.
std::optional<DriveQuota> readDriveQuota(const Json& answer, bool google);

// The drive operations of one provider. It keeps nothing but the client and the provider; a
// failed request raises its ApiError, an answer of the wrong shape a DataError, except the
// quota, which never raises.
class DriveBackend {
public:
    DriveBackend(ApiClient* api, bool google) : api_(api), google_(google) {}

    ApiClient* api() const { return api_; }
    bool google() const { return google_; }

    // The provider's linked accounts ("id", "label", "config" with "email", "status"); an "id"
    // that is not a whole number or a "config" that is not an object is a DataError.
    QCoro::Task<std::vector<Rec>> accounts() const;
    QCoro::Task<std::vector<DItem>> items(qint64 accountId, DriveCrumbs crumbs) const;
    // Nothing when the request fails or its answer cannot be read.
    QCoro::Task<std::optional<DriveQuota>> quota(qint64 accountId) const;
    QCoro::Task<> rename(qint64 accountId, DriveCrumbs crumbs, DItem item, QString newName) const;
    // Google's own documents come exported: PDF, XLSX or PPTX.
    QCoro::Task<QByteArray> download(qint64 accountId, DriveCrumbs crumbs, DItem item) const;
    // OneDrive's PDF rendition of an Office file ("format" "pdf"); Google has none.
    QCoro::Task<QByteArray> downloadPdf(qint64 accountId, DriveCrumbs crumbs, DItem item) const;
    // Moves the item to the drive's bin.
    QCoro::Task<> deleteItem(qint64 accountId, DriveCrumbs crumbs, DItem item) const;
    QCoro::Task<> upload(qint64 accountId, DriveCrumbs crumbs, QString fileName, QByteArray bytes,
                         QString contentType) const;
    QCoro::Task<> newFolder(qint64 accountId, DriveCrumbs crumbs, QString name) const;
    // The bin: "id", "name" and, on OneDrive, "deletedAt" (ISO 8601).
    QCoro::Task<std::vector<Rec>> trash(qint64 accountId) const;
    // `entryId` is a bin entry's "id" in its text form.
    QCoro::Task<> restore(qint64 accountId, QString entryId) const;

    QString path(const DriveCrumbs& crumbs) const { return oneDriveFolderPath(crumbs); }
    QString folderOf(const DriveCrumbs& crumbs) const { return driveFolderOf(crumbs); }

private:
    ApiClient* api_;
    bool google_;
};

// One DriveBackend per provider (true: Google Drive), on the App's ApiClient, kept for the
// process.
extern const kit::ProviderFamily<bool, std::shared_ptr<const DriveBackend>> driveBackendProvider;

}  // namespace vellutara
