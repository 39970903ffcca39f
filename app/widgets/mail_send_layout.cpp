/*
 * Shows a generated PDF with its extra attachments and, when the user asks to mail it, turns to a
 * second face where a composer stands beside those previews. The panel starts the generation as it
 * is built, and its actions get handlers once the bytes arrive. Opening the mail face builds a
 * split around a new composer; closing it deletes both. The split answers a phone change, a tab,
 * an expansion or new attachments by building its whole layout again from its stored state, and
 * carries the composer's slot from one layout to the next. Replacements started from inside a
 * widget about to go are therefore deferred, by a queued call or by deleteLater.
 */
#include "widgets/mail_send_layout.h"

#include "controls/common_blocks.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_segmented.h"
#include "controls/v_spinner.h"
#include "core/file_helpers.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/easing.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/snapshot_animation.h"
#include "widgets/mail_composer.h"
#include "widgets/pdf_printing.h"
#include "widgets/pdf_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>

#include <algorithm>

namespace vellutara {

namespace {

using namespace kit::tree;

// A rounded card; `opaque` for the one that covers the split.
class Card final : public QWidget {
public:
    explicit Card(bool opaque = false) : opaque_(opaque) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The outline is inset by half a pixel because the pen is centred on it: on a card 100
        // wide it runs from 0.5 to 99.5, so the one-pixel border covers 0 to 100 and is not cut at
        // the edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PdfStack::kRadius,
                            PdfStack::kRadius);
        // The ordinary fill is a quarter-strength tint that lets what lies behind show through, so
        // a card laid over the split needs the solid background instead.
        painter.fillPath(path, opaque_ ? tokens.background : withOpacity(tokens.muted, 0.25));
        painter.setPen(QPen(tokens.border, 1.0));
        painter.drawPath(path);
    }

private:
    bool opaque_;
};

// "label   fileName" on one line cut with an ellipsis: the label semibold, the name muted.
class TitleLine final : public QWidget {
public:
    TitleLine(QString label, QString fileName, int size)
        : label_(std::move(label)), fileName_(std::move(fileName)), size_(size) {
        // The text is painted by hand, so the accessible name is what gives a screen reader the
        // whole of it, including what the ellipsis cuts.
        setAccessibleName(label_ + QStringLiteral("   ") + fileName_);
        setMinimumWidth(0);
        // The ignored horizontal policy leaves the width to the row: a long file name neither
        // widens the card nor pushes the buttons beside it out.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The height is rounded up and given two spare pixels: a font 15.3 high gives a line of
        // 18.
        setFixedHeight(int(std::ceil(QFontMetricsF(interFont(size_)).height())) + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        const QFont bold = interFont(size_, QFont::DemiBold);
        const QFont plain = interFont(size_);
        const QString head = label_ + QStringLiteral("   ");
        const double headWidth = QFontMetricsF(bold).horizontalAdvance(head);
        painter.setFont(bold);
        painter.setPen(tokens.foreground);
        const QString shownHead =
            kit::elidedLine(QFontMetricsF(bold), head, Qt::ElideRight, width());
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, shownHead);
        // The name starts where the uncut label ends: in 200 pixels a label of 80 leaves it 120.
        // When the label alone fills the line there is no room left, and the name is not drawn.
        if (headWidth >= width())
            return;
        painter.setFont(plain);
        painter.setPen(tokens.mutedForeground);
        painter.drawText(
            QRectF(headWidth, 0, width() - headWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
            kit::elidedLine(QFontMetricsF(plain), fileName_, Qt::ElideRight, width() - headWidth));
    }

private:
    QString label_;
    QString fileName_;
    int size_;
};

// The generator's failure, centred in the destructive colour of the theme it stands in (read
// once it is on screen: the panel may build it before it has a theme).
class FailureLabel final : public QLabel {
public:
    explicit FailureLabel(const QString& text) : QLabel(text) {
        // Plain text keeps markup inside an error message from being interpreted as rich text.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setFont(interFont(text_size::kBody));
        setObjectName(QStringLiteral("errore"));
        // The colour is copied into the palette, so it has to be set again when the theme changes;
        // painting alone would keep the old one.
        VThemeScope::watch(this, [this] { recolour(); });
    }

protected:
    void showEvent(QShowEvent* event) override {
        recolour();
        QLabel::showEvent(event);
    }

private:
    void recolour() {
        QPalette shade = palette();
        shade.setColor(QPalette::WindowText, tone::destructive(VThemeScope::of(this)));
        setPalette(shade);
        update();
    }
};

// A face or a column coming in: from transparent to opaque, rising `rise` of its height.
}  // namespace

// Opacity and offset come from the same eased value. With the usual cubic ease-out, half way gives
// 0.875: the target is 87.5% opaque and still 0.125 × rise × height below its place, which is 5
// pixels for a rise of 0.1 and a height of 400.
kit::SnapshotLayer* riseIntoView(QWidget* target, kit::AnimationController* motion, double rise) {
    // The controller is reused from one entrance to the next, so it is rewound first; left at its
    // end by the last run, it would have nothing to play.
    motion->setValue(0.0);
    motion->forward();
    return kit::SnapshotLayer::play(target, motion, [target, rise](double value) {
        kit::SnapshotFrame frame;
        const double shown = kit::easeOutCubic(value);
        frame.opacity = shown;
        frame.offset = QPointF(0.0, (1.0 - shown) * rise * target->height());
        return frame;
    });
}

// The name and bytes are taken by value so that they live in the coroutine while the save is
// awaited. The context widget may be destroyed meanwhile, hence the guarded pointer: the save
// still completes, but no toast is shown. An AppError ends here as a toast, while other exceptions
// go on to whoever awaits the task.
QCoro::Task<> scaricaPdf(QWidget* context, QString fileName, QByteArray pdf) {
    const QPointer<QWidget> self(context);
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> saving =
            salvaFile(nomePulito(fileName), pdf, QStringLiteral("application/pdf"));
        path = co_await std::move(saving);
    } catch (const AppError& error) {
        if (self)
            toast(self, error.message(), {.error = true});
        co_return;
    }
    // No path and no error means that nothing was saved, and the user is told nothing.
    if (self && path)
        toast(self, QStringLiteral("Salvato in ") + *path);
}

// Returns a widget without a parent, which the layout it is put in adopts. Missing bytes give a
// spinner named like "doc-attesa"; a document of 48213 bytes gives a view named "doc-48213", so
// the name tells the two states apart.
QWidget* pdfOf(const PdfAttachmentView& item) {
    if (!item.bytes) {
        auto* waiting = new QWidget;
        Column{Spacer(), Align(Qt::AlignHCenter, new VSpinner(24.0)), Spacer()}.applyTo(waiting);
        waiting->setObjectName(item.id + QStringLiteral("-attesa"));
        return waiting;
    }
    auto* view = new PdfView(*item.bytes);
    view->setObjectName(item.id + QLatin1Char('-') + QString::number(item.bytes->size()));
    return view;
}

// ---- PdfStack -----------------------------------------------------------------------------

PdfStack::PdfStack(std::vector<PdfAttachmentView> items,
                   std::function<void(const PdfAttachmentView&)> onExpand, QWidget* parent)
    : QWidget(parent), items_(std::move(items)) {
    std::vector<kit::Node> cards{spacing(kGap)};
    for (const PdfAttachmentView& item : items_) {
        auto* card = new Card;
        card->setObjectName(item.id);
        card->setAccessibleName(item.label);
        VButton* remove = nullptr;
        // The button exists just for items that can be removed; otherwise the pointer goes into
        // the row below as null, and the same holds for the expand button.
        if (item.onRemove) {
            remove = new VButton({.onPressed = item.onRemove,
                                  .label = QStringLiteral("Togli"),
                                  .variant = VVariant::ghost,
                                  .size = VSize::sm});
        }
        VIconButton* expand = nullptr;
        if (onExpand) {
            // The handler captures a copy of the item, not the loop's reference, so it does not
            // depend on the list it came from.
            expand = new VIconButton({.icon = lucide::kMaximize2,
                                      .onPressed = [onExpand, item] { onExpand(item); },
                                      .tooltip = QStringLiteral("Apri a tutto contenitore")});
        }
        auto* preview = pdfOf(item);
        Column{
            padding(10, 8), spacing(6),
            Row{spacing(6), Flex(1, new TitleLine(item.label, item.fileName, 13)), remove, expand},
            Flex(1, preview)}
            .applyTo(card);
        cards_ << card;
        // Equal flex gives the cards equal heights: three cards in 620 pixels with gaps of 10 get
        // 200 each.
        cards.push_back(Flex(1, card));
    }
    // The cards straight in this column, so that they share its whole height.
    Column(cards).applyTo(this);
    setObjectName(key());
}

// Identifies the set by its ids in order, such as "doc|condizioni". Bytes are left out, so a
// document that finishes loading keeps the key, while adding, removing or reordering items changes
// it.
QString PdfStack::key() const {
    QStringList ids;
    for (const PdfAttachmentView& item : items_) ids << item.id;
    return ids.join(QLatin1Char('|'));
}

// A single document is shown bare, without card or title. Several get a stack without expand
// buttons, and an empty list gives an empty stack.
QWidget* pdfPreviews(const std::vector<PdfAttachmentView>& items) {
    if (items.size() == 1)
        return pdfOf(items.front());
    return new PdfStack(items);
}

// ---- PdfMailSplit -------------------------------------------------------------------------

PdfMailSplit::PdfMailSplit(MailComposer* composer, std::vector<PdfAttachmentView> attachments,
                           QWidget* parent)
    : QWidget(parent),
      composer_(composer),
      attachments_(std::move(attachments)),
      phone_(new PhoneObserver(this)),
      listMotion_(new kit::AnimationController(kListFadeMs, this)),
      rowMotion_(new kit::AnimationController(kRowFadeMs, this)) {
    // The slot is filled once and later moved as a whole, so a rebuild never has to touch the
    // composer's own layout.
    composerSlot_ = new QWidget;
    // The composer takes the whole height: its body grows into what the rows leave.
    Column{Flex(1, composer)}.applyTo(composerSlot_);
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] { rebuild(); });
    rebuild();
}

PdfMailSplit::~PdfMailSplit() = default;

// The share is truncated to whole pixels, then held between the two limits. The lower limit wins
// even when it exceeds the available width.
int PdfMailSplit::composerWidth(int available) {
    return std::clamp(int(available * kComposerShare), kComposerMin, kComposerMax);
}

// Zero and one attachment both read "Anteprima"; three read "Allegati (3)".
QString PdfMailSplit::previewTabLabel(int attachments) {
    return attachments < 2 ? QStringLiteral("Anteprima")
                           : QStringLiteral("Allegati (%1)").arg(attachments);
}

// The expanded id is kept: if its document is still in the new list it stays open, and if it is
// gone the split comes back.
void PdfMailSplit::setAttachments(std::vector<PdfAttachmentView> attachments) {
    attachments_ = std::move(attachments);
    rebuild();
}

// An id that matches no attachment leaves the plain split on show. On a phone the id is merely
// remembered, and the card opens if the layout becomes wide again.
void PdfMailSplit::expand(const QString& id) {
    expandedId_ = id;
    rebuild();
}

// The pointer refers into attachments_, so it must not be kept beyond the next setAttachments.
const PdfAttachmentView* PdfMailSplit::expanded() const {
    if (!expandedId_)
        return nullptr;
    const auto found =
        std::find_if(attachments_.begin(), attachments_.end(),
                     [this](const PdfAttachmentView& item) { return item.id == *expandedId_; });
    return found == attachments_.end() ? nullptr : &*found;
}

void PdfMailSplit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // On phones the slot must stay free to fill its page, so the share is applied to the wide
    // layout alone.
    if (!phone_->isPhone())
        composerSlot_->setFixedWidth(composerWidth(width()));
}

// The slot is detached before the old holder is scheduled for deletion, since a child would be
// destroyed with it. The state that must survive is in members: tab_, expandedId_, rowFaded_ and
// shownKey_.
void PdfMailSplit::rebuild() {
    // The composer's slot outlives every layout, so what was typed stays.
    composerSlot_->setParent(nullptr);
    // Deletion is deferred because the caller may be a handler of a widget inside this holder, as
    // when a phone tab is pressed.
    if (holder_)
        holder_->deleteLater();
    // A widget accepts one layout at a time, so the old one must go before a new column can be
    // applied. This does not delete the widgets it arranged.
    delete layout();
    holder_ = new QWidget;
    reduce_ = nullptr;
    tabs_ = nullptr;
    stack_ = nullptr;
    QWidget* listCard = nullptr;

    if (phone_->isPhone()) {
        // Undoes the fixed width of the wide layout, which sets both minimum and maximum and would
        // otherwise keep the composer from filling the page.
        composerSlot_->setMinimumWidth(0);
        composerSlot_->setMaximumWidth(QWIDGETSIZE_MAX);
        tabs_ = new VSegmented({.value = tab_,
                                .options = {{0, QStringLiteral("Messaggio")},
                                            {1, previewTabLabel(int(attachments_.size()))}},
                                .onChanged =
                                    [this](const QVariant& value) {
                                        // The choice is stored first, because the rebuild makes a
                                        // new segmented control and page stack that both start
                                        // from tab_.
                                        tab_ = value.toInt();
                                        rebuild();
                                    },
                                .switchesView = true});
        tabs_->setAccessibleName(QStringLiteral("Messaggio o anteprima"));
        auto* pages = new QStackedWidget;
        pages->addWidget(composerSlot_);
        auto* card = new Card;
        stack_ = new PdfStack(attachments_);
        Column{padding(8, 8), Flex(1, stack_)}.applyTo(card);
        pages->addWidget(card);
        // tab_ is used directly as the page index, so the pages must be added in the order of the
        // option values: 0 the message, 1 the attachments.
        pages->setCurrentIndex(tab_);
        Column{spacing(10), tabs_, Flex(1, pages)}.applyTo(holder_);
        listCard = card;
    } else {
        composerSlot_->setFixedWidth(composerWidth(width()));
        auto* card = new Card;
        stack_ = new PdfStack(attachments_, [this](const PdfAttachmentView& item) {
            // Called from inside the stack the rebuild replaces: after this event.
            QMetaObject::invokeMethod(
                this, [this, id = item.id] { expand(id); }, Qt::QueuedConnection);
        });
        Column{padding(8, 8), Flex(1, stack_)}.applyTo(card);
        listCard = card;
        auto* split = new QWidget;
        // The composer has its fixed width and the card takes the rest: 1000 wide with a composer
        // of 400 and a gap of 16 leaves 584.
        Row{spacing(kGap), composerSlot_, Flex(1, card)}.applyTo(split);
        const PdfAttachmentView* open = expanded();
        if (!open) {
            Column{Flex(1, split)}.applyTo(holder_);
            // With the row visible again, the next expansion is allowed to fade it out once more.
            rowFaded_ = false;
        } else {
            // The row stays alive under the card, out of reach of the pointer.
            split->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* cover = new Card(true);
            cover->setAccessibleName(open->label);
            reduce_ = new VButton({.onPressed =
                                       [this] {
                                           QMetaObject::invokeMethod(
                                               this,
                                               [this] {
                                                   // The id is cleared before the rebuild, which reads
                                                   // it to choose between cover and split. Using this
                                                   // object as the call's context drops the pending
                                                   // call if the split is destroyed first.
                                                   expandedId_.reset();
                                                   rebuild();
                                               },
                                               Qt::QueuedConnection);
                                       },
                                   .label = QStringLiteral("Riduci"),
                                   .icon = lucide::kMinimize2,
                                   .variant = VVariant::outline,
                                   .size = VSize::sm});
            Column{
                padding(12, 10), spacing(8),
                Row{spacing(8), Flex(1, new TitleLine(open->label, open->fileName, 14)), reduce_},
                Flex(1, pdfOf(*open))}
                .applyTo(cover);
            auto* layers = new QWidget;
            auto* grid = new QGridLayout(layers);
            grid->setContentsMargins(0, 0, 0, 0);
            grid->addWidget(split, 0, 0);
            // Row and cover share one grid cell, so they have the same area and stacking order
            // decides which is seen; the cover is raised last for that reason.
            grid->addWidget(cover, 0, 0);
            Column{Flex(1, layers)}.applyTo(holder_);
            if (!rowFaded_) {
                // The row fades out under the card and stays hidden at rest.
                rowMotion_->setValue(1.0);
                rowMotion_->reverse();
                kit::SnapshotLayer::play(
                    split, rowMotion_,
                    [](double value) {
                        kit::SnapshotFrame frame;
                        frame.opacity = value;
                        return frame;
                    },
                    true);
                rowFaded_ = true;
            } else {
                // A rebuild while a card is already open, for instance after new attachments,
                // hides the row at once instead of replaying the fade. Layouts ignore hidden
                // widgets by default, so the policy keeps the row's size counted in the cell.
                QSizePolicy policy = split->sizePolicy();
                policy.setRetainSizeWhenHidden(true);
                split->setSizePolicy(policy);
                split->hide();
            }
            cover->raise();
        }
    }
    Column{Flex(1, holder_)}.applyTo(this);
    // Another set of attachments fades in; the same set (a new phone tab, an expansion) does not.
    const QString key = stack_->key();
    // The first build has no previous key and appears without motion. Going from "doc" to
    // "doc|condizioni" plays the entrance.
    if (shownKey_ && *shownKey_ != key)
        riseIntoView(listCard, listMotion_);
    shownKey_ = key;
}

// ---- PdfMailPanel -------------------------------------------------------------------------

PdfMailPanel::PdfMailPanel(PdfMailPanelOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      faces_(new QStackedWidget),
      faceMotion_(new kit::AnimationController(kFaceMs, this)) {
    // The buttons are built without handlers; refresh gives and withdraws them according to
    // whether the bytes exist.
    download_ = new VButton({.label = QStringLiteral("Scarica"),
                             .icon = lucide::kDownload,
                             .variant = VVariant::outline,
                             .size = VSize::sm});
    print_ = new VButton({.label = QStringLiteral("Stampa"),
                          .icon = lucide::kPrinter,
                          .variant = VVariant::outline,
                          .size = VSize::sm});
    mail_ = new VButton({.label = QStringLiteral("Invia per mail"),
                         .icon = lucide::kMail,
                         .variant = VVariant::primary,
                         .size = VSize::sm});
    QList<QWidget*> actions = options_.actions;
    actions << download_ << print_ << mail_;
    auto* bar = new PanelBar({.title = options_.title, .actions = actions});

    previewBody_ = new Card;
    // The column starts empty but must exist, because refresh fills this card through its layout.
    Column{padding(8, 8)}.applyTo(previewBody_);
    auto* preview = new QWidget;
    Column{spacing(12), bar, Flex(1, previewBody_)}.applyTo(preview);
    faces_->addWidget(preview);
    Column{Flex(1, faces_)}.applyTo(this);
    // The waiting state is put up before the generation starts; generate calls refresh again when
    // it has a result or a failure.
    refresh();
    generate();
}

PdfMailPanel::~PdfMailPanel() = default;

// The generated document comes first under the id "doc", followed by the caller's extras. Extras
// need ids of their own: the split looks an expanded item up by id and takes the first match.
// Until the generation ends the first item has no bytes and shows as a spinner.
std::vector<PdfAttachmentView> PdfMailPanel::attachments() const {
    std::vector<PdfAttachmentView> items{{.id = QStringLiteral("doc"),
                                          .label = options_.title,
                                          .fileName = options_.fileName,
                                          .bytes = pdfBytes_}};
    items.insert(items.end(), options_.extraAttachments.begin(), options_.extraAttachments.end());
    return items;
}

void PdfMailPanel::refresh() {
    const bool ready = pdfBytes_.has_value();
    download_->setOnPressed(ready ? std::function<void()>([this] { download(); })
                                  : std::function<void()>());
    print_->setOnPressed(ready ? std::function<void()>([this] { print(); })
                               : std::function<void()>());
    mail_->setOnPressed(ready ? std::function<void()>([this] { setComposing(true); })
                              : std::function<void()>());

    QLayout* column = previewBody_->layout();
    // Taking an item hands over its ownership, and deleting it leaves its widget alive, so the two
    // are disposed of separately.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // A failure replaces the whole preview, extra attachments included.
    if (error_) {
        auto* failure = new FailureLabel(failureText(*error_));
        column->addWidget(failure);
    } else {
        column->addWidget(pdfPreviews(attachments()));
    }
}

// Asking for the face already on show does nothing, so a repeated close request is harmless.
// Closing deletes the split with the composer inside it, so reopening starts from a new form.
void PdfMailPanel::setComposing(bool composing) {
    if (composing == composing_)
        return;
    composing_ = composing;
    if (!composing) {
        // The preview is page 0 and is never removed, so it can be made current before the split
        // is taken out.
        faces_->setCurrentIndex(0);
        if (split_) {
            faces_->removeWidget(split_);
            split_->deleteLater();
            split_ = nullptr;
        }
        riseIntoView(faces_->currentWidget(), faceMotion_, kFaceRise);
        return;
    }
    MailComposer* composer = nullptr;
    if (options_.composerBuilder) {
        const QPointer<PdfMailPanel> self(this);
        composer = options_.composerBuilder(
            this,
            [self] {
                // The close request can come from a button of the composer that closing deletes,
                // so it is queued. The panel is checked both when the request is made and when it
                // runs, since it may go in between.
                if (self)
                    QMetaObject::invokeMethod(
                        self,
                        [self] {
                            if (self)
                                self->setComposing(false);
                        },
                        Qt::QueuedConnection);
            },
            [bytes = pdfBytes_.value_or(QByteArray())]() -> QCoro::Task<QByteArray> {
                // The bytes are captured when the face opens, so the loader does not depend on the
                // panel. The body never suspends, so it has finished reading the capture by the
                // time the call returns.
                co_return bytes;
            });
    }
    split_ = new PdfMailSplit(composer, attachments());
    faces_->addWidget(split_);
    faces_->setCurrentWidget(split_);
    riseIntoView(split_, faceMotion_, kFaceRise);
}

// The panel may be destroyed while the document is being made, so its members are touched after
// the wait only if it still exists, on the failure path too.
QCoro::Task<> PdfMailPanel::generate() {
    const QPointer<PdfMailPanel> self(this);
    if (!options_.generate)
        co_return;
    try {
        QCoro::Task<QByteArray> making = options_.generate();
        QByteArray bytes = co_await std::move(making);
        if (!self)
            co_return;
        pdfBytes_ = std::move(bytes);
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        // An AppError carries a message of its own; for other exceptions the standard text is read
        // as UTF-8.
        const auto* app = dynamic_cast<const AppError*>(&failure);
        error_ = app ? app->message() : QString::fromUtf8(failure.what());
    }
    refresh();
}

// Passes the file name as it is, because scaricaPdf cleans it, and gives the coroutine its own
// copy of the bytes. Nothing of the panel is used after the wait.
QCoro::Task<> PdfMailPanel::download() {
    if (!pdfBytes_)
        co_return;
    QCoro::Task<> saving = scaricaPdf(this, options_.fileName, *pdfBytes_);
    co_await std::move(saving);
}

QCoro::Task<> PdfMailPanel::print() {
    if (!pdfBytes_)
        co_return;
    // Unlike the download, the name is cleaned here before it is handed over.
    QCoro::Task<> printing = stampaPdf(this, nomePulito(options_.fileName), *pdfBytes_);
    co_await std::move(printing);
}

}  // namespace vellutara
