#pragma once

// A file that lives on a drive, shown without opening the drive browser: in a dialog for any
// drive (a receipt linked to an expense), or inline and collapsed until asked for inside
// another panel (a photo or document the service proposes to file on OneDrive). PDFs and
// images are shown; anything else says the preview is not available.
//
//   co_await showDriveFilePreview(this, {.accountId = 3, .name = QStringLiteral("Scontrino.jpg"),
//                                        .path = QStringLiteral("Scontrini/Scontrino.jpg")});
//   layout->addWidget(new OnedriveFilePreview(3, path, QStringLiteral("Scontrino.jpg")));

#include "kit/providers.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace vellutara {

class ApiClient;
class VButton;

// What a file's name says it can be shown as.
enum class DrivePreviewKind { pdf, image, none };

// The name in lower case after its last "." (the whole name when it has none), read as a kind.
DrivePreviewKind drivePreviewKind(const QString& fileName);

// "Anteprima non disponibile per questo file."
QString drivePreviewUnavailable();

// A drive file as the dialog is given it.
struct DriveFileRef {
    qint64 accountId = 0;
    // Google's file id.
    std::optional<QString> fileId;
    // The file name; also the dialog's title.
    QString name;
    // The OneDrive item path.
    std::optional<QString> path;
    // "google-drive" for Google Drive; any other word, or none, is OneDrive.
    std::optional<QString> provider;
};

// The bytes of the file through the service: by id on Google Drive, by path on OneDrive.
QCoro::Task<QByteArray> downloadDriveFile(ApiClient* client, DriveFileRef file);

// The dialog's body: a spinner until the bytes arrive, then the file or the unavailable text.
class DrivePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 900.0;
    // The body's share of the window's height.
    static constexpr double kHeightShare = 0.7;

    DrivePreview(kit::ProviderContainer& container, DriveFileRef file, QWidget* parent = nullptr);
    ~DrivePreview() override;

    const DriveFileRef& file() const { return file_; }
    const std::optional<QByteArray>& fileBytes() const { return fileBytes_; }
    bool failed() const { return failed_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

private:
    QCoro::Task<> load(kit::ProviderContainer& container);
    void rebuild();

    DriveFileRef file_;
    std::optional<QByteArray> fileBytes_;
    bool failed_ = false;
    QVBoxLayout* layout_;
};

// Shows the file in a dialog and completes when the dialog is closed.
QCoro::Task<> showDriveFilePreview(QWidget* context, DriveFileRef file);

// A OneDrive file inside another panel: a button until the user asks to see it, then the file
// in a framed box with its name, a full-window view and a way to fold it away again. Every
// opening downloads the file afresh.
class OnedriveFilePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 260;
    static constexpr double kBoxRadius = 12.0;
    static constexpr double kFullMaxWidth = 1400.0;
    // The full-window view is the window's height less this.
    static constexpr int kFullHeightMargin = 140;

    OnedriveFilePreview(qint64 accountId, QString path, QString fileName,
                        QWidget* parent = nullptr);
    ~OnedriveFilePreview() override;

    qint64 accountId() const { return accountId_; }
    const QString& path() const { return path_; }
    const QString& fileName() const { return fileName_; }
    bool isExpanded() const { return expanded_; }
    bool isLoading() const { return loading_; }
    bool failed() const { return failed_; }
    const std::optional<QByteArray>& fileBytes() const { return fileBytes_; }

    // What "Visualizza e verifica", the fold button and "Schermo intero" do.
    void expand();
    void collapse();
    void openFullScreen();

private:
    QCoro::Task<> load();
    void rebuild();
    // The preview as the state has it now, for the box or the full-window view.
    QWidget* previewBody() const;

    qint64 accountId_;
    QString path_;
    QString fileName_;
    bool expanded_ = false;
    bool loading_ = false;
    bool failed_ = false;
    std::optional<QByteArray> fileBytes_;
    // Each opening has its own download; an earlier one that finishes late is dropped.
    int opening_ = 0;

    QVBoxLayout* layout_;
    QPointer<QWidget> content_;
};

}  // namespace vellutara
