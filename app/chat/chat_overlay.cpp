/*
 * Floats a round chat button and a drawer with a compact chat over a parent widget. The chat
 * controller's state is the source of truth: taps, the panel's buttons and the poll call the
 * controller, and a change comes back through the watch to ChatOverlay::sync(), which sets the
 * button, the poll timer, the panel and, last, the geometry and mask. The location given to
 * setLocation() takes part too, since both button and drawer stay away on the chat page. While the
 * drawer is open, a poll also reads navigation hints and may send the router to another page.
 */
#include "chat/chat_overlay.h"

#include "chat/chat_colours.h"
#include "chat/chat_controller.h"
#include "chat/chat_view.h"
#include "chat/message_rows.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "controls/v_icon_button.h"
#include "controls/v_select.h"
#include "core/box_shadow.h"
#include "core/chat_api.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/squircle.h"
#include "core/test_env.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/clock_timer.h"
#include "kit/easing.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "kit/reserved_corner.h"
#include "kit/router.h"
#include "kit/snapshot_animation.h"
#include "state/shared_state.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

using namespace kit::tree;

constexpr int _pressMs = 120;
// Both scales are relative to the button's normal size, not to each other: a full press ends at
// 0.93 with or without hover.
constexpr double _hoverScale = 1.06;
constexpr double _pressScale = 0.93;
// The panel grows from 0.94 to full size when opening and shrinks to 0.95 when closing, so the two
// directions are not mirror images.
constexpr double _openFrom = 0.94;
constexpr double _closeTo = 0.95;
constexpr char32_t _newChatIcon = lucide::kEdit;
constexpr double _avatarSize = 30.0;

// The drawer's fill: the card colour over the page colour, so nothing shows through.
QColor _opaqueCardFill(const VTokens& tokens) {
    const QColor card = tokens.card;
    const QColor page = tokens.background;
    const double alpha = card.alphaF();
    QColor fill;
    // Each channel is blended by the card's alpha, and the result has alpha 1. A card red of 1.0
    // at alpha 0.8 over a page red of 0.5 gives 1.0 * 0.8 + 0.5 * 0.2 = 0.9.
    fill.setRgbF(card.redF() * alpha + page.redF() * (1 - alpha),
                 card.greenF() * alpha + page.greenF() * (1 - alpha),
                 card.blueF() * alpha + page.blueF() * (1 - alpha), 1.0);
    return fill;
}

}  // namespace

// ---- ChatFab ------------------------------------------------------------------------------

ChatFab::ChatFab(QWidget* parent)
    : Hoverable(parent),
      turn_(new SpringValue(0.0, VSpring::smooth, this)),
      hover_(new kit::AnimationController(_pressMs, this)),
      press_(new kit::AnimationController(_pressMs, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Apri la chat"));
    setFixedSize(sizeHint());
    // The three animated values only ask for a repaint; paintEvent() reads them afresh through
    // turn(), scale() and hover_, so no drawing state has to be kept in step with them.
    connect(turn_, &SpringValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(hover_, &kit::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(press_, &kit::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &Hoverable::hoveredChanged, this,
            [this](bool hovered) { hovered ? hover_->forward() : hover_->reverse(); });
    connect(this, &Hoverable::pressedChanged, this,
            [this](bool pressed) { pressed ? press_->forward() : press_->reverse(); });
}

ChatFab::~ChatFab() = default;

// sync() calls this on every state change, so an unchanged value returns before the spring, the
// accessible name or the painting is touched.
void ChatFab::setOpen(bool open) {
    if (open == open_)
        return;
    open_ = open;
    setAccessibleName(open ? QStringLiteral("Chiudi la chat") : QStringLiteral("Apri la chat"));
    turn_->setTarget(open ? 1.0 : 0.0);
    update();
}

double ChatFab::turn() const {
    return turn_->value();
}

// Hover sets the starting size and the press blends from there to _pressScale. Fully hovered and
// half pressed gives 1.06 + (0.93 - 1.06) * 0.5 = 0.995, so pressing during a hover animation
// causes no jump.
double ChatFab::scale() const {
    const double hovered = 1.0 + (_hoverScale - 1.0) * hover_->value();
    return hovered + (_pressScale - hovered) * press_->value();
}

// The widget is larger than the visible button by kShadowRoom on every side, because the shadow is
// painted inside the widget's own bounds. Code that positions the button must subtract that
// margin, as ChatOverlay::placeChildren() does.
QRectF ChatFab::circle() const {
    return QRectF(kShadowRoom, kShadowRoom, kDiameter, kDiameter);
}

QSize ChatFab::sizeHint() const {
    return QSize(kDiameter + 2 * kShadowRoom, kDiameter + 2 * kShadowRoom);
}

void ChatFab::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = circle().center();
    // Moving the origin to the centre and back makes the scale and the rotation act about the
    // middle of the circle instead of the widget's top left corner.
    painter.translate(centre);
    painter.scale(scale(), scale());
    painter.rotate(qRadiansToDegrees(kQuarterTurn * turn()));
    painter.translate(-centre);

    const double hovered = hover_->value();
    const QColor shadow = mix(QColor::fromRgba(chat_colours::kFabShadow),
                              QColor::fromRgba(chat_colours::kFabShadowHovered), hovered);
    paintBoxShadow(painter, circle(), kDiameter / 2.0,
                   {shadow, QPointF(0, 6 + 2 * hovered), 18 + 8 * hovered, 0});

    QLinearGradient gradient(circle().topLeft(), circle().bottomRight());
    const QList<qreal> stops = tokens.buttonStops();
    // Bounded by both lists, so a gradient with more colours than stops, or the reverse, is not
    // read past its end.
    for (int i = 0; i < tokens.buttonGradient.size() && i < stops.size(); ++i)
        gradient.setColorAt(stops[i], tokens.buttonGradient[i]);
    painter.setPen(QPen(QColor::fromRgba(chat_colours::kFabRing), 1.0));
    painter.setBrush(gradient);
    // The half-pixel inset keeps the one-pixel ring, which is drawn centred on the outline, inside
    // the circle.
    painter.drawEllipse(circle().adjusted(0.5, 0.5, -0.5, -0.5));

    // The icon turns with the button back to upright at either end.
    painter.resetTransform();
    painter.translate(centre);
    painter.scale(scale(), scale());
    // The glyph switches as soon as open_ does, while the turn still lags behind. On opening, the
    // close glyph therefore starts at -90 degrees and rises to 0; on closing, the chat glyph
    // starts near 90 and falls to 0.
    painter.rotate(qRadiansToDegrees(kQuarterTurn * turn()) - (open_ ? 90.0 : 0.0));
    painter.translate(-centre);
    const QRectF iconBox(centre.x() - 10, centre.y() - 10, 20, 20);
    paintLucide(painter, iconBox, open_ ? kCloseIcon : kChatIcon, 20,
                QColor::fromRgba(chat_colours::kFabIcon));
}

// ---- ChatDrawerPanel ----------------------------------------------------------------------

ChatDrawerPanel::ChatDrawerPanel(std::function<void()> onNewChat, std::function<void()> onClose,
                                 QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Chat"));
    auto* title = new QLabel(QStringLiteral("Chat"));
    title->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    conversations_ =
        new VSelect({.placeholder = QStringLiteral("Chat precedenti"), .menuMaxHeight = 320.0});
    conversations_->setObjectName(QStringLiteral("previousChats"));
    conversations_->setOnChanged([this](const QVariant& value) {
        // The select keeps no value: it is a way into a past conversation, not a setting.
        conversations_->setValue(QVariant());
        // A QCoro task starts at once and runs on after its Task object is destroyed, so the local
        // needs no keeping.
        QCoro::Task<> opening = kit::ProviderScope::of(this)
                                    .notifier(chatControllerProvider)
                                    .openConversation(value.toString());
        Q_UNUSED(opening);
    });
    // Hidden until syncConversations() finds at least one conversation to offer.
    conversations_->hide();
    newChat_ = new VIconButton({.icon = _newChatIcon,
                                .onPressed = std::move(onNewChat),
                                .tooltip = QStringLiteral("Nuova chat"),
                                .size = 32});
    close_ = new VIconButton({.icon = ChatFab::kCloseIcon,
                              .onPressed = std::move(onClose),
                              .tooltip = QStringLiteral("Chiudi"),
                              .size = 32});
    chat_ = new ChatView(/*compact=*/true, this);

    const int room = shadowRoom();
    // The outer padding repeats the shadow room that paintEvent() takes off the widget's
    // rectangle, so the contents line up with the painted card and not with the widget's edge.
    Column{padding(room, room + 12, room, room), spacing(6),
           Row{padding(14, 0, 14, 0), spacing(10), new AiAvatar(int(_avatarSize)), title,
               Flex(1, Align(Qt::AlignVCenter, conversations_)), newChat_, close_},
           Flex(1, chat_)}
        .applyTo(this);

    // The subscription must be stored before syncConversations() runs, because that method reads
    // the list through it.
    conversationList_ = kit::ProviderScope::of(this).watch(chatConversationsProvider,
                                                           [this] { syncConversations(); });
    syncConversations();

    // Coloured once shown under its scope, and again whenever the tokens change.
    const auto colourTitle = [title] {
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, VThemeX::v(title).foreground);
        title->setPalette(palette);
        title->update();
    };
    VThemeScope::watch(title, colourTitle);
    // Kept so that showEvent() can colour the title again, when the panel sits under its theme
    // scope.
    colourTitle_ = colourTitle;
}

void ChatDrawerPanel::syncConversations() {
    const kit::AsyncValue<std::vector<ChatConversation>> list = conversationList_.read();
    // Left out while the list is empty, still loading or failed.
    const bool shown =
        !list.isLoading() && !list.hasError() && list.value() && !list.value()->empty();
    if (shown) {
        QList<VSelectItem> items;
        for (const ChatConversation& conversation : *list.value()) {
            // The id becomes the item's value, which the select's change handler passes to
            // openConversation(); the title is only its label.
            items.push_back({conversation.id, conversation.title.isEmpty()
                                                  ? QStringLiteral("Senza titolo")
                                                  : conversation.title});
        }
        conversations_->setItems(items);
    }
    conversations_->setVisible(shown);
}

// Rounded up so that a fractional reach is not clipped: 23.2 becomes 24. The layout, the painting
// and ChatOverlay::placeChildren() all rely on this same number, so the margin must be changed
// here and not in one of them.
int ChatDrawerPanel::shadowRoom() {
    return int(std::ceil(shadowReach(floatingShadow())));
}

void ChatDrawerPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (colourTitle_)
        colourTitle_();
}

void ChatDrawerPanel::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int room = shadowRoom();
    const QRectF card = QRectF(rect()).adjusted(room, room, -room, -room);
    paintBoxShadow(painter, card, kRadius, floatingShadow(), ShadowCorners::Squircle);
    const QPainterPath outline = squircle(card, kRadius);
    painter.fillPath(outline, _opaqueCardFill(tokens));
    painter.setPen(QPen(tokens.border, 1.0));
    painter.drawPath(outline);
}

// ---- ChatOverlay --------------------------------------------------------------------------

ChatOverlay::ChatOverlay(QString location, bool showButton, QWidget* parent)
    : QWidget(parent),
      location_(std::move(location)),
      showButton_(showButton),
      panelMotion_(new kit::AnimationController(kScaleMs, this)),
      pollTimer_(std::make_unique<kit::ClockTimer>()),
      hideTimer_(std::make_unique<kit::ClockTimer>()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    button_ = new ChatFab(this);
    button_->setOnTap([this] {
        auto& chat = kit::ProviderScope::of(this).notifier(chatControllerProvider);
        if (chatState().drawerOpen) {
            chat.setDrawerOpen(false);
        } else {
            chat.openDrawerFor(moduleKey());
        }
    });
    // The parent must not be null: its size is followed through this filter, and its provider
    // scope supplies the state.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    // sync() reads the state through subscription_ and uses button_, so both have to be set before
    // the first call below.
    subscription_ =
        kit::ProviderScope::of(parent).watch(chatControllerProvider, [this] { sync(); });
    sync();
    raise();
}

ChatOverlay::~ChatOverlay() = default;

void ChatOverlay::setLocation(const QString& location) {
    if (location == location_)
        return;
    location_ = location;
    sync();
}

// The slash in the prefix keeps similar names apart: "/chat" and "/chat/12" match, "/chats" does
// not.
bool ChatOverlay::isChatLocation(const QString& location) {
    return location == QStringLiteral("/chat") || location.startsWith(QStringLiteral("/chat/"));
}

// Gives the first path segment: "/mail/inbox?id=3" becomes "mail", and "/" gives an empty key.
QString ChatOverlay::moduleKeyOf(const QString& location) {
    // The path alone: a query or fragment is no part of the module.
    const QString path = location.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.first();
}

bool ChatOverlay::isChatPage() const {
    return isChatLocation(location_);
}

QString ChatOverlay::moduleKey() const {
    return moduleKeyOf(location_);
}

ChatState ChatOverlay::chatState() const {
    return subscription_.read();
}

// The controller's drawerOpen flag may stay set on the chat page. The drawer is merely held back
// there and comes back when the location changes to another page.
bool ChatOverlay::isOpen() const {
    return chatState().drawerOpen && !isChatPage();
}

bool ChatOverlay::isPolling() const {
    return pollTimer_->isActive();
}

// The width follows the window, the position and height follow the overlay. Below kWideWindow the
// card fills the window but for kEdge on each side: with a kEdge of 16, a 400 wide window gives
// 368. The height stops at zero in a very low window.
QRect ChatOverlay::panelCardRect(int windowWidth) const {
    const int w = windowWidth >= kWideWindow ? kPanelWidth : windowWidth - 2 * kEdge;
    const int h = std::max(0, height() - kEdge - kBottomClearance);
    return QRect(width() - kEdge - w, kEdge, w, h);
}

// Safe to repeat: the button, poll and panel steps compare with what is already in place.
// placeChildren() comes last because the mask it builds depends on the button's visibility and on
// whether a panel exists.
void ChatOverlay::sync() {
    const ChatState state = chatState();
    const bool open = state.drawerOpen && !isChatPage();

    button_->setVisible(showButton_ && !isChatPage());
    button_->setOpen(state.drawerOpen);

    if (open) {
        auto& chat = kit::ProviderScope::of(this).notifier(chatControllerProvider);
        if (chat.currentModule() != moduleKey()) {
            // Deferred because sync() can run inside the controller's own change notification, and
            // moduleChanged() would call back into the controller from there. By the time it runs
            // the drawer may have closed or the page changed, so both are read again.
            QTimer::singleShot(0, this, [this] {
                auto& controller = kit::ProviderScope::of(this).notifier(chatControllerProvider);
                if (isOpen())
                    controller.moduleChanged(moduleKey());
            });
        }
    }
    if (!hookDone_ && testEnv("VN_ACTION") == QStringLiteral("drawer")) {
        // Set before the call is queued, so that later syncs do not open the drawer again after
        // the user closes it.
        hookDone_ = true;
        QTimer::singleShot(0, this, [this] {
            kit::ProviderScope::of(this)
                .notifier(chatControllerProvider)
                .openDrawerFor(moduleKey());
        });
    }
    syncPoll(open);
    syncPanel(open);
    placeChildren();
}

// A running timer is left alone, so frequent state changes do not keep pushing the next tick back.
// The first poll comes kPollMs after opening.
void ChatOverlay::syncPoll(bool open) {
    if (open && !pollTimer_->isActive()) {
        pollTimer_->start(kPollMs, [this] { poll(); });
    } else if (!open && pollTimer_->isActive()) {
        pollTimer_->stop();
    }
}

void ChatOverlay::poll() {
    // Each tick schedules the next one while the drawer stays open.
    pollTimer_->start(kPollMs, [this] { poll(); });
    kit::ProviderScope::of(this).notifier(chatControllerProvider)._pollData();
    QCoro::Task<> following = followNavigationHint();
    Q_UNUSED(following);
}

QCoro::Task<> ChatOverlay::followNavigationHint() {
    // One read at a time: one that hangs is left to its time-out rather than joined by
    // another at every tick.
    if (readingHint_)
        co_return;
    readingHint_ = true;
    // The overlay can be destroyed while the answer is awaited, so no member may be touched after
    // the co_await until this pointer has been checked.
    const QPointer<ChatOverlay> self(this);
    Json answer;
    try {
        const auto api = kit::ProviderScope::of(this).read(chatApiProvider);
        QCoro::Task<Json> reading = api->suggerimentoNavigazione();
        answer = co_await std::move(reading);
    } catch (const std::exception&) {
        // A failed read is dropped quietly, but the flag must be cleared or no later tick would
        // read again.
        if (self)
            readingHint_ = false;
        co_return;
    }
    if (!self)
        co_return;
    // Cleared before the answer is examined, so that each early return below leaves the next tick
    // free to read. The expected shape is an object whose "hint" is an object with a non-null
    // "path".
    readingHint_ = false;
    if (!answer.is_object())
        co_return;
    const auto hint = answer.find("hint");
    if (hint == answer.end() || !hint->is_object())
        co_return;
    const auto path = hint->find("path");
    if (path == hint->end() || path->is_null())
        co_return;
    kit::Router* router = kit::Router::of(this);
    const QString target = jsonText(*path);
    // Only a page of this application: never an address the service made up.
    if (!router || !router->knows(target))
        co_return;
    const QString module = moduleKeyOf(target);
    // Only once the page is really left (a page holding unsaved input may keep the user).
    router->go(target, [self, module] {
        // The target's module is compared with the one current when the router calls back. Going
        // from "/mail/inbox" to "/mail/4" keeps the key "mail", so the controller is not told.
        if (self && module != self->moduleKey()) {
            // The assistant sent the user there: the conversation that did so goes along.
            kit::ProviderScope::of(self).notifier(chatControllerProvider).followedTo(module);
        }
    });
}

void ChatOverlay::syncPanel(bool open) {
    if (open) {
        // A pending removal from an earlier close would otherwise delete the panel that is being
        // reopened.
        hideTimer_->stop();
        if (!panel_) {
            auto* panel = new ChatDrawerPanel(
                [this] { kit::ProviderScope::of(this).notifier(chatControllerProvider).newChat(); },
                [this] {
                    kit::ProviderScope::of(this)
                        .notifier(chatControllerProvider)
                        .setDrawerOpen(false);
                },
                this);
            // Stored first because placeChildren() positions the panel through panel_, and it
            // should have its geometry before it is shown.
            panel_ = panel;
            placeChildren();
            panel->show();
            panelMotion_->setValue(0.0);
            animatePanel(true);
        } else if (closing_) {
            // Reopened before the removal was due: the same panel turns round, and the chat view
            // inside it is kept.
            animatePanel(true);
        }
        return;
    }
    // closing_ makes this run once per close; without it every sync during the closing animation
    // would restart the animation and the removal timer.
    if (panel_ && !closing_) {
        animatePanel(false);
        hideTimer_->start(kHideMs, [this] {
            if (panel_)
                panel_->deleteLater();
            panel_ = nullptr;
            closing_ = false;
            // The mask still covers the panel's area until now; rebuilding it gives that area back
            // to the page below.
            updateMask();
        });
    }
}

void ChatOverlay::animatePanel(bool opening) {
    // frameAt reads closing_ each time it is called, so the flag has to be set before the
    // animation is played.
    closing_ = !opening;
    const auto frameAt = [this](double value) {
        kit::SnapshotFrame frame;
        frame.origin = QPointF(1.0, 1.0);
        // value runs 0 → 1 over the scale's duration; the fade is done a little sooner.
        const double fadeShare = double(kScaleMs) / kFadeMs;
        if (!closing_) {
            frame.opacity = kit::easeOutCubic(value * fadeShare);
            frame.scale = _openFrom + (1.0 - _openFrom) * kit::easeOutCubic(value);
        } else {
            // Closing runs value from 1 to 0, so it is turned round to make the quick part of the
            // easing come first here too. At value 0.5 the eased share is 0.875 and the scale 1 -
            // 0.05 * 0.875, about 0.956.
            const double gone = 1.0 - value;
            frame.opacity = 1.0 - kit::easeOutCubic(gone * fadeShare);
            frame.scale = 1.0 - (1.0 - _closeTo) * kit::easeOutCubic(gone);
        }
        return frame;
    };
    if (panel_ && !panel_->isHidden() && panelMotion_->isAnimating())
        panelMotion_->stop();
    kit::SnapshotLayer::play(panel_, panelMotion_, frameAt, /*hideAtZero=*/true);
    opening ? panelMotion_->forward() : panelMotion_->reverse();
}

void ChatOverlay::placeChildren() {
    // Setting the geometry can lead back here through resizeEvent(); the comparison ends that
    // round once the sizes agree.
    if (QWidget* area = parentWidget(); area && geometry() != area->rect())
        setGeometry(area->rect());
    const QSize fab = button_->sizeHint();
    // Taking off the shadow room puts the visible circle, not its larger widget, kEdge away from
    // the right and bottom edges.
    const int inset = kEdge - ChatFab::kShadowRoom;
    button_->move(width() - fab.width() - inset, height() - fab.height() - inset);
    if (panel_) {
        const QRect card = panelCardRect(window()->width());
        const int room = ChatDrawerPanel::shadowRoom();
        // The inverse of the inset in ChatDrawerPanel::paintEvent(): the widget grows by the
        // shadow room so that the painted card lands exactly on the computed rectangle.
        panel_->setGeometry(card.adjusted(-room, -room, room, room));
    }
    updateMask();
}

QSize ChatOverlay::keptCorner() {
    const int side = kEdge + ChatFab::kDiameter + kCornerGap;
    return {side, side};
}

void ChatOverlay::updateMask() {
    QRegion region;
    // isVisibleTo() tells whether the button would show if the overlay did. isVisible() would be
    // false while the overlay is hidden, and the overlay could then not bring itself back.
    const bool buttonShown = button_->isVisibleTo(this);
    kit::ReservedCorner::reserve(parentWidget(), buttonShown ? keptCorner() : QSize());
    if (buttonShown)
        region += button_->geometry();
    if (panel_)
        region += panel_->geometry();
    // The overlay spans the whole parent, and the mask confines its painting and mouse input to
    // the button and panel. With nothing to show it is hidden instead, since an empty region in Qt
    // removes the mask and the overlay would cover the page.
    setVisible(!region.isEmpty());
    if (!region.isEmpty())
        setMask(region);
}

bool ChatOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Only observes the parent's resize; the event is passed on so that the parent still handles
    // it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeChildren();
    return QWidget::eventFilter(watched, event);
}

void ChatOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

}  // namespace vellutara
