/*
 * Frames a module page in a glass card, with an optional header over the page and a panel that can
 * slide in on top of it. The page and the panel are siblings inside inner_: cover() fades and
 * disables the one while showPanel and closePanel animate the other. entry_ and closing_ hold the
 * panel's state, and callbacks that run later compare entry_ with the panel they were made for
 * before acting. The page title goes out through a shared provider, numbered so that a page going
 * away does not wipe its successor's title.
 */
#include "layout/module_scaffold.h"

#include "controls/hoverable.h"
#include "controls/lucide_icon.h"
#include "controls/typed_input_guard.h"
#include "controls/wrap_layout.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "kit/easing.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "kit/reserved_corner.h"
#include "kit/snapshot_animation.h"
#include "state/ui_state.h"

#include <QAccessible>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vellutara {

namespace {

// Counts the titles the scaffolds published: a page that goes clears the title only when the
// last one published was its own.
quint64& lastTitlePublished() {
    static quint64 count = 0;
    return count;
}

using namespace kit::tree;

constexpr char32_t kSearchGlyph = lucide::kSearch;
constexpr char32_t kCloseGlyph = lucide::kX;
constexpr int kWideRadius = 16;
constexpr int kWidePadding = 16;
constexpr int kPhoneRadius = 20;
constexpr int kPhonePadding = 10;
constexpr int kHeaderGap = 12;
constexpr int kActionGap = 8;
constexpr int kSearchHeight = 36;
constexpr int kSearchRadius = 13;
constexpr double kPanelRise = 0.025;

// The nearest provider scope object on the way up, which ends with its container.
QObject* providerScopeObject(QWidget* from) {
    // The scope is looked for among the direct children of each widget on the way up, beginning
    // with `from` itself, as it is not one of the ancestors.
    for (QWidget* each = from; each; each = each->parentWidget()) {
        if (auto* scope =
                each->findChild<kit::ProviderScope*>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

// A scroll area that shows its row of actions right-aligned and, when they overflow, starts
// at the right end so the last action stays visible.
class ActionStrip : public QScrollArea {
public:
    explicit ActionStrip(const QList<QWidget*>& actions, QWidget* parent = nullptr)
        : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
        // The leading spacer takes up the spare width, which pushes the actions to the right while
        // they fit.
        std::vector<kit::Node> items{spacing(kActionGap), Spacer()};
        for (QWidget* action : actions) items.emplace_back(action);
        QWidget* row = Row(items).build();
        setWidget(row);
        // setWidget turns the background on; the card shows through instead.
        row->setAutoFillBackground(false);
        // A resizable scroll area shrinks its widget to the viewport; this minimum makes a long
        // row overflow and scroll instead of squeezing the actions.
        row->setMinimumWidth(row->sizeHint().width());
        int height = 0;
        for (QWidget* action : actions) height = std::max(height, action->sizeHint().height());
        setFixedHeight(height);
        // Runs on each change of range, so a resize also returns to the right end. A row of 500 in
        // a viewport of 300 gives a maximum of 200, and the strip scrolls to 200; a row that fits
        // gives 0.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this,
                [this](int, int max) { horizontalScrollBar()->setValue(max); });
    }
};

}  // namespace

class ModuleSearchBox::Editor : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};

class ModuleSearchBox::ClearGlyph : public Hoverable {
public:
    explicit ClearGlyph(QWidget* parent) : Hoverable(parent) {
        setFixedSize(24, 24);
        setAccessibleName(QStringLiteral("Cancella ricerca"));
        setBuilder([](QPainter& painter, Hoverable& self, bool hovered, bool) {
            const VTokens& tokens = VThemeScope::of(&self);
            paintLucide(painter, QRectF(self.rect()), kCloseGlyph, 16,
                        hovered ? tokens.foreground : tokens.mutedForeground);
        });
    }
};

ModuleSearchBox::ModuleSearchBox(const QString& hint, std::function<void(const QString&)> onSearch,
                                 QWidget* parent)
    : QWidget(parent), onSearch_(std::move(onSearch)) {
    setFixedHeight(kSearchHeight);
    editor_ = new Editor(this);
    editor_->setFrame(false);
    editor_->setPlaceholderText(hint);
    editor_->setAccessibleName(hint);
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    editor_->setFont(font);
    editor_->setStyleSheet(QStringLiteral("background: transparent;"));
    clear_ = new ClearGlyph(this);
    clear_->hide();
    // The left padding keeps the text off the search glyph, which paintEvent draws from x = 10 to
    // 26, leaving 10 pixels between them.
    Row{padding(36, 0, 8, 0), spacing(4), Flex(1, editor_), clear_}.applyTo(this);
    // textEdited fires for the user's typing but not for clear() or setText(). That is why the
    // clear button below calls onSearch_ itself.
    connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        if (onSearch_)
            onSearch_(text);
    });
    clear_->setOnTap([this] {
        editor_->clear();
        clear_->hide();
        if (onSearch_)
            onSearch_(QString());
    });
}

QString ModuleSearchBox::text() const {
    return editor_->text();
}

// Does not call onSearch_: a caller that sets the text must run the search itself if it wants one.
void ModuleSearchBox::setText(const QString& text) {
    editor_->setText(text);
    clear_->setVisible(!text.isEmpty());
}

// Tests the button's own hidden flag rather than isVisible(), so the answer also holds while the
// box or its window is not on screen.
bool ModuleSearchBox::showsClear() const {
    return !clear_->isHidden();
}

QWidget* ModuleSearchBox::editor() const {
    return editor_;
}

QWidget* ModuleSearchBox::clearButton() const {
    return clear_;
}

void ModuleSearchBox::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.input, 1.0));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1-pixel outline, which is centred on its path, wholly inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSearchRadius,
                            kSearchRadius);
    paintLucide(painter, QRectF(10, (height() - 16) / 2.0, 16, 16), kSearchGlyph, 16,
                tokens.mutedForeground);
}

ModuleScaffold::ModuleScaffold(ModuleScaffoldOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), phone_(new PhoneObserver(this)) {
    inner_ = new QWidget;
    inner_->installEventFilter(this);
    card_ = new GlassSurface(inner_);
    Column{Flex(1, card_)}.applyTo(this);

    content_ = new QWidget(inner_);
    Column{Flex(1, content_)}.applyTo(inner_);
    // The header goes in above the child, and is replaced when the phone layout changes.
    Column{spacing(kHeaderGap), Flex(1, options_.child)}.applyTo(content_);
    if (options_.onSearch)
        search_ = new ModuleSearchBox(options_.searchHint, options_.onSearch);

    coverFade_ = new kit::AnimationController(kCoverFadeMs, this);
    coverFade_->setCurve(kit::easeOutCurve());
    // Starts at 1, the uncovered page, so the first cover(true) has a fade to run.
    coverFade_->setValue(1.0);

    buildHeader();
    applyPhone(phone_->isPhone());
    kit::ReservedCorner::watch(this, [this] { placePanel(); });
    // A header given by the caller stays as it is when the layout changes; the standard one is
    // built differently for each layout and has to be made again.
    connect(phone_, &PhoneObserver::phoneChanged, this, [this](bool phone) {
        applyPhone(phone);
        if (!options_.header)
            buildHeader();
    });
}

ModuleScaffold::~ModuleScaffold() {
    if (!titleNotifier_ || !titleScope_)
        return;
    // Queued: the next page publishes its title first, and must keep it, also when it is the
    // same title (the same page built anew, as after a change of company).
    PageTitle* notifier = titleNotifier_;
    // The scope is the timer's context, so if it ends before the timer fires, the call is dropped
    // and the raw notifier is not touched. If this page published as number 4 and the next one as
    // 5, the numbers differ and the new title stays.
    QTimer::singleShot(0, titleScope_.data(),
                       [notifier, title = options_.title, published = published_] {
                           if (published == lastTitlePublished() && notifier->state() == title)
                               notifier->set(QString());
                       });
}

// Null when the last panel host is of another kind.
ModuleScaffold* ModuleScaffold::last() {
    return dynamic_cast<ModuleScaffold*>(kit::PanelHost::last());
}

// Starts from the card's present style, so fields not set here keep their values.
void ModuleScaffold::applyPhone(bool phone) {
    GlassStyle style = card_->style();
    style.radius = phone ? kPhoneRadius : kWideRadius;
    const int padding = phone ? kPhonePadding : kWidePadding;
    style.padding = QMargins(padding, padding, padding, padding);
    style.shadows.clear();
    style.highlightTop = 0.0;
    style.highlightBottom = 0.1;
    card_->setStyle(style);
}

void ModuleScaffold::buildHeader() {
    // The cast relies on the Column applied to content_ in the constructor installing a
    // QVBoxLayout; another layout there would make it invalid.
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    // The search box and the actions outlive a rebuild of the standard header.
    if (search_)
        search_->setParent(nullptr);
    // Must come before the old header is deleted: a widget deletes its children, and would take
    // the search box and the actions with it.
    for (QWidget* action : std::as_const(options_.actions)) action->setParent(nullptr);
    if (standardHeader_) {
        column->removeWidget(standardHeader_);
        delete standardHeader_;
        standardHeader_ = nullptr;
    }
    if (options_.header) {
        headerHost_ = options_.header;
        column->insertWidget(0, options_.header);
        return;
    }
    headerHost_ = nullptr;
    // With neither search nor actions there is no header at all, and headerHost_ stays null, which
    // setHeader checks before animating.
    if (!search_ && options_.actions.isEmpty())
        return;
    auto* header = new QWidget;
    // On a phone the search box has a row of its own above actions that wrap onto further lines;
    // on a wide window both share one row and the actions scroll when they overflow.
    if (phone_->isPhone()) {
        QWidget* wrap = nullptr;
        if (!options_.actions.isEmpty()) {
            wrap = new QWidget;
            auto* flow = new WrapLayout(wrap, kActionGap, kActionGap);
            for (QWidget* action : std::as_const(options_.actions)) flow->addWidget(action);
        }
        Column{spacing(kActionGap), search_, wrap}.applyTo(header);
    } else {
        if (search_)
            search_->setFixedWidth(kSearchWidth);
        Row{spacing(kActionGap), search_,
            options_.actions.isEmpty() ? Spacer() : Flex(1, new ActionStrip(options_.actions))}
            .applyTo(header);
    }
    // Undoes setFixedWidth, which pins both minimum and maximum. Without this, a box that was once
    // in the wide header would keep that width on a phone.
    if (search_ && phone_->isPhone()) {
        search_->setMinimumWidth(0);
        search_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    standardHeader_ = header;
    headerHost_ = header;
    column->insertWidget(0, header);
}

// The scaffold owns the header it is given and deletes the old one on replacement, hence the early
// return when the same widget comes again. A null header brings back the standard one.
void ModuleScaffold::setHeader(QWidget* header) {
    if (header == options_.header)
        return;
    // True when a custom header gives way to the standard one or the reverse. Swapping one custom
    // header for another compares false with false and happens without motion.
    const bool kindChanges = (header == nullptr) != (options_.header == nullptr);
    if (options_.header) {
        content_->layout()->removeWidget(options_.header);
        options_.header->deleteLater();
    }
    options_.header = header;
    buildHeader();
    if (!kindChanges || !headerHost_)
        return;
    auto* motion = new kit::AnimationController(kHeaderSwitchMs, headerHost_);
    motion->setCurve(QEasingCurve::OutCubic);
    QWidget* incoming = headerHost_;
    kit::SnapshotLayer::play(incoming, motion, [incoming, motion](double) {
        const double v = motion->curvedValue();
        // The header slides down into place as v goes from 0 to 1: one 40 pixels tall starts 10
        // above its place and is 5 above it at v = 0.5.
        return kit::SnapshotFrame{v, 1.0, QPointF(0, -(1.0 - v) * incoming->height() / 4.0)};
    });
    motion->forward();
}

void ModuleScaffold::setTitle(const QString& title) {
    if (title == options_.title)
        return;
    options_.title = title;
    // Before the first show the title is just stored; showEvent publishes it.
    if (shown_)
        publishTitleLater();
}

void ModuleScaffold::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_)
        return;
    // Set even when no scope is found, so the lookup is made once, on the first show. Without a
    // notifier, publishTitleLater does nothing.
    shown_ = true;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        titleNotifier_ = &container->notifier(pageTitleProvider);
        titleScope_ = providerScopeObject(this);
    }
    publishTitleLater();
}

void ModuleScaffold::publishTitleLater() {
    if (!titleNotifier_)
        return;
    // The title is read when the timer fires, so two changes made before then both publish the
    // later one. With the scaffold as context, a pending publish is dropped if the page is deleted
    // first.
    QTimer::singleShot(0, this, [this] {
        titleNotifier_->set(options_.title);
        published_ = ++lastTitlePublished();
    });
}

bool ModuleScaffold::eventFilter(QObject* watched, QEvent* event) {
    // The panel is in no layout of inner_, so its geometry has to follow each resize by hand. The
    // event itself is passed on.
    if (watched == inner_ && event->type() == QEvent::Resize)
        placePanel();
    return QWidget::eventFilter(watched, event);
}

void ModuleScaffold::placePanel() {
    if (!entry_)
        return;
    entry_->setGeometry(inner_->rect());
    // A corner kept by something floating over the page (the assistant's button) takes a
    // strip off the panel's foot: its closing row of buttons and a viewer's controls stay
    // clear of it, and in reach.
    const QRect kept = kit::ReservedCorner::over(entry_);
    // The corner's top is measured from the panel's top: in a panel 600 high with a corner
    // starting at 540, the bottom margin is 60.
    if (QLayout* layout = entry_->layout())
        layout->setContentsMargins(0, 0, 0, kept.isEmpty() ? 0 : entry_->height() - kept.top());
}

// The covered page stays mounted but fades out, takes no input and no focus, and is left out
// of what the assistant sees; it comes back the same way.
void ModuleScaffold::cover(bool covered) {
    UiVisibility::setHidden(content_, covered);
    if (covered) {
        // When one panel replaces another, the page may already be fully faded, and there is
        // nothing left to play.
        if (coverFade_->value() > 0.0)
            kit::SnapshotLayer::play(
                content_, coverFade_,
                [this](double) { return kit::SnapshotFrame{coverFade_->curvedValue()}; }, true);
        content_->setEnabled(false);
        coverFade_->reverse();
    } else {
        // Input comes back as the fade-in begins, not when it ends.
        content_->setEnabled(true);
        if (coverFade_->value() < 1.0) {
            kit::SnapshotLayer::play(content_, coverFade_, [this](double) {
                return kit::SnapshotFrame{coverFade_->curvedValue()};
            });
            coverFade_->forward();
        }
    }
}

void ModuleScaffold::openPanel(PanelBuilder builder) {
    // A panel already on its way out is not asked about again and is simply replaced.
    if (entry_ && !closing_ && kit::LeaveGuard::anyUnsavedWithin(entry_)) {
        kit::LeaveGuard::whenLeftWithin(
            entry_, [self = QPointer<ModuleScaffold>(this), entry = QPointer<QWidget>(entry_),
                     builder = std::move(builder)] {
                // The panel may have been closed or replaced by the time this runs; the new one is
                // opened only if the panel that was asked about is still current.
                if (self && entry && self->entry_ == entry)
                    self->showPanel(builder);
            });
        return;
    }
    showPanel(std::move(builder));
}

void ModuleScaffold::showPanel(PanelBuilder builder) {
    // A panel still open or leaving is replaced at once, without its exit.
    if (entry_) {
        entry_->hide();
        // Deferred, because the request for the new panel may come from a widget inside the old
        // one, whose handler is still running.
        entry_->deleteLater();
        entry_ = nullptr;
    }
    closing_ = false;
    ++panelSerial_;

    auto* entry = new QWidget(inner_);
    entry->setObjectName(QStringLiteral("panel-%1").arg(panelSerial_));
    entry_ = entry;
    entry->setGeometry(inner_->rect());
    QWidget* content = builder ? builder(entry, [this] { closePanel(); }) : nullptr;
    Column{Flex(1, content)}.applyTo(entry);
    // What the panel holds typed is asked about before anything closes it, also when its
    // content gave it no guard of its own.
    guardTypedInput(entry,
                    [self = QPointer<ModuleScaffold>(this), entry = QPointer<QWidget>(entry)] {
                        return self && entry && self->entry_ == entry && !self->closing_;
                    });
    // Called again now that the panel has a layout: the bottom margin for the reserved corner
    // could not be set before.
    placePanel();
    entry->show();
    entry->raise();
    cover(true);

    // Owned by the panel, so the motion goes when the panel is deleted.
    entryMotion_ = new kit::AnimationController(kPanelInMs, entry);
    entryMotion_->setReverseDuration(kPanelOutMs);
    kit::AnimationController* motion = entryMotion_;
    kit::SnapshotLayer::play(entry, motion, [entry, motion](double t) {
        const bool leaving = motion->status() == kit::AnimationController::Status::Reverse;
        const double v = leaving ? kit::easeInCubic(t) : kit::easeOutCubic(t);
        // The panel rises as it appears: at a height of 800 it starts 20 pixels low, and is 10
        // pixels low at v = 0.5.
        return kit::SnapshotFrame{v, 1.0, QPointF(0, (1.0 - v) * kPanelRise * entry->height())};
    });
    motion->forward();
}

// Closes without asking about unsaved input; dismissPanel is the way that asks. closing_ keeps a
// second call from starting the exit twice, while entry_ stays set until the exit ends.
void ModuleScaffold::closePanel() {
    if (!entry_ || closing_)
        return;
    closing_ = true;
    QWidget* entry = entry_;
    kit::AnimationController* motion = entryMotion_;
    cover(false);
    kit::SnapshotLayer::play(
        entry, motion,
        [entry, motion](double t) {
            // Anything but Forward counts as leaving, because the layer is set up before reverse()
            // is called and the status can still be the one the entrance ended with.
            const bool leaving = motion->status() != kit::AnimationController::Status::Forward;
            const double v = leaving ? kit::easeInCubic(t) : kit::easeOutCubic(t);
            return kit::SnapshotFrame{v, 1.0, QPointF(0, (1.0 - v) * kPanelRise * entry->height())};
        },
        true);
    connect(motion, &kit::AnimationController::dismissed, this, [this, entry] {
        // A panel opened during the exit has taken over entry_, and the old motion's end must not
        // close it.
        if (entry_ == entry)
            finishClosing();
    });
    motion->reverse();
}

void ModuleScaffold::dismissPanel() {
    if (!entry_ || closing_)
        return;
    kit::LeaveGuard::whenLeftWithin(
        entry_, [self = QPointer<ModuleScaffold>(this), entry = QPointer<QWidget>(entry_)] {
            if (self && entry && self->entry_ == entry)
                self->closePanel();
        });
}

void ModuleScaffold::finishClosing() {
    QWidget* entry = entry_;
    // The state is cleared before panelClosed goes out, so a slot may open a new panel at once.
    entry_ = nullptr;
    entryMotion_ = nullptr;
    closing_ = false;
    if (entry) {
        entry->hide();
        // This runs inside a signal of the motion, which is a child of the panel; deleting the
        // panel directly would destroy the sender in mid-signal.
        entry->deleteLater();
    }
    Q_EMIT panelClosed();
}

ModuleScaffold* ModulePanel::_host(const QWidget* context) {
    return dynamic_cast<ModuleScaffold*>(kit::PanelHost::nearest(context));
}

void ModulePanel::open(QWidget* context, PanelBuilder builder) {
    // Does nothing when the nearest panel host is missing or is not a ModuleScaffold.
    if (ModuleScaffold* frame = _host(context))
        frame->openPanel(std::move(builder));
}

void ModulePanel::close(QWidget* context) {
    kit::PanelHost::close(context);
}

bool ModulePanel::inside(const QWidget* context) {
    return kit::PanelHost::encloses(context);
}

}  // namespace vellutara
