#pragma once

// Saving a document to a cloud drive by hand: the dialog where the user picks the drive
// (OneDrive or Google Drive), walks down to a folder, may create one, and names the file; and
// the upload of the bytes to the place chosen.
//
//   const std::optional<DriveTarget> target = co_await showDriveFolderPicker(
//       this, QStringLiteral("Fattura 12.pdf"), QStringLiteral("Salva la fattura sul Drive"));
//   if (target)
//       co_await salvaSuDrive(api, *target, pdf, QStringLiteral("application/pdf"));

#include "core/drive_api.h"
#include "kit/providers.h"
#include "models/rec.h"

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellutara {

class ApiClient;
class ToneText;
class VButton;
class VSegmented;
class VTextField;
namespace kit {
class LazyList;
}
namespace detail {
class DriveListBox;
}

// Where the user chose to save.
struct DriveTarget {
    qint64 accountId = 0;
    // Google: the folder's id ("root" at the top). OneDrive: the folder's path, empty at the top.
    QString folder;
    // "Drive / Documenti / Fatture", as the user read it.
    QString folderLabel;
    // Trimmed, never empty.
    QString name;
    // "google" or "onedrive".
    QString provider;
};

// The dialog's body; its "Annulla" and "Salva qui" are in footer(), for the dialog frame.
class DriveFolderPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 600.0;
    // The body's share of the window's height.
    static constexpr double kHeightShare = 0.6;

    DriveFolderPicker(kit::ProviderContainer& container, QString defaultName,
                      QWidget* parent = nullptr);
    ~DriveFolderPicker() override;

    static QString subtitle();
    static QString noDriveMessage();
    static QString accountsFailedMessage();
    static QString folderFailedMessage();
    static QString noSubfolderMessage();
    static QString createFailedMessage();

    QWidget* footer() const { return footer_; }

    // "onedrive" or "google".
    const QString& provider() const { return provider_; }
    std::optional<qint64> accountId() const { return accountId_; }
    const DriveCrumbs& trail() const { return trail_; }
    // The sub-folders of the folder shown; none until its first listing arrives.
    const std::optional<DriveCrumbs>& folders() const { return folders_; }
    const std::optional<QString>& error() const { return error_; }
    bool isLoading() const { return loading_; }
    bool isCreating() const { return creating_; }
    // The answer "Salva qui" would give now; none while it cannot be pressed.
    std::optional<DriveTarget> target() const;

    // What the drive switch, the rows, "Su", "Crea" and "Salva qui" do.
    void chooseProvider(const QString& provider);
    void openFolder(const DriveCrumb& folder);
    void goUp();
    QCoro::Task<> createFolder();
    void save();

    // kHeightShare of the window it is shown in.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

private:
    QCoro::Task<> init();
    void switchAccount();
    QCoro::Task<> load();
    bool google() const;
    bool stillShown() const;
    bool hasAccounts(const QString& provider) const;
    bool noneConnected() const;
    void rebuild();
    void refreshBox();
    void refreshActions();

    kit::ProviderContainer& container_;

    QString provider_;
    QHash<QString, std::vector<Rec>> accounts_;
    // The providers whose account list could not be read.
    QStringList unreadAccounts_;
    bool accountsRead_ = false;
    std::optional<qint64> accountId_;
    DriveCrumbs trail_;
    std::optional<DriveCrumbs> folders_;
    std::optional<QString> error_;
    bool loading_ = true;
    bool creating_ = false;
    // Only the newest listing may change what is shown.
    int listing_ = 0;

    VSegmented* switch_ = nullptr;
    VButton* up_ = nullptr;
    ToneText* place_ = nullptr;
    detail::DriveListBox* box_ = nullptr;
    kit::LazyList* list_ = nullptr;
    VTextField* newFolder_ = nullptr;
    VButton* create_ = nullptr;
    VTextField* name_ = nullptr;
    QWidget* footer_ = nullptr;
    VButton* cancel_ = nullptr;
    VButton* save_ = nullptr;
};

// Opens the picker over `context`'s window; the place chosen with "Salva qui", or nothing
// when it is closed any other way.
QCoro::Task<std::optional<DriveTarget>> showDriveFolderPicker(QWidget* context, QString defaultName,
                                                              QString title);

// Uploads `bytes` to `target`, giving the service's answer; a failed upload raises its
// ApiError.
QCoro::Task<Json> salvaSuDrive(ApiClient* client, DriveTarget target, QByteArray bytes,
                               QString contentType);
// The same, through the service client of `context`'s scope, for screens (which hold none).
QCoro::Task<Json> salvaSuDrive(QWidget* context, DriveTarget target, QByteArray bytes,
                               QString contentType);

}  // namespace vellutara

Q_DECLARE_METATYPE(vellutara::DriveTarget)
