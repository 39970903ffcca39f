/*
 * Draws the sidebar's inner parts and feeds them with data. The brand row, the chat section and
 * the company card take the open fraction through setT and derive their sizes and opacities from
 * it. Provider data is looked up through the widget tree, so subscriptions start when a part is
 * shown or expanded, not in a constructor. In the chat section a notice lands in latest_,
 * rebuildArea compares it with what the rows were built from, and the areaHeight_ spring then
 * carries the area to the new height through applyAreaHeight. Requests and dialogs run as
 * coroutines that nobody awaits, so they hold copies of what they need.
 */
#include "layout/sidebar_parts.h"

#include "controls/brand_icon_tile.h"
#include "controls/lucide_icon.h"
#include "core/chat_api.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "layout/app_sidebar_panel.h"
#include "layout/side_menu_button.h"
#include "layout/sidebar_colours.h"
#include "models/app_error.h"
#include "models/session.h"
#include "state/auth_provider.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellutara::sidebar {

namespace {

using namespace kit::tree;

constexpr char32_t kChatIcon = lucide::kMessageSquare;
constexpr char32_t kChevronIcon = lucide::kChevronRight;
constexpr char32_t kNewChatIcon = lucide::kPlus;
constexpr char32_t kSettingsIcon = lucide::kSettings;
constexpr char32_t kDeleteIcon = lucide::kTrash2;
constexpr char32_t kBuildingIcon = lucide::kBuilding2;
constexpr char32_t kUpDownIcon = lucide::kChevronsUpDown;

// Keeps a ramp within the range an opacity accepts. The ramps below leave it at both ends: (t -
// 0.3) / 0.7 is about -0.43 at t = 0, and a hover spring may pass its target.
double partProgress(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// Fractional sizes (13.5, 11.5) keep their size through the point size, at the usual DPI.
constexpr double kFractionDpi = 96.0;

// The indented block of the chat section, with its line along the left side.
class SectionBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The line is 1 px wide at x = 16. The rows built in rebuildArea start at 16 + 1 + 8 = 25,
        // so they clear the line by 8 px; change both together.
        painter.fillRect(QRectF(16.0, 4.0, 1.0, std::max(0, height() - 4)),
                         VThemeScope::of(this).surfaceBorder);
    }
};

// Not awaited: the sidebar goes on working while the service answers, and a second press sends
// a second request.
QCoro::Task<> _deleteConversation(QPointer<QWidget> context, std::shared_ptr<const ChatApi> api,
                                  QString id) {
    // The parameters are taken by value because the coroutine outlives the call that starts it:
    // its frame keeps the service and the id alive until the answer comes.
    try {
        co_await api->eliminaConversazione(id);
    } catch (const std::exception&) {
        // A failed deletion leaves the list as it is; its next refresh shows the service.
        co_return;
    }
    // The widget may have been destroyed while the request was running, so the guarded pointer is
    // tested after the wait, before the provider scope is searched from it.
    if (!context)
        co_return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(context))
        refreshSidebarConversations(*container);
}

QCoro::Task<> _openSettings(QPointer<QWidget> context,
                            std::shared_ptr<const SidebarActions> actions) {
    // The shared pointer held in this coroutine's frame keeps the actions alive for as long as the
    // dialog is open, even if the caller has dropped its own copy.
    if (!context)
        co_return;
    QCoro::Task<> dialog = actions->showChatSettings(context);
    co_await std::move(dialog);
}

QCoro::Task<> _openPicker(QPointer<QWidget> context,
                          std::shared_ptr<const SidebarActions> actions) {
    if (!context)
        co_return;
    QCoro::Task<> dialog = actions->showCompanyPicker(context);
    co_await std::move(dialog);
}

// Both arguments live in the coroutine's frame until the opening has finished, so the row that was
// tapped may disappear in the meantime.
QCoro::Task<> _open(std::shared_ptr<const SidebarActions> actions, QString id) {
    QCoro::Task<> opening = actions->openConversation(id);
    co_await std::move(opening);
}

}  // namespace

// ---- Brand row ---------------------------------------------------------------------------

BrandRow::BrandRow(double t, QWidget* parent)
    : QWidget(parent), t_(t), tile_(new BrandIconTile(31, this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Vellutara"));
    // Sets the tile and the fixed height from t_ at once, since setT returns early when it is
    // given the same fraction again.
    place();
}

void BrandRow::setT(double t) {
    if (t_ == t)
        return;
    t_ = t;
    place();
    update();
}

double BrandRow::nameOpacity() const {
    // The name stays invisible for the first 30 % of the opening, then fades in evenly: 0 at t =
    // 0.3, 0.5 at t = 0.65, 1 at t = 1.
    return partProgress((t_ - 0.3) / 0.7);
}

void BrandRow::place() {
    // The tile grows from 31 to 40 px while its left edge moves from 8 to 16. At t = 0.5 the side
    // is 35.5, the left edge 12 and the row 8 + 4 + 36 + 2 + 8 = 58 px high. paintEvent repeats
    // the formula for the side, so the two must stay equal.
    const double side = 9.0 * t_ + 31.0;
    tile_->setTileSize(side);
    tile_->move(int(std::lround(8.0 + 8.0 * t_)), 8 + 4);
    setFixedHeight(8 + 4 + int(std::ceil(side)) + 2 + 8);
}

void BrandRow::resizeEvent(QResizeEvent*) {
    // place() depends on t_ alone, so the resize that its own setFixedHeight causes asks for the
    // same height again and the exchange ends there.
    place();
}

void BrandRow::paintEvent(QPaintEvent*) {
    const double opacity = nameOpacity();
    if (opacity <= 0.0)
        return;
    const VTokens& tokens = VThemeScope::of(this);
    const double side = 9.0 * t_ + 31.0;
    // The name starts 10 px after the tile: at t = 1 that is 16 + 40 + 10 = 66. The right margin
    // grows from 8 to 16 px like the left one.
    const double left = 8.0 + 8.0 * t_ + side + 10.0;
    const double right = width() - 8.0 - 8.0 * t_;
    if (right <= left)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = interFont(19, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    painter.setFont(font);
    painter.setPen(withOpacity(tokens.foreground, opacity));
    // The text box below keeps a width of 180 whatever the row's width, and the clip cuts it at
    // the right margin. The name is thus uncovered as the row widens, without being elided or laid
    // out anew.
    painter.setClipRect(QRectF(left, 0, right - left, height()));
    // Centres the 28 px line on the tile, whose top is at 12: with a side of 40 the box starts at
    // 12 + 6 = 18.
    const QRectF box(left, 12.0 + (side - 28.0) / 2.0, 180.0, 28.0);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("Vellutara"));
}

// ---- Entry list --------------------------------------------------------------------------

void EntryList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A widget paints before its children, so the shadows drawn here lie under the rows and may
    // extend beyond a row's own rectangle.
    SideMenuButton::paintShadows(painter, this);
}

// ---- Sub-button --------------------------------------------------------------------------

SubButton::SubButton(std::optional<char32_t> icon, QString label, std::function<void()> onTap,
                     QWidget* trailing, QWidget* parent)
    : Hoverable(parent),
      icon_(icon),
      label_(std::move(label)),
      trailing_(trailing),
      hover_(new HoverSpring(VSpring::snappy, this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label_);
    setOnTap(std::move(onTap));
    connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    if (trailing_) {
        // The row takes over the trailing widget, which callers create without a parent. The
        // explicit hide keeps it hidden when the row itself is shown; from then on hovering
        // decides.
        trailing_->setParent(this);
        trailing_->hide();
        connect(this, &Hoverable::hoveredChanged, trailing_, &QWidget::setVisible);
        placeTrailing();
    }
}

double SubButton::hoverValue() const {
    return partProgress(hover_->value());
}

void SubButton::placeTrailing() {
    if (!trailing_)
        return;
    const QSize size = trailing_->sizeHint();
    // Keeps the widget 8 px from the right edge and centred in height. A 20 px glyph in a row 200
    // px wide sits at x = 172.
    trailing_->setGeometry(width() - 8 - size.width(), (height() - size.height()) / 2, size.width(),
                           size.height());
}

void SubButton::resizeEvent(QResizeEvent*) {
    placeTrailing();
}

void SubButton::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double h = hoverValue();
    if (h > 0.0) {
        painter.setPen(Qt::NoPen);
        // The hover value scales the veil, so it fades in and out with the spring: halfway through
        // on a light theme the opacity is 0.32 * 0.5 = 0.16.
        painter.setBrush(fixed::sidebarVeil((tokens.isDark ? 0.09 : 0.32) * h));
        painter.drawPath(squircle(QRectF(rect()), 9.0));
    }
    double left = 8.0;
    if (icon_) {
        paintLucide(painter, QRectF(left, (height() - 15.0) / 2.0, 15.0, 15.0), *icon_, 15.0,
                    tokens.foreground);
        left += 15.0 + 8.0;
    }
    double right = width() - 8.0;
    // The label gives way only while the trailing widget is showing. In a row 200 px wide with a
    // 20 px glyph its right limit goes from 192 to 172 - 4 = 168, so a long title is elided
    // earlier under the pointer.
    if (trailing_ && trailing_->isVisible())
        right = trailing_->x() - 4.0;
    if (right <= left)
        return;
    const QFont font = interFont(13.5, QFont::Normal, kFractionDpi);
    painter.setFont(font);
    painter.setPen(tokens.foreground);
    const double lineHeight = 13.5 * 1.43;
    const QString text = kit::elidedLine(QFontMetricsF(font), label_, Qt::ElideRight, right - left);
    painter.drawText(QRectF(left, (height() - lineHeight) / 2.0, right - left, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// ---- Glyph -------------------------------------------------------------------------------

Glyph::Glyph(Look look, QString accessibleName, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), look_(look) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibleName);
    setOnTap(std::move(onTap));
    // Only the chevron has a spring; setTurned and turn test the pointer, so on the delete glyph
    // the first does nothing and the second gives 0.
    if (look_ == Look::Chevron) {
        turn_ = new SpringValue(0.0, VSpring::smooth, this);
        connect(turn_, &SpringValue::valueChanged, this, [this] { update(); });
    }
    connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    // The chat section moves its chevron by hand and reads its width without ever sizing it, so
    // the glyph has to take its size here.
    resize(sizeHint());
}

void Glyph::setTurned(bool turned) {
    if (turn_)
        turn_->setTarget(turned ? 1.0 : 0.0);
}

double Glyph::turn() const {
    return turn_ ? turn_->value() : 0.0;
}

void Glyph::setOpacity(double opacity) {
    if (opacity_ == opacity)
        return;
    opacity_ = opacity;
    update();
}

QSize Glyph::sizeHint() const {
    return look_ == Look::Chevron ? QSize(20, 20) : QSize(20, 20);
}

void Glyph::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0.0)
        return;
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const QRectF box(rect());
    if (look_ == Look::Chevron) {
        // Turns the glyph about its own centre instead of the widget's corner. At turn 1 the
        // right-pointing chevron has gone 90 degrees clockwise and points down. The turn is not
        // clamped, so any overshoot of the spring is visible.
        painter.translate(box.center());
        painter.rotate(90.0 * turn());
        painter.translate(-box.center());
        paintLucide(painter, box, kChevronIcon, 16.0,
                    isHovered() ? tokens.foreground : tokens.mutedForeground);
    } else {
        paintLucide(painter, box, kDeleteIcon, 14.0,
                    isHovered() ? tokens.destructive : tokens.mutedForeground);
    }
}

// ---- Chat section ------------------------------------------------------------------------

bool ChatSection::insideChat(const QString& location) {
    // The slash keeps out locations that merely begin with the same letters: "/chat" and
    // "/chat/12" are inside, "/chats" is not.
    return location == u"/chat" || location.startsWith(u"/chat/");
}

ChatSection::ChatSection(double t, QString location, AppSidebarPanel* panel)
    : QWidget(nullptr),
      t_(t),
      location_(std::move(location)),
      expanded_(insideChat(location_)),
      wasInside_(expanded_),
      panel_(panel),
      areaHeight_(new SpringValue(0.0, VSpring::smooth, this)) {
    // The initialisers read location_ for expanded_ and expanded_ for wasInside_, so these members
    // must be declared in that order. A section built inside the chat starts expanded, but its
    // conversations are not watched until it is shown.
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    head_ = new SideMenuButton({.icon = kChatIcon,
                                .label = QStringLiteral("Chat"),
                                .active = insideChat(location_),
                                .onTap = [this] { toggle(); },
                                .t = t_,
                                .trailingSpace = 24});
    // The chevron is a child of the head row and lies over its right end, so it needs a tap
    // handler of its own; it does the same as the row's.
    chevron_ = new Glyph(
        Glyph::Look::Chevron, QStringLiteral("Mostra conversazioni"), [this] { toggle(); }, head_);
    chevron_->setTurned(expanded_);
    area_ = new QWidget;
    area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    area_->setFixedHeight(0);
    Column{head_, area_}.applyTo(this);
    connect(areaHeight_, &SpringValue::valueChanged, this, [this] { applyAreaHeight(false); });
    // Runs last because it touches the head, the chevron, the area and, when the sidebar is open,
    // the height spring.
    setT(t);
}

ChatSection::~ChatSection() = default;

bool ChatSection::watchingConversations() const {
    return conversations_.active();
}

QList<SubButton*> ChatSection::subButtons() const {
    // The block is deleted and rebuilt when its content changes, so the pointers returned here
    // hold only until the next rebuild.
    return block_ ? block_->findChildren<SubButton*>(Qt::FindDirectChildrenOnly)
                  : QList<SubButton*>();
}

void ChatSection::setT(double t) {
    t_ = t;
    head_->setT(t);
    // The chevron appears past the halfway point and fades in over the second half: at t = 0.75
    // its opacity is 0.5.
    chevron_->setVisible(t > 0.5);
    chevron_->setOpacity(partProgress((t - 0.5) / 0.5));
    // The conversation area exists only when the sidebar is almost fully open, so its rows are not
    // squeezed through the narrow widths on the way.
    const bool present = t > 0.95;
    // True when the area's state differs from the wanted one. isHidden() reads the widget's own
    // flag, whereas isVisible() would also be false while a parent is not yet shown.
    if (present == area_->isHidden()) {
        area_->setVisible(present);
        // A returning area takes its content's height at once, as a new one would.
        if (present)
            applyAreaHeight(true);
    }
    if (!present)
        area_->setFixedHeight(0);
}

void ChatSection::setLocation(const QString& location) {
    location_ = location;
    const bool inside = insideChat(location);
    head_->setActive(inside);
    // Expands only on entering the chat. Going from "/chat" to "/chat/7" leaves a section that was
    // folded by hand folded, and leaving the chat does not fold it.
    if (inside && !wasInside_)
        setExpanded(true);
    wasInside_ = inside;
}

void ChatSection::setExpanded(bool expanded) {
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    chevron_->setTurned(expanded);
    // The subscription changes before rebuildArea runs, because the rebuild reads latest_. Folding
    // closes it and drops the last value, so a folded section no longer follows the list.
    if (expanded)
        watch();
    else {
        conversations_.close();
        latest_.reset();
    }
    rebuildArea();
}

void ChatSection::showEvent(QShowEvent*) {
    // A section built expanded gets its subscription here, once it can reach the provider scope.
    // The active() test prevents a second one each time the sidebar is shown again.
    if (expanded_ && !conversations_.active())
        watch();
    rebuildArea();
}

void ChatSection::watch() {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    // Without a scope the section stays unsubscribed, and the next show tries again; meanwhile an
    // expanded area holds just its two fixed rows.
    if (!container)
        return;
    // The value comes with the notice: reading the provider back while it is still settling
    // would look like a provider reading itself.
    conversations_ = container->listen(
        sidebarConversationsProvider,
        [this](const auto&, const kit::AsyncValue<std::vector<SidebarConversation>>& next) {
            latest_ = next;
            rebuildArea();
        });
    latest_ = conversations_.read();
}

void ChatSection::rebuildArea() {
    std::optional<std::vector<SidebarConversation>> list;
    bool note = false;
    if (expanded_ && latest_) {
        // A result with no value yet counts as an empty list, and the note about having no
        // conversations waits until loading is over, so it does not flash up during the first
        // load.
        list = latest_->value().value_or(std::vector<SidebarConversation>());
        note = list->empty() && !latest_->isLoading();
    }
    // Skips the rebuild when nothing visible would change, which spares the rows their hover
    // state. shown_ has three cases: no value means folded, an empty list means expanded without
    // conversations, and otherwise it holds the rows' source. The first build goes through because
    // shown_ has no value while expanded_ is true.
    if (expanded_ == bool(shown_) && (!expanded_ || block_) &&
        list.value_or(std::vector<SidebarConversation>()) ==
            shown_.value_or(std::vector<SidebarConversation>()) &&
        note == shownEmptyNote_)
        return;
    shown_ =
        expanded_ ? std::optional(list.value_or(std::vector<SidebarConversation>())) : std::nullopt;
    shownEmptyNote_ = note;
    // Deleting the block also deletes its rows and the note, which are its children, hence both
    // pointers are cleared.
    delete block_;
    block_ = nullptr;
    emptyNote_ = nullptr;
    if (expanded_) {
        // The block is a plain child of the area, not part of a layout. It keeps its full height
        // while the area's height moves, so the area uncovers or cuts it like a window.
        block_ = new SectionBlock(area_);
        std::vector<kit::Node> rows{padding(16 + 1 + 8, 4, 6, 0), spacing(2)};
        const QPointer<ChatSection> self(this);
        rows.emplace_back(new SubButton(kNewChatIcon, QStringLiteral("Nuova chat"), [self] {
            if (!self)
                return;
            self->panel_->chatActions()->newChat();
            if (!insideChat(self->location_))
                self->panel_->navigate(QStringLiteral("/chat"));
        }));
        rows.emplace_back(new SubButton(kSettingsIcon, QStringLiteral("Impostazioni"), [self] {
            if (!self)
                return;
            // The actions are fetched before navigating, and self is tested again afterwards,
            // because a change of page can take this section away. The dialog gets the panel as
            // its context, not the section.
            const auto actions = self->panel_->chatActions();
            if (!insideChat(self->location_))
                self->panel_->navigate(QStringLiteral("/chat"));
            if (self)
                _openSettings(QPointer<QWidget>(self->panel_), actions);
        }));
        for (const SidebarConversation& conversation :
             list.value_or(std::vector<SidebarConversation>())) {
            // The loop variable refers to a list that is gone once this method returns, so the
            // taps capture their own copy of the id.
            const QString id = conversation.id;
            auto* remove =
                new Glyph(Glyph::Look::Delete, QStringLiteral("Elimina conversazione"), [self, id] {
                    if (self)
                        self->deleteConversation(id);
                });
            rows.emplace_back(new SubButton(
                std::nullopt,
                conversation.title.isEmpty() ? QStringLiteral("Senza titolo") : conversation.title,
                [self, id] {
                    if (self)
                        self->openConversation(id);
                },
                remove));
        }
        if (note) {
            emptyNote_ = new QLabel(QStringLiteral("Nessuna conversazione ancora."));
            emptyNote_->setTextFormat(Qt::PlainText);
            emptyNote_->setFont(interFont(text_size::kCaption));
            emptyNote_->setContentsMargins(8, 4, 8, 4);
            emptyNote_->setForegroundRole(QPalette::PlaceholderText);
            QPalette palette = emptyNote_->palette();
            palette.setColor(QPalette::WindowText, VThemeScope::of(this).mutedForeground);
            emptyNote_->setPalette(palette);
            rows.emplace_back(emptyNote_);
        }
        Column(rows).applyTo(block_);
        // The height is taken once the rows are in place; before that the size hint would not
        // include them.
        block_->resize(area_->width(), block_->sizeHint().height());
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        block_->show();
    }
    // While the section is on screen the area glides from its present height to the new one. Out
    // of sight it jumps there, so that no leftover motion plays when it appears.
    areaHeight_->setTarget(block_ ? block_->sizeHint().height() : 0.0);
    if (!isVisible())
        applyAreaHeight(true);
}

void ChatSection::applyAreaHeight(bool snap) {
    if (snap) {
        const double target = block_ ? block_->sizeHint().height() : 0.0;
        // Jumping means replacing the spring with a new one resting at the target, which must be
        // connected again. The spring's own notices pass false, so it is never deleted while it is
        // still emitting.
        delete areaHeight_;
        areaHeight_ = new SpringValue(target, VSpring::smooth, this);
        connect(areaHeight_, &SpringValue::valueChanged, this, [this] { applyAreaHeight(false); });
    }
    // A hidden area keeps the height of 0 that setT gave it; the right height is applied when it
    // returns.
    if (area_->isHidden())
        return;
    // A spring closing towards 0 may dip below it, and a widget cannot have a negative height.
    const int height = std::max(0, int(std::lround(areaHeight_->value())));
    area_->setFixedHeight(height);
    if (block_)
        block_->setGeometry(0, 0, area_->width(), block_->sizeHint().height());
}

void ChatSection::placeChevron() {
    // Leaves 6 px to the right of the chevron. The 7 px above it centre the 20 px glyph in the 34
    // px head row: (34 - 20) / 2.
    chevron_->move(head_->width() - 6 - chevron_->width(), 7);
}

void ChatSection::resizeEvent(QResizeEvent*) {
    placeChevron();
    if (block_)
        block_->setGeometry(0, 0, width(), block_->sizeHint().height());
}

void ChatSection::openConversation(const QString& id) {
    const auto actions = panel_->chatActions();
    // Not awaited: the drawer closes and the page changes without waiting for the conversation to
    // finish opening.
    _open(actions, id);
    actions->setDrawerOpen(false);
    if (!insideChat(location_))
        panel_->navigate(QStringLiteral("/chat"));
}

void ChatSection::deleteConversation(const QString& id) {
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    // The panel is the context, so the refresh after the answer depends on the panel still
    // existing and not on this section.
    _deleteConversation(QPointer<QWidget>(panel_), container->read(chatApiProvider), id);
}

// ---- Company switcher --------------------------------------------------------------------

CompanySwitcher::CompanySwitcher(double t, QWidget* parent)
    : Hoverable(parent), t_(t), hover_(new HoverSpring(VSpring::snappy, this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    name_ = QStringLiteral("Area utente");
    setAccessibleName(name_);
    setOnTap([this] {
        // The container and the actions are looked up at the moment of the tap, so the card needs
        // no scope while it is being built.
        if (kit::ProviderContainer* container = kit::ProviderScope::find(this))
            _openPicker(QPointer<QWidget>(this), container->read(sidebarActionsProvider));
    });
    setFixedHeight(sizeHint().height());
}

CompanySwitcher::~CompanySwitcher() = default;

void CompanySwitcher::showEvent(QShowEvent*) {
    if (watching_)
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        return;
    // Set only once a container was found, so a card shown outside a scope tries again at its next
    // show, while one already subscribed does not subscribe twice.
    watching_ = true;
    auto subscription = container->listen(
        authProvider,
        [this](const std::optional<AuthState>&, const AuthState& next) { readCompany(next); });
    // Notices report later changes; this read fills the card with the session as it stands. It
    // comes before the move, which hands the subscription to the member that keeps it.
    readCompany(subscription.read());
    session_ = std::move(subscription);
}

void CompanySwitcher::readCompany(const AuthState& auth) {
    const UserCompany* company = auth.activeCompany();
    name_ = company && !company->name.isEmpty() ? company->name : QStringLiteral("Area utente");
    details_.clear();
    if (company) {
        // A missing value and an empty one are treated alike: neither gets a line, so the card has
        // no blank rows.
        const auto present = [](const std::optional<QString>& value) {
            return value && !value->isEmpty();
        };
        if (present(company->piva))
            details_ << QStringLiteral("P.IVA ") + *company->piva;
        for (const auto* value : {&company->sedeLegale, &company->telefono, &company->email}) {
            if (present(*value))
                details_ << **value;
        }
    }
    setAccessibleName(name_);
    setAccessibleDescription(details_.join(u'\n'));
    // The number of detail lines sets the card's height, so it is computed again whenever the
    // company changes.
    setFixedHeight(sizeHint().height());
    update();
}

void CompanySwitcher::setT(double t) {
    if (t_ == t)
        return;
    t_ = t;
    setFixedHeight(sizeHint().height());
    update();
}

double CompanySwitcher::iconOpacity() const {
    // The icon is gone at t = 1/3, while the text starts to appear at 0.25, so they cross briefly:
    // at t = 0.3 the icon is at 0.1 and the text at about 0.07.
    return partProgress(1.0 - 3.0 * t_);
}

double CompanySwitcher::blockOpacity() const {
    return partProgress((t_ - 0.25) / 0.75);
}

double CompanySwitcher::hoverValue() const {
    return partProgress(hover_->value());
}

double CompanySwitcher::blockHeight() const {
    // These line heights must match those in paintEvent, or the last detail would be cut off or
    // leave a gap.
    const double nameLine = 13.5 * 1.25;
    const double detailLine = QFontMetricsF(interFont(11.5, QFont::Normal, kFractionDpi)).height();
    return nameLine + details_.size() * detailLine;
}

QSize CompanySwitcher::sizeHint() const {
    // The block is revealed from the top as the card grows with the open fraction.
    const double height = 20.0 * t_ + t_ * blockHeight();
    // The 20 px are the 10 px margins above and below at full opening. With the name alone the
    // card is 20 + 16.875 px high at t = 1, rounded up to 37. The minimum of 34 holds while it is
    // nearly collapsed.
    return QSize(34, std::max(34, int(std::ceil(height))));
}

QSize CompanySwitcher::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void CompanySwitcher::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(rect());
    if (isPressed()) {
        painter.translate(box.center());
        painter.scale(kPressedScale, kPressedScale);
        painter.translate(-box.center());
    }
    const double h = hoverValue();
    // The half pixel inset keeps the 1 px outline within the widget. The corner radius grows from
    // 11 to 15 px with the opening.
    const QPainterPath shape = squircle(box.adjusted(0.5, 0.5, -0.5, -0.5), 4.0 * t_ + 11.0);
    painter.setPen(QPen(fixed::sidebarVeil(tokens.isDark ? 0.12 : 0.55), 1.0));
    // The card keeps 60 % of its veil at rest and gains the remainder on hover: on a light theme
    // 0.192 becomes 0.32.
    painter.setBrush(fixed::sidebarVeil((tokens.isDark ? 0.09 : 0.32) * (0.6 + 0.4 * h)));
    painter.drawPath(shape);

    if (const double opacity = iconOpacity(); opacity > 0.0) {
        const QRectF iconBox(box.center().x() - 8.5, box.center().y() - 8.5, 17.0, 17.0);
        paintLucide(painter, iconBox, kBuildingIcon, 17.0, withOpacity(tokens.foreground, opacity));
    }

    const double opacity = blockOpacity();
    if (opacity <= 0.0)
        return;
    painter.save();
    // The text is laid out at its final width even while the card is narrower, and this clip cuts
    // off what does not fit yet. The elided text therefore stays the same throughout the motion.
    painter.setClipPath(shape);
    painter.setOpacity(opacity);
    const double left = 12.0 * t_;
    double top = 10.0 * t_;
    const double textWidth = kBlockWidth - 8.0 - 13.0;
    const QFont nameFont = interFont(13.5, QFont::DemiBold, kFractionDpi);
    painter.setFont(nameFont);
    painter.setPen(tokens.foreground);
    const double nameLine = 13.5 * 1.25;
    painter.drawText(QRectF(left, top, textWidth, nameLine), Qt::AlignLeft | Qt::AlignVCenter,
                     kit::elidedLine(QFontMetricsF(nameFont), name_, Qt::ElideRight, textWidth));
    const double blockTop = top;
    top += nameLine;
    const QFont detailFont = interFont(11.5, QFont::Normal, kFractionDpi);
    const double detailLine = QFontMetricsF(detailFont).height();
    painter.setFont(detailFont);
    painter.setPen(tokens.mutedForeground);
    for (const QString& line : details_) {
        painter.drawText(
            QRectF(left, top, textWidth, detailLine), Qt::AlignLeft | Qt::AlignVCenter,
            kit::elidedLine(QFontMetricsF(detailFont), line, Qt::ElideRight, textWidth));
        top += detailLine;
    }
    // By now top is the bottom of the last line, so the chevron is centred on the whole text
    // block. With the name alone at t = 1 it starts at 10 + (16.875 - 13) / 2, about 11.9.
    const double chevronTop = blockTop + (top - blockTop - 13.0) / 2.0;
    paintLucide(painter, QRectF(left + kBlockWidth - 13.0, chevronTop, 13.0, 13.0), kUpDownIcon,
                13.0, tokens.mutedForeground);
    painter.restore();
}

}  // namespace vellutara::sidebar
