#pragma once

// Files the PDFs the work register makes into a fixed folder tree on the user's drive, without
// asking where: the monthly hour and receipt sheets under the client (and the building site),
// on Google Drive when one is linked and on OneDrive otherwise, the monthly register on
// OneDrive. Each call finds every folder of the path by name, makes the missing ones and
// uploads; it never raises, the outcome is in the result.
//
//   const DriveSaveResult saved = co_await saveModuloToDrive(
//       api, QStringLiteral("ore"), cliente, cantiere, QStringLiteral("Marzo 2025"), pdf);
//   if (saved.ok) toast(this, QStringLiteral("Salvato in ") + *saved.path);

#include "models/rec.h"

#include <QByteArray>
#include <QDate>
#include <QRegularExpression>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellutara {

class ApiClient;
class DriveBackend;
struct DriveCrumb;

// The outcome of one filing.
struct DriveSaveResult {
    // Why the save failed. Also set next to `ok` when the file went up on Google Drive but an
    // older copy of the same name could not be moved to the bin.
    std::optional<QString> error;
    // The PDF was uploaded.
    bool ok = false;
    // Where the file was put, on success.
    std::optional<QString> path;

    bool operator==(const DriveSaveResult&) const = default;
};

// `kind` "ore" files the hour sheet; any other kind the receipts sheet. Google Drive first;
// OneDrive only when no Google Drive account can be found.
QCoro::Task<DriveSaveResult> saveModuloToDrive(ApiClient* client, QString kind, Cliente cliente,
                                               std::optional<Cantiere> cantiere, QString period,
                                               QByteArray pdf);
// Nothing when no Google Drive account is linked or the account list cannot be read.
QCoro::Task<std::optional<DriveSaveResult>> saveModuleToGoogleDrive(
    ApiClient* client, QString kind, Cliente cliente, std::optional<Cantiere> cantiere,
    QString period, QByteArray pdf);
// Into "Registro Lavori/<year>/<month name>" of the first OneDrive account.
QCoro::Task<DriveSaveResult> saveRegistroMensileToOnedrive(ApiClient* client, QDate month,
                                                           QString period, QByteArray pdf);

// The key two spellings of one company share: lower case, no legal form (srl, spa, snc, sas
// however dotted and spaced), nothing but letters and digits of any script.
QString normalizeCompanyName(const QString& name);

namespace detail {

// The legal forms a company name may end in, as written in Italy.
const QRegularExpression& legal();

// The folder `name` (any case) inside `parent` on Google Drive, made when missing: its id and
// its name as found.
QCoro::Task<DriveCrumb> gEnsureFolder(const DriveBackend& drive, qint64 accountId,
                                      DriveCrumb parent, QString name);
// The path of the folder `name` (any case) inside `parentPath` on OneDrive, made when missing.
QCoro::Task<QString> mEnsureFolder(const DriveBackend& drive, qint64 accountId, QString parentPath,
                                   QString name);
// Uploads a PDF to `path` (folder path, "/", file name) on OneDrive.
QCoro::Task<> mUpload(const DriveBackend& drive, qint64 accountId, QString path, QByteArray pdf);

}  // namespace detail

}  // namespace vellutara
