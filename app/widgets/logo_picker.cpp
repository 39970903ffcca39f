/*
 * Lets the user pick a logo image from the local disk or from a OneDrive folder and hands it to a
 * callback as a base64 data URL. LogoPicker keeps the current reference and its decoded picture,
 * which Preview reads at each paint; a new value reaches the preview through setLogoUrl(), since
 * neither way of picking sets it. The OneDrive dialog reads the accounts, then a folder, then
 * downloads the tapped file, and redraws its body from its optional fields after each step. Its
 * coroutines run on after their callers return, so after each wait they check that the widget
 * still exists before touching a member.
 */
#include "widgets/logo_picker.h"

#include "controls/accessible_role.h"
#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/lucide_icon.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_spinner.h"
#include "controls/wrap_layout.h"
#include "core/connettori_api.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "widgets/company_logo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <vector>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr char32_t kBuildingGlyph = lucide::kBuilding2;
constexpr char32_t kUploadGlyph = lucide::kUpload;
constexpr char32_t kCloudGlyph = lucide::kCloud;
constexpr char32_t kFolderGlyph = lucide::kFolder;
constexpr char32_t kFileGlyph = lucide::kFile;
constexpr char32_t kChevronGlyph = lucide::kChevronRight;
constexpr double kUnpickableOpacity = 0.4;
// Tallest the entry list gets, in pixels: about eight rows at the estimated 38 pixels each; beyond
// that it scrolls.
constexpr int kListCap = 320;

// A function taking the tokens, so that it can stand opposite tone::muted in the folder icon's
// colour choice in entryRow().
QColor primaryOf(const VTokens& tokens) {
    return tokens.primary;
}
// Goes by the name alone, never by the content: "Logo.JPEG" gives "jpeg" and so image/jpeg. An
// extension not listed gives the generic binary type.
QString _mime(const QString& name) {
    const QString lower = name.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    // Without a dot the whole name counts as the extension, so a file called just "png" is
    // image/png.
    const QString extension = dot < 0 ? lower : lower.mid(dot + 1);
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (extension == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (extension == QLatin1String("svg"))
        return QStringLiteral("image/svg+xml");
    if (extension == QLatin1String("bmp"))
        return QStringLiteral("image/bmp");
    return QStringLiteral("application/octet-stream");
}

// The three bytes "abc" of "a.png" become "data:image/png;base64,YWJj". Every 3 bytes take 4
// characters, so the string is about a third longer than the file.
QString dataUrlOf(const QByteArray& bytes, const QString& name) {
    return QStringLiteral("data:") + _mime(name) + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64());
}

// Decides which OneDrive files can be tapped. It lists the same extensions as _mime(), and the two
// must change together: one added only here would be sent as application/octet-stream.
const QRegularExpression& imageNamePattern() {
    static const QRegularExpression pattern(QStringLiteral("\\.(png|jpe?g|gif|webp|svg|bmp)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

ToneText* mutedText(const QString& text, double size) {
    auto* label = new ToneText(text, {.pixelSize = size, .colour = tone::muted});
    label->setAccessibleName(text);
    return label;
}

// The logo, or the building icon, in the rounded muted box.
class Preview : public QWidget {
public:
    explicit Preview(const LogoPicker* picker) : picker_(picker) {
        setAccessibleRole(this, QAccessible::Graphic);
        setAccessibleName(QStringLiteral("Logo"));
        setFixedSize(LogoPicker::kPreviewSide, LogoPicker::kPreviewSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(rect());
        const QPainterPath shape = squircle(box, LogoPicker::kPreviewRadius);
        painter.fillPath(shape, tokens.muted);
        // Set after the fill, so the picture's corners are cut to the same shape and its
        // transparent parts show the muted colour beneath.
        painter.setClipPath(shape);
        const QImage image = picker_->previewImage();
        if (image.isNull()) {
            paintLucide(painter, box, kBuildingGlyph, 24, tokens.mutedForeground);
            return;
        }
        // Shrunk to fit when larger than the box, never enlarged, centred.
        QSizeF drawn = image.size();
        // With a box of 64 by 64, a 200 by 100 picture is drawn at 64 by 32, while one of 30 by 20
        // keeps its size.
        if (drawn.width() > box.width() || drawn.height() > box.height())
            drawn = drawn.scaled(box.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), drawn);
        target.moveCenter(box.center());
        painter.drawImage(target, image);
    }

private:
    // Not owned and read at each paint, so the picker must outlive this box.
    const LogoPicker* picker_;
};

// A step of the OneDrive path: muted text, underlined while the pointer is over it.
class Crumb : public Hoverable {
public:
    Crumb(QString text, std::function<void()> onTap) : text_(std::move(text)) {
        setOnTap(std::move(onTap));
        setAccessibleName(text_);
        setFont(crumbFont(false));
        // The underline depends on the hover state at paint time, so each change of it needs a
        // repaint.
        connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    }

    QSize sizeHint() const override {
        // Measured with the plain font whether hovered or not, so the crumbs after this one do not
        // shift under the pointer.
        const QFontMetricsF metrics(crumbFont(false));
        // toSize() rounds to the nearest pixel and could cut the last letter; the extra pixel
        // prevents it: 40.3 becomes 41, not 40.
        return QSizeF(metrics.horizontalAdvance(text_) + 1, metrics.height()).toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(crumbFont(isHovered()));
        painter.setPen(VThemeScope::of(this).mutedForeground);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    static QFont crumbFont(bool underline) {
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(14);
        font.setUnderline(underline);
        return font;
    }
    QString text_;
};

// A lazy list as tall as its rows, up to the cap.
class EntryList : public kit::LazyList {
public:
    EntryList() {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setFrameShape(QFrame::NoFrame);
        // Leaves the viewport unpainted, so the dialog's own background shows behind the rows.
        viewport()->setAutoFillBackground(false);
    }
    // Three rows of 38 pixels give 114; twenty would give 760 and are held at 320.
    QSize sizeHint() const override { return {200, std::min(contentHeight(), kListCap)}; }
    // Same as the preferred size, so that a tight layout does not squeeze the list below its rows.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The dialog's body and its state: the accounts, the chosen one, the folder shown and its
// entries, the file being downloaded.
class OneDrivePicker : public QWidget {
public:
    explicit OneDrivePicker(std::function<void(const QString&)> onPicked)
        : onPicked_(std::move(onPicked)) {
        setAccessibleName(QStringLiteral("Scegli un'immagine da OneDrive"));
        // Rebuilt whole on every step of the browsing, so the column stays a plain layout.
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
        rebuild();
        // Asked once the dialog holds it, where the service's client is found.
        QMetaObject::invokeMethod(
            this, [this] { loadAccounts(); }, Qt::QueuedConnection);
    }

private:
    // Null when no provider scope is found above this widget, as in the constructor, before the
    // dialog has taken it in. Callers test the result.
    std::shared_ptr<const ConnettoriApi> api() const {
        kit::ProviderContainer* container = kit::ProviderScope::find(this);
        return container ? container->read(connettoriApiProvider) : nullptr;
    }

    // Runs when the dialog opens and again from "Riprova". Callers drop the returned task: a QCoro
    // task starts at once and carries on without it, which is why the widget is followed through a
    // QPointer.
    QCoro::Task<> loadAccounts() {
        const QPointer<OneDrivePicker> self(this);
        accountsError_.reset();
        rebuild();
        std::vector<Rec> accounts;
        std::vector<std::optional<qint64>> ids;
        std::optional<QString> failure;
        try {
            const auto api = this->api();
            if (!api)
                co_return;
            QCoro::Task<std::vector<Rec>> request = api->accountMicrosoft365();
            accounts = co_await std::move(request);
            // Read here, where an id of the wrong kind is caught, and not while drawing.
            for (const Rec& account : accounts) ids.push_back(account.iN("id"));
        } catch (const AppError& error) {
            failure = error.message();
        } catch (...) {
            failure = kApiMessageFallback;
        }
        // The dialog may have been closed during the wait; from here on members are used, so this
        // test comes first.
        if (!self)
            co_return;
        if (failure) {
            accountsError_ = failure;
            rebuild();
            co_return;
        }
        // The first account is chosen without asking. With none, accountId_ stays empty and load()
        // only rebuilds, which shows the note about connecting a OneDrive.
        accountId_ = ids.empty() ? std::nullopt : ids.front();
        // Set only after a successful read, so that rebuild() can tell "not read yet" from "read,
        // and there are none".
        accounts_ = std::move(accounts);
        load();
    }

    // Only the latest request's answer is shown: an older one answering late would put a
    // folder's entries under another folder's path.
    QCoro::Task<> load() {
        if (!accountId_) {
            rebuild();
            co_return;
        }
        const QPointer<OneDrivePicker> self(this);
        // Opening a folder takes number 1; going back before it answers takes number 2. When the
        // first answer arrives, 1 no longer equals loads_ and it is dropped.
        const int generation = ++loads_;
        // With both the entries and the error cleared, entries() shows the spinner during the
        // read.
        items_.reset();
        itemsError_.reset();
        rebuild();
        std::vector<Rec> entries;
        std::optional<QString> failure;
        try {
            const auto api = this->api();
            if (!api)
                co_return;
            QCoro::Task<std::vector<Rec>> request = api->cartellaOneDrive(*accountId_, path_);
            entries = co_await std::move(request);
        } catch (const AppError& error) {
            failure = error.message();
        } catch (...) {
            failure = kApiMessageFallback;
        }
        // The widget is tested before loads_, which is a member and cannot be read once the widget
        // is gone.
        if (!self || generation != loads_)
            co_return;
        if (failure)
            itemsError_ = failure;
        else
            items_ = std::move(entries);
        rebuild();
    }

    // Downloads the tapped image, passes it on and closes the dialog; after a failure the dialog
    // stays open for another try. The entry is taken by value because the list it came from may be
    // replaced during the download.
    QCoro::Task<> pick(Rec entry) {
        const QPointer<OneDrivePicker> self(this);
        const QString name = entry.s("name");
        loadingId_ = entry.s("id");
        // Draws the row again with "carico..." in place of its trailing part, since entryRow()
        // compares each id with loadingId_.
        refreshRow(*loadingId_);
        // The account and the path are fixed before the wait: the user can go to another folder or
        // account while the file is on its way.
        const qint64 accountId = *accountId_;
        // In "Loghi/2024" the file "a.png" gives "Loghi/2024/a.png"; at the root, where path_ is
        // empty, it gives "/a.png".
        const QString filePath = path_ + QLatin1Char('/') + name;
        std::optional<QString> failure;
        QByteArray bytes;
        try {
            if (const auto api = this->api()) {
                QCoro::Task<QByteArray> request = api->scaricaDaOneDrive(accountId, filePath);
                bytes = co_await std::move(request);
            } else {
                failure = LogoPicker::downloadFailedMessage();
            }
        } catch (...) {
            failure = LogoPicker::downloadFailedMessage();
        }
        if (!self)
            co_return;
        // A file of exactly the limit is accepted; one byte more is refused.
        if (!failure && bytes.size() > LogoPicker::kMaxImageBytes)
            failure = LogoPicker::tooLargeMessage();
        // Cleared before the row is drawn again, otherwise the new row would still say
        // "carico...".
        const std::optional<QString> loaded = std::exchange(loadingId_, std::nullopt);
        if (loaded)
            refreshRow(*loaded);
        if (failure) {
            toast(this, *failure, {.error = true});
            co_return;
        }
        // The callback and the route are both taken before the call, because the callback may
        // close or destroy this widget. The local copy keeps the function alive while it runs, and
        // both pointers are tested again afterwards.
        const std::function<void(const QString&)> onPicked = onPicked_;
        const QPointer<VDialogRoute> route = VDialogRoute::of(this);
        if (onPicked)
            onPicked(dataUrlOf(bytes, name));
        if (self && route)
            route->pop();
    }

    // Only the entry's row is drawn again: the list keeps its scroll position.
    void refreshRow(const QString& id) {
        // There is no list while the spinner, an error or the empty folder message is shown.
        if (!list_ || !items_)
            return;
        // The row is looked up by id at the time of the call, so if the user has moved to another
        // folder without that entry nothing is redrawn.
        for (size_t row = 0; row < items_->size(); ++row) {
            if (items_->at(row).s("id") == id)
                list_->updateRows(int(row), 1);
        }
    }

    void openFolder(const QString& name) {
        // From the root, "" and "Loghi" give "/Loghi", cut to "Loghi"; opening "2024" there gives
        // "Loghi/2024". The path is built in a local first, as `name` may belong to a row that
        // load() discards.
        QString next = path_ + QLatin1Char('/') + name;
        while (next.startsWith(QLatin1Char('/'))) next.remove(0, 1);
        path_ = next;
        load();
    }

    void goTo(QString path) {
        path_ = std::move(path);
        load();
    }

    void chooseAccount(qint64 id) {
        accountId_ = id;
        // A folder path means something only within its own account, so the new one starts at its
        // root.
        path_.clear();
        load();
    }

    // Draws the body from the fields alone, so each change to them must be followed by a call
    // here. The account choice, its error and the folder view are tested separately and stacked in
    // this order.
    void rebuild() {
        kit::discardItems(layout_);
        // The old list went with the discarded items; a pointer left here would let refreshRow()
        // reach a dead widget.
        list_ = nullptr;
        // With a single account there is nothing to choose.
        if (accounts_ && accounts_->size() > 1)
            addAccountSelect();
        if (accounts_ && accounts_->empty()) {
            layout_->addWidget(mutedText(
                QStringLiteral("Nessun OneDrive collegato — collegane uno da Connettori."), 14));
        }
        if (accountsError_)
            layout_->addWidget(failure(*accountsError_, [this] { loadAccounts(); }));
        if (accountId_) {
            layout_->addWidget(breadcrumb());
            layout_->addSpacing(10);
            layout_->addWidget(entries());
        }
        updateGeometry();
        // The dialog's card measures its body again.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            // Each ancestor may hold a size measured from the old body, so each is told up to and
            // including the card. During construction there is no parent and the loop does
            // nothing.
            up->updateGeometry();
            // The event queue takes ownership of the event and deletes it after delivery.
            QCoreApplication::postEvent(up, new QEvent(QEvent::LayoutRequest));
            if (qobject_cast<DialogCardPage*>(up))
                break;
        }
    }

    void addAccountSelect() {
        QList<VSelectItem> items;
        for (const Rec& account : std::as_const(*accounts_)) {
            QString label = account.s("label");
            // An account without a label shows the e-mail address in its configuration, or an
            // empty line when it has no configuration either.
            if (label.isEmpty()) {
                const std::optional<Rec> config = account.o("config");
                label = config ? config->s("email") : QString();
            }
            items.append({QVariant::fromValue(account.i("id")), label});
        }
        // The current value and the items' values are both made from a qint64, so they compare
        // equal, and toLongLong() gives the same id back.
        auto* select = new VSelect(
            {.value = accountId_ ? QVariant::fromValue(*accountId_) : QVariant(),
             .items = items,
             .onChanged = [this](const QVariant& value) { chooseAccount(value.toLongLong()); },
             .height = 36,
             .menuMaxHeight = 320});
        select->setObjectName(QStringLiteral("account"));
        layout_->addWidget(select);
        layout_->addSpacing(10);
    }

    QWidget* breadcrumb() {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("breadcrumb"));
        auto* wrap = new WrapLayout(row, 4, 4);
        wrap->addWidget(new Crumb(QStringLiteral("OneDrive"), [this] { goTo(QString()); }));
        // Skipping empty parts matters at the root: an empty path would otherwise split into one
        // empty segment and add a blank crumb.
        const QStringList segments = path_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < segments.size(); ++i) {
            wrap->addWidget(mutedText(QStringLiteral("/"), 14));
            // Each crumb carries the path down to itself: for "Loghi/2024" the targets are "",
            // "Loghi" and "Loghi/2024". Tapping the last one reads the current folder again.
            const QString upTo = segments.mid(0, i + 1).join(QLatin1Char('/'));
            wrap->addWidget(new Crumb(segments.at(i), [this, upTo] { goTo(upTo); }));
        }
        return row;
    }

    // A read that failed: its message, and a way to read again.
    QWidget* failure(const QString& message, std::function<void()> retry) {
        auto* text = new ToneText(message, {.pixelSize = 14, .colour = tone::destructive});
        text->setAccessibleName(message);
        return Column{padding(8), spacing(10), text,
                      Align(Qt::AlignLeft, new VButton({.onPressed = std::move(retry),
                                                        .label = QStringLiteral("Riprova"),
                                                        .variant = VVariant::outline,
                                                        .size = VSize::sm}))}
            .build();
    }

    // The order of the tests matters: after a failed read items_ is empty too, so testing it
    // before the error would show a spinner that never ends.
    QWidget* entries() {
        if (itemsError_)
            return failure(*itemsError_, [this] { load(); });
        if (!items_)
            return Row{padding(30), Flex(1, Align(Qt::AlignCenter, new VSpinner(20)))}.build();
        if (items_->empty())
            return Column{padding(8), Flex(1, mutedText(QStringLiteral("Cartella vuota."), 14))}
                .build();
        list_ = new EntryList;
        list_->setObjectName(QStringLiteral("entries"));
        list_->setAccessibleName(QStringLiteral("File di OneDrive"));
        setAccessibleRole(list_, QAccessible::List);
        list_->setEstimatedRowHeight(38);
        // Rows are built on demand and read items_ at that moment. Whatever changes items_ must
        // therefore call rebuild() straight away, as load() does, or the list would ask for rows
        // that are no longer there.
        list_->setRows({.build =
                            [this](int row) {
                                return entryRow(items_->at(size_t(row)));
                            }},
                       int(items_->size()));
        return list_;
    }

    QWidget* entryRow(const Rec& entry) {
        const QString name = entry.s("name");
        // A folder is known by its "folder" field and is tested before the name, so a folder
        // called "foto.png" opens instead of being downloaded.
        const bool folder = entry.has("folder");
        const bool image = imageNamePattern().match(name).hasMatch();
        QWidget* trailing = nullptr;
        // The download note takes precedence over the chevron; a file that is not loading has
        // nothing at the end of its row.
        if (loadingId_ && entry.s("id") == *loadingId_)
            trailing = mutedText(QStringLiteral("carico..."), 12);
        else if (folder)
            trailing = new LucideGlyph(kChevronGlyph, 16, tone::muted);
        auto* title =
            new ToneText(name, {.pixelSize = 14, .maxLines = 1, .colour = tone::foreground});
        title->setAccessibleName(name);
        // Stays empty for a file that is neither a folder nor an image; its row is also disabled
        // and dimmed below. The two lambdas copy what they need, because `entry` refers into
        // items_, which load() clears.
        std::function<void()> onTap;
        if (folder)
            onTap = [this, name] {
                openFolder(name);
            };
        else if (image)
            onTap = [this, entry] {
                pick(entry);
            };
        auto* leading = new LucideGlyph(folder ? kFolderGlyph : kFileGlyph, 16,
                                        folder ? primaryOf : tone::muted);
        auto* row = new VListRow({.leading = leading,
                                  .title = title,
                                  .trailing = trailing,
                                  .onTap = std::move(onTap),
                                  .enabled = folder || image});
        if (!folder && !image) {
            // setGraphicsEffect() makes the row the effect's owner, so it is deleted with the row.
            auto* dim = new QGraphicsOpacityEffect(row);
            dim->setOpacity(kUnpickableOpacity);
            row->setGraphicsEffect(dim);
        }
        return row;
    }

    std::function<void(const QString&)> onPicked_;
    QVBoxLayout* layout_;
    // Set only while a folder's entries are shown; belongs to the layout and is replaced at every
    // rebuild().
    EntryList* list_ = nullptr;
    std::optional<std::vector<Rec>> accounts_;
    std::optional<QString> accountsError_;
    std::optional<qint64> accountId_;
    // Folder names joined by "/", with no leading slash; empty at the root.
    QString path_;
    // Empty during a read and after a failed one; an empty vector means an empty folder.
    std::optional<std::vector<Rec>> items_;
    std::optional<QString> itemsError_;
    std::optional<QString> loadingId_;
    // Number of the latest folder read; load() compares it after its wait.
    int loads_ = 0;
};

}  // namespace

// The figure is written into the text, so it must change together with kMaxImageBytes.
QString LogoPicker::tooLargeMessage() {
    return QStringLiteral("L’immagine supera i 2 MB: scegline una più leggera.");
}

QString LogoPicker::downloadFailedMessage() {
    return QStringLiteral("Impossibile scaricare il file da OneDrive.");
}

LogoPicker::LogoPicker(QString logoUrl, std::function<void(const QString&)> onChanged,
                       QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
    box_ = new Preview(this);
    device_ = new VButton({.onPressed = [this] { pickFromDevice(); },
                           .label = QStringLiteral("Da questo dispositivo"),
                           .icon = kUploadGlyph,
                           .variant = VVariant::outline,
                           .size = VSize::sm});
    oneDrive_ = new VButton({.onPressed = [this] { openOneDrive(); },
                             .label = QStringLiteral("Da OneDrive"),
                             .icon = kCloudGlyph,
                             .variant = VVariant::outline,
                             .size = VSize::sm});
    auto* buttons = new QWidget;
    auto* wrap = new WrapLayout(buttons, 8, 8);
    wrap->addWidget(device_);
    wrap->addWidget(oneDrive_);

    Row{Align(Qt::AlignVCenter, box_), Gap(12), Flex(1, Align(Qt::AlignVCenter, buttons))}.applyTo(
        this);
    // The signal comes from an instance shared by all logos, so pictures for other references are
    // passed over. With `this` as context, the connection ends with the picker.
    connect(&LogoPictures::instance(), &LogoPictures::decoded, this,
            [this](const QString& reference) {
                if (reference != logoUrl_)
                    return;
                preview_ = LogoPictures::instance().find(reference).value_or(QImage());
                box_->update();
            });
    // Comes last because it needs box_, and the connection must already be there if the decoding
    // ends later.
    setLogoUrl(logoUrl);
}

void LogoPicker::setLogoUrl(const QString& logoUrl) {
    // Stored before the picture is asked for: the decoded handler compares against it, so an
    // answer for the previous logo is ignored.
    logoUrl_ = logoUrl;
    // An unreadable value (or one the decoder cannot draw) shows the icon, as does the logo
    // while it is decoded on the pool.
    preview_ = QImage();
    if (const std::optional<QByteArray> bytes = _decode(logoUrl_))
        preview_ = LogoPictures::instance().ask(logoUrl_, *bytes).value_or(QImage());
    box_->update();
}

QCoro::Task<> LogoPicker::pickFromDevice() {
    const QPointer<LogoPicker> self(this);
    platform::FilePanels::OpenOptions options;
    options.types = {{QStringLiteral("Immagini"),
                      {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                       QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("svg"),
                       QStringLiteral("bmp")}}};
    QStringList paths;
    try {
        platform::FilePanels& panels = platform::platformChannel<platform::FilePanels>();
        QCoro::Task<QStringList> chosen = panels.openFiles(std::move(options));
        paths = co_await std::move(chosen);
    } catch (...) {
        // The failure may arrive after the picker is gone, and the toast needs it as its context.
        if (self)
            toast(this, QStringLiteral("Impossibile aprire la scelta del file."), {.error = true});
        co_return;
    }
    // No path means that the user cancelled, which passes without a message.
    if (!self || paths.isEmpty())
        co_return;
    const QString path = paths.first();
    // Measured before it is read: a huge file is never loaded whole.
    if (QFileInfo(path).size() > kMaxImageBytes) {
        toast(this, tooLargeMessage(), {.error = true});
        co_return;
    }
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(kMaxImageBytes + 1);
    // Covers a file that did not open and a read that broke off, which would otherwise pass on a
    // truncated image.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        toast(this, QStringLiteral("Impossibile leggere il file."), {.error = true});
        co_return;
    }
    if (bytes.size() > kMaxImageBytes) {
        toast(this, tooLargeMessage(), {.error = true});
        co_return;
    }
    // Runs from a local copy, because the callback may replace or destroy the picker that holds
    // the original.
    const std::function<void(const QString&)> onChanged = onChanged_;
    if (onChanged)
        onChanged(dataUrlOf(bytes, QFileInfo(path).fileName()));
}

void LogoPicker::openOneDrive() {
    // The dialog gets its own copy of the callback, so it does not depend on the picker's member
    // while it is open.
    const std::function<void(const QString&)> onPicked = onChanged_;
    openVDialog(this, [onPicked](VDialogRoute&) {
        return new VDialogFrame({.title = QStringLiteral("Scegli un'immagine da OneDrive"),
                                 .body = new OneDrivePicker(onPicked),
                                 .maxWidth = 520});
    });
}

}  // namespace vellutara
