#pragma once

// The client of the cloud accounts linked to the service, as far as the App uses them: the
// accounts of each connector, the folders of a OneDrive and the download of one file, the
// quotas the top bar shows, the latest mails of a Microsoft 365 account and one marked read.
//
//   const auto api = kit::ProviderScope::of(this).read(connettoriApiProvider);
//   const std::vector<Rec> entries = co_await api->cartellaOneDrive(account, path);

#include "kit/providers.h"
#include "models/rec.h"
#include "models/shared_records.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here.
class ConnettoriApi {
public:
    explicit ConnettoriApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The accounts of a connector ("microsoft365", "google-drive"), as the answer came.
    QCoro::Task<Json> account(QString connector) const;
    // The linked Microsoft 365 accounts; the answer is a list of records.
    QCoro::Task<std::vector<Rec>> accountMicrosoft365() const;
    // The latest `top` mails of a Microsoft 365 account, newest first: the records under
    // "value" ("id", "subject", "from" → "emailAddress" → "name", "address"); none when the
    // answer has no "value".
    QCoro::Task<std::vector<Rec>> ultimeMail(qint64 accountId, int top = 25) const;
    QCoro::Task<Usage> quotaOneDrive(qint64 accountId) const;
    // The Google Drive "storageQuota" answer, as it came.
    QCoro::Task<Json> quotaGoogleDrive(qint64 accountId) const;
    // Marks the mail read in the Microsoft 365 mailbox; the mail id is sent as one path
    // segment whatever it holds ("/", "+", "=").
    QCoro::Task<> segnaMailLetta(qint64 accountId, QString mailId) const;
    // The entries under "value" of one OneDrive folder, the folder given as a path.
    QCoro::Task<std::vector<Rec>> cartellaOneDrive(qint64 accountId, QString path) const;
    // The bytes of one OneDrive file, the file given as a path.
    QCoro::Task<QByteArray> scaricaDaOneDrive(qint64 accountId, QString path) const;
    // The entries under "value" of one Google Drive folder, given by its id ("root" for the
    // top of the drive).
    QCoro::Task<std::vector<Rec>> cartellaGoogleDrive(qint64 accountId, QString folderId) const;
    // The bytes of one Google Drive file, given by its id; Google's own documents come
    // exported (PDF, XLSX, PPTX).
    QCoro::Task<QByteArray> scaricaDaGoogleDrive(qint64 accountId, QString fileId) const;

private:
    kit::Ref ref_;
};

// The one ConnettoriApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const ConnettoriApi>> connettoriApiProvider;

}  // namespace vellutara
