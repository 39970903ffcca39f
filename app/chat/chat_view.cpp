/*
 * Draws the chat page from the controller's state: a spinner, a history error, a welcome or the
 * transcript, with the composer beneath. Each published state reaches sync(), which picks the
 * page, turns the messages into rows, updates the list from the difference with the previous rows,
 * and then decides on scrolling and the jump button. That order matters, since the later steps
 * read the page and rows set by the earlier ones. The list calls back into buildRow and bindRow,
 * which read rows_ by index, while scroll bar signals keep the near and far flags that steer
 * following and the button.
 */
#include "chat/chat_view.h"

#include "chat/activity_group.h"
#include "chat/chat_controller.h"
#include "chat/chat_input.h"
#include "chat/message_rows.h"
#include "chat/welcome_hero.h"
#include "controls/hoverable.h"
#include "controls/lucide_icon.h"
#include "controls/v_button.h"
#include "controls/v_spinner.h"
#include "core/box_shadow.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/test_env.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/easing.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int _jumpOffset = 10;
constexpr int _jumpIconPx = 17;
constexpr int _jumpFadeMs = 160;
constexpr int _jumpScaleMs = 180;
constexpr double _jumpHiddenScale = 0.6;
constexpr int _spinnerPx = 28;
constexpr int _errorIconPx = 36;

constexpr char32_t _errorIcon = 57463;
constexpr char32_t _jumpIcon = 57410;

// The list is told these numbers as each row's kind. bindRow casts a widget by its row's kind
// without checking, so each kind of row needs a number of its own.
enum RowKind { _userKind, _assistantKind, _activityKind, _liveKind };

int _kindIndex(TranscriptRow::Kind kind) {
    switch (kind) {
        case TranscriptRow::Kind::User:
            return _userKind;
        case TranscriptRow::Kind::Assistant:
            return _assistantKind;
        case TranscriptRow::Kind::Activity:
            return _activityKind;
        case TranscriptRow::Kind::Live:
            return _liveKind;
    }
    return _userKind;
}

// Gives null both for a null message and for one that isn't a chat text, so callers need one test.
// The kind is checked first because the static cast checks nothing.
std::shared_ptr<const ChatMsg> _asChat(const CMsgPtr& message) {
    if (!message || message->kind() != CMsg::Kind::Chat)
        return nullptr;
    return std::static_pointer_cast<const ChatMsg>(message);
}

// Grows while an answer streams: the length of the last message's text, or nothing.
QString _signature(const QList<CMsgPtr>& messages) {
    if (messages.isEmpty())
        return QString();
    const auto last = _asChat(messages.last());
    return last ? QString::number(last->content.size()) : QString();
}

QFont _font(double pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(weight);
    return font;
}

QLabel* _label(const QString& text, double pixelSize, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text);
    // Plain text keeps markup in a message visible as typed, where Qt's automatic detection could
    // render it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(_font(pixelSize, weight));
    return label;
}

// Paints a Lucide glyph centred in itself.
class GlyphBox : public QWidget {
public:
    GlyphBox(char32_t glyph, int size, std::function<QColor(const VTokens&)> colour)
        : glyph_(glyph), size_(size), colour_(std::move(colour)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLucide(painter, rect(), glyph_, size_, colour_(VThemeX::v(this)));
    }

private:
    char32_t glyph_;
    int size_;
    std::function<QColor(const VTokens&)> colour_;
};

}  // namespace

// Messages and items are compared by pointer, not by text. That is enough to notice a growing
// answer, because the controller puts a new ChatMsg in the list for each growth instead of
// changing the old one.
bool TranscriptRow::sameAs(const TranscriptRow& other) const {
    return kind == other.kind && identity == other.identity && message == other.message &&
           items == other.items && streaming == other.streaming && live == other.live &&
           lastItem == other.lastItem;
}

// Each chat message becomes a row of its own, and each unbroken run of other messages becomes a
// single Activity row. A user text, two tool items and an answer thus give three rows: User,
// Activity, Assistant. While loading, flags and perhaps a status row are added at the end.
std::vector<TranscriptRow> transcriptRows(const QList<CMsgPtr>& messages, bool isLoading) {
    std::vector<TranscriptRow> rows;
    QList<CMsgPtr> run;
    const auto closeRun = [&] {
        if (run.isEmpty())
            return;
        TranscriptRow row;
        row.kind = TranscriptRow::Kind::Activity;
        // The size is read before the push, so it is this row's own index: a run after one user
        // text is "a1". Appending messages later leaves the index of earlier rows alone, which
        // syncRows relies on to recognise them.
        row.identity = QStringLiteral("a") + QString::number(rows.size());
        row.items = std::move(run);
        // A moved-from list has no promised content, so it is emptied explicitly before the next
        // run is gathered.
        run = {};
        rows.push_back(std::move(row));
    };
    for (const CMsgPtr& message : messages) {
        // A null message is skipped without closing the run, so the items on both sides of it stay
        // in one group.
        if (!message)
            continue;
        const auto chat = _asChat(message);
        if (!chat) {
            run.push_back(message);
            continue;
        }
        closeRun();
        TranscriptRow row;
        row.kind = chat->role == QStringLiteral("user") ? TranscriptRow::Kind::User
                                                        : TranscriptRow::Kind::Assistant;
        // The index after the timestamp keeps two messages of the same millisecond apart.
        row.identity = QStringLiteral("m") + QString::number(chat->ts) + QLatin1Char('-') +
                       QString::number(rows.size());
        row.message = chat;
        rows.push_back(std::move(row));
    }
    // A run that reaches the end of the messages has no chat text after it to close it.
    closeRun();

    // Past this point rows has an entry, so messages has one too and last() below is valid.
    if (!isLoading || rows.empty())
        return rows;
    if (rows.back().kind == TranscriptRow::Kind::Assistant)
        rows.back().streaming = true;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->kind == TranscriptRow::Kind::Activity) {
            it->live = true;
            break;
        }
    }
    // The status row fills the time when no answer text is growing. After a user text it carries
    // no item; after a tool item it carries that item; after an assistant text it is left out, as
    // that row is already marked streaming.
    const CMsgPtr& last = messages.last();
    const auto lastChat = _asChat(last);
    if (!lastChat || lastChat->role == QStringLiteral("user")) {
        TranscriptRow status;
        status.kind = TranscriptRow::Kind::Live;
        // The name is fixed, so the status row is rebound while it keeps its index and is replaced
        // once an answer takes its place.
        status.identity = QStringLiteral("live");
        status.lastItem = lastChat ? nullptr : last;
        rows.push_back(std::move(status));
    }
    return rows;
}

// ---- ChatView -----------------------------------------------------------------------------

ChatView::ChatView(bool compact, QWidget* parent)
    : QWidget(parent),
      compact_(compact),
      area_(new QWidget),
      list_(new kit::LazyList),
      jumpShown_(new kit::AnimationController(_jumpScaleMs, this)),
      scroll_(new kit::AnimationController(kScrollMs, this)) {
    setAccessibleName(QStringLiteral("Chat"));
    list_->setObjectName(QStringLiteral("transcript"));
    list_->setAccessibleName(QStringLiteral("Conversazione"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    list_->viewport()->setAutoFillBackground(false);
    list_->setSpacing(0);
    list_->setEstimatedRowHeight(120);

    auto* spinner = new VSpinner(_spinnerPx);
    spinner_ = new QWidget;
    Column{Spacer(), Align(Qt::AlignHCenter, spinner), Spacer()}.applyTo(spinner_);

    error_ = new QWidget;
    error_->setObjectName(QStringLiteral("historyError"));
    auto* errorTitle =
        _label(QStringLiteral("Errore nel caricamento della conversazione"), 17, QFont::DemiBold);
    auto* errorText = _label(QString(), 14);
    errorText->setObjectName(QStringLiteral("historyErrorText"));
    auto* restart = new VButton(
        {.onPressed =
             [this] { kit::ProviderScope::of(this).notifier(chatControllerProvider).newChat(); },
         .label = QStringLiteral("Inizia una nuova chat")});
    auto* retry = new VButton({.keepLabel = true,
                               .onPressed =
                                   [this] {
                                       // The coroutine runs on after the task object is dropped;
                                       // nothing here waits for its result.
                                       QCoro::Task<> reading = kit::ProviderScope::of(this)
                                                                   .notifier(chatControllerProvider)
                                                                   .retryConversation();
                                       Q_UNUSED(reading);
                                   },
                               .label = QStringLiteral("Riprova"),
                               .icon = lucide::kRefreshCw,
                               .variant = VVariant::outline});
    Column{padding(24),
           spacing(10),
           Spacer(),
           Align(Qt::AlignHCenter, new GlyphBox(_errorIcon, _errorIconPx, tone::destructive)),
           errorTitle,
           errorText,
           Gap(4),
           Row{spacing(8), Spacer(), retry, restart, Spacer()},
           Spacer()}
        .applyTo(error_);
    const auto colourError = [errorTitle, errorText] {
        const VTokens& tokens = VThemeX::v(errorTitle);
        QPalette title = errorTitle->palette();
        title.setColor(QPalette::WindowText, tokens.foreground);
        errorTitle->setPalette(title);
        QPalette text = errorText->palette();
        text.setColor(QPalette::WindowText, tokens.mutedForeground);
        errorText->setPalette(text);
    };
    VThemeScope::watch(error_, colourError);

    // The stack shows one page at a time. The jump button is a child of the same area but not of
    // this layout, so placeOverlays positions it by hand.
    auto* stack = new QStackedLayout(area_);
    stack->setStackingMode(QStackedLayout::StackOne);
    stack->addWidget(spinner_);
    stack->addWidget(error_);
    stack->addWidget(list_);

    jump_ = new Hoverable(area_);
    jump_->setObjectName(QStringLiteral("jumpToBottom"));
    jump_->setAccessibleName(QStringLiteral("Vai in fondo"));
    // The widget is 16 pixels larger than the circle, which leaves 8 on each side for the shadow
    // and for the moment when the scale overshoots.
    jump_->setFixedSize(kJumpSize + 16, kJumpSize + 16);
    jump_->setAttribute(Qt::WA_TranslucentBackground);
    jump_->setBuilder([this](QPainter& painter, Hoverable& surface, bool hovered, bool) {
        const VTokens& tokens = VThemeX::v(&surface);
        const double shown = jumpShown_->value();
        // One controller of 180 ms drives both effects, and this factor makes the fade last 160.
        // Halfway, at 0.5, the opacity is 0.5 * 180 / 160 = 0.5625, and it is full from about 0.89
        // on; the clamp holds it there.
        const double opacity = std::clamp(shown * double(_jumpScaleMs) / _jumpFadeMs, 0.0, 1.0);
        if (opacity <= 0.0)
            return;
        // OutBack rises past 1 before it returns, so the circle grows from 0.6 to slightly over
        // its full size and then settles at 1.
        const double scale =
            _jumpHiddenScale +
            (1.0 - _jumpHiddenScale) * QEasingCurve(QEasingCurve::OutBack).valueForProgress(shown);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        const QPointF centre = QRectF(surface.rect()).center();
        // Moving the origin to the centre and back makes the circle scale about its middle, not
        // its top left corner.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        const QRectF circle(centre.x() - kJumpSize / 2.0, centre.y() - kJumpSize / 2.0, kJumpSize,
                            kJumpSize);
        paintBoxShadow(painter, circle, kJumpSize / 2.0, floatingShadow());
        painter.setPen(QPen(tokens.border, 1.0));
        painter.setBrush(tokens.popover);
        // The half pixel inset keeps the one pixel outline wholly inside the circle's bounds.
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        paintLucide(painter, circle, _jumpIcon, _jumpIconPx,
                    hovered ? tokens.foreground : tokens.mutedForeground);
    });
    jump_->setOnTap([this] { toBottom(true); });
    // The button starts out invisible, so it must not take clicks meant for the rows beneath it.
    // syncJump switches both settings together with the animation.
    jump_->setInteractive(false);
    jump_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(jumpShown_, &kit::AnimationController::valueChanged, jump_,
            qOverload<>(&QWidget::update));

    // The target is read again at each step, so rows added during the animation are still reached.
    // From 100 towards an end of 500, an eased 0.5 gives 300; if the end has grown to 700 by then,
    // it gives 400.
    connect(scroll_, &kit::AnimationController::valueChanged, this, [this](double) {
        const int target = list_->maximumScrollPosition();
        const double eased = kit::easeOutCubic(scroll_->value());
        list_->setScrollPosition(int(std::lround(scrollFrom_ + (target - scrollFrom_) * eased)));
    });
    connect(scroll_, &kit::AnimationController::completed, this, [this] { settleAtBottom(); });
    // The distance to the end changes when the user scrolls and also when content grows under a
    // still position, so both signals are needed.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScrolled(); });
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScrolled(); });

    // build and rebind index rows_ directly, so rows_ must be up to date before the list is told
    // of a change. kindOf checks its range, which covers a row the list still counts after rows_
    // has become shorter.
    list_->setRows({.build = [this](int row) { return buildRow(row); },
                    .rebind = [this](QWidget* widget, int row) { bindRow(widget, row); },
                    .kindOf =
                        [this](int row) {
                            return row < int(rows_.size()) ? _kindIndex(rows_[size_t(row)].kind)
                                                           : 0;
                        }},
                   0);

    composer_ = new ChatInput(compact_, this);
    composer_->setMaximumWidth(kColumnWidth);
    const int side = compact_ ? 12 : 20;
    const int bottom = compact_ ? 12 : 18;
    Column{Flex(1, area_),
           Row{padding(side, 0, side, bottom), Spacer(), Flex(1000, composer_), Spacer()}}
        .applyTo(this);

    // The chat is watched once the view stands in a provider scope: a page is built before
    // the router places it.
    if (kit::ProviderScope::find(this))
        watchChat();
}

// Called from the constructor and from each show, it subscribes once. The subscription is stored
// before sync() because sync() reads the state through it, and that first call shows the present
// state without waiting for a change.
void ChatView::watchChat() {
    if (watching_)
        return;
    watching_ = true;
    subscription_ = kit::ProviderScope::of(this).watch(chatControllerProvider, [this] { sync(); });
    sync();
}

ChatView::~ChatView() = default;

int ChatView::sidePadding(bool compact, int width) {
    if (compact)
        return 16;
    // Centres a column of kColumnWidth: a view 200 pixels wider gets 100 on each side, and a
    // narrower one keeps 20. From 1200 pixels wider on, the margin stays at 600 and the column
    // itself grows.
    return std::clamp((width - kColumnWidth) / 2, 20, 600);
}

void ChatView::showEvent(QShowEvent* event) {
    watchChat();
    QWidget::showEvent(event);
    // A widget can be shown many times, but the controller's start is asked for once per view.
    if (started_)
        return;
    started_ = true;
    QCoro::Task<> starting = startUp();
    Q_UNUSED(starting);
}

QCoro::Task<> ChatView::startUp() {
    // The view may be destroyed during the wait. The guarded pointer turns null then, and the
    // coroutine ends without going further.
    const QPointer<ChatView> self(this);
    auto& chat = kit::ProviderScope::of(this).notifier(chatControllerProvider);
    QCoro::Task<> init = chat.ensureInit();
    co_await std::move(init);
    if (!self)
        co_return;
    // If the variable is absent, the optional is empty and equals neither name, so no demo runs.
    const std::optional<QString> action = testEnv("VN_ACTION");
    if (action == QStringLiteral("livedemo"))
        chat.debugLiveDemo();
    else if (action == QStringLiteral("chatdemo"))
        chat.debugChatDemo();
}

void ChatView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int side = sidePadding(compact_, width());
    // The side margins are padding inside the list, so the list itself keeps the full width of the
    // area.
    list_->setPadding(QMargins(side, compact_ ? 18 : 28, side, 40));
    placeOverlays();
}

void ChatView::placeOverlays() {
    const QRect area = area_->rect();
    // The last term removes the 8 pixel border around the circle, so it is the circle, not its
    // larger widget, that ends _jumpOffset above the bottom.
    jump_->move(area.center().x() - jump_->width() / 2,
                area.bottom() - _jumpOffset - kJumpSize - (jump_->height() - kJumpSize) / 2);
    jump_->raise();
}

// The page comes first because syncJump, and toBottom when its timer fires, look at showing_. The
// rows follow, since a scroll makes sense only once the list knows about them.
void ChatView::sync() {
    const ChatState state = subscription_.read();
    syncArea(state);
    syncRows(state);
    decideScroll(state);
    syncJump();
}

void ChatView::syncJump() {
    const bool show = farFromBottom_ && showing_ == Showing::Transcript && !rows_.empty();
    // Both sync() and onScrolled() come here often; leaving when nothing changed keeps them from
    // restarting an animation that already runs the right way.
    if (show == jumpWanted_)
        return;
    jumpWanted_ = show;
    show ? jumpShown_->forward() : jumpShown_->reverse();
    jump_->setInteractive(show);
    jump_->setAttribute(Qt::WA_TransparentForMouseEvents, !show);
}

void ChatView::syncArea(const ChatState& state) {
    auto* stack = static_cast<QStackedLayout*>(area_->layout());
    // The order of the tests is the priority: loading hides an earlier error, an error hides the
    // messages, and the welcome needs an empty chat with neither.
    Showing showing = Showing::Transcript;
    if (state.historyLoading)
        showing = Showing::HistoryLoading;
    else if (state.historyError)
        showing = Showing::HistoryError;
    else if (state.messages.isEmpty())
        showing = Showing::Welcome;
    showing_ = showing;

    if (showing == Showing::HistoryError) {
        if (auto* text = error_->findChild<QLabel*>(QStringLiteral("historyErrorText")))
            text->setText(*state.historyError);
    }

    if (showing == Showing::Welcome) {
        auto& chat = kit::ProviderScope::of(this).notifier(chatControllerProvider);
        // Every new chat types the greeting again.
        const QString identity = QStringLiteral("welcome-") + state.sessionId.value_or(QString()) +
                                 QLatin1Char('-') + QString::number(chat.newChatCount());
        // The same identity keeps the widget, so an unrelated state change doesn't restart the
        // greeting. A different session or new chat count replaces it.
        if (!welcome_ || identity != welcomeIdentity_) {
            if (welcome_) {
                stack->removeWidget(welcome_);
                // Deletion is deferred because the state change that leads here may come from a
                // callback this widget is still running.
                welcome_->deleteLater();
            }
            welcomeIdentity_ = identity;
            welcome_ = new WelcomeHero(
                compact_,
                [this](const QString& text) {
                    QCoro::Task<> sending = kit::ProviderScope::of(this)
                                                .notifier(chatControllerProvider)
                                                .send({.text = text});
                    Q_UNUSED(sending);
                },
                area_);
            welcome_->setObjectName(QStringLiteral("welcome"));
            stack->addWidget(welcome_);
        }
    } else if (welcome_) {
        stack->removeWidget(welcome_);
        welcome_->deleteLater();
        welcome_ = nullptr;
        welcomeIdentity_.clear();
    }

    switch (showing) {
        case Showing::HistoryLoading:
            stack->setCurrentWidget(spinner_);
            break;
        case Showing::HistoryError:
            stack->setCurrentWidget(error_);
            break;
        case Showing::Welcome:
            stack->setCurrentWidget(welcome_);
            break;
        case Showing::Transcript:
            stack->setCurrentWidget(list_);
            break;
    }
    // A page added or made current can end up above its siblings, so the button is put back on
    // top.
    jump_->raise();
}

void ChatView::syncRows(const ChatState& state) {
    std::vector<TranscriptRow> next = transcriptRows(state.messages, state.isLoading);
    const std::vector<TranscriptRow> previous = std::move(rows_);
    // The new rows are in place before any call on the list, whose callbacks read them.
    rows_ = std::move(next);

    // Rows keep their identity while a conversation grows: rebind only those that changed,
    // and add or drop at the end. A row whose identity moved is a new row from there on.
    const size_t common = std::min(previous.size(), rows_.size());
    size_t same = 0;
    // Counts the leading rows that are still the same ones. From user, activity, status to user,
    // activity, answer it stops at 2: the activity row is rebound if it changed, the status is
    // removed and the answer is inserted at 2.
    while (same < common && previous[same].identity == rows_[same].identity &&
           previous[same].kind == rows_[same].kind)
        ++same;
    // When not even the first row matches, this is another conversation or an emptied one. The
    // group memories go too, because an identity such as "a1" could occur again in it.
    if (same == 0 && !previous.empty()) {
        groups_.clear();
        list_->reset(int(rows_.size()));
        return;
    }
    for (size_t row = 0; row < same; ++row) {
        if (!previous[row].sameAs(rows_[row]))
            list_->updateRows(int(row), 1);
    }
    // Rows are removed before others are inserted, so the index same is the list's end when the
    // new ones go in.
    if (same < previous.size())
        list_->removeRows(int(same), int(previous.size() - same));
    if (same < rows_.size())
        list_->insertRows(int(same), int(rows_.size() - same));
    // Groups of rows gone are forgotten.
    for (auto it = groups_.begin(); it != groups_.end();) {
        const bool kept = std::any_of(rows_.begin(), rows_.end(), [&](const TranscriptRow& row) {
            return row.identity == it.key();
        });
        it = kept ? std::next(it) : groups_.erase(it);
    }
}

QWidget* ChatView::buildRow(int row) {
    QWidget* widget = nullptr;
    switch (rows_[size_t(row)].kind) {
        case TranscriptRow::Kind::User:
            widget = new UserBubble(compact_);
            break;
        case TranscriptRow::Kind::Assistant:
            widget = new AssistantMessage;
            break;
        case TranscriptRow::Kind::Activity:
            widget = new ActivityGroup;
            break;
        case TranscriptRow::Kind::Live: {
            // The status widget calls this function when it likes, possibly once the view is gone;
            // it then gets no start time.
            const QPointer<ChatView> self(this);
            widget = new LiveStatus([self]() -> std::optional<QDateTime> {
                if (!self)
                    return std::nullopt;
                return kit::ProviderScope::of(self)
                    .notifier(chatControllerProvider)
                    .turnStartedAt();
            });
            break;
        }
    }
    // A new widget is filled by the same code as a reused one, so the two can't drift apart.
    bindRow(widget, row);
    return widget;
}

void ChatView::bindRow(QWidget* widget, int row) {
    const TranscriptRow& data = rows_[size_t(row)];
    switch (data.kind) {
        case TranscriptRow::Kind::User:
            static_cast<UserBubble*>(widget)->setMessage(data.message);
            break;
        case TranscriptRow::Kind::Assistant:
            static_cast<AssistantMessage*>(widget)->setMessage(data.message, data.streaming);
            break;
        case TranscriptRow::Kind::Activity: {
            // The memory belongs to the view, keyed by the row's identity, and is shared with the
            // widget. A group whose widget is built again is therefore bound to the same memory.
            std::shared_ptr<ActivityGroupMemory>& memory = groups_[data.identity];
            if (!memory)
                memory = std::make_shared<ActivityGroupMemory>();
            static_cast<ActivityGroup*>(widget)->bind(data.items, data.live, memory);
            break;
        }
        case TranscriptRow::Kind::Live:
            static_cast<LiveStatus*>(widget)->setItem(data.lastItem);
            break;
    }
}

void ChatView::decideScroll(const ChatState& state) {
    const qsizetype count = state.messages.size();
    const QString signature = _signature(state.messages);
    // Growth is followed step by step; only a jump from nothing to two or more messages counts as
    // a whole conversation. Going from 0 to 1 is a first message and scrolls smoothly, while going
    // from 0 to 12 moves to the end without animation.
    if (seenCount_ > 0 || count <= 1) {
        if (count != seenCount_ || signature != seenSignature_) {
            seenCount_ = count;
            seenSignature_ = signature;
            const auto last = count > 0 ? _asChat(state.messages.last()) : nullptr;
            // The user's own message scrolls down wherever the list stands. Anything else, such as
            // a growing answer, follows only a reader who is near the end.
            toBottom(last && last->role == QStringLiteral("user"));
        }
        return;
    }
    // A conversation that arrives whole is shown at its end at once.
    seenCount_ = count;
    seenSignature_ = signature;
    QTimer::singleShot(0, this, [this] { jumpToBottom(); });
}

void ChatView::toBottom(bool forced) {
    // After the frame: the new content is laid out, so the end includes it.
    QTimer::singleShot(0, this, [this, forced] {
        // Checked when the timer fires, as the page or the rows may have changed since the call.
        if (showing_ != Showing::Transcript || list_->rowCount() == 0)
            return;
        if (!forced && !nearBottom_)
            return;
        // The start is stored before the animation runs, because its handler interpolates from it.
        // A restart during streaming continues from the current position.
        scrollFrom_ = list_->scrollPosition();
        scroll_->forward(0.0);
    });
}

void ChatView::jumpToBottom() {
    if (showing_ != Showing::Transcript)
        return;
    // An animation still running would set an intermediate position at its next step and pull the
    // list away from the end.
    scroll_->stop();
    settleAtBottom();
}

void ChatView::settleAtBottom() {
    // Rows come into view measured, not estimated: the end moves until the last ones are.
    for (int pass = 0; pass < 8; ++pass) {
        const int end = list_->maximumScrollPosition();
        list_->setScrollPosition(end);
        if (list_->maximumScrollPosition() == end)
            break;
    }
}

// The near flag decides whether new content is followed, the far flag whether the button shows.
// Most scroll steps change neither and end early.
void ChatView::onScrolled() {
    const int distance = list_->maximumScrollPosition() - list_->scrollPosition();
    const bool near = distance < kNearBottomPx;
    const bool far = distance > kFarFromBottomPx;
    if (near == nearBottom_ && far == farFromBottom_)
        return;
    nearBottom_ = near;
    farFromBottom_ = far;
    syncJump();
}

}  // namespace vellutara
