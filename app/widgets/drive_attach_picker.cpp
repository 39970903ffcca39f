/*
 * Lets the user browse a connected OneDrive or Google Drive, tick files and receive them
 * downloaded, with sharing links offered for those over the mail limit. The constructor starts
 * init(), which reads the accounts of both drives and hands over to pickAccount(); from there
 * load() lists the folder at the end of stack_ whenever that path changes. Ticks gather in
 * selected_, and attach() downloads them one after another and closes the dialog with the result.
 * State changes are drawn through rebuild() or its two parts, refreshBox() and refreshFooter().
 * The picker's coroutines test after waiting that the widget exists and its dialog is open before
 * touching members.
 */
#include "widgets/drive_attach_picker.h"

#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_segmented.h"
#include "core/connettori_api.h"
#include "core/formatting.h"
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

const QString& kOneDrive = detail::kPickOneDrive;
const QString& kGoogle = detail::kPickGoogle;
const QString kGoogleFolder = QStringLiteral("application/vnd.google-apps.folder");
// Prefix shared by the Google document kinds and the folder type; exported() uses it to tell
// exported documents from ordinary files.
const QString kGoogleApps = QStringLiteral("application/vnd.google-apps.");
// Height hint, in pixels, while the picker has no surrounding window to take a share of.
constexpr int kAttachPickerFallbackHeight = 360;

// The export of each Google document kind: the extension added to its name and its type.
struct GoogleExport {
    const char* mime;
    // Lower case and with its dot, because exported() compares it with the end of the lower-cased
    // file name.
    const char* extension;
    const char* type;
};
// A Google kind without a row here passes through exported() with its name and type unchanged.
constexpr GoogleExport kGoogleExports[] = {
    {"application/vnd.google-apps.document", ".pdf", "application/pdf"},
    {"application/vnd.google-apps.spreadsheet", ".xlsx",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"application/vnd.google-apps.presentation", ".pptx",
     "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
};

// A null value becomes a null QString, which exported() later sees as an empty type.
QString itemText(const Rec& item, const char* key) {
    const Json& value = item.raw(key);
    return value.is_null() ? QString() : jsonText(value);
}

}  // namespace

// Counts in decimal megabytes with one digit: 2500000 bytes would read "2,5 MB". QString::number()
// writes a point whatever the locale, hence the replacement by the Italian comma.
QString mbText() {
    return QString::number(kMailSendLimitBytes / 1'000'000.0, 'f', 1)
               .replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" MB");
}

// A folder is recognised by its "folder" value not being null, and the type is taken only from a
// "file" object, so an item without one keeps an empty type.
DriveAttachPicker::Entry DriveAttachPicker::Entry::fromOneDrive(const Rec& item) {
    Entry entry;
    entry.id = itemText(item, "id");
    entry.name = itemText(item, "name");
    if (const Json& file = item.raw("file"); file.is_object())
        entry.mime = Rec::of(file).s("mimeType");
    entry.isFolder = !item.raw("folder").is_null();
    // Without a number the size stays unset, and attach() can then compare the file with the limit
    // only after downloading it.
    if (const Json& size = item.raw("size"); size.is_number())
        entry.size = size.get<double>();
    return entry;
}

// Unlike OneDrive items, a folder here is told by its type alone.
DriveAttachPicker::Entry DriveAttachPicker::Entry::fromGoogleDrive(const Rec& item) {
    Entry entry;
    entry.id = itemText(item, "id");
    entry.name = itemText(item, "name");
    entry.mime = itemText(item, "mimeType");
    entry.isFolder = entry.mime == kGoogleFolder;
    // Google sends sizes as texts of digits.
    const QString size = itemText(item, "size").trimmed();
    // The whole-number reading wins: "1048576" gives 1048576. A text such as "1.5e6" fails it and
    // is taken by the second reading, while an empty text fails both and leaves the size unset.
    bool whole = false;
    const qlonglong asWhole = size.toLongLong(&whole);
    bool real = false;
    const double asReal = size.toDouble(&real);
    if (whole)
        entry.size = double(asWhole);
    else if (real)
        entry.size = asReal;
    return entry;
}

QString DriveAttachPicker::noAccountMessage() {
    return QStringLiteral("Nessun OneDrive o Google Drive collegato: collegalo da Connettori.");
}

QString DriveAttachPicker::folderFailedMessage() {
    return QStringLiteral("Impossibile leggere questa cartella.");
}

QString DriveAttachPicker::downloadFailedMessage() {
    return QStringLiteral("Non sono riuscito a scaricare uno dei file.");
}

// Folders come first, then names without regard to case: "b.txt", the folder "Zeta" and "A.txt"
// become "Zeta", "A.txt", "b.txt". The sort is stable, so names that differ only in case keep the
// order in which the drive listed them.
void DriveAttachPicker::sortEntries(QList<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return a.name.toLower() < b.name.toLower();
    });
}

// Sets only the name and type that go with the bytes; the bytes themselves are moved in untouched.
// A file of unknown type is labelled as a plain octet stream.
DriveAttachFile DriveAttachPicker::exported(const Entry& entry, QByteArray bytes, bool google) {
    DriveAttachFile file{
        std::move(bytes), entry.name,
        entry.mime.isEmpty() ? QStringLiteral("application/octet-stream") : entry.mime};
    if (!google || !entry.mime.startsWith(kGoogleApps))
        return file;
    for (const GoogleExport& kind : kGoogleExports) {
        if (entry.mime != QLatin1String(kind.mime))
            continue;
        const QString extension = QString::fromLatin1(kind.extension);
        // A spreadsheet named "Bilancio" becomes "Bilancio.xlsx", while "Bilancio.XLSX" already
        // ends in the extension and keeps its name.
        if (!file.name.toLower().endsWith(extension))
            file.name += extension;
        file.type = QString::fromLatin1(kind.type);
    }
    return file;
}

// A single link is named in the question, as in "Il file "a.zip" supera", while three are only
// counted, as in "3 file superano". The same flag keeps the later words in the matching singular
// or plural.
QString DriveAttachPicker::linksQuestion(const QList<DriveAttachLink>& links) {
    const bool one = links.size() == 1;
    QString message =
        one ? QStringLiteral("Il file \"") + links.first().name + QStringLiteral("\" supera")
            : QString::number(links.size()) + QStringLiteral(" file superano");
    message += QStringLiteral(" il limite di invio (") + mbText() +
               QStringLiteral(" in totale). Vuoi inviare ");
    message +=
        one ? QStringLiteral("un link di condivisione") : QStringLiteral("i link di condivisione");
    message += QStringLiteral(" al posto ");
    message += one ? QStringLiteral("del file") : QStringLiteral("dei file");
    message += QStringLiteral(
        "? Il link è in sola visualizzazione e lo potranno aprire solo gli indirizzi in A, Cc o "
        "Ccn di questa mail.");
    return message;
}

DriveAttachPicker::DriveAttachPicker(kit::ProviderContainer& container, qint64 usedBytes,
                                     bool forChat, QWidget* parent)
    : QWidget(parent), container_(container), usedBytes_(usedBytes), forChat_(forChat) {
    setAccessibleName(QStringLiteral("Allega da Drive"));

    const detail::DrivePickHead head = detail::makeDrivePickHead(
        provider_, [this](const QString& chosen) { chooseProvider(chosen); });
    switch_ = head.driveSwitch;
    up_ = head.up;
    trail_ = head.place;
    box_ = new detail::DriveListBox;

    errorLine_ = new FormError;

    // The footer is not part of this layout: showDriveAttachPicker() hands it to the dialog frame
    // as its actions.
    Column{spacing(10), Align(Qt::AlignLeft, switch_), Row{spacing(10), up_, Flex(1, trail_)},
           Flex(1, box_), errorLine_}
        .applyTo(this);

    counter_ = new ToneText(QString(), {.pixelSize = 13,
                                        .maxLines = 1,
                                        .colour = tone::muted,
                                        .wrap = QTextOption::NoWrap,
                                        .alignment = Qt::AlignLeft | Qt::AlignVCenter});
    counter_->setObjectName(QStringLiteral("counter"));
    cancel_ = new VButton({.keepLabel = true,
                           .label = QStringLiteral("Annulla"),
                           .variant = VVariant::ghost,
                           .size = VSize::sm});
    attach_ = new VButton({.keepLabel = true,
                           .label = QStringLiteral("Allega"),
                           .variant = VVariant::primary,
                           .size = VSize::sm});
    // Built here so that rebuild() can already set the counter and both buttons, which it does
    // before the constructor ends.
    footer_ = Row{spacing(8), Flex(1, counter_), cancel_, attach_}.build();
    footer_->setObjectName(QStringLiteral("footer"));

    rebuild();
    // A QCoro task starts at once and keeps running after its Task object is destroyed. Dropping
    // it here is therefore fine for the work itself, but init() has to check for itself that the
    // picker still exists; the same holds for load() and attach().
    QCoro::Task<> starting = init();
    Q_UNUSED(starting);
}

DriveAttachPicker::~DriveAttachPicker() = default;

// The chat text leaves out the sharing link because attach() applies the size limit, and so
// collects links, only for mail.
QString DriveAttachPicker::subtitle() const {
    if (forChat_)
        return QStringLiteral(
            "I file vengono scaricati e dati alla chat come allegati. I documenti Google si "
            "allegano esportati (PDF, Excel, PowerPoint).");
    return QStringLiteral(
        "I file vengono scaricati e inviati come allegati veri. I documenti Google si allegano "
        "esportati (PDF, Excel, PowerPoint). Se superano il limite di invio puoi mandare un "
        "link di condivisione.");
}

QSize DriveAttachPicker::sizeHint() const {
    const QWidget* top = window();
    // window() returns the widget itself while it has no parent, and a share of its own height
    // would say nothing about the space available.
    const int height =
        top != this ? int(top->height() * kHeightShare) : kAttachPickerFallbackHeight;
    return {int(kMaxWidth), height};
}

// The keys come in the order of ticking, which is also the order in which attach() downloads.
QStringList DriveAttachPicker::selectedKeys() const {
    QStringList keys;
    for (const auto& [key, entry] : selected_) keys << key;
    return keys;
}

// A picker placed outside a dialog has no route and counts as shown. Callers resuming from a wait
// must test their QPointer first, since this reads the widget.
bool DriveAttachPicker::stillShown() const {
    const VDialogRoute* route = VDialogRoute::of(this);
    return !route || route->isOpen();
}

// Also false for a drive whose accounts have not been read yet, as the lookup then gives an empty
// list.
bool DriveAttachPicker::hasAccounts(const QString& provider) const {
    return !accounts_.value(provider).empty();
}

QCoro::Task<> DriveAttachPicker::init() {
    const QPointer<DriveAttachPicker> self(this);
    for (const QString& provider : {kOneDrive, kGoogle}) {
        std::vector<Rec> accounts;
        try {
            const auto api = container_.read(connettoriApiProvider);
            QCoro::Task<Json> reading =
                api->account(provider == kGoogle ? QStringLiteral("google-drive")
                                                 : QStringLiteral("microsoft365"));
            const Json answer = co_await std::move(reading);
            // The first id is read again on every switch of drive: one of the wrong type makes
            // the list unreadable here rather than failing a press.
            accounts = expectEach(Rec::list(answer), {"id"});
        } catch (const std::exception&) {
            // A list that cannot be read counts as no account of that drive.
            accounts.clear();
        }
        // Tested on each round, before accounts_ is written and before the next round reads
        // container_ through the picker.
        if (!self || !stillShown())
            co_return;
        accounts_.insert(provider, std::move(accounts));
    }
    // Set only once both drives have answered; until then refreshBox() must not claim that no
    // account is connected.
    accountsRead_ = true;
    if (!hasAccounts(kOneDrive) && hasAccounts(kGoogle))
        provider_ = kGoogle;
    pickAccount();
}

// Starts afresh at the top folder of the first account of provider_. The ticks must go too:
// attach() downloads the whole selection from one drive and one account, so ids ticked in another
// drive would be asked of the wrong one.
void DriveAttachPicker::pickAccount() {
    const std::vector<Rec> accounts = accounts_.value(provider_);
    accountId_ = accounts.empty() ? std::nullopt : accounts.front().iN("id");
    stack_.clear();
    listedStack_.clear();
    selected_.clear();
    error_.reset();
    if (!accountId_) {
        // An empty list rather than an unset one, because refreshBox() takes unset items without
        // an error for a listing still under way.
        items_ = QList<Entry>();
        loading_ = false;
        rebuild();
        return;
    }
    // Unset, so that if the first listing fails the box stays blank under the error line instead
    // of showing entries of the previous drive.
    items_.reset();
    QCoro::Task<> listing = load();
    Q_UNUSED(listing);
}

// Lists the folder at the end of stack_. Callers change stack_ first and make sure accountId_
// holds a value, as it is dereferenced here without a test.
QCoro::Task<> DriveAttachPicker::load() {
    const QPointer<DriveAttachPicker> self(this);
    // Numbers the calls so that a late answer can be told apart: if listing 1 answers after
    // listing 2 has begun, 1 no longer equals listing_ and its entries are dropped.
    const int listing = ++listing_;
    // Copies, because the user can switch drive or account while the answer is awaited and the
    // members would then describe another listing.
    const QString provider = provider_;
    const qint64 account = *accountId_;
    const QList<Folder> folders = stack_;
    loading_ = true;
    error_.reset();
    rebuild();
    std::optional<QList<Entry>> entries;
    try {
        const auto api = container_.read(connettoriApiProvider);
        std::vector<Rec> listed;
        if (provider == kGoogle) {
            // Google Drive lists by the id of the last folder, or "root" at the top. OneDrive
            // lists by path, so opening "Documenti" and then "2024" asks for "Documenti/2024".
            QCoro::Task<std::vector<Rec>> reading = api->cartellaGoogleDrive(
                account, folders.isEmpty() ? QStringLiteral("root") : folders.last().id);
            listed = co_await std::move(reading);
        } else {
            QStringList names;
            for (const Folder& folder : folders) names << folder.name;
            QCoro::Task<std::vector<Rec>> reading =
                api->cartellaOneDrive(account, names.join(QLatin1Char('/')));
            listed = co_await std::move(reading);
        }
        QList<Entry> built;
        for (const Rec& item : listed)
            built << (provider == kGoogle ? Entry::fromGoogleDrive(item)
                                          : Entry::fromOneDrive(item));
        sortEntries(built);
        entries = std::move(built);
    } catch (const std::exception&) {
        entries.reset();
    }
    // Only the latest listing of the dialog still shown is taken.
    if (!self || !stillShown() || listing != listing_)
        co_return;
    if (entries) {
        items_ = std::move(entries);
        // Moves together with items_: it records the path the shown entries belong to, which a
        // failed listing returns to.
        listedStack_ = folders;
    } else {
        error_ = folderFailedMessage();
        // The entries shown stay those of the folder they came from, so a tick never
        // records a path or key of a folder whose entries were not read.
        stack_ = listedStack_;
    }
    // Reached only by the latest listing, so an overtaken one cannot remove the spinner of its
    // successor.
    loading_ = false;
    rebuild();
}

// Joins the ids of the open folders and of the entry, as in "f1/f2/x9". It reads stack_, so it is
// right only for entries of the folder now listed; refreshBox() replaces the rows with a spinner
// during a listing, when the two may differ.
QString DriveAttachPicker::keyOf(const Entry& entry) const {
    QStringList parts;
    for (const Folder& folder : stack_) parts << folder.id;
    parts << entry.id;
    return parts.join(QLatin1Char('/'));
}

// Not only for display: attach() downloads OneDrive files by this path and also puts it into the
// links.
QString DriveAttachPicker::displayPathOf(const Entry& entry) const {
    QStringList parts;
    for (const Folder& folder : stack_) parts << folder.name;
    parts << entry.name;
    return parts.join(QLatin1Char('/'));
}

// Refused while attaching, as a new listing would change the state under the running download.
void DriveAttachPicker::openFolder(const Entry& folder) {
    if (busy_ || !accountId_)
        return;
    stack_.append({folder.id, folder.name});
    QCoro::Task<> listing = load();
    Q_UNUSED(listing);
}

void DriveAttachPicker::goUp() {
    if (busy_ || stack_.isEmpty() || !accountId_)
        return;
    stack_.removeLast();
    QCoro::Task<> listing = load();
    Q_UNUSED(listing);
}

void DriveAttachPicker::toggle(const Entry& file) {
    if (busy_)
        return;
    const QString key = keyOf(file);
    const auto found = std::find_if(selected_.begin(), selected_.end(),
                                    [&key](const auto& ticked) { return ticked.first == key; });
    // Entries are matched by key, not by name, so files of the same name in different folders can
    // be ticked side by side.
    if (found != selected_.end()) {
        selected_.erase(found);
    } else {
        selected_.append({key, file});
        // Recorded at the time of ticking, because stack_ may point to another folder when
        // attach() needs the path. Unticking leaves the record, which is looked up only for ticked
        // keys and overwritten by a new tick.
        paths_.insert(key, displayPathOf(file));
    }
    // A tick changes neither the path, the drive switch nor the error line, so a full rebuild() is
    // not needed.
    refreshBox();
    refreshFooter();
}

// Ignores values other than the two drives. Choosing a drive returns to its top folder and drops
// the ticks, through pickAccount().
void DriveAttachPicker::chooseProvider(const QString& provider) {
    if (busy_ || (provider != kOneDrive && provider != kGoogle))
        return;
    provider_ = provider;
    pickAccount();
}

// Downloads the ticked files in order, sets aside those that do not fit a mail, asks whether to
// send links for them and then closes the dialog. One failed download discards the whole attempt,
// but the ticks stay for another try.
QCoro::Task<> DriveAttachPicker::attach() {
    if (busy_ || selected_.isEmpty())
        co_return;
    const QPointer<DriveAttachPicker> self(this);
    // Locks browsing, ticking and both footer buttons. A path that leaves the dialog open has to
    // clear it and call rebuild() again.
    busy_ = true;
    error_.reset();
    rebuild();
    const bool google = provider_ == kGoogle;
    const qint64 account = accountId_.value_or(0);
    const QList<QPair<QString, Entry>> ticked = selected_;
    // Starts from the bytes passed in by the caller, so the limit covers those and the new files
    // together.
    qint64 used = usedBytes_;
    DriveAttachResult result;
    bool failed = false;
    try {
        const auto api = container_.read(connettoriApiProvider);
        for (const auto& [key, entry] : ticked) {
            const QString path = paths_.value(key, entry.name);
            const DriveAttachLink link{account, entry.id, entry.name, path,
                                       google ? QStringLiteral("google-drive") : kOneDrive};
            // Spares the download when the stated size already exceeds the limit. With a limit of
            // 10 and 6 used, a file of 5 becomes a link and adds nothing, so a following file of 3
            // still fits and brings the total to 9. Reaching the limit exactly is allowed.
            if (!forChat_ && entry.size && double(used) + *entry.size > kMailSendLimitBytes) {
                result.links << link;
                continue;
            }
            QByteArray bytes;
            if (google) {
                QCoro::Task<QByteArray> download = api->scaricaDaGoogleDrive(account, entry.id);
                bytes = co_await std::move(download);
            } else {
                QCoro::Task<QByteArray> download = api->scaricaDaOneDrive(account, path);
                bytes = co_await std::move(download);
            }
            if (!self || !stillShown())
                co_return;
            // Checked again on the real bytes, since the size may have been missing or may differ
            // from what was downloaded, as with an exported Google document.
            if (!forChat_ && used + bytes.size() > kMailSendLimitBytes) {
                result.links << link;
                continue;
            }
            used += bytes.size();
            result.files << exported(entry, std::move(bytes), google);
        }
    } catch (const std::exception&) {
        failed = true;
    }
    // Needed again after the loop: a download that throws skips the test inside it, and the picker
    // may have gone in the meantime.
    if (!self || !stillShown())
        co_return;
    if (!failed && !result.links.isEmpty()) {
        bool agreed = false;
        try {
            QCoro::Task<bool> asking =
                showVConfirm(this, QStringLiteral("OK, usa il link"), linksQuestion(result.links),
                             QStringLiteral("Allegati troppo grandi"), {.maxWidth = 440.0});
            agreed = co_await std::move(asking);
        } catch (const std::exception&) {
            failed = true;
        }
        if (!self || !stillShown())
            co_return;
        // Declining sends nothing, not even the files that did fit; the picker becomes usable
        // again with its ticks in place.
        if (!failed && !agreed) {
            busy_ = false;
            rebuild();
            co_return;
        }
    }
    if (failed) {
        busy_ = false;
        error_ = downloadFailedMessage();
        rebuild();
        co_return;
    }
    // The result may carry both downloaded files and accepted links.
    if (VDialogRoute* route = VDialogRoute::of(this))
        route->pop(QVariant::fromValue(result));
}

// Brings every control in line with the state; called after changes to the drive, the path, the
// error or busy_.
void DriveAttachPicker::rebuild() {
    const bool both = hasAccounts(kOneDrive) && hasAccounts(kGoogle);
    // With accounts on a single drive there is nothing to choose, and init() has already selected
    // that drive.
    switch_->setVisible(both);
    switch_->setValue(provider_);
    switch_->setEnabled(!busy_);

    if (!stack_.isEmpty() && !busy_)
        up_->setOnPressed([this] { goUp(); });
    else
        up_->setOnPressed({});
    QStringList trail;
    for (const Folder& folder : stack_) trail << folder.name;
    trail_->setText(detail::drivePlace(trail));

    errorLine_->setMessage(error_);
    refreshBox();
    refreshFooter();
}

// Picks one of five contents for the box. The order of the tests matters: a running listing hides
// older entries behind the spinner, and unset items mean a failure only once an error is recorded.
void DriveAttachPicker::refreshBox() {
    const bool noAccount = accountsRead_ && !hasAccounts(kOneDrive) && !hasAccounts(kGoogle);
    enum class Shows { NoAccount, Spinner, Empty, Nothing, List };
    Shows shows = Shows::List;
    if (noAccount && !loading_)
        shows = Shows::NoAccount;
    else if (loading_ || (!items_ && !error_))
        shows = Shows::Spinner;
    else if (!items_)
        // The first listing failed: the error line says so, under an empty box.
        shows = Shows::Nothing;
    else if (items_->isEmpty())
        shows = Shows::Empty;

    if (shows == Shows::List) {
        // An existing list is only told its new row count. Its builder reads items_, selected_ and
        // busy_ when a row is made, so it needs no replacing after a tick or a new listing.
        if (!list_) {
            kit::discardItems(box_->content());
            list_ =
                detail::makeDriveList(QStringLiteral("entries"), QStringLiteral("File del Drive"));
            list_->setRows(
                {.build = [this](int row) -> QWidget* {
                    // A copy, because the tap handler keeps it and items_ may be replaced by a
                    // later listing.
                    const Entry entry = items_->at(row);
                    const QString key = keyOf(entry);
                    const bool ticked =
                        std::any_of(selected_.begin(), selected_.end(),
                                    [&key](const auto& item) { return item.first == key; });
                    QWidget* check = nullptr;
                    if (ticked)
                        check = new LucideGlyph(lucide::kCheck, 16, [](const VTokens& tokens) {
                            return tokens.primary;
                        });
                    auto* item =
                        new VMenuItem({.label = entry.name,
                                       .icon = entry.isFolder ? lucide::kFolder : lucide::kFile,
                                       .onTap =
                                           [this, entry] {
                                               if (entry.isFolder)
                                                   openFolder(entry);
                                               else
                                                   toggle(entry);
                                           },
                                       .trailing = check,
                                       .selected = ticked});
                    // Rows stay visible but do not react while files are being attached.
                    item->setInteractive(!busy_);
                    if (ticked)
                        item->setAccessibleDescription(QStringLiteral("selezionato"));
                    return item;
                }},
                int(items_->size()));
            box_->content()->addWidget(list_);
        } else {
            list_->reset(int(items_->size()));
        }
        return;
    }
    // Forgotten before the box gets other content, so that the next listing creates a new list
    // instead of resetting the one taken out.
    list_ = nullptr;
    switch (shows) {
        case Shows::NoAccount:
            box_->showCentred(detail::driveBoxMessage(noAccountMessage(), tone::muted));
            break;
        case Shows::Spinner:
            box_->showCentred(detail::driveBoxSpinner());
            break;
        case Shows::Empty:
            box_->showCentred(
                detail::driveBoxMessage(QStringLiteral("Cartella vuota."), tone::muted));
            break;
        case Shows::Nothing:
        // Cannot be reached, since the list has returned above; it is named so that the switch
        // covers each value.
        case Shows::List:
            kit::discardItems(box_->content());
            box_->content()->addStretch(1);
            break;
    }
}

// With three files ticked the counter reads "3 file selezionati" and the button "Allega 3".
void DriveAttachPicker::refreshFooter() {
    const int count = int(selected_.size());
    counter_->setText(count == 0 ? QStringLiteral("Tocca i file da allegare.")
                                 : countPhrase(count, QStringLiteral("%1 file selezionato"),
                                               QStringLiteral("%1 file selezionati")));
    if (busy_)
        cancel_->setOnPressed({});
    else
        cancel_->setOnPressed([this] {
            // Closes without a value, unlike attach(), which passes its result.
            if (VDialogRoute* route = VDialogRoute::of(this))
                route->pop();
        });
    attach_->setLabel(count == 0 ? QStringLiteral("Allega")
                                 : QStringLiteral("Allega ") + QString::number(count));
    attach_->setLoading(busy_);
    // The handler exists only when there is something to attach and no attempt is running;
    // attach() repeats both tests for itself.
    if (count > 0 && !busy_)
        attach_->setOnPressed([this] {
            QCoro::Task<> attaching = attach();
            Q_UNUSED(attaching);
        });
    else
        attach_->setOnPressed({});
}

// Opens the picker in a dialog and waits for its result. The container is captured by reference
// and used by the picker throughout, so it must outlive the dialog.
QCoro::Task<std::optional<DriveAttachResult>> showDriveAttachPicker(QWidget* context,
                                                                    qint64 usedBytes,
                                                                    bool forChat) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    const VDialogBuilder builder = [&container, usedBytes, forChat](VDialogRoute&) -> QWidget* {
        // Created before the frame, which takes its subtitle and footer from it.
        auto* picker = new DriveAttachPicker(container, usedBytes, forChat);
        return new VDialogFrame({.title = QStringLiteral("Allega da Drive"),
                                 .subtitle = picker->subtitle(),
                                 .body = picker,
                                 .maxWidth = DriveAttachPicker::kMaxWidth,
                                 .actions = picker->footer()});
    };
    QCoro::Task<std::optional<DriveAttachResult>> dialog =
        showVDialog<DriveAttachResult>(context, builder);
    co_return co_await std::move(dialog);
}

}  // namespace vellutara
