/*
 * Lets the user walk the folders of a linked OneDrive or Google Drive, create a folder and name a
 * file, then returns that place as a target which separate functions upload bytes to. Starting up
 * reads the accounts of both drives, switchAccount() takes the first account of one, and load()
 * lists the folder at the end of the trail. Moving changes the trail first and then calls load(),
 * whose running number lets only the latest listing land. rebuild() brings the controls into line
 * with the fields, and target() decides both whether saving is possible and what it returns.
 */
#include "widgets/drive_folder_picker.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_segmented.h"
#include "controls/v_text_field.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "widgets/drive_pick_parts.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vellutara {

namespace {

using namespace kit::tree;

using detail::kPickGoogle;
using detail::kPickOneDrive;

// Used for the size hint while the picker is not yet inside another window.
constexpr int kFolderPickerFallbackHeight = 380;

QString labelOf(const DriveCrumbs& trail) {
    QStringList names;
    for (const DriveCrumb& crumb : trail) names << crumb.name;
    return detail::drivePlace(names);
}

}  // namespace

QString DriveFolderPicker::subtitle() {
    return QStringLiteral("Scegli la cartella di destinazione e il nome del file.");
}

QString DriveFolderPicker::noDriveMessage() {
    return QStringLiteral("Nessun OneDrive o Google Drive collegato: collegalo da Connettori.");
}

QString DriveFolderPicker::accountsFailedMessage() {
    return QStringLiteral("Impossibile leggere gli account collegati.");
}

QString DriveFolderPicker::folderFailedMessage() {
    return QStringLiteral("Impossibile leggere questa cartella.");
}

QString DriveFolderPicker::noSubfolderMessage() {
    return QStringLiteral("Nessuna sottocartella: il file verrà salvato qui.");
}

QString DriveFolderPicker::createFailedMessage() {
    return QStringLiteral("Impossibile creare la cartella.");
}

DriveFolderPicker::DriveFolderPicker(kit::ProviderContainer& container, QString defaultName,
                                     QWidget* parent)
    : QWidget(parent), container_(container), provider_(kPickOneDrive) {
    setAccessibleName(QStringLiteral("Scegli la cartella del Drive"));

    const detail::DrivePickHead head = detail::makeDrivePickHead(
        provider_, [this](const QString& chosen) { chooseProvider(chosen); });
    switch_ = head.driveSwitch;
    up_ = head.up;
    place_ = head.place;
    box_ = new detail::DriveListBox;

    // Enter in the field reaches createFolder() without passing through the button, so the checks
    // that matter are the ones made there, not the button's state.
    const auto creating = [this](const QString&) {
        QCoro::Task<> task = createFolder();
        Q_UNUSED(task);
    };
    newFolder_ = new VTextField(
        {.placeholder = QStringLiteral("Nuova cartella qui dentro..."), .onSubmitted = creating});
    create_ = new VButton({.keepLabel = true,
                           .label = QStringLiteral("Crea"),
                           .variant = VVariant::outline,
                           .size = VSize::sm});
    // Each keystroke re-evaluates "Salva qui", because a name that is blank once trimmed gives no
    // target.
    name_ = new VTextField(
        {.initialValue = std::move(defaultName), .onChanged = [this](const QString&) {
             refreshActions();
         }});

    Column{spacing(10),
           Align(Qt::AlignLeft, switch_),
           Row{spacing(10), up_, Flex(1, place_)},
           Flex(1, box_),
           Row{spacing(8), Flex(1, newFolder_), create_},
           new LField(QStringLiteral("Nome del file"), name_)}
        .applyTo(this);

    // Pops the route without a value, unlike save(), which hands over the target.
    cancel_ = new VButton({.keepLabel = true,
                           .onPressed =
                               [this] {
                                   if (VDialogRoute* route = VDialogRoute::of(this))
                                       route->pop();
                               },
                           .label = QStringLiteral("Annulla"),
                           .variant = VVariant::outline});
    // Made without a handler, like "Crea": refreshActions() gives both buttons theirs once an
    // account is known.
    save_ = new VButton(
        {.keepLabel = true, .label = QStringLiteral("Salva qui"), .variant = VVariant::primary});
    // Kept out of the picker's own layout: the dialog frame takes it through footer() as its
    // action row.
    footer_ = new DialogActions({cancel_, save_}, true);
    footer_->setObjectName(QStringLiteral("footer"));

    // rebuild() touches the switch, the trail, the box and the buttons, so it has to come after
    // all of them are made. init() then runs up to its first wait and goes on by itself once the
    // task object is gone.
    rebuild();
    QCoro::Task<> starting = init();
    Q_UNUSED(starting);
}

DriveFolderPicker::~DriveFolderPicker() = default;

QSize DriveFolderPicker::sizeHint() const {
    // window() returns the picker itself until it is placed in a window, and its own height would
    // say nothing about the room available.
    const QWidget* top = window();
    const int height =
        top != this ? int(top->height() * kHeightShare) : kFolderPickerFallbackHeight;
    return {int(kMaxWidth), height};
}

bool DriveFolderPicker::google() const {
    return provider_ == kPickGoogle;
}

// A picker used outside a dialog has no route and counts as shown. The coroutines must test their
// QPointer before calling this, since it needs a living widget.
bool DriveFolderPicker::stillShown() const {
    const VDialogRoute* route = VDialogRoute::of(this);
    return !route || route->isOpen();
}

bool DriveFolderPicker::hasAccounts(const QString& provider) const {
    // A drive whose list has not arrived gives the same empty list as one without accounts;
    // noneConnected() tells them apart through accountsRead_.
    return !accounts_.value(provider).empty();
}

bool DriveFolderPicker::noneConnected() const {
    // Without accountsRead_ the picker would report that no drive is linked while the lists are
    // still being read.
    return accountsRead_ && !hasAccounts(kPickOneDrive) && !hasAccounts(kPickGoogle);
}

// Neither a running listing nor a failed one prevents a target, as the trail already says where to
// save. The name is trimmed: "  Fattura.pdf " becomes "Fattura.pdf", and spaces alone give
// nothing.
std::optional<DriveTarget> DriveFolderPicker::target() const {
    const QString name = name_->text().trimmed();
    if (!accountId_ || name.isEmpty() || noneConnected())
        return std::nullopt;
    // Google Drive is given a folder reference and OneDrive a path; the provider travels along so
    // that the upload knows which of the two it holds.
    return DriveTarget{*accountId_, google() ? driveFolderOf(trail_) : oneDriveFolderPath(trail_),
                       labelOf(trail_), name, provider_};
}

QCoro::Task<> DriveFolderPicker::init() {
    const QPointer<DriveFolderPicker> self(this);
    // One list after the other, as the drive shown first depends on both.
    for (const QString& provider : {kPickOneDrive, kPickGoogle}) {
        std::vector<Rec> accounts;
        bool read = true;
        try {
            const auto backend = container_.read(driveBackendProvider(provider == kPickGoogle));
            QCoro::Task<std::vector<Rec>> reading = backend->accounts();
            accounts = co_await std::move(reading);
        } catch (const std::exception&) {
            // Only noted in a local variable, because the picker may be gone by now and its fields
            // can be touched only after the check below. The loop goes on, so one unreadable drive
            // does not block the other.
            read = false;
        }
        if (!self || !stillShown())
            co_return;
        if (!read)
            unreadAccounts_ << provider;
        // A failed read stores an empty list too; unreadAccounts_ keeps the difference for the
        // message in the box.
        accounts_.insert(provider, std::move(accounts));
    }
    accountsRead_ = true;
    // With accounts on both drives OneDrive stays first, and Google is chosen only when it alone
    // has some. With none the provider is unchanged and switchAccount() ends without an account.
    if (!hasAccounts(kPickOneDrive) && hasAccounts(kPickGoogle))
        provider_ = kPickGoogle;
    switchAccount();
}

void DriveFolderPicker::switchAccount() {
    const std::vector<Rec> accounts = accounts_.value(provider_);
    // Only the first account is used. If its record yields no id, the result is the same as having
    // no account.
    accountId_ = accounts.empty() ? std::nullopt : accounts.front().iN("id");
    // The crumbs belong to the account being left and mean nothing in another one.
    trail_.clear();
    error_.reset();
    if (!accountId_) {
        // No load() follows on this path, so the number is advanced by hand; otherwise a listing
        // still running for the previous drive would land here.
        ++listing_;
        // An empty list, not an unset one, which refreshBox() would show as a spinner.
        folders_ = DriveCrumbs();
        loading_ = false;
        rebuild();
        return;
    }
    QCoro::Task<> listing = load();
    Q_UNUSED(listing);
}

QCoro::Task<> DriveFolderPicker::load() {
    if (!accountId_)
        co_return;
    const QPointer<DriveFolderPicker> self(this);
    // The number, drive, account and trail are copied before the wait, since the user can move on
    // meanwhile. Opening a folder and going straight back up starts two listings; if the first
    // answers last, its number no longer matches and it is dropped.
    const int listing = ++listing_;
    const bool isGoogle = google();
    const qint64 account = *accountId_;
    const DriveCrumbs trail = trail_;
    loading_ = true;
    error_.reset();
    // Shows the new place and the spinner at once, before the service answers.
    rebuild();
    std::optional<DriveCrumbs> read;
    try {
        const auto backend = container_.read(driveBackendProvider(isGoogle));
        QCoro::Task<std::vector<DItem>> reading = backend->items(account, trail);
        const std::vector<DItem> items = co_await std::move(reading);
        DriveCrumbs folders;
        for (const DItem& item : items) {
            // Files are left out, so a folder holding only files is reported as having no
            // subfolders.
            if (item.isFolder)
                folders.push_back({item.id, item.name});
        }
        // Sorted without regard to case, so "alfa" comes before "Beta", which a plain comparison
        // would reverse. Being stable, the sort keeps "Fatture" and "fatture" in the order
        // received.
        std::stable_sort(folders.begin(), folders.end(),
                         [](const DriveCrumb& a, const DriveCrumb& b) {
                             return a.name.toLower() < b.name.toLower();
                         });
        read = std::move(folders);
    } catch (const std::exception&) {
        read.reset();
    }
    // A listing overtaken by a later move, or by a change of drive, is dropped.
    if (!self || !stillShown() || listing != listing_)
        co_return;
    // Only the current listing gets here. One dropped above leaves loading_ alone, as it now
    // belongs to whatever overtook it.
    if (read)
        folders_ = std::move(read);
    else
        // The folder stays the current one: the user may still create in it or save there.
        error_ = folderFailedMessage();
    loading_ = false;
    rebuild();
}

void DriveFolderPicker::chooseProvider(const QString& provider) {
    // Refuses unknown words and drives without accounts. The drive already shown is accepted, and
    // choosing it again returns to its root.
    if ((provider != kPickOneDrive && provider != kPickGoogle) || !hasAccounts(provider))
        return;
    provider_ = provider;
    switchAccount();
}

void DriveFolderPicker::openFolder(const DriveCrumb& folder) {
    if (!accountId_)
        return;
    // `folder` may belong to the row that was tapped, which load() takes off the screen, so it is
    // copied into the trail before load() runs.
    trail_.push_back(folder);
    QCoro::Task<> listing = load();
    Q_UNUSED(listing);
}

void DriveFolderPicker::goUp() {
    if (trail_.empty() || !accountId_)
        return;
    // Nothing is kept of the parent's earlier listing: it is read again from the service.
    trail_.pop_back();
    QCoro::Task<> listing = load();
    Q_UNUSED(listing);
}

QCoro::Task<> DriveFolderPicker::createFolder() {
    const QString name = newFolder_->text().trimmed();
    // creating_ stops a second Enter from creating the folder twice while the first request is
    // running.
    if (name.isEmpty() || !accountId_ || creating_)
        co_return;
    const QPointer<DriveFolderPicker> self(this);
    creating_ = true;
    refreshActions();
    try {
        const auto backend = container_.read(driveBackendProvider(google()));
        QCoro::Task<> creation = backend->newFolder(*accountId_, trail_, name);
        co_await std::move(creation);
        if (self && stillShown()) {
            // The field is cleared only on success, so after a failure the name is still there to
            // try again.
            newFolder_->controller()->clear();
            // load() reads the trail as it is now: if the user moved during the creation, the
            // folder they moved to is listed, not the one created in.
            QCoro::Task<> listing = load();
            Q_UNUSED(listing);
        }
    } catch (const std::exception& failure) {
        if (self && stillShown()) {
            const auto* apiError = dynamic_cast<const ApiError*>(&failure);
            // The service's own message is preferred; the general text covers other exceptions and
            // an empty message.
            toast(this,
                  apiError && !apiError->message().isEmpty() ? apiError->message()
                                                             : createFailedMessage(),
                  {.error = true});
        }
    }
    if (!self || !stillShown())
        co_return;
    // Reached after success and failure alike. The new listing is not awaited, so "Crea" is back
    // before the rows are.
    creating_ = false;
    refreshActions();
}

void DriveFolderPicker::save() {
    // Computed again at the press, so the result holds the name and folder of that moment.
    const std::optional<DriveTarget> chosen = target();
    if (!chosen)
        return;
    if (VDialogRoute* route = VDialogRoute::of(this))
        route->pop(QVariant::fromValue(*chosen));
}

void DriveFolderPicker::rebuild() {
    // A choice is offered only when both drives have an account. The value is set as well, because
    // init() can change the drive without the user touching the switch.
    switch_->setVisible(hasAccounts(kPickOneDrive) && hasAccounts(kPickGoogle));
    switch_->setValue(provider_);

    if (!trail_.empty())
        up_->setOnPressed([this] { goUp(); });
    else
        up_->setOnPressed({});
    place_->setText(labelOf(trail_));

    refreshBox();
    refreshActions();
}

void DriveFolderPicker::refreshBox() {
    enum class Shows { NoDrive, AccountsFailed, Spinner, Failed, Empty, List };
    Shows shows = Shows::List;
    // Tested first, as no listing can follow without an account. If OneDrive fails to read and
    // Google returns no accounts, the box reports the failed read; if both are read and empty, it
    // says that no drive is linked.
    if (noneConnected())
        shows = unreadAccounts_.isEmpty() ? Shows::NoDrive : Shows::AccountsFailed;
    else if (loading_ || !folders_)
        shows = Shows::Spinner;
    else if (error_)
        shows = Shows::Failed;
    else if (folders_->empty())
        shows = Shows::Empty;

    if (shows == Shows::List) {
        if (!list_) {
            kit::discardItems(box_->content());
            list_ = detail::makeDriveList(QStringLiteral("folders"), QStringLiteral("Cartelle"));
            // The builder looks into folders_ when a row is made, so a list that is kept needs
            // only its new row count. That count must match folders_, which is indexed by row.
            list_->setRows(
                {.build = [this](int row) -> QWidget* {
                    const DriveCrumb folder = folders_->at(size_t(row));
                    return new VMenuItem(
                        {.label = folder.name,
                         .icon = lucide::kFolder,
                         .onTap = [this, folder] { openFolder(folder); },
                         .trailing = new LucideGlyph(lucide::kChevronRight, 16, tone::muted)});
                }},
                int(folders_->size()));
            box_->content()->addWidget(list_);
        } else {
            list_->reset(int(folders_->size()));
        }
        return;
    }
    // The box is about to show something else; forgetting the list makes the next listing build a
    // new one.
    list_ = nullptr;
    switch (shows) {
        case Shows::NoDrive:
            box_->showCentred(detail::driveBoxMessage(noDriveMessage(), tone::muted));
            break;
        case Shows::AccountsFailed:
            box_->showCentred(detail::driveBoxMessage(accountsFailedMessage(), tone::destructive));
            break;
        case Shows::Spinner:
            box_->showCentred(detail::driveBoxSpinner());
            break;
        case Shows::Failed:
            box_->showCentred(detail::driveBoxMessage(*error_, tone::destructive));
            break;
        case Shows::Empty:
            box_->showCentred(detail::driveBoxMessage(noSubfolderMessage(), tone::muted));
            break;
        // Already handled by the return above.
        case Shows::List:
            break;
    }
}

void DriveFolderPicker::refreshActions() {
    // A blank folder name does not hold the button back; createFolder() simply ignores it.
    if (!creating_ && accountId_ && !noneConnected())
        create_->setOnPressed([this] {
            QCoro::Task<> task = createFolder();
            Q_UNUSED(task);
        });
    else
        create_->setOnPressed({});
    create_->setLoading(creating_);
    // The same function that save() uses, so the button has a handler exactly when a press would
    // return something.
    if (target())
        save_->setOnPressed([this] { save(); });
    else
        save_->setOnPressed({});
}

QCoro::Task<std::optional<DriveTarget>> showDriveFolderPicker(QWidget* context, QString defaultName,
                                                              QString title) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    const VDialogBuilder builder = [&container, defaultName = std::move(defaultName),
                                    title = std::move(title)](VDialogRoute&) -> QWidget* {
        auto* picker = new DriveFolderPicker(container, defaultName);
        return new VDialogFrame({.title = title,
                                 .subtitle = DriveFolderPicker::subtitle(),
                                 .body = picker,
                                 .maxWidth = DriveFolderPicker::kMaxWidth,
                                 .actions = picker->footer()});
    };
    // The type must be the one save() puts into its QVariant.
    QCoro::Task<std::optional<DriveTarget>> dialog = showVDialog<DriveTarget>(context, builder);
    co_return co_await std::move(dialog);
}

QCoro::Task<Json> salvaSuDrive(ApiClient* client, DriveTarget target, QByteArray bytes,
                               QString contentType) {
    const bool google = target.provider == kPickGoogle;
    ApiQuery query;
    if (google)
        query = {{QStringLiteral("folderId"), target.folder},
                 {QStringLiteral("name"), target.name}};
    else
        query = {{QStringLiteral("path"), target.folder.isEmpty()
                                              ? target.name
                                              : target.folder + QLatin1Char('/') + target.name}};
    // The body is the file's bytes and nothing else; place and name travel in the query.
    QCoro::Task<Json> upload =
        client->postRaw(drivePaths::drive(google, target.accountId, QStringLiteral("/upload")),
                        std::move(bytes), std::move(query), std::move(contentType));
    co_return co_await std::move(upload);
}

QCoro::Task<Json> salvaSuDrive(QWidget* context, DriveTarget target, QByteArray bytes,
                               QString contentType) {
    // `context` is needed only to find the client, before the first wait, so the widget may close
    // while the upload runs.
    ApiClient* client = kit::ProviderScope::of(context).read(apiClientProvider);
    QCoro::Task<Json> upload =
        salvaSuDrive(client, std::move(target), std::move(bytes), std::move(contentType));
    co_return co_await std::move(upload);
}

}  // namespace vellutara
