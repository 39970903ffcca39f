#pragma once

// The page "/mail": the Microsoft 365 mailboxes linked on the service. A folder pane, a paged
// list with filters, search, selection and bulk actions, the reader of the open conversation
// and the compose window in the page's place. Every read and change goes to the service; the
// page keeps nothing between visits.
//
//   _shellRoute(QStringLiteral("/mail"), [](const RouteState& state) {
//       return new MailScreen({.to = state.queryValue(QStringLiteral("to")), ...});
//   });

#include "kit/providers.h"
#include "models/rec.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

class Compose;
class FolderPane;
class MailApi;
class MailList;
class MailReader;
class ModuleScaffold;
class PhoneObserver;
class StatusViewBase;
class VButton;
class VSegmented;
struct ComposeStatus;
template <class T>
class StatusView;
namespace kit {
class ClockTimer;
}

struct MailScreenOptions {
    // Opens the compose window with this recipient, once.
    std::optional<QString> to;
    // Opens this message.
    std::optional<QString> openMailId;
    // The mailbox to use; also the one the linked message is read from.
    std::optional<qint64> accountId;
};

// The accounts as the page's status view holds them: "id", "label", "config" → "email".
struct MailAccounts {
    std::vector<Rec> list;
};

class MailScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 25;
    static constexpr int kRefreshMs = 20000;
    static constexpr int kSearchMs = 400;
    static constexpr int kAfterComposeMs = 2500;
    // The panes' area from which the folder pane shows its labels and the list is wider.
    static constexpr int kWideArea = 1100;
    static constexpr int kListWide = 400;
    static constexpr int kListNarrow = 330;
    static constexpr int kContentSwitchMs = 320;
    static constexpr int kPhoneSwitchMs = 240;
    static constexpr int kHeaderFadeMs = 180;
    static constexpr int kSkeletonRows = 7;
    static constexpr int kPickerWidth = 230;

    explicit MailScreen(MailScreenOptions options = {}, QWidget* parent = nullptr);
    ~MailScreen() override;

    // The messages of the listed folder as the service gave them, the read ones marked.
    const std::vector<Rec>& messages() const { return messages_; }
    // What the list shows of them, after the non-important view, the split tab and the filter.
    std::vector<Rec> visible() const;
    // The address of the mailbox on show; empty while none is known.
    QString ownAddress() const;
    const std::optional<std::vector<Rec>>& accounts() const { return accounts_; }
    std::optional<qint64> activeAccount() const;
    const QString& folder() const { return folder_; }
    const QString& filter() const { return filter_; }
    const QString& searchText() const { return search_; }
    bool isLoading() const { return loading_; }
    bool isLoadingMore() const { return loadingMore_; }
    bool moreAvailable() const { return moreAvailable_; }
    bool hasListError() const { return listError_; }
    int pageOffset() const { return pageOffset_; }
    const std::optional<Rec>& openMessage() const { return open_; }
    const QSet<QString>& selection() const { return selection_; }
    const QSet<QString>& nonImportantIds() const { return nonImportant_; }
    bool nonImportantView() const { return nonImportantView_; }
    bool splitOn() const { return splitOn_; }
    const QString& splitTab() const { return splitTab_; }
    bool fullScreen() const { return fullScreen_; }
    bool isComposing() const { return composeRequest_.has_value(); }
    // The inbox's unread count on the folder pane.
    qint64 inboxUnread() const;

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusViewBase* accountsView() const;
    // The parts as shown now; null when the page does not show them.
    FolderPane* folderPane() const;
    MailList* list() const;
    MailReader* reader() const;
    Compose* compose() const;
    VSegmented* filterTabs() const;
    VSegmented* splitTabs() const;

    // What the page's controls do.
    QCoro::Task<> loadAccounts();
    QCoro::Task<> reload();
    QCoro::Task<> more();
    QCoro::Task<> refreshQuiet();
    void chooseFolder(const QString& folder);
    void toggleNonImportant();
    void chooseAccount(qint64 accountId);
    void setFilter(const QString& filter);
    void setSplitTab(const QString& tab);
    // Every change of the search box's text.
    void searchChanged(const QString& text);
    void openRow(const Rec& message);
    void closeMessage();
    void toggleSelected(const QString& id);
    // The bulk bar's check box.
    void toggleAllVisible();
    void clearSelection();
    void newMessage();
    QCoro::Task<> remove(Rec message);
    QCoro::Task<> archive(Rec message);
    QCoro::Task<> bulk(bool archive);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Panes;

    std::shared_ptr<const MailApi> api();
    QCoro::Task<> loadExtras();
    QCoro::Task<> loadCounts();
    QCoro::Task<> openInitial();
    QCoro::Task<> markRead(Rec message);
    QCoro::Task<> removeAsked(Rec message);
    void segnaLetta(const Rec& message);
    void setRead(const QString& id);
    void applyReadOverlay();
    void removeLocal(const QString& id);
    void afterCompose(const QString& folder);
    void closeCompose();
    void setComposeRequest(std::optional<QString> draftId, QString to);
    void showAccounts(std::optional<std::vector<Rec>> accounts, std::optional<QString> error,
                      bool loading);
    void startRefreshTimer();

    QWidget* buildContent();
    // The mailbox drawn anew for the layout, the compose request and the full-screen flag.
    void arrange();
    QWidget* buildDesktop();
    QWidget* buildPhone();
    QWidget* buildListPane();
    QWidget* buildReaderPane();
    QWidget* buildPhonePicker();
    // The parts that follow the state, brought up to date.
    void refresh();
    void refreshList();
    void refreshHeader();
    void refreshComposeHeader(const ComposeStatus& status);
    void refreshFullScreen();
    bool isPhoneLayout() const;
    bool isWide() const;

    MailScreenOptions options_;
    std::optional<qint64> chosenAccount_;
    std::optional<std::vector<Rec>> accounts_;
    std::optional<QString> accountsError_;
    QString folder_ = QStringLiteral("inbox");
    QString search_;
    std::vector<Rec> messages_;
    bool loading_ = true;
    bool listError_ = false;
    bool readingQuietly_ = false;
    bool moreAvailable_ = true;
    bool loadingMore_ = false;
    int pageOffset_ = 0;
    std::optional<Rec> open_;
    bool fullScreen_ = false;
    bool nonImportantView_ = false;
    QString filter_ = QStringLiteral("all");
    struct ComposeRequest {
        std::optional<QString> draftId;
        QString to;
    };
    std::optional<ComposeRequest> composeRequest_;
    QSet<QString> selection_;
    QSet<QString> nonImportant_;
    bool splitOn_ = false;
    QString splitTab_ = QStringLiteral("focused");
    int generation_ = 0;
    bool toHandled_ = false;
    bool started_ = false;
    // The mailbox's own count of unread inbox messages, once read.
    std::optional<qint64> inboxCount_;

    std::shared_ptr<const MailApi> api_;
    std::unique_ptr<kit::ClockTimer> refreshTimer_;
    std::unique_ptr<kit::ClockTimer> searchTimer_;
    std::unique_ptr<kit::ClockTimer> afterComposeTimer_;
    PhoneObserver* phone_;
    ModuleScaffold* scaffold_;
    VButton* firma_;
    VButton* nuovo_;
    StatusView<MailAccounts>* body_;
    QPointer<ModuleScaffold> fullScaffold_;
    QPointer<QWidget> content_;
    QPointer<QWidget> panes_;
    QPointer<Compose> compose_;
    QPointer<FolderPane> folderPane_;
    QPointer<MailList> list_;
    QPointer<MailReader> reader_;
    QPointer<QWidget> readerHost_;
    QPointer<VSegmented> filterTabs_;
    QPointer<VSegmented> splitTabs_;
    QPointer<QWidget> listPane_;
    QPointer<QWidget> listHeader_;
    QPointer<QWidget> stateHost_;
    QPointer<VButton> moreButton_;
    QPointer<QWidget> scrivi_;
    QString readerFor_;
    // What the list was last given.
    std::vector<Rec> shownLast_;
    bool readerFullScreen_ = false;
    bool arrangedPhone_ = false;
    bool headerSelecting_ = false;
    QString headerKey_;
    int listShape_ = -1;
    kit::ProviderSubscription<QSet<QString>> readIds_;
};

}  // namespace vellutara
