#pragma once

// The pages "/onedrive" and "/google-drive": the drives of the accounts linked on the
// connectors page, browsed and changed without leaving the App. Folders are walked through a
// trail of crumbs; files open in the page's side panel, are saved to disk, uploaded from disk,
// renamed and moved to the bin; the bin has a tab of its own; the header shows the storage used.
// Both pages are one screen that differs by its provider.
//
//   _shellRoute(QStringLiteral("/onedrive"), [](const RouteState& state) {
//       return new OneDriveScreen(routeQueryInt(state, QStringLiteral("accountId")),
//                                 state.queryValue(QStringLiteral("path")));
//   });

#include "core/drive_api.h"
#include "models/rec.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vellutara {

class DriveCrumbPill;
class DriveQuotaBar;
class DriveThumbnails;
class ModuleScaffold;
class StatusViewBase;
class ToneText;
class VButton;
class VSegmented;
class VSelect;
template <class T>
class StatusView;
namespace kit {
class LazyList;
}

// The accounts as the page's status view holds them.
struct DriveAccounts {
    std::vector<Rec> list;
};

class DriveBrowser : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSelectWidth = 224;
    static constexpr int kRowGap = 6;
    static constexpr int kPartGap = 12;

    static const QString& filesTab();
    static const QString& trashTab();

    // `accountId`: the account to show first, used as given even when no listed account has
    // it. `path`: the OneDrive folder to open first.
    DriveBrowser(bool google, std::optional<qint64> accountId, std::optional<QString> path,
                 QWidget* parent = nullptr);
    ~DriveBrowser() override;

    bool google() const { return google_; }
    // "Google Drive" or "OneDrive".
    QString providerName() const;
    // The label of the top of the drive: "Drive" or "OneDrive".
    QString rootLabel() const;
    QString listingFailedMessage() const;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusViewBase* accountsView() const;
    const std::optional<std::vector<Rec>>& accounts() const { return accounts_; }
    // The chosen account, else the first listed one's id.
    std::optional<qint64> activeAccount() const;
    const DriveCrumbs& crumbs() const { return crumbs_; }
    const QString& tab() const { return tab_; }
    const std::optional<std::vector<DItem>>& items() const { return items_; }
    bool hasListingError() const { return itemError_; }
    const std::optional<DriveQuota>& quota() const { return quota_; }
    bool isUploading() const { return uploading_; }
    bool isDeleting() const { return deleting_; }
    int loadSeq() const { return loadSeq_; }

    // The parts as shown now; null when the page does not show them.
    VSelect* accountSelect() const;
    DriveQuotaBar* quotaBar() const;
    VSegmented* tabs() const;
    VButton* backButton() const;
    VButton* topButton() const;
    VButton* newFolderButton() const;
    VButton* uploadButton() const;
    QList<DriveCrumbPill*> crumbWidgets() const;
    // The listing's message, spinner, empty text and list; only one is shown.
    QWidget* errorBox() const { return errorBox_; }
    QWidget* spinner() const { return spinner_; }
    QWidget* emptyCard() const { return emptyCard_; }
    kit::LazyList* list() const;
    // The bin tab while it is shown.
    QWidget* binTab() const { return binTab_; }
    DriveThumbnails* thumbnails() const { return thumbnails_; }

    // What the page's controls do.
    QCoro::Task<> loadAccounts();
    QCoro::Task<> loadItems();
    QCoro::Task<> loadQuota();
    void chooseAccount(qint64 accountId);
    void setTab(const QString& tab);
    void go(DriveCrumbs trail);
    void open(const DItem& item);
    QCoro::Task<> download(DItem item);
    QCoro::Task<> moveToBin(DItem item);
    QCoro::Task<> upload();
    QCoro::Task<> rename(DItem item);
    QCoro::Task<> createFolder();

    // Shows a listing as its answer does; the listing's measure of speed starts here.
    void showListing(std::vector<DItem> items);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<const DriveBackend> backend();
    // The submits of the name dialogs; they may outlive the page.
    static QCoro::Task<bool> renameTo(QPointer<DriveBrowser> self, DItem item, QString name);
    static QCoro::Task<bool> createNamed(QPointer<DriveBrowser> self, QString name);
    QWidget* buildBody();
    QWidget* buildListing();
    void refreshHeader();
    void refreshToolbar();
    void refreshListing();
    void refreshTab();
    void refreshRows();
    void showAccounts(std::optional<std::vector<Rec>> accounts, std::optional<QString> error,
                      bool loading);

    bool google_;
    std::optional<qint64> chosenAccount_;
    std::optional<std::vector<Rec>> accounts_;
    std::optional<QString> accountError_;
    QString tab_;
    DriveCrumbs crumbs_;
    std::optional<std::vector<DItem>> items_;
    bool itemError_ = false;
    std::optional<DriveQuota> quota_;
    bool uploading_ = false;
    bool deleting_ = false;
    int loadSeq_ = 0;
    bool started_ = false;
    // The ids the listing has shown: their rows do not fade in again.
    QSet<QString> seen_;

    std::shared_ptr<const DriveBackend> backend_;
    ModuleScaffold* scaffold_;
    QWidget* headerActions_;
    StatusView<DriveAccounts>* body_;
    DriveThumbnails* thumbnails_;
    QPointer<VSelect> select_;
    QPointer<DriveQuotaBar> quotaBar_;
    QPointer<VSegmented> tabs_;
    QPointer<QWidget> filesPane_;
    QPointer<QWidget> binHost_;
    QPointer<QWidget> binTab_;
    QPointer<QWidget> toolbar_;
    QPointer<VButton> back_;
    QPointer<VButton> top_;
    QPointer<VButton> newFolder_;
    QPointer<VButton> upload_;
    QPointer<QWidget> crumbRow_;
    QPointer<QWidget> errorBox_;
    QPointer<QWidget> spinner_;
    QPointer<QWidget> emptyCard_;
    QPointer<QWidget> listCard_;
    QPointer<kit::LazyList> list_;
};

class OneDriveScreen : public DriveBrowser {
    Q_OBJECT
public:
    OneDriveScreen(std::optional<qint64> accountId, std::optional<QString> path,
                   QWidget* parent = nullptr)
        : DriveBrowser(false, accountId, std::move(path), parent) {}
};

class GoogleDriveScreen : public DriveBrowser {
    Q_OBJECT
public:
    explicit GoogleDriveScreen(std::optional<qint64> accountId, QWidget* parent = nullptr)
        : DriveBrowser(true, accountId, std::nullopt, parent) {}
};

}  // namespace vellutara
