#pragma once

// The strip above every signed-in desktop page (TopBar): the sidebar toggle, the theme switch,
// the page title, the status chips, the two notification bells and the user menu. The pieces
// the phone bar shares with it (the page title and the user menu) are declared here too.
//
//   auto* bar = new TopBar([this] { container.notifier(sidebarOpenProvider).toggle(); });
//   column->addWidget(bar);

#include "controls/hoverable.h"
#include "controls/tone_text.h"
#include "core/lucide_icons.h"
#include "kit/providers.h"
#include "models/session.h"
#include "state/ui_state.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

namespace vellutara {

class HoverSpring;
class VPopover;
class VPopoverState;
class ChipRow;

// Initials of the user's avatar: of the name, else of the e-mail, else "?".
QString navUserInitials(const AuthState& auth);

// One entry of the user menu; an entry without a route is "Esci".
struct NavUserEntry {
    QString label;
    char32_t icon = 0;
    QString route;
    bool destructive = false;
};
// The entries under the menu's header, in order; "Aziende" and "Utenti" only for an owner of
// at least one company. Separators are not listed.
std::vector<NavUserEntry> navUserEntries(const AuthState& auth);

// A title line of a bar: one line of semibold text cut with an ellipsis, centred in the
// height of the bar's row.
class BarTitle : public ToneText {
    Q_OBJECT
public:
    BarTitle(double pixelSize, double letterSpacing, QWidget* parent = nullptr);
    // A pixel wider than the text's rounded advance, so that a title that fits is never cut.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// The sidebar toggle: a 28 × 28 rounded square that runs the shell's action.
class SidebarTriggerButton : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kSide = 28;
    static constexpr char32_t kIcon = lucide::kPanelLeft;

    explicit SidebarTriggerButton(std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kSide, kSide}; }

private:
    void paint(QPainter& painter, bool hovered);
};

// The theme switch: a round button whose popover sets the theme mode.
class ThemeSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr char32_t kDarkIcon = lucide::kMoon;
    static constexpr char32_t kLightIcon = lucide::kSun;
    static constexpr char32_t kCheckIcon = lucide::kCheck;

    explicit ThemeSwitch(QWidget* parent = nullptr);
    ~ThemeSwitch() override;

    VPopoverState& popover() const;
    Hoverable* button() const { return button_; }
    ThemeMode mode() const { return mode_; }

private:
    QWidget* buildMenu(std::function<void()> close);

    VPopover* popover_ = nullptr;
    Hoverable* button_ = nullptr;
    HoverSpring* hover_ = nullptr;
    ThemeMode mode_ = ThemeMode::System;
    kit::ProviderSubscription<ThemeMode> modeSub_;
};

// The user menu: the avatar pill (with name and e-mail on windows 640 wide and more) and its
// popover of pages and "Esci".
class NavUser : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 640;
    static constexpr int kMenuWidth = 224;
    static constexpr int kTextMaxWidth = 128;

    explicit NavUser(QWidget* parent = nullptr);
    ~NavUser() override;

    VPopoverState& popover() const;
    Hoverable* trigger() const { return trigger_; }
    // The name and e-mail are shown beside the avatar.
    bool showsText() const { return wide_; }
    const AuthState& auth() const { return auth_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildMenu(std::function<void()> close);
    void choose(const NavUserEntry& entry);
    QCoro::Task<> signOut();
    void followWindow();
    void updateWidth();
    void paintTrigger(QPainter& painter, Hoverable& surface, bool hovered);

    VPopover* popover_ = nullptr;
    Hoverable* trigger_ = nullptr;
    class VAvatar* avatar_ = nullptr;
    HoverSpring* hover_ = nullptr;
    QPointer<QWidget> window_;
    bool wide_ = false;
    AuthState auth_ = AuthState::loading();
    kit::ProviderSubscription<AuthState> authSub_;
};

// The one process-wide handle on the user menu, so that code can open it: the menu of the
// last user menu built that still exists.
struct NavUserKey {
    QPointer<NavUser> current;
    VPopoverState* currentState() const;
};
extern NavUserKey _navUserKey;

// The middle of the desktop bar: the page title, then the chip row a gap after it. The title
// takes the room it needs (up to its limit) and the chips what is left, their row cut at its
// left and scrolling; only where the bells alone leave it too little is the title cut with an
// ellipsis, down to its smallest width.
class TitleAndChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kTitleMinWidth = 120;
    // The mail and system bells, the last items of the chip row, which the title leaves room for.
    static constexpr int kBells = 2;

    TitleAndChips(BarTitle* title, ChipRow* chips, int titleMaxWidth, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();
    // What the title would take with room to spare, and at the least.
    int titleWidth() const;
    int titleMinWidth() const;
    // What the bells on show take at the row's end, with their gaps.
    int bellsWidth() const;
    // The width of the chip row in `room`: all of it when every chip fits, else the chips at
    // its end that fit whole.
    int wholeChipsWidth(int room) const;

    BarTitle* title_;
    ChipRow* chips_;
    int titleMaxWidth_;
};

// The desktop bar. Its only argument is the action of the sidebar toggle.
class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr double kRadius = 24.0;
    static constexpr int kTitleMaxWidth = 320;

    explicit TopBar(std::function<void()> toggleSidebar, QWidget* parent = nullptr);
    ~TopBar() override;

    // The title shown, empty when the page has none (then neither it nor its separator shows).
    QString title() const;
    bool showsTitle() const;
    SidebarTriggerButton* sidebarTrigger() const { return trigger_; }
    ThemeSwitch* themeSwitch() const { return themeSwitch_; }
    NavUser* navUser() const { return navUser_; }
    ChipRow* chipRow() const { return chips_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setTitle(const QString& title);

    SidebarTriggerButton* trigger_;
    ThemeSwitch* themeSwitch_;
    QWidget* titleSeparator_;
    BarTitle* title_;
    ChipRow* chips_;
    NavUser* navUser_;
    kit::ProviderSubscription<QString> titleSub_;
};

}  // namespace vellutara
