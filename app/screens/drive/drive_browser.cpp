/*
 * Shows one linked cloud drive at a time: its folders and files, its bin, its quota and the
 * actions on them. The first show event loads the accounts; once they are there the body is built,
 * and the active account's listing and quota load side by side. Answers and user choices are
 * stored in fields first, and the refresh methods then redraw the page from those fields. An
 * action that changes the drive reports by toast and, when it succeeds, lists the folder again. A
 * wait can outlive the page, so the coroutines test a QPointer before they touch it again.
 */
#include "screens/drive/drive_browser.h"

#include "controls/accessible_role.h"
#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_segmented.h"
#include "controls/v_select.h"
#include "controls/v_spinner.h"
#include "controls/wrap_layout.h"
#include "core/file_helpers.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/module_scaffold.h"
#include "models/app_error.h"
#include "screens/drive/drive_colours.h"
#include "screens/drive/drive_format.h"
#include "screens/drive/drive_item_row.h"
#include "screens/drive/drive_name_dialog.h"
#include "screens/drive/drive_parts.h"
#include "screens/drive/drive_thumbnails.h"
#include "screens/drive/drive_trash_tab.h"
#include "widgets/file_viewer_panel.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeDatabase>
#include <QPainter>
#include <QVBoxLayout>

namespace vellutara {
namespace {

using namespace kit::tree;

// The largest file taken from disk for an upload; it is measured before it is read.
constexpr qint64 kMaxDriveUploadBytes = 512LL * 1024 * 1024;

const QString kOctetStream = QStringLiteral("application/octet-stream");

// The framed box that says the listing failed, with its "Riprova".
class ListingError : public QWidget {
public:
    ListingError(const QString& message, std::function<void()> onRetry) {
        auto* text = new ToneText(message, {.pixelSize = 14, .colour = tone::destructive});
        text->setAccessibleName(message);
        auto* retry = new VButton({.keepLabel = true,
                                   .onPressed = std::move(onRetry),
                                   .label = QStringLiteral("Riprova"),
                                   .icon = lucide::kRefreshCw,
                                   .variant = VVariant::outline,
                                   .size = VSize::sm});
        retry->setObjectName(QStringLiteral("retry"));
        Column{padding(16, 14), spacing(12), text, Align(Qt::AlignLeft, retry)}.applyTo(this);
        setAccessibleName(message);
        setAccessibleRole(this, QAccessible::AlertMessage);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(drive_colour::frame(VThemeX::v(this)), 1.0));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

VButton* toolbarButton(const QString& label, char32_t icon, VVariant variant) {
    return new VButton({.label = label, .icon = icon, .variant = variant, .size = VSize::sm});
}

// Starts a coroutine and lets go of its task. A QCoro task runs at once up to its first wait and
// goes on after the handle is destroyed. The starter is called before this returns, so it may
// capture locals by reference, but what the coroutine needs later must be in its own parameters.
template <class F>
void detach(F&& start) {
    QCoro::Task<> task = start();
    Q_UNUSED(task);
}

}  // namespace

const QString& DriveBrowser::filesTab() {
    static const QString tab = QStringLiteral("files");
    return tab;
}

const QString& DriveBrowser::trashTab() {
    static const QString tab = QStringLiteral("trash");
    return tab;
}

// Builds only the frame: loading waits for the first show event, and the tabs, toolbar and list
// come from buildBody() once accounts are there. A given path becomes the starting trail; no path
// is treated as an empty one.
DriveBrowser::DriveBrowser(bool google, std::optional<qint64> accountId,
                           std::optional<QString> path, QWidget* parent)
    : QWidget(parent),
      google_(google),
      chosenAccount_(accountId),
      tab_(filesTab()),
      crumbs_(crumbsFromPath(path.value_or(QString()))),
      thumbnails_(new DriveThumbnails(this)) {
    setAccessibleName(providerName());
    headerActions_ = new QWidget;
    // The quota and the account's select share a line at the right while it has room for
    // both; on a phone the select takes a line of its own under the quota.
    new WrapLayout(headerActions_, 12, 8, true);
    // An empty account list is a state of its own, with a hint to link one, and is kept apart from
    // a failed load, which offers a retry that starts again from loadAccounts().
    body_ = new StatusView<DriveAccounts>(
        {.loading = true,
         .builder = [this](const DriveAccounts&) { return buildBody(); },
         .onRetry = [this] { detach([this] { return loadAccounts(); }); },
         .isEmpty = [](const DriveAccounts& accounts) { return accounts.list.empty(); },
         .emptyTitle = QStringLiteral("Nessun ") + providerName() + QStringLiteral(" collegato"),
         .emptySubtitle =
             google_ ? QStringLiteral("Collega un account Google dalla pagina Connettori per "
                                      "vedere i tuoi file qui.")
                     : QStringLiteral("Collega un account Microsoft dalla pagina Connettori per "
                                      "vedere i tuoi file qui.")});
    scaffold_ = new ModuleScaffold(
        {.title = providerName(),
         .description = QStringLiteral("I tuoi ") + providerName() +
                        QStringLiteral(" collegati — scarica, carica, rinomina e organizza "
                                       "senza uscire da Vellutara."),
         // The frame's own action strip is measured once; the quota and the select come
         // and go with the accounts, so the page lays out its own header.
         .header = Row{Spacer(), headerActions_}.build(),
         .child = body_},
        this);
    Column{Flex(1, scaffold_)}.applyTo(this);
    refreshHeader();
}

DriveBrowser::~DriveBrowser() = default;

QString DriveBrowser::providerName() const {
    return google_ ? QStringLiteral("Google Drive") : QStringLiteral("OneDrive");
}

QString DriveBrowser::rootLabel() const {
    return google_ ? QStringLiteral("Drive") : QStringLiteral("OneDrive");
}

QString DriveBrowser::listingFailedMessage() const {
    return QStringLiteral("Non sono riuscito a leggere questo ") + providerName() +
           QStringLiteral(". Riprova o ricollega l'account da Connettori.");
}

StatusViewBase* DriveBrowser::accountsView() const {
    return body_;
}

// The account whose drive is shown: the one chosen, returned as it is even before the list has
// loaded, otherwise the first of the list. With ids 4 and 9 and no choice it is 4. When there is
// none, the methods that need an account return early.
std::optional<qint64> DriveBrowser::activeAccount() const {
    if (chosenAccount_)
        return chosenAccount_;
    if (accounts_ && !accounts_->empty())
        return accounts_->front().id();
    return std::nullopt;
}

VSelect* DriveBrowser::accountSelect() const {
    return select_;
}

DriveQuotaBar* DriveBrowser::quotaBar() const {
    return quotaBar_;
}

VSegmented* DriveBrowser::tabs() const {
    return tabs_;
}

// refreshToolbar() makes new buttons each time, so a pointer from here must not be kept across a
// change of folder, account or upload state.
VButton* DriveBrowser::backButton() const {
    return back_;
}

VButton* DriveBrowser::topButton() const {
    return top_;
}

VButton* DriveBrowser::newFolderButton() const {
    return newFolder_;
}

VButton* DriveBrowser::uploadButton() const {
    return upload_;
}

kit::LazyList* DriveBrowser::list() const {
    return list_;
}

// The root pill comes first, then one per folder: a trail of two folders gives three. The
// separators between them are of another type and are not found.
QList<DriveCrumbPill*> DriveBrowser::crumbWidgets() const {
    return crumbRow_ ? crumbRow_->findChildren<DriveCrumbPill*>(Qt::FindDirectChildrenOnly)
                     : QList<DriveCrumbPill*>();
}

void DriveBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The drive is reached through the page's scope, known once the page stands in the window.
    if (started_)
        return;
    // Set before loading starts, so hiding and showing the page again neither reloads the accounts
    // nor loses the folder on show.
    started_ = true;
    detach([this] { return loadAccounts(); });
}

// Read from the scope at the first use and then kept, so the first call must come when the page
// stands in a window. The file loaders made in open() share ownership, which keeps the drive alive
// even if the page goes.
std::shared_ptr<const DriveBackend> DriveBrowser::backend() {
    if (!backend_)
        backend_ = kit::ProviderScope::of(this).read(driveBackendProvider(google_));
    return backend_;
}

void DriveBrowser::showAccounts(std::optional<std::vector<Rec>> accounts,
                                std::optional<QString> error, bool loading) {
    accounts_ = std::move(accounts);
    accountError_ = std::move(error);
    std::optional<StatusError> shownError;
    if (accountError_)
        shownError.emplace(*accountError_);
    std::optional<DriveAccounts> shown;
    if (accounts_)
        shown = DriveAccounts{*accounts_};
    // The fields are set before this call because the view gets its body from buildBody(), which
    // asks activeAccount() and so reads accounts_.
    body_->setLoadState(loading, std::move(shownError), std::move(shown));
    refreshHeader();
}

QCoro::Task<> DriveBrowser::loadAccounts() {
    const QPointer<DriveBrowser> self(this);
    showAccounts(std::nullopt, std::nullopt, true);
    const std::shared_ptr<const DriveBackend> drive = backend();
    try {
        QCoro::Task<std::vector<Rec>> reading = drive->accounts();
        std::vector<Rec> accounts = co_await std::move(reading);
        if (!self)
            co_return;
        showAccounts(std::move(accounts), std::nullopt, false);
    } catch (const AppError& error) {
        // A list that cannot be read is a failure to say, never "no account linked".
        if (self)
            showAccounts(std::nullopt, error.message(), false);
        co_return;
    }
    // Neither waits for the other, so a slow quota does not hold back the files. With no account
    // both return without a request.
    detach([this] { return loadItems(); });
    detach([this] { return loadQuota(); });
}

// Lists the folder the trail leads to for the active account. On the bin tab it does nothing, and
// setTab() lists again on the way back to the files.
QCoro::Task<> DriveBrowser::loadItems() {
    const std::optional<qint64> account = activeAccount();
    if (!account || tab_ != filesTab())
        co_return;
    const QPointer<DriveBrowser> self(this);
    // Opening folder A may take number 4 and folder B number 5; when A answers last, 4 no longer
    // equals loadSeq_ and its answer is dropped.
    const int seq = ++loadSeq_;
    // No items and no error is the loading state for refreshListing(), so the old rows leave
    // before the request starts.
    items_.reset();
    itemError_ = false;
    refreshListing();
    const std::shared_ptr<const DriveBackend> drive = backend();
    std::optional<std::vector<DItem>> listed;
    try {
        QCoro::Task<std::vector<DItem>> reading = drive->items(*account, crumbs_);
        listed = co_await std::move(reading);
    } catch (const AppError&) {
        // The failure is only noted here and handled after the sequence check, so an older
        // folder's failure cannot put the error box over a newer listing.
        listed.reset();
    }
    // Only the latest listing is applied: an older folder's answer never replaces it.
    if (!self || seq != loadSeq_)
        co_return;
    if (listed) {
        showListing(std::move(*listed));
    } else {
        itemError_ = true;
        refreshListing();
    }
}

// Usage belongs to the whole drive, so only a change of account makes an answer stale; moving
// between folders does not.
QCoro::Task<> DriveBrowser::loadQuota() {
    const std::optional<qint64> account = activeAccount();
    if (!account)
        co_return;
    const QPointer<DriveBrowser> self(this);
    QCoro::Task<std::optional<DriveQuota>> reading = backend()->quota(*account);
    std::optional<DriveQuota> quota = co_await std::move(reading);
    // An answer for an account no longer shown would put another drive's usage in the header.
    if (!self || activeAccount() != account)
        co_return;
    quota_ = quota;
    refreshHeader();
}

void DriveBrowser::showListing(std::vector<DItem> items) {
    items_ = std::move(items);
    itemError_ = false;
    // Cleared before the refresh, because binding the rows fills it again: each item of a new
    // listing counts as first shown once more.
    seen_.clear();
    refreshListing();
}

// The trail and the quota belong to the previous account and are dropped before anything is drawn.
// On the bin tab the bin is made anew for this account, while loadItems() returns at once and the
// files are listed when the user goes back to them.
void DriveBrowser::chooseAccount(qint64 accountId) {
    chosenAccount_ = accountId;
    crumbs_.clear();
    quota_.reset();
    refreshHeader();
    refreshToolbar();
    if (tab_ == trashTab())
        refreshTab();
    detach([this] { return loadItems(); });
    detach([this] { return loadQuota(); });
}

// Any key other than the two tabs is ignored. Every call with the files key lists the folder
// again, even if that tab was already on show, so changes made in the bin show up.
void DriveBrowser::setTab(const QString& tab) {
    if (tab != filesTab() && tab != trashTab())
        return;
    tab_ = tab;
    if (tabs_)
        tabs_->setValue(tab_);
    refreshTab();
    if (tab_ == filesTab())
        detach([this] { return loadItems(); });
}

void DriveBrowser::go(DriveCrumbs trail) {
    crumbs_ = std::move(trail);
    refreshToolbar();
    detach([this] { return loadItems(); });
}

void DriveBrowser::open(const DItem& item) {
    if (item.isFolder) {
        DriveCrumbs trail = crumbs_;
        trail.push_back({item.id, item.name});
        go(std::move(trail));
        return;
    }
    const std::optional<qint64> account = activeAccount();
    if (!account)
        return;
    // The account and the folder as they are now, whatever the page shows when the viewer
    // asks for the bytes.
    const std::shared_ptr<const DriveBackend> drive = backend();
    const qint64 accountId = *account;
    const DriveCrumbs trail = crumbs_;
    BytesLoader loader = [drive, accountId, trail, item]() {
        return drive->download(accountId, trail, item);
    };
    // Left empty for Google, so the viewer gets a separate PDF loader only from OneDrive.
    BytesLoader pdfLoader;
    if (!google_) {
        pdfLoader = [drive, accountId, trail, item]() {
            return drive->downloadPdf(accountId, trail, item);
        };
    }
    apriDocumento(this, std::move(loader), exportedName(item, google_), std::move(pdfLoader));
}

// Fetching and saving share one try block, so an AppError from either gives the same message. When
// saving ends without a path there is no toast at all.
QCoro::Task<> DriveBrowser::download(DItem item) {
    const std::optional<qint64> account = activeAccount();
    if (!account)
        co_return;
    const QPointer<DriveBrowser> self(this);
    const std::shared_ptr<const DriveBackend> drive = backend();
    std::optional<QString> saved;
    try {
        QCoro::Task<QByteArray> reading = drive->download(*account, crumbs_, item);
        QByteArray bytes = co_await std::move(reading);
        if (!self)
            co_return;
        // A Google document arrives exported; its name says in which format.
        QCoro::Task<std::optional<QString>> saving =
            salvaFile(exportedName(item, google_), std::move(bytes));
        saved = co_await std::move(saving);
    } catch (const AppError&) {
        if (self)
            toast(this, QStringLiteral("Download non riuscito."), {.error = true});
        co_return;
    }
    if (self && saved)
        toast(this, QStringLiteral("Salvato in ") + *saved);
}

// Only one deletion runs at a time: deleting_ turns away further calls and is passed to the rows
// on show. It is reset after the try block, on success and failure alike; otherwise a failed
// deletion would block all later ones.
QCoro::Task<> DriveBrowser::moveToBin(DItem item) {
    const std::optional<qint64> account = activeAccount();
    if (!account || deleting_)
        co_return;
    const QPointer<DriveBrowser> self(this);
    deleting_ = true;
    refreshRows();
    bool moved = false;
    try {
        QCoro::Task<> removing = backend()->deleteItem(*account, crumbs_, item);
        co_await std::move(removing);
        moved = true;
    } catch (const AppError&) {
        moved = false;
    }
    if (!self)
        co_return;
    deleting_ = false;
    refreshRows();
    if (!moved) {
        toast(this, QStringLiteral("Eliminazione non riuscita."), {.error = true});
        co_return;
    }
    toast(this, QStringLiteral("Spostato nel cestino."));
    detach([this] { return loadItems(); });
}

QCoro::Task<> DriveBrowser::upload() {
    const std::optional<qint64> account = activeAccount();
    if (!account || uploading_)
        co_return;
    const QPointer<DriveBrowser> self(this);
    QStringList paths;
    try {
        platform::FilePanels& panels = platform::platformChannel<platform::FilePanels>();
        QCoro::Task<QStringList> choosing = panels.openFiles({});
        paths = co_await std::move(choosing);
    } catch (const std::exception&) {
        // A file panel that fails is treated like one closed without a choice: no message, no
        // upload.
        paths.clear();
    }
    if (!self || paths.isEmpty())
        co_return;
    uploading_ = true;
    refreshToolbar();
    const QString path = paths.first();
    const QFileInfo info(path);
    bool sent = false;
    try {
        if (!info.isFile() || info.size() > kMaxDriveUploadBytes)
            throw FileError(QStringLiteral("file non leggibile"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FileError(file.errorString());
        // Asks for one byte over the limit of 536870912, so a file that grew after the size check
        // gives 536870913 bytes and is refused, while one of exactly the limit passes.
        QByteArray bytes = file.read(kMaxDriveUploadBytes + 1);
        if (file.error() != QFileDevice::NoError || bytes.size() > kMaxDriveUploadBytes)
            throw FileError(file.errorString());
        // The type comes from the file name alone; the content is not examined. An unknown
        // extension gives Qt's default type, which is sent as the generic binary type.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        const QString contentType = type.isDefault() ? kOctetStream : type.name();
        QCoro::Task<> sending =
            backend()->upload(*account, crumbs_, info.fileName(), std::move(bytes), contentType);
        co_await std::move(sending);
        sent = true;
    } catch (const AppError&) {
        sent = false;
    }
    if (!self)
        co_return;
    uploading_ = false;
    refreshToolbar();
    if (!sent) {
        toast(this, QStringLiteral("Caricamento non riuscito."), {.error = true});
        co_return;
    }
    toast(this, QStringLiteral("File caricato su ") + providerName() + QStringLiteral("."));
    detach([this] { return loadItems(); });
    detach([this] { return loadQuota(); });
}

// The dialog calls back with the name. The callback holds a QPointer and renameTo() is static, so
// a name submitted after the page is gone gives false without touching it.
QCoro::Task<> DriveBrowser::rename(DItem item) {
    const QPointer<DriveBrowser> self(this);
    QCoro::Task<> asking = showDriveNameDialog(this, {.title = QStringLiteral("Rinomina"),
                                                      .action = QStringLiteral("Salva"),
                                                      .initial = item.name,
                                                      .submit = [self, item](QString name) {
                                                          return renameTo(self, item, name);
                                                      }});
    co_await std::move(asking);
}

QCoro::Task<> DriveBrowser::createFolder() {
    const QPointer<DriveBrowser> self(this);
    QCoro::Task<> asking =
        showDriveNameDialog(this, {.title = QStringLiteral("Nuova cartella"),
                                   .action = QStringLiteral("Crea"),
                                   .placeholder = QStringLiteral("Nome cartella"),
                                   .submit = [self](QString name) {
                                       return createNamed(self, name);
                                   }});
    co_await std::move(asking);
}

// The result tells the dialog whether the rename went through. The page is tested twice, before
// the request and after the wait, because it may go away in between; without a page the outcome is
// still returned but no toast is shown.
QCoro::Task<bool> DriveBrowser::renameTo(QPointer<DriveBrowser> self, DItem item, QString name) {
    const std::optional<qint64> account = self ? self->activeAccount() : std::nullopt;
    if (!account)
        co_return false;
    try {
        QCoro::Task<> renaming = self->backend()->rename(*account, self->crumbs_, item, name);
        co_await std::move(renaming);
    } catch (const AppError&) {
        if (self)
            toast(self, QStringLiteral("Rinomina non riuscita."), {.error = true});
        co_return false;
    }
    if (self) {
        toast(self, QStringLiteral("Rinominato."));
        detach([&self] { return self->loadItems(); });
    }
    co_return true;
}

// Works like renameTo(); the folder is created where the trail leads at the moment the name is
// submitted.
QCoro::Task<bool> DriveBrowser::createNamed(QPointer<DriveBrowser> self, QString name) {
    const std::optional<qint64> account = self ? self->activeAccount() : std::nullopt;
    if (!account)
        co_return false;
    try {
        QCoro::Task<> creating = self->backend()->newFolder(*account, self->crumbs_, name);
        co_await std::move(creating);
    } catch (const AppError&) {
        if (self)
            toast(self, QStringLiteral("Creazione cartella non riuscita."), {.error = true});
        co_return false;
    }
    if (self) {
        toast(self, QStringLiteral("Cartella creata."));
        detach([&self] { return self->loadItems(); });
    }
    co_return true;
}

// Brings the quota bar and the account select in line with the fields. The bar is replaced only
// when its figures change; the select appears from two accounts on, since one leaves nothing to
// choose.
void DriveBrowser::refreshHeader() {
    QLayout* layout = headerActions_->layout();
    const auto drop = [layout](QWidget* widget) {
        layout->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    };
    const std::optional<qint64> account = activeAccount();
    const bool barWanted = account && quota_;
    if (quotaBar_ &&
        (!barWanted || quotaBar_->used() != quota_->used || quotaBar_->total() != quota_->total)) {
        drop(quotaBar_);
        // deleteLater() leaves the pointer set until the event loop runs, so it is cleared by
        // hand; the test below would otherwise keep the bar that is going away.
        quotaBar_ = nullptr;
    }
    if (barWanted && !quotaBar_)
        quotaBar_ = new DriveQuotaBar(quota_->used, quota_->total);

    // The select is updated in place: the account it reports may be chosen from inside it.
    const bool selectWanted = accounts_ && accounts_->size() >= 2;
    if (select_ && !selectWanted) {
        drop(select_);
        select_ = nullptr;
    }
    if (selectWanted) {
        QList<VSelectItem> items;
        for (const Rec& listed : *accounts_)
            items.push_back({QVariant(listed.id()), accountLabel(listed)});
        if (!select_) {
            select_ = new VSelect({.placeholder = QStringLiteral("Scegli un ") + providerName()});
            select_->setOnChanged(
                [this](const QVariant& value) { chooseAccount(value.toLongLong()); });
            select_->setFixedWidth(kSelectWidth);
        }
        select_->setItems(std::move(items));
        select_->setValue(account ? QVariant(*account) : QVariant());
    }
    // The quota first, then the select, whichever of them came last.
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
    for (QWidget* shown :
         {static_cast<QWidget*>(quotaBar_.data()), static_cast<QWidget*>(select_.data())}) {
        if (shown)
            layout->addWidget(shown);
    }
    headerActions_->updateGeometry();
}

// Runs when the status view has accounts to show. Both panes go into the column, and refreshTab()
// hides one; a hidden widget takes no room in a Qt layout. The three refreshes come last because
// they need the widgets made above, and they draw whatever state has been reached by then.
QWidget* DriveBrowser::buildBody() {
    tabs_ = new VSegmented(
        {.value = tab_,
         .options = {{filesTab(), QStringLiteral("File")}, {trashTab(), QStringLiteral("Cestino")}},
         .onChanged = [this](const QVariant& value) { setTab(value.toString()); },
         .switchesView = true});
    tabs_->setAccessibleName(QStringLiteral("File o cestino"));

    toolbar_ = new QWidget;
    toolbar_->setObjectName(QStringLiteral("drive-toolbar"));
    filesPane_ = Column{spacing(kPartGap), toolbar_.data(), Flex(1, buildListing())}.build();
    binHost_ = new QWidget;
    auto* binLayout = new QVBoxLayout(binHost_);
    binLayout->setContentsMargins(0, 0, 0, 0);

    auto* connettori = new DriveConnettoriLine([this] {
        if (kit::Router* router = kit::Router::of(this))
            router->go(QStringLiteral("/connettori"));
    });
    QWidget* column = Column{spacing(kPartGap), Align(Qt::AlignLeft, tabs_.data()),
                             Flex(1, filesPane_.data()), Flex(1, binHost_.data()), connettori}
                          .build();
    refreshToolbar();
    refreshTab();
    refreshListing();
    return column;
}

// Makes all four faces of the listing: error, spinner, empty card and list. refreshListing() then
// shows exactly one.
QWidget* DriveBrowser::buildListing() {
    errorBox_ = new ListingError(listingFailedMessage(),
                                 [this] { detach([this] { return loadItems(); }); });
    errorBox_->setObjectName(QStringLiteral("drive-listing-error"));

    auto* spinner = new VSpinner(20);
    spinner->setAccessibleName(QStringLiteral("Caricamento"));
    spinner_ = Column{Spacer(), Align(Qt::AlignCenter, spinner), Spacer()}.build();

    auto* empty = new ToneText(QStringLiteral("Cartella vuota."),
                               {.pixelSize = 14, .colour = drive_colour::muted});
    empty->setAccessibleName(QStringLiteral("Cartella vuota."));
    emptyCard_ = new ContentCard(empty, QMargins(20, 18, 20, 18));

    list_ = new kit::LazyList;
    list_->setObjectName(QStringLiteral("drive-items"));
    list_->setAccessibleName(QStringLiteral("File di ") + providerName());
    setAccessibleRole(list_, QAccessible::List);
    list_->setFrameShape(QFrame::NoFrame);
    list_->viewport()->setAutoFillBackground(false);
    list_->setPadding(QMargins(8, 8, 8, 8));
    list_->setSpacing(kRowGap);
    list_->setEstimatedRowHeight(DriveItemRow::kHeight);
    // The download, rename and bin handlers copy the item for their coroutine, which may still be
    // waiting when the list has replaced its rows.
    const DriveRowActions actions{
        .open = [this](const DItem& item) { open(item); },
        .download = [this](const DItem& item) { detach([this, item] { return download(item); }); },
        .rename = [this](const DItem& item) { detach([this, item] { return rename(item); }); },
        .bin =
            [this](const DItem& item) {
                detach([this, item] { return moveToBin(item); });
            }};
    // Fills a row from the current listing. An index beyond it is ignored, which covers a layout
    // pass that comes when items_ is already cleared. The last flag is true once per id and
    // listing: scrolling an item away and back passes false.
    const auto bind = [this](DriveItemRow* row, int index) {
        if (!items_ || std::size_t(index) >= items_->size())
            return;
        const DItem& item = (*items_)[std::size_t(index)];
        const bool first = !seen_.contains(item.id);
        if (first)
            seen_.insert(item.id);
        row->show(item, deleting_, first);
    };
    // New and reused rows go through the same bind. The cast in rebind relies on build making
    // nothing but DriveItemRow. The count starts at 0 and is set by refreshListing().
    list_->setRows({.build = [this, actions, bind](int index) -> QWidget* {
                        auto* row = new DriveItemRow(thumbnails_, actions);
                        bind(row, index);
                        return row;
                    },
                    .rebind =
                        [bind](QWidget* widget, int index) {
                            bind(static_cast<DriveItemRow*>(widget), index);
                        }},
                   0);
    listCard_ = new ContentCard(list_, QMargins(0, 0, 0, 0));

    return Column{errorBox_.data(), Flex(1, spinner_.data()), emptyCard_.data(),
                  Flex(1, listCard_.data()), Spacer(0)}
        .build();
}

void DriveBrowser::refreshToolbar() {
    if (!toolbar_)
        return;
    // A QWidget holds one layout at a time, so the old one must go before applyTo() installs the
    // next; its widgets are not deleted with it.
    delete toolbar_->layout();
    // The press being handled may come from one of these buttons, as when back calls go(), so they
    // are hidden now and deleted only when control is back in the event loop.
    for (QWidget* child : toolbar_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }

    const bool below = !crumbs_.empty();
    back_ =
        toolbarButton(QStringLiteral("Cartella precedente"), lucide::kArrowLeft, VVariant::outline);
    top_ =
        toolbarButton(rootLabel() == QLatin1String("Drive") ? QStringLiteral("Drive principale")
                                                            : QStringLiteral("OneDrive principale"),
                      lucide::kFolder, VVariant::outline);
    // At the root the two buttons have no handler, which also keeps pop_back() from meeting an
    // empty trail.
    if (below) {
        back_->setOnPressed([this] {
            DriveCrumbs trail = crumbs_;
            trail.pop_back();
            go(std::move(trail));
        });
        top_->setOnPressed([this] { go({}); });
    }

    crumbRow_ = new QWidget;
    crumbRow_->setObjectName(QStringLiteral("drive-crumbs"));
    crumbRow_->setAccessibleName(QStringLiteral("Percorso"));
    auto* crumbs = new QHBoxLayout(crumbRow_);
    crumbs->setContentsMargins(0, 0, 0, 0);
    crumbs->setSpacing(2);
    crumbs->addWidget(new DriveCrumbPill(rootLabel(), true, false, [this] { go({}); }));
    const char32_t separator = google_ ? lucide::kSlash : lucide::kChevronRight;
    for (std::size_t index = 0; index < crumbs_.size(); ++index) {
        crumbs->addWidget(new LucideGlyph(separator, 12, drive_colour::muted));
        // Each pill keeps the trail down to its own folder: with A, B, C the pill at index 1 leads
        // to A, B.
        const DriveCrumbs upTo(crumbs_.begin(), crumbs_.begin() + qsizetype(index) + 1);
        // Only the folder shown stands out; the folders above it are muted.
        const bool last = index + 1 == crumbs_.size();
        crumbs->addWidget(
            new DriveCrumbPill(crumbs_[index].name, last, last, [this, upTo] { go(upTo); }));
    }

    const bool hasAccount = activeAccount().has_value();
    newFolder_ = toolbarButton(QStringLiteral("Nuova cartella"), lucide::kPlus, VVariant::outline);
    upload_ = toolbarButton(QStringLiteral("Carica file"), lucide::kUpload, VVariant::primary);
    // Without an account neither button gets a handler. During an upload the upload button has
    // none either, besides the test at the start of upload().
    if (hasAccount) {
        newFolder_->setOnPressed([this] { detach([this] { return createFolder(); }); });
        if (!uploading_)
            upload_->setOnPressed([this] { detach([this] { return upload(); }); });
    }
    upload_->setLoading(uploading_);

    auto* left = new QWidget;
    auto* wrap = new WrapLayout(left, 8, 8);
    wrap->addWidget(back_);
    wrap->addWidget(top_);
    wrap->addWidget(crumbRow_);
    Row{spacing(8), Flex(1, left), Align(Qt::AlignTop, newFolder_.data()),
        Align(Qt::AlignTop, upload_.data())}
        .applyTo(toolbar_);
}

// Shows the pane for tab_ and drops the present bin whenever it runs. On the files tab no bin is
// kept, so going back to it makes a new one.
void DriveBrowser::refreshTab() {
    if (!filesPane_ || !binHost_)
        return;
    const bool files = tab_ == filesTab();
    filesPane_->setVisible(files);
    binHost_->setVisible(!files);
    // The bin shows one account: a new tab for every showing and every account.
    if (binTab_)
        binTab_->deleteLater();
    binTab_ = nullptr;
    const std::optional<qint64> account = activeAccount();
    if (files || !account)
        return;
    binTab_ = new DriveTrashTab(backend(), *account, [self = QPointer<DriveBrowser>(this)] {
        if (self)
            detach([&self] { return self->loadItems(); });
    });
    binTab_->setObjectName(QStringLiteral("trash") + QString::number(*account));
    binHost_->layout()->addWidget(binTab_);
}

// Exactly one part is shown. An error wins over items; no items means loading, an empty list gives
// the empty card, and anything else the list.
void DriveBrowser::refreshListing() {
    if (!list_)
        return;
    const bool failed = itemError_;
    const bool loading = !failed && !items_;
    const bool empty = !failed && items_ && items_->empty();
    const bool listed = !failed && items_ && !items_->empty();
    // The list learns its new length before any visibility change lays it out: a layout pass
    // would otherwise bind rows of the old length against the new (or absent) listing.
    list_->reset(listed ? int(items_->size()) : 0);
    errorBox_->setVisible(failed);
    spinner_->setVisible(loading);
    emptyCard_->setVisible(empty);
    listCard_->setVisible(listed);
    // A new listing starts at the top, not where the previous folder was scrolled to.
    if (listed)
        list_->setScrollPosition(0);
}

// Reaches only the rows that exist now; rows made or reused later get deleting_ when they are
// bound.
void DriveBrowser::refreshRows() {
    if (!list_)
        return;
    for (DriveItemRow* row : list_->findChildren<DriveItemRow*>()) row->setDeleting(deleting_);
}

}  // namespace vellutara
