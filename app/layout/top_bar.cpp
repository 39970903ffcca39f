/*
 * Builds the application's top bar: sidebar trigger, theme switch, page title with chips, and user
 * menu, in one row on a glass panel. Widgets that need shared state find the provider container
 * lazily, when they are shown or their menu is built, because it is looked up through the widget
 * tree. User data flows from authProvider into NavUser's cached state, which then drives the
 * avatar, the trigger's width and the menu entries. TitleAndChips has no layout manager; it
 * divides its width by hand and listens to events of its children to know when to do it again.
 */
#include "layout/top_bar.h"

#include "controls/accessible_role.h"
#include "controls/field_box_look.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "controls/v_avatar.h"
#include "controls/v_badge_ui.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_separator.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/test_env.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/notification_bells.h"
#include "layout/top_bar_chips.h"
#include "models/app_error.h"
#include "state/auth_provider.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vellutara {

// Refers to the NavUser built last, since each constructor overwrites `current`. The delayed test
// hook opens the menu through it.
NavUserKey _navUserKey;

namespace {

// The access role that unlocks the company and user administration entries in navUserEntries.
const QString _owner = QStringLiteral("owner");
// Shown in place of a missing name. The initials don't use it: they fall back to the e-mail
// instead.
const QString _noName = QStringLiteral("—");

// One flag for both test hooks of the user menu: whichever fires, fires once per process.
bool _testHookFired = false;
// Counted from the construction of the first NavUser, not from its first show.
constexpr int _testHookDelayMs = 1500;

// Replaces the colour's own alpha rather than multiplying it. The clamp matters because callers
// pass spring values, and setAlphaF accepts just 0 to 1.
QColor _withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// A Lucide glyph as a widget: the check mark at the end of a menu entry.
class CheckGlyph : public QWidget {
public:
    CheckGlyph(char32_t icon, double size, QWidget* parent = nullptr)
        : QWidget(parent), icon_(icon), size_(size) {
        // Rounds up so that a fractional glyph size isn't cut: 14 stays 14, while 14.2 would give
        // a 15 pixel square.
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
        // A press on the check mark goes through to the menu entry under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLucide(painter, QRectF(rect()), icon_, size_, VThemeScope::of(this).foreground);
    }

private:
    char32_t icon_;
    double size_;
};

// The header of the user menu: the avatar, then the name above the e-mail.
class MenuHeader : public QWidget {
public:
    // The row places the avatar alone. The spacer keeps the rest free for the two text lines,
    // which paintEvent draws directly, so the padding and spacing here must agree with the offsets
    // used there.
    MenuHeader(const QString& initials, QString name, QString email, QWidget* parent = nullptr)
        : QWidget(parent), name_(std::move(name)), email_(std::move(email)) {
        kit::Row{kit::padding(8, 6), kit::spacing(10),
                 kit::Align(Qt::AlignVCenter, new VAvatar(initials)), kit::Spacer()}
            .applyTo(this);
        // The 32 pixel avatar plus 6 pixels of padding above and below.
        setMinimumHeight(44);
        setAccessibleRole(this, QAccessible::StaticText);
        // The painted text belongs to no child widget, so assistive technology learns it from
        // here.
        setAccessibleName(name_ + QLatin1Char(' ') + email_);
    }
    QString name() const { return name_; }
    QString email() const { return email_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The text starts at 50: left padding 8, avatar 32, spacing 10. The width then gives up
        // another 8 on the right and stops at zero in a very narrow menu.
        const int left = 8 + 32 + 10;
        const int width = std::max(0, this->width() - left - 8);
        const QFont nameFont = interFont(text_size::kBody, QFont::DemiBold);
        const QFont emailFont = interFont(text_size::kCaption);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics emailMetrics(emailFont);
        const int total = nameMetrics.height() + emailMetrics.height();
        // Centres both lines as one block: with line heights of 17 and 15 in a 44 pixel header,
        // the name starts at 6 and the e-mail at 23.
        const int top = (height() - total) / 2;
        painter.setFont(nameFont);
        painter.setPen(tokens.foreground);
        painter.drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft,
                         kit::elidedLine(nameMetrics, name_, Qt::ElideRight, width));
        painter.setFont(emailFont);
        painter.setPen(tokens.mutedForeground);
        painter.drawText(QRect(left, top + nameMetrics.height(), width, emailMetrics.height()),
                         Qt::AlignLeft,
                         kit::elidedLine(emailMetrics, email_, Qt::ElideRight, width));
    }

private:
    QString name_;
    QString email_;
};

// Does nothing when no router stands above the widget.
void _go(QWidget* from, const QString& route) {
    if (kit::Router* router = kit::Router::of(from))
        router->go(route);
}

QString _userName(const AuthState& auth) {
    if (!auth.user() || auth.user()->name.isEmpty())
        return _noName;
    return auth.user()->name;
}

// Empty when nobody is signed in, so the line measures as zero and draws nothing.
QString _userEmail(const AuthState& auth) {
    return auth.user() ? auth.user()->email : QString();
}

}  // namespace

// Takes the first two characters of one string, not the first letter of each word: "maria" gives
// "MA". The name is preferred, then the e-mail; a user with neither gives an empty string, and no
// user at all gives "?".
QString navUserInitials(const AuthState& auth) {
    QString source = QStringLiteral("?");
    if (const auto& user = auth.user()) {
        if (!user->name.isEmpty()) {
            source = user->name;
        } else if (!user->email.isEmpty()) {
            source = user->email;
        } else {
            source = QString();
        }
    }
    // Padding to two and trimming afterwards handles short sources: "a" becomes "a ", then "A". A
    // space in second place is dropped the same way.
    return source.leftJustified(2, QLatin1Char(' ')).left(2).trimmed().toUpper();
}

// Builds the menu in display order. The entries depend on the session alone, so the list is made
// anew with each menu.
std::vector<NavUserEntry> navUserEntries(const AuthState& auth) {
    std::vector<NavUserEntry> entries = {
        {QStringLiteral("Profilo"), lucide::kCircleUser, QStringLiteral("/profile")},
        {QStringLiteral("Impostazioni"), lucide::kSettings, QStringLiteral("/settings")},
        {QStringLiteral("Connettori"), lucide::kCable, QStringLiteral("/connettori")},
        {QStringLiteral("Automazioni"), lucide::kPower, QStringLiteral("/automazioni")},
    };
    const auto& companies = auth.companies();
    // Owning one company of the list is enough, whether or not it is the active one. An empty list
    // gives false.
    const bool owner = std::any_of(companies.begin(), companies.end(), [](const auto& company) {
        return company.accessRole == _owner;
    });
    if (owner) {
        entries.push_back(
            {QStringLiteral("Aziende"), lucide::kBuilding2, QStringLiteral("/aziende")});
        entries.push_back({QStringLiteral("Utenti"), lucide::kUsers, QStringLiteral("/utenti")});
    }
    // The empty route is what NavUser::choose takes as the request to sign out, and the
    // destructive flag makes buildMenu put a separator before the entry.
    entries.push_back({QStringLiteral("Esci"), lucide::kLogOut, QString(), true});
    return entries;
}

// ---- BarTitle ---------------------------------------------------------------------------

BarTitle::BarTitle(double pixelSize, double letterSpacing, QWidget* parent)
    : ToneText({},
               {.pixelSize = pixelSize,
                .weight = QFont::DemiBold,
                .maxLines = 1,
                .letterSpacing = letterSpacing,
                .lines = ToneLines::wholePixel,
                .wrap = QTextOption::NoWrap,
                .alignment = Qt::AlignLeft | Qt::AlignVCenter},
               parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The width may shrink below the hint, down to the zero of minimumSizeHint, while the height
    // stays at one line.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Asks for one pixel more than the measured advance, leaving room for rounding: a text measuring
// 120 asks for 121.
QSize BarTitle::sizeHint() const {
    const QFontMetrics metrics(textFont());
    return {metrics.horizontalAdvance(text()) + 1, metrics.height()};
}

// Zero width leaves the lower limit to the container; TitleAndChips applies its own through
// titleMinWidth.
QSize BarTitle::minimumSizeHint() const {
    return {0, QFontMetrics(textFont()).height()};
}

// ---- SidebarTriggerButton ----------------------------------------------------------------

SidebarTriggerButton::SidebarTriggerButton(std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent) {
    setFixedSize(kSide, kSide);
    setAccessibleName(QStringLiteral("Mostra o nascondi la barra laterale"));
    setBuilder(
        [this](QPainter& painter, Hoverable&, bool hovered, bool) { paint(painter, hovered); });
    setOnTap(std::move(onTap));
}

void SidebarTriggerButton::paint(QPainter& painter, bool hovered) {
    const VTokens& tokens = VThemeScope::of(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the centre of the one pixel border on pixel centres, so the line
    // fills whole pixels and stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The faint shadow: a hairline of the tint one pixel below the square.
    painter.setPen(Qt::NoPen);
    painter.setBrush(_withAlpha(fixed::tint(tokens.isDark), 0.05));
    // Drawn before the card, which then covers the shadow except for the strip at the bottom.
    painter.drawRoundedRect(box.translated(0, 1), 13, 13);
    painter.setBrush(hovered ? tokens.accent : tokens.card);
    painter.setPen(QPen(tokens.border, 1));
    painter.drawRoundedRect(box, 13, 13);
    paintLucide(painter, QRectF(rect()), kIcon, 16,
                hovered ? tokens.accentForeground : tokens.foreground);
}

// ---- ThemeSwitch ------------------------------------------------------------------------

ThemeSwitch::ThemeSwitch(QWidget* parent) : QWidget(parent) {
    // Made before the popover because the trigger's builder connects to it.
    hover_ = new HoverSpring(VSpring::snappy, this);
    popover_ = new VPopover(
        [this](VPopoverState& state) {
            button_ = new Hoverable(
                {.builder =
                     [this](QPainter& painter, Hoverable& surface, bool, bool) {
                         const VTokens& tokens = VThemeScope::of(&surface);
                         painter.setRenderHint(QPainter::Antialiasing);
                         const QRectF box(surface.rect());
                         // Drawn at 95 % of its box.
                         const QRectF circle(box.center() - QPointF(17.1, 17.1),
                                             QSizeF(34.2, 34.2));
                         painter.setPen(Qt::NoPen);
                         // The spring's value serves as the alpha, so the circle fades in with the
                         // hover: absent at 0, full accent at 1.
                         painter.setBrush(_withAlpha(tokens.accent, hover_->value()));
                         painter.drawEllipse(circle);
                         const QColor icon =
                             mix(tokens.foreground, tokens.accentForeground, hover_->value());
                         // The glyph follows the theme being painted, not the chosen mode, so with
                         // "Automatico" it still shows either the dark or the light icon.
                         paintLucide(painter, circle, tokens.isDark ? kDarkIcon : kLightIcon, 19.2,
                                     icon);
                     },
                 .onTap =
                     [&state] {
                         state.toggle();
                     }});
            button_->setFixedSize(36, 36);
            button_->setAccessibleName(QStringLiteral("Tema"));
            // The pointer sets the spring's target, and each new value of the spring repaints the
            // button; painting reads the spring and ignores the hovered flag.
            connect(button_, &Hoverable::hoveredChanged, hover_, &HoverSpring::setHovered);
            connect(hover_, &SpringValue::valueChanged, button_, [this] { button_->update(); });
            return button_;
        },
        [this](std::function<void()> close) { return buildMenu(std::move(close)); },
        {.align = PopAlign::end, .width = 160, .gap = 6, .padding = {6, 6, 6, 6}});
    kit::Row{kit::Flex(1, popover_)}.applyTo(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ThemeSwitch::~ThemeSwitch() = default;

VPopoverState& ThemeSwitch::popover() const {
    return popover_->state();
}

// Subscribes to the mode on the first call and keeps that subscription for later menus. The check
// mark is decided while the items are made, so a change of mode shows in the next menu built.
QWidget* ThemeSwitch::buildMenu(std::function<void()> close) {
    if (!modeSub_.active()) {
        if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
            modeSub_ = container->watch(themeModeProvider, [this] {
                mode_ = modeSub_.read();
                button_->update();
            });
            // Read at once as well, so that the first menu already marks the current mode. Without
            // a container, mode_ keeps the value it had.
            mode_ = modeSub_.read();
        }
    }
    struct Choice {
        QString label;
        ThemeMode mode;
    };
    const Choice choices[] = {{QStringLiteral("Chiaro"), ThemeMode::Light},
                              {QStringLiteral("Scuro"), ThemeMode::Dark},
                              {QStringLiteral("Automatico"), ThemeMode::System}};
    std::vector<kit::Node> items;
    for (const Choice& choice : choices) {
        // Copied for the tap handler, which runs after this function's array is gone.
        const ThemeMode mode = choice.mode;
        items.push_back(new VMenuItem(
            {.label = choice.label,
             .onTap =
                 [this, mode, close] {
                     close();
                     // Looked up at the moment of the tap; without a container the tap just closes
                     // the menu.
                     kit::ProviderContainer* container = kit::ProviderScope::find(this);
                     if (!container)
                         return;
                     try {
                         container->notifier(themeModeProvider).set(mode);
                     } catch (const platform::PlatformError&) {
                         // The mode has changed for this run; only remembering it failed.
                     }
                 },
             .trailing = mode == mode_ ? new CheckGlyph(kCheckIcon, 14) : nullptr}));
    }
    return kit::Column(items).build();
}

// ---- NavUser ----------------------------------------------------------------------------

VPopoverState* NavUserKey::currentState() const {
    return current ? &current->popover() : nullptr;
}

NavUser::NavUser(QWidget* parent) : QWidget(parent) {
    hover_ = new HoverSpring(VSpring::snappy, this);
    popover_ = new VPopover(
        [this](VPopoverState& state) {
            trigger_ = new Hoverable(
                {.builder = [this](QPainter& painter, Hoverable& surface, bool hovered,
                                   bool) { paintTrigger(painter, surface, hovered); },
                 .onTap =
                     [&state] {
                         state.toggle();
                     }});
            // The avatar is replaced at the front of this row when the user changes.
            avatar_ = new VAvatar(navUserInitials(auth_));
            kit::Row{kit::padding(8, 6), avatar_, kit::Spacer()}.applyTo(trigger_);
            trigger_->setAccessibleName(QStringLiteral("Menu utente"));
            // The trigger stays lit while its menu is open, even when the pointer has moved into
            // the menu.
            connect(trigger_, &Hoverable::hoveredChanged, this, [this] {
                hover_->setHovered(trigger_->isHovered() || popover_->state().openFlag());
            });
            // Covers the other half: closing the menu with the pointer elsewhere puts the light
            // out, though hoveredChanged doesn't fire then.
            connect(&state, &VPopoverState::openChanged, this,
                    [this](bool open) { hover_->setHovered(trigger_->isHovered() || open); });
            connect(hover_, &SpringValue::valueChanged, trigger_, [this] { trigger_->update(); });
            return trigger_;
        },
        [this](std::function<void()> close) { return buildMenu(std::move(close)); },
        {.align = PopAlign::end, .width = kMenuWidth, .gap = 6, .padding = {6, 6, 6, 6}});
    kit::Row{kit::Flex(1, popover_)}.applyTo(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must come after the popover is in place, because it sizes trigger_, which the builder
    // creates. No window is followed yet, so this gives the narrow form, 48 pixels wide.
    updateWidth();

    _navUserKey.current = this;
    // Only the first NavUser of the process looks at the test variable; one built later, for
    // instance after a layout switch, doesn't arm the hook again.
    static bool firstBuilt = false;
    if (!firstBuilt) {
        firstBuilt = true;
        const std::optional<QString> action = testEnv("VN_ACTION");
        if (action == QStringLiteral("usermenu") || action == QStringLiteral("dialog")) {
            const bool menu = action == QStringLiteral("usermenu");
            // With this widget as context, the timer is dropped if the widget is destroyed before
            // the delay ends.
            QTimer::singleShot(_testHookDelayMs, this, [this, menu] {
                if (_testHookFired)
                    return;
                _testHookFired = true;
                if (menu) {
                    // Goes through the key rather than `this`, so the menu opened is that of the
                    // latest NavUser.
                    if (VPopoverState* state = _navUserKey.currentState())
                        state->open();
                    return;
                }
                // A sample dialog for the test run: its answer is not awaited, and confirming it
                // deletes nothing.
                auto sample = showVConfirm(
                    this, QStringLiteral("Elimina"),
                    QStringLiteral("Prova della finestra: velo di sfondo e animazione di entrata."),
                    QStringLiteral("Eliminare questo elemento?"), {.destructive = true});
                Q_UNUSED(sample);
            });
        }
    }
}

NavUser::~NavUser() = default;

VPopoverState& NavUser::popover() const {
    return popover_->state();
}

// Runs on every show, as the widget may have moved to another window, but subscribes once. If no
// container is found, the next show tries again.
void NavUser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followWindow();
    if (authSub_.active())
        return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        authSub_ = container->watch(authProvider, [this] {
            auth_ = authSub_.read();
            // Deleting the widget also takes it out of the layout, so the new avatar at index 0
            // lands before the spacer again.
            delete avatar_;
            avatar_ = new VAvatar(navUserInitials(auth_));
            static_cast<QHBoxLayout*>(trigger_->layout())->insertWidget(0, avatar_);
            updateWidth();
            trigger_->update();
        });
        // Applies the present user right away; the callback above handles the later changes.
        auth_ = authSub_.read();
        delete avatar_;
        avatar_ = new VAvatar(navUserInitials(auth_));
        static_cast<QHBoxLayout*>(trigger_->layout())->insertWidget(0, avatar_);
        updateWidth();
    }
}

// Moves the resize filter from the old top-level window to the new one. window() returns the
// widget itself when it has no parent, so the new pointer is never null, whereas window_ is null
// the first time.
void NavUser::followWindow() {
    QWidget* window = this->window();
    if (window == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    window_->installEventFilter(this);
    updateWidth();
}

bool NavUser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize)
        updateWidth();
    // The window's event is observed and passed on, not consumed.
    return QWidget::eventFilter(watched, event);
}

// Chooses between the avatar alone and the avatar with text, by the window's width. Called
// whenever the user, the window or the window's size changes, since each can alter the result.
void NavUser::updateWidth() {
    wide_ = window_ && window_->width() >= kWideFrom;
    int textWidth = 0;
    if (wide_) {
        const QFontMetrics nameMetrics(interFont(text_size::kBody, QFont::DemiBold));
        const QFontMetrics emailMetrics(interFont(text_size::kCaption));
        // The longer line decides, with one spare pixel, up to the maximum; longer text is elided
        // when painted.
        textWidth =
            std::min(kTextMaxWidth, std::max(nameMetrics.horizontalAdvance(_userName(auth_)),
                                             emailMetrics.horizontalAdvance(_userEmail(auth_))) +
                                        1);
    }
    // Narrow: 8 + 32 + 8 = 48. Wide, with lines of 70 and 110 pixels and the maximum not reached:
    // 8 + 32 + 10 + 111 + 8 = 169.
    const int width = 8 + 32 + (wide_ ? 10 + textWidth : 0) + 8;
    trigger_->setFixedSize(width, 32 + 12);
    updateGeometry();
    trigger_->update();
}

void NavUser::paintTrigger(QPainter& painter, Hoverable& surface, bool) {
    const VTokens& tokens = VThemeScope::of(&surface);
    // Taken from the spring, not from the hovered argument, because the spring also stays up while
    // the menu is open.
    const double lit = hover_->value();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(surface.rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(_withAlpha(tokens.accent, lit));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (!wide_)
        return;
    const QFont nameFont = interFont(text_size::kBody, QFont::DemiBold);
    const QFont emailFont = interFont(text_size::kCaption);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics emailMetrics(emailFont);
    const int left = 8 + 32 + 10;
    // Undoes the sum in updateWidth: a trigger of 169 leaves 169 - 50 - 8 = 111 for the text. The
    // two places must change together.
    const int width = std::min(kTextMaxWidth, int(box.width()) - left - 8);
    const int total = nameMetrics.height() + emailMetrics.height();
    const int top = (int(box.height()) - total) / 2;
    painter.setFont(nameFont);
    painter.setPen(mix(tokens.foreground, tokens.accentForeground, lit));
    painter.drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft,
                     kit::elidedLine(nameMetrics, _userName(auth_), Qt::ElideRight, width));
    painter.setFont(emailFont);
    painter.setPen(mix(tokens.mutedForeground, tokens.accentForeground, lit));
    painter.drawText(QRect(left, top + nameMetrics.height(), width, emailMetrics.height()),
                     Qt::AlignLeft,
                     kit::elidedLine(emailMetrics, _userEmail(auth_), Qt::ElideRight, width));
}

// Uses the cached auth_, so the header and the entries describe the same user as the trigger.
QWidget* NavUser::buildMenu(std::function<void()> close) {
    std::vector<kit::Node> items{
        new MenuHeader(navUserInitials(auth_), _userName(auth_), _userEmail(auth_)),
        new VMenuSeparator};
    const std::vector<NavUserEntry> entries = navUserEntries(auth_);
    for (const NavUserEntry& entry : entries) {
        if (entry.destructive)
            items.push_back(new VMenuSeparator);
        // The handler holds its own copy of the entry, because the local list is gone by the time
        // of the tap.
        items.push_back(new VMenuItem({.label = entry.label,
                                       .icon = entry.icon,
                                       .onTap =
                                           [this, entry, close] {
                                               close();
                                               choose(entry);
                                           },
                                       .destructive = entry.destructive}));
    }
    return kit::Column(items).build();
}

void NavUser::choose(const NavUserEntry& entry) {
    if (!entry.route.isEmpty()) {
        _go(this, entry.route);
        return;
    }
    // The returned task isn't kept: a QCoro coroutine starts at once and runs on after its task
    // object is dropped.
    signOut();
}

QCoro::Task<> NavUser::signOut() {
    // The user may take long to answer, and this widget can be destroyed meanwhile; after the
    // co_await, members may be touched only through this pointer.
    QPointer<NavUser> self(this);
    auto confirm = showVConfirm(this, QStringLiteral("Esci"),
                                QStringLiteral("Dovrai effettuare di nuovo il login per accedere."),
                                QStringLiteral("Esci"), {.destructive = true});
    const bool confirmed = co_await std::move(confirm);
    // A confirmation that arrives after the widget is gone is ignored, and the session stays open.
    if (!confirmed || !self)
        co_return;
    // Signing out ends every page of the session: input typed on one is asked about first, as
    // for any other way out. The scope, not the menu, is held meanwhile: the menu may be
    // rebuilt (a switch between phone and desktop) while the question is open.
    const QPointer<kit::ProviderScope> scope = kit::ProviderScope::above(self);
    // The logout runs inside this callback, not straight after the confirmation. It checks the
    // scope again because that may have vanished while the guard was asking.
    kit::LeaveGuard::whenLeft(self->window(), [scope] {
        if (!scope)
            return;
        QCoro::Task<> logout = scope->container().notifier(authProvider).logout();
        Q_UNUSED(logout);
    });
}

// ---- TitleAndChips -----------------------------------------------------------------------

TitleAndChips::TitleAndChips(BarTitle* title, ChipRow* chips, int titleMaxWidth, QWidget* parent)
    : QWidget(parent), title_(title), chips_(chips), titleMaxWidth_(titleMaxWidth) {
    title_->setParent(this);
    chips_->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A new title, a title shown or hidden, or chips that change their width arrange again.
    title_->installEventFilter(this);
    // The filter sits on the row's inner content widget, since that is where a chip's change of
    // size arrives as a LayoutRequest.
    chips_->widget()->installEventFilter(this);
}

// isHidden tells whether the title itself was hidden. isVisible would also be false while the
// whole bar is not yet on screen, and would give a width of zero then.
int TitleAndChips::titleWidth() const {
    return title_->isHidden() ? 0 : std::min(title_->sizeHint().width(), titleMaxWidth_);
}

// A title shorter than the minimum keeps its own width, so this never exceeds titleWidth.
int TitleAndChips::titleMinWidth() const {
    return std::min(titleWidth(), kTitleMinWidth);
}

QSize TitleAndChips::sizeHint() const {
    const int title = titleWidth();
    return {title + (title > 0 ? kGap : 0) + chips_->widget()->sizeHint().width(),
            std::max(title_->sizeHint().height(), chips_->sizeHint().height())};
}

// The chips add no width here because they can scroll; the bar can therefore become narrower than
// its full row of chips.
QSize TitleAndChips::minimumSizeHint() const {
    const int title = titleMinWidth();
    return {title + (title > 0 ? kGap : 0),
            std::max(title_->sizeHint().height(), chips_->sizeHint().height())};
}

void TitleAndChips::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

bool TitleAndChips::event(QEvent* event) {
    // A new title asks its parent, this, to lay it out again.
    if (event->type() == QEvent::LayoutRequest) {
        // updateGeometry tells the parent that the hints changed. arrange is called too, because a
        // parent that leaves this widget's size as it is causes no resizeEvent.
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

bool TitleAndChips::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Moving and resizing the children in arrange sends neither of the title's two events watched
    // here, so showing or hiding it leads to one arrangement.
    if ((watched == title_ && (type == QEvent::Show || type == QEvent::Hide)) ||
        (watched == chips_->widget() && type == QEvent::LayoutRequest)) {
        updateGeometry();
        arrange();
    }
    return QWidget::eventFilter(watched, event);
}

int TitleAndChips::bellsWidth() const {
    // The bells close the row: the last of its items that are on show, after the chips.
    int bells = 0;
    int counted = 0;
    const QList<QWidget*> items = chips_->items();
    // Hidden items count towards kBells but add no width. Skipping them in the count would take an
    // ordinary chip for a bell. If two bells of 36 are shown and the gap is 8, the result is 88.
    for (auto it = items.rbegin(); it != items.rend() && counted < kBells; ++it, ++counted) {
        if (!(*it)->isHidden())
            bells += (*it)->sizeHint().width() + ChipRow::kGap;
    }
    return bells;
}

void TitleAndChips::arrange() {
    const int wanted = titleWidth();
    const int gap = wanted > 0 ? kGap : 0;
    // The chips give way first, their row cut at its left and scrolling; the title is cut
    // only where the bells alone leave it less than its width.
    const int title = std::clamp(width() - gap - bellsWidth(), titleMinWidth(), wanted);
    const int titleHeight = title_->sizeHint().height();
    title_->setGeometry(0, (height() - titleHeight) / 2, title, titleHeight);
    const int chipsLeft = title + gap;
    const int chipsHeight = chips_->height();
    const int room = std::max(0, width() - chipsLeft);
    const int shown = wholeChipsWidth(room);
    // Set against the right edge, so space left by a chip that didn't fit lies between the title
    // and the chips.
    chips_->setGeometry(width() - shown, (height() - chipsHeight) / 2, shown, chipsHeight);
}

// Adds up the shown chips from the right and returns the widest sum that fits. With chips of 30,
// 40 and 50 from the right, a gap of 8 and room for 90, the sums are 30, 78 and 136, so 78 is
// returned. If even the last chip is too wide, the result is 0.
int TitleAndChips::wholeChipsWidth(int room) const {
    if (chips_->widget()->sizeHint().width() <= room)
        return room;
    // Cut, the row starts at a whole chip: the room left over stays empty rather than showing
    // a sliver of the next chip, which scrolls in whole.
    int whole = 0;
    int taken = 0;
    const QList<QWidget*> items = chips_->items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if ((*it)->isHidden())
            continue;
        // The gap is added only between chips, so the rightmost one counts with its bare width.
        taken += (*it)->sizeHint().width() + (taken > 0 ? ChipRow::kGap : 0);
        if (taken > room)
            break;
        whole = taken;
    }
    return whole;
}

// ---- TopBar ------------------------------------------------------------------------------

TopBar::TopBar(std::function<void()> toggleSidebar, QWidget* parent) : QWidget(parent) {
    trigger_ = new SidebarTriggerButton(std::move(toggleSidebar));
    themeSwitch_ = new ThemeSwitch;
    // The separator before the title shows and hides with it.
    titleSeparator_ = kit::Row{kit::padding(12, 0), kit::Flex(1, new VSeparator)}.build();
    title_ = new BarTitle(18, -0.45);
    chips_ = new ChipRow;
    navUser_ = new NavUser;
    QWidget* content =
        kit::Row{
            kit::padding(16, 0), trigger_,
            kit::Gap(12),        new VSeparator,
            kit::Gap(12),        themeSwitch_,
            titleSeparator_,     kit::Flex(1, new TitleAndChips(title_, chips_, kTitleMaxWidth)),
            kit::Gap(12),        new VSeparator,
            kit::Gap(12),        navUser_}
            .build();
    kit::Column{kit::Flex(1, new VGlass(kRadius, content))}.applyTo(this);
    setFixedHeight(kHeight);
    // Starts with title and separator hidden, until showEvent reads the page title.
    setTitle(QString());
}

TopBar::~TopBar() = default;

QString TopBar::title() const {
    return title_->text();
}

// Reports the title's own state, so it is right even before the bar is on screen.
bool TopBar::showsTitle() const {
    return !title_->isHidden();
}

void TopBar::setTitle(const QString& title) {
    title_->setText(title);
    // An empty title is hidden, not merely blank, because TitleAndChips reads the hidden state to
    // give its width and gap to the chips.
    title_->setVisible(!title.isEmpty());
    titleSeparator_->setVisible(!title.isEmpty());
}

// Subscribes on the first show that finds a container, then reads the current title at once; later
// titles come through the callback.
void TopBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (titleSub_.active())
        return;
    if (kit::ProviderContainer* container = kit::ProviderScope::find(this)) {
        titleSub_ = container->watch(pageTitleProvider, [this] { setTitle(titleSub_.read()); });
        setTitle(titleSub_.read());
    }
}

}  // namespace vellutara
