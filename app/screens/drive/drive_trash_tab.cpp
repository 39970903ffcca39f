/*
 * Loads the bin of one account and draws it as a list of rows, a loading line, an empty note or a
 * failure with a retry button. The coroutines reload() and restore() change entries_, failed_,
 * reading_ and restoring_, and rebuild() picks the view from those fields. A row's button leads to
 * restore(), which asks the backend, tells the owner and then reads the bin again. Both coroutines
 * may resume after the tab is gone, so they hold a QPointer to it and check that before touching a
 * member.
 */
#include "screens/drive/drive_trash_tab.h"

#include "controls/accessible_role.h"
#include "controls/form_blocks.h"
#include "controls/lucide_glyph.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/drive_api.h"
#include "core/formatting.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "models/app_error.h"
#include "screens/drive/drive_colours.h"

#include <QDateTime>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vellutara {
namespace {

using namespace kit::tree;

QColor mutedOf(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// Turns a JSON null into an empty string, so bind() needs a single isEmpty() test for a value that
// is not there.
QString textOf(const Rec& entry, const char* key) {
    const Json& value = entry.raw(key);
    return value.is_null() ? QString() : jsonText(value);
}

ToneText* mutedText(const QString& value) {
    return new ToneText(value, {.pixelSize = 14, .colour = mutedOf});
}

// One framed row of the bin: the icon, the name over the moment of deletion, "Ripristina".
class TrashRow : public QWidget {
public:
    TrashRow(bool google, std::function<void(const Rec&)> onRestore)
        : google_(google), onRestore_(std::move(onRestore)) {
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleRole(this, QAccessible::ListItem);
        name_ = new ToneText({}, {.pixelSize = 14,
                                  .maxLines = 1,
                                  .wrap = QTextOption::NoWrap,
                                  .alignment = Qt::AlignLeft | Qt::AlignVCenter});
        name_->setObjectName(QStringLiteral("name"));
        deleted_ = new ToneText({}, {.pixelSize = 12, .maxLines = 1, .colour = mutedOf});
        deleted_->setObjectName(QStringLiteral("deleted-at"));
        restore_ = new VButton({.label = QStringLiteral("Ripristina"),
                                .icon = DriveTrashTab::kRestoreIcon,
                                .variant = VVariant::outline,
                                .size = VSize::sm});
        restore_->setObjectName(QStringLiteral("restore"));
        Row{padding(12, 10), spacing(12),
            Align(Qt::AlignVCenter, new LucideGlyph(DriveTrashTab::kBinIcon, 16, mutedOf)),
            Flex(1, Align(Qt::AlignVCenter, Column{spacing(2), name_, deleted_}.build())),
            Align(Qt::AlignVCenter, restore_)}
            .applyTo(this);
    }

    // Serves both a new row and one reused for another entry, so it has to set the texts, the
    // visibility and the handler each time; a skipped one would keep the previous entry's value.
    void bind(const Rec& entry, bool restoring) {
        const QString name = textOf(entry, "name");
        name_->setText(name);
        const QString deletedAt = google_ ? QString() : textOf(entry, "deletedAt");
        const QString line =
            deletedAt.isEmpty() ? QString() : DriveTrashTab::deletedLine(deletedAt);
        deleted_->setText(line);
        deleted_->setVisible(!line.isEmpty());
        setAccessibleName(name);
        setAccessibleDescription(line);
        // The button's own name is its label; the file it acts on is told alongside.
        restore_->setAccessibleDescription(name);
        // restoring is a state of the whole tab, so a bound row has no action while any file is
        // being put back. Otherwise the handler keeps its own copy of the entry, which stays valid
        // when entries_ is replaced.
        if (restoring)
            restore_->setOnPressed({});
        else
            restore_->setOnPressed([this, entry] { onRestore_(entry); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is 1 pixel wide and centred on its path: inset by 0.5, the outline of a row 200
        // wide runs from 0.5 to 199.5 and its stroke stays inside the widget.
        painter.setPen(QPen(VThemeScope::of(this).border, 1.0));
        painter.drawPath(
            squircle(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DriveTrashTab::kRowRadius));
    }

private:
    bool google_;
    std::function<void(const Rec&)> onRestore_;
    ToneText* name_;
    ToneText* deleted_;
    VButton* restore_;
};

}  // namespace

DriveTrashTab::DriveTrashTab(std::shared_ptr<const DriveBackend> backend, qint64 accountId,
                             std::function<void()> onRestored, QWidget* parent)
    : QWidget(parent),
      backend_(std::move(backend)),
      accountId_(accountId),
      onRestored_(std::move(onRestored)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // entries_ is still absent, so this shows the loading line; layout_ must exist by now. The
    // read then starts at once, and its coroutine goes on by itself after the task object is
    // dropped.
    rebuild();
    QCoro::Task<> loading = reload();
    Q_UNUSED(loading);
}

DriveTrashTab::~DriveTrashTab() = default;

QString DriveTrashTab::loadingText() {
    return QStringLiteral("Carico il cestino...");
}

QString DriveTrashTab::emptyText(bool google) {
    return google ? QStringLiteral("Cestino vuoto.")
                  : QStringLiteral("Nessun file cancellato da Vellutara di recente.");
}

QString DriveTrashTab::failedText() {
    return QStringLiteral("Impossibile leggere il cestino.");
}

QString DriveTrashTab::restoredText() {
    return QStringLiteral("File ripristinato.");
}

QString DriveTrashTab::restoreFailedText(bool google) {
    return google ? QStringLiteral("Ripristino non riuscito.")
                  : QStringLiteral(
                        "Ripristino non riuscito — il file potrebbe essere stato eliminato "
                        "definitivamente da Microsoft.");
}

QString DriveTrashTab::deletedLine(const QString& deletedAt) {
    QDateTime moment = QDateTime::fromString(deletedAt, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(deletedAt, Qt::ISODate);
    const QString shown = moment.isValid() ? dateTimeIt(moment.toLocalTime()) : deletedAt;
    return QStringLiteral("Eliminato il ") + shown;
}

bool DriveTrashTab::google() const {
    return backend_->google();
}

QCoro::Task<> DriveTrashTab::reload() {
    const QPointer<DriveTrashTab> self(this);
    // Each read takes the next number. If read 1 answers after read 2 has started, 1 no longer
    // equals read_ and its answer is dropped, failure included.
    const int read = ++read_;
    reading_ = true;
    // Only the failure view shows reading_, as the loading state of its retry button; a list on
    // screen is left alone.
    if (failed_)
        rebuild();
    std::optional<std::vector<Rec>> answer;
    try {
        QCoro::Task<std::vector<Rec>> request = backend_->trash(accountId_);
        answer = co_await std::move(request);
    } catch (const AppError&) {
        answer.reset();
    }
    // self comes first because read_ is a member: with the tab gone, the second test must not run.
    if (!self || read != read_)
        co_return;
    reading_ = false;
    // A bin that could not be read is not an empty bin: the last list read stays in memory,
    // but the tab says the read failed.
    failed_ = !answer;
    if (answer)
        entries_ = std::move(*answer);
    rebuild();
}

// The entry is taken by value because the coroutine outlives the call and reload() replaces the
// list it came from. A call made while another restore runs ends at once without doing anything.
QCoro::Task<> DriveTrashTab::restore(Rec entry) {
    if (restoring_)
        co_return;
    const QPointer<DriveTrashTab> self(this);
    restoring_ = true;
    rebuild();
    bool restored = true;
    try {
        QCoro::Task<> request = backend_->restore(accountId_, textOf(entry, "id"));
        co_await std::move(request);
    } catch (const AppError&) {
        restored = false;
    }
    if (!self)
        co_return;
    if (restored) {
        toast(this, restoredText());
        if (onRestored_)
            onRestored_();
        // restoring_ stays set until this read ends, so the file just put back cannot be pressed
        // again while its row is still shown.
        QCoro::Task<> reading = reload();
        co_await std::move(reading);
        if (!self)
            co_return;
    } else {
        toast(this, restoreFailedText(google()), {.error = true});
    }
    // The rebuild inside reload() still saw restoring_ as true, so a second one is needed to give
    // the rows their handlers back.
    restoring_ = false;
    rebuild();
}

// The order of the tests matters: a failed read wins over an older list, and an absent list means
// loading while a present one without entries means an empty bin.
void DriveTrashTab::rebuild() {
    if (failed_) {
        auto* retry = new VButton({.keepLabel = true,
                                   .label = QStringLiteral("Riprova"),
                                   .icon = kRestoreIcon,
                                   .variant = VVariant::outline,
                                   .size = VSize::sm,
                                   .loading = reading_});
        retry->setObjectName(QStringLiteral("retry"));
        retry->setOnPressed([this] {
            QCoro::Task<> reading = reload();
            Q_UNUSED(reading);
        });
        // In the colour of the listing's own failure: muted, it would read as an empty bin.
        auto* text = new ToneText(failedText(), {.pixelSize = 14, .colour = tone::destructive});
        text->setObjectName(QStringLiteral("failed"));
        showMessage(Column{spacing(12), text, Align(Qt::AlignLeft, retry)}.build());
        return;
    }
    if (!entries_) {
        list_ = nullptr;
        card_ = nullptr;
        kit::discardItems(layout_);
        auto* text = mutedText(loadingText());
        text->setObjectName(QStringLiteral("loading"));
        layout_->addWidget(text, 0, Qt::AlignLeft | Qt::AlignTop);
        layout_->addStretch(1);
        return;
    }
    if (entries_->empty()) {
        auto* text = mutedText(emptyText(google()));
        text->setObjectName(QStringLiteral("empty"));
        showMessage(text);
        return;
    }
    showList();
}

// Clearing list_ makes the next showList() build a new list instead of calling reset() on the one
// discarded here.
void DriveTrashTab::showMessage(QWidget* message) {
    list_ = nullptr;
    kit::discardItems(layout_);
    card_ = new ContentCard(Column{message, Spacer()}.build(), QMargins(16, 16, 16, 16));
    card_->setObjectName(QStringLiteral("bin"));
    layout_->addWidget(card_, 1);
}

void DriveTrashTab::showList() {
    const int count = int(entries_->size());
    // A list already on screen is kept and only told the new count, since its callbacks look
    // entries up by index when they run.
    if (list_) {
        list_->reset(count);
        return;
    }
    kit::discardItems(layout_);
    list_ = new kit::LazyList;
    list_->setObjectName(QStringLiteral("entries"));
    list_->setAccessibleName(QStringLiteral("Cestino"));
    setAccessibleRole(list_, QAccessible::List);
    list_->setFrameShape(QFrame::NoFrame);
    list_->viewport()->setAutoFillBackground(false);
    list_->setSpacing(kRowGap);
    const bool onGoogle = google();
    const auto onRestore = [this](const Rec& entry) {
        QCoro::Task<> restoring = restore(entry);
        Q_UNUSED(restoring);
    };
    // Both callbacks read entries_ with at(), so the count given to the list must match its size;
    // reload() therefore calls rebuild() right after replacing entries_, with no suspension in
    // between. The cast in rebind holds because build makes nothing but TrashRow.
    list_->setRows({.build = [this, onGoogle, onRestore](int row) -> QWidget* {
                        auto* widget = new TrashRow(onGoogle, onRestore);
                        widget->bind(entries_->at(std::size_t(row)), restoring_);
                        return widget;
                    },
                    .rebind =
                        [this](QWidget* widget, int row) {
                            static_cast<TrashRow*>(widget)->bind(entries_->at(std::size_t(row)),
                                                                 restoring_);
                        }},
                   count);
    card_ = new ContentCard(list_, QMargins(12, 12, 12, 12));
    card_->setObjectName(QStringLiteral("bin"));
    layout_->addWidget(card_, 1);
}

}  // namespace vellutara
