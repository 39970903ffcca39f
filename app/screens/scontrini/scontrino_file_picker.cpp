/*
 * Browses the OneDrive folder of a receipt's site and links one of its files to the receipt. The
 * constructor starts _init, which finds the account and the root path, and _load lists the current
 * path; openFolder and goUp change that path and load again. What the box shows follows from
 * listingFailed_ and items_, which rebuild turns into an error, a spinner, a note or the list.
 * _link sends the chosen file, tells the opener and closes the dialog. The coroutines take a
 * guarded pointer before they wait, because the dialog can be closed in the meantime.
 */
#include "screens/scontrini/scontrino_file_picker.h"

#include "controls/accessible_role.h"
#include "controls/lucide_glyph.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "controls/v_spinner.h"
#include "core/anagrafiche_api.h"
#include "core/lucide_icons.h"
#include "core/scontrini_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr double kBoxRadius = 12.0;
const QString kLinkFailed = QStringLiteral("Impossibile collegare il file.");

QColor primaryOf(const VTokens& tokens) {
    return tokens.primary;
}

ToneText* mutedText(const QString& text) {
    auto* label = new ToneText(text, {.pixelSize = text_size::kBody, .colour = tone::muted});
    label->setAccessibleName(text);
    return label;
}

// The thin rounded frame the folder's entries are listed in.
class EntriesBox : public QWidget {
public:
    EntriesBox() {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(QStringLiteral("Contenuto della cartella"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VThemeScope::of(this).border, 1.0));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half a pixel so that the one-pixel line falls on whole pixels and is not cut
        // off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius,
                                kBoxRadius);
    }
};

// What the service lists under "name"; nothing when the entry has none.
QString nameOf(const Rec& entry) {
    return entry.s("name");
}

// OneDrive marks a folder by this key, while a file carries "file" in its place, so the key
// decides and the name plays no part.
bool isFolder(const Rec& entry) {
    return entry.has("folder");
}

// A text the link body carries as it is, or null when absent or empty.
Json textOrNull(const Json& value) {
    // The type is tested first because get<std::string>() throws on a value that is not a string.
    if (value.is_string() && !value.get<std::string>().empty())
        return value;
    return Json();
}

}  // namespace

ScontrinoFilePicker::ScontrinoFilePicker(kit::ProviderContainer& container, Rec scontrino,
                                         std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent),
      container_(&container),
      scontrino_(std::move(scontrino)),
      onChanged_(std::move(onChanged)) {
    su_ = new VButton({.onPressed = [this] { goUp(); },
                       .label = QStringLiteral("Su"),
                       .icon = lucide::kChevronLeft,
                       .variant = VVariant::outline,
                       .size = VSize::sm});
    pathLabel_ =
        new ToneText({}, {.pixelSize = text_size::kCaption, .maxLines = 1, .colour = tone::muted});
    setAccessibleRole(pathLabel_, QAccessible::StaticText);

    auto* box = new EntriesBox;
    boxLayout_ = new QVBoxLayout(box);
    // One pixel on each side keeps the entries from covering the frame that paintEvent draws.
    boxLayout_->setContentsMargins(1, 1, 1, 1);
    boxLayout_->setSpacing(0);

    Column{spacing(12),
           Row{spacing(10), Align(Qt::AlignVCenter, su_),
               Flex(1, Align(Qt::AlignVCenter, pathLabel_))},
           Flex(1, box)}
        .applyTo(this);

    // Nothing is listed yet, so this puts up the spinner that stays until _init has an answer.
    rebuild();
    // Not awaited, as a constructor cannot wait: a QCoro task starts at once and runs on after its
    // handle is dropped.
    _init();
}

ScontrinoFilePicker::~ScontrinoFilePicker() = default;

QString ScontrinoFilePicker::title() {
    return QStringLiteral("Seleziona il file dello scontrino");
}

QSize ScontrinoFilePicker::sizeHint() const {
    const QWidget* top = window();
    // Until it is placed in a window, the widget is its own window(), and taking its own height
    // would make the hint depend on itself; 480 is used in its place.
    const int height = top && top != this ? top->height() : 480;
    return {kWidth, int(height * kHeightShare)};
}

void ScontrinoFilePicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The body follows the window's height, so the card is measured again when it changes.
    if (QWidget* top = window(); top != this && top != watchedWindow_) {
        // The widget may be shown in another window than last time, and the earlier one must no
        // longer cause new measurements here.
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
        updateGeometry();
    }
}

bool ScontrinoFilePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        updateGeometry();
    // The resize is noted, not taken: the base class returns false, so the window still handles
    // the event itself.
    return QWidget::eventFilter(watched, event);
}

Json ScontrinoFilePicker::_linkBody(const Rec& entry) const {
    // Stays null unless the entry has a "file" object with a mime type in it. The object check
    // comes first because value() throws on any other kind of JSON.
    Json mimeType;
    const Json& file = entry.raw("file");
    if (file.is_object())
        mimeType = textOrNull(file.value("mimeType", Json()));
    Json body = Json::object();
    body["connectorId"] = accountId_.value_or(0);
    body["onedriveItemId"] = entry.s("id").toStdString();
    body["onedriveWebUrl"] = textOrNull(entry.raw("webUrl"));
    // In the folder "Lavori/Sede" the entry "conto.pdf" gives "Lavori/Sede/conto.pdf". The path is
    // put together here from the folder on show and the entry's name.
    body["onedrivePath"] =
        (currentPath_.value_or(QString()) + QLatin1Char('/') + nameOf(entry)).toStdString();
    body["fileName"] = nameOf(entry).toStdString();
    body["mimeType"] = mimeType;
    return body;
}

QCoro::Task<> ScontrinoFilePicker::_init() {
    const QPointer<ScontrinoFilePicker> self(this);
    const auto api = container_->read(anagraficheApiProvider);
    std::optional<qint64> account;
    std::optional<QString> root;
    try {
        const qint64 cantiereId = jsonWhole(scontrino_.raw("cantiereId")).value_or(0);
        QCoro::Task<Rec> request = api->cartellaOnedriveCantiere(cantiereId);
        const Rec folder = co_await std::move(request);
        const Json& path = folder.raw("path");
        const Json& connector = folder.raw("connectorId");
        // Both are needed, the path for where to look and the connector for the account to look
        // with. If either is absent, both results stay unset and the folder is shown as empty.
        if (!path.is_null() && connector.is_number()) {
            account = jsonWhole(connector);
            root = jsonText(path);
        }
    } catch (const std::exception&) {
        // A site without a folder and a failed lookup look the same: an empty folder.
    }
    // The widget may have been destroyed during the request, so no member may be touched between
    // the wait and this check.
    if (!self)
        co_return;
    if (!account || !root) {
        // An empty list, not an unset one, which rebuild would show as a spinner that never ends.
        items_ = std::vector<Rec>();
        rebuild();
        co_return;
    }
    // The root stays as set here and is the limit for goUp; currentPath_ is the one that moves as
    // folders are opened and left.
    accountId_ = account;
    rootPath_ = root;
    currentPath_ = root;
    co_await _load();
}

QCoro::Task<> ScontrinoFilePicker::_load() {
    if (!accountId_ || !currentPath_)
        co_return;
    const QPointer<ScontrinoFilePicker> self(this);
    // Only the latest listing is shown: an older one answering late would put one folder's
    // entries under another's path.
    const int generation = ++loads_;
    // Cleared and redrawn before the wait, so the entries of the folder just left cannot be
    // pressed under the new path. The failure flag goes too, since rebuild looks at it first.
    items_.reset();
    listingFailed_ = false;
    rebuild();
    const auto api = container_->read(scontriniApiProvider);
    std::optional<std::vector<Rec>> entries;
    try {
        QCoro::Task<std::vector<Rec>> request = api->cartellaOnedrive(*accountId_, *currentPath_);
        entries = co_await std::move(request);
    } catch (const std::exception&) {
    }
    // If one folder is load 2 and the next is load 3, the late answer of load 2 finds loads_ at 3
    // and is dropped. `self` is tested first because loads_ is read through the widget.
    if (!self || generation != loads_)
        co_return;
    // Unset entries mean that the request threw; a folder with nothing in it answers with an empty
    // vector and is no failure.
    if (entries)
        items_ = std::move(entries);
    else
        listingFailed_ = true;
    rebuild();
}

void ScontrinoFilePicker::openFolder(const QString& name) {
    if (!currentPath_)
        return;
    // The name is used up before _load runs, because the rebuild in there clears the rows, and
    // `name` refers to what a row's callback holds.
    currentPath_ = *currentPath_ + QLatin1Char('/') + name;
    _load();
}

void ScontrinoFilePicker::goUp() {
    // Equality with the root ends the climb, so browsing stays within the site's folder.
    if (!rootPath_ || !currentPath_ || *rootPath_ == *currentPath_)
        return;
    // With the root "A/B", "A/B/C/D" becomes "A/B/C" and then "A/B", where the check above stops.
    // If dropping the last part leaves no text, the root is taken.
    QStringList parts = currentPath_->split(QLatin1Char('/'));
    parts.removeLast();
    const QString up = parts.join(QLatin1Char('/'));
    currentPath_ = up.isEmpty() ? *rootPath_ : up;
    _load();
}

// `entry` is taken by value: the coroutine runs on after the press that started it, and
// refreshRows remakes the row whose callback held the entry.
QCoro::Task<> ScontrinoFilePicker::_link(Rec entry) {
    // One link at a time: a second press while a request runs is ignored, even if it comes before
    // the rows are redrawn as disabled.
    if (busy_ || !accountId_)
        co_return;
    const QPointer<ScontrinoFilePicker> self(this);
    // Copied out of the widget, because the opener has to hear of a link that succeeds after the
    // dialog was closed, when onChanged_ no longer exists.
    const std::function<void()> onChanged = onChanged_;
    busy_ = true;
    refreshRows();
    const auto api = container_->read(scontriniApiProvider);
    std::optional<QString> failure;
    try {
        // The body is made before the wait, from the folder on show at the press; goUp can change
        // currentPath_ while the request runs.
        QCoro::Task<EsitoScontrino> request = api->collegaFile(scontrino_.id(), _linkBody(entry));
        const EsitoScontrino esito = co_await std::move(request);
        // A refusal without a text of its own still says what failed.
        if (!esito.ok)
            failure = esito.error.value_or(kLinkFailed);
    } catch (const std::exception&) {
        failure = kLinkFailed;
    }
    if (failure) {
        // With the dialog gone a failure is dropped, as nothing was changed. With it open, busy_
        // is released so that the person can try again; after a success it stays set, since the
        // dialog closes.
        if (self) {
            toast(self, *failure, {.error = true});
            self->busy_ = false;
            self->refreshRows();
        }
        co_return;
    }
    if (self)
        toast(self, QStringLiteral("File collegato allo scontrino."));
    if (onChanged)
        onChanged();
    // Tested anew because onChanged runs the opener's code, and the widget may not have survived
    // it.
    if (self) {
        if (VDialogRoute* route = VDialogRoute::of(self))
            route->pop(true);
    }
}

void ScontrinoFilePicker::refreshHeader() {
    const bool canGoUp = rootPath_ && currentPath_ && *rootPath_ != *currentPath_;
    // At the root, and until _init has set both paths, the button is given an empty function, so
    // there is no press that leads to goUp.
    su_->setOnPressed(canGoUp ? [this] { goUp(); } : std::function<void()>());
    pathLabel_->setText(currentPath_.value_or(QString()));
    pathLabel_->setAccessibleName(pathLabel_->text());
}

// Needed whenever busy_ changes, since entryRow reads it only while a row is being made.
void ScontrinoFilePicker::refreshRows() {
    // Rows are built anew in place, so the list keeps its scroll position.
    if (list_ && items_)
        list_->updateRows(0, int(items_->size()));
}

void ScontrinoFilePicker::rebuild() {
    refreshHeader();
    kit::discardItems(boxLayout_);
    // The list was among the items just discarded; null tells refreshRows that there are no rows
    // to update.
    list_ = nullptr;
    // Tested before items_, which is unset after a failure as well: the other way round, a failed
    // folder would show the spinner for good.
    if (listingFailed_) {
        auto* text = new ToneText(QStringLiteral("Impossibile caricare la cartella."),
                                  {.pixelSize = text_size::kBody, .colour = tone::destructive});
        text->setAccessibleName(text->text());
        auto* retry = new VButton({.onPressed = [this] { _load(); },
                                   .label = QStringLiteral("Riprova"),
                                   .variant = VVariant::outline,
                                   .size = VSize::sm});
        boxLayout_->addWidget(Column{padding(16), spacing(10), Align(Qt::AlignHCenter, text),
                                     Align(Qt::AlignHCenter, retry)}
                                  .build(),
                              1, Qt::AlignCenter);
        return;
    }
    if (!items_) {
        boxLayout_->addWidget(new VSpinner(20), 1, Qt::AlignCenter);
        return;
    }
    if (items_->empty()) {
        boxLayout_->addWidget(mutedText(QStringLiteral("Cartella vuota.")), 1, Qt::AlignCenter);
        return;
    }
    list_ = new kit::LazyList;
    list_->setObjectName(QStringLiteral("entries"));
    list_->setAccessibleName(QStringLiteral("File della cartella"));
    setAccessibleRole(list_, QAccessible::List);
    list_->setFrameShape(QFrame::NoFrame);
    list_->viewport()->setAutoFillBackground(false);
    list_->setPadding(QMargins(4, 4, 4, 4));
    list_->setEstimatedRowHeight(38);
    // Rows are made on demand and look into items_ at that moment, so a change of items_ must be
    // followed at once by rebuild; an old list would ask for entries that are no longer there.
    list_->setRows({.build =
                        [this](int row) {
                            return entryRow(items_->at(size_t(row)));
                        }},
                   int(items_->size()));
    boxLayout_->addWidget(list_, 1);
}

QWidget* ScontrinoFilePicker::entryRow(const Rec& entry) {
    const QString name = nameOf(entry);
    const bool folder = isFolder(entry);
    auto* title = new ToneText(name, {.pixelSize = text_size::kBody, .maxLines = 1});
    title->setAccessibleName(name);
    // Both callbacks hold copies, because `entry` refers into items_, which the next load resets.
    std::function<void()> onTap;
    if (folder)
        onTap = [this, name] {
            openFolder(name);
        };
    else
        onTap = [this, entry] {
            _link(entry);
        };
    auto* row = new VListRow(
        {.leading = new LucideGlyph(folder ? lucide::kFolder : lucide::kFile, 16,
                                    folder ? primaryOf : tone::muted),
         .title = title,
         .trailing = folder ? nullptr : new LucideGlyph(lucide::kLink, 14, tone::muted),
         .onTap = std::move(onTap),
         .enabled = !busy_});
    return row;
}

QCoro::Task<> apriCollegaFile(QWidget* context, Rec scontrino, std::function<void()> onChanged) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    QCoro::Task<std::optional<bool>> shown =
        showVDialog<bool>(context, [&container, scontrino = std::move(scontrino),
                                    onChanged = std::move(onChanged)](VDialogRoute&) {
            auto* picker = new ScontrinoFilePicker(container, scontrino, onChanged);
            picker->setObjectName(QStringLiteral("collega-file-scontrino"));
            return new VDialogFrame({.title = ScontrinoFilePicker::title(),
                                     .body = picker,
                                     .maxWidth = ScontrinoFilePicker::kWidth});
        });
    // The value that _link closes the dialog with is not used, as onChanged has told the opener by
    // then. Nothing after this wait touches `context`, which may have gone.
    co_await std::move(shown);
}

}  // namespace vellutara
