#pragma once

// The floating assistant laid over the page area of both shells: a round button at the bottom
// right (desktop only) that opens and closes the chat drawer, and the drawer panel itself,
// which enters and leaves with a fade and a scale from its bottom-right corner. While open it
// polls every 4 s: the shared data the assistant may change, and where the assistant wants
// the user taken. Nothing is shown on "/chat" and below. It takes input only where it draws.
// While the button shows, the page area's bottom-right corner is kept for it
// (kit/reserved_corner.h), so the page's panels and scrolling ends make room for it.
//
//   auto* overlay = new ChatOverlay(location, /*showButton=*/true, pageArea);
//   // on every route change:
//   overlay->setLocation(newLocation);

#include "chat/chat_state.h"
#include "controls/hoverable.h"
#include "core/lucide_icons.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/shared_records.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vellutara {

namespace kit {
class ClockTimer;
class AnimationController;
}  // namespace kit
class ChatView;
class SpringValue;
class VIconButton;
class VSelect;

// The round floating button: the palette's gradient, a light ring, a violet shadow, the chat
// icon turning a quarter turn into the close icon as the drawer opens.
class ChatFab : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kDiameter = 48;
    static constexpr int kShadowRoom = 22;
    static constexpr char32_t kChatIcon = lucide::kMessageCircle;
    static constexpr char32_t kCloseIcon = lucide::kX;
    static constexpr double kQuarterTurn = 1.5708;

    explicit ChatFab(QWidget* parent = nullptr);
    ~ChatFab() override;
    void setOpen(bool open);
    bool isOpen() const { return open_; }
    // 0 closed, 1 open; springs in between.
    double turn() const;
    double scale() const;
    // The circle, in this widget's coordinates.
    QRectF circle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool open_ = false;
    SpringValue* turn_;
    kit::AnimationController* hover_;
    kit::AnimationController* press_;
};

// The drawer's card: a header (avatar, "Chat", the past conversations, "Nuova chat",
// "Chiudi") over the compact transcript and composer.
class ChatDrawerPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 22.0;
    // Room round the card for its floating shadow.
    static int shadowRoom();

    ChatDrawerPanel(std::function<void()> onNewChat, std::function<void()> onClose,
                    QWidget* parent = nullptr);
    VIconButton* newChatButton() const { return newChat_; }
    VIconButton* closeButton() const { return close_; }
    ChatView* chat() const { return chat_; }
    VSelect* conversations() const { return conversations_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncConversations();

    std::function<void()> colourTitle_;
    VIconButton* newChat_;
    VIconButton* close_;
    VSelect* conversations_;
    ChatView* chat_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<ChatConversation>>> conversationList_;
};

class ChatOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 4000;
    static constexpr int kHideMs = 280;
    static constexpr int kFadeMs = 220;
    static constexpr int kScaleMs = 260;
    static constexpr int kEdge = 16;
    static constexpr int kBottomClearance = 92;
    static constexpr int kPanelWidth = 460;
    static constexpr int kWideWindow = 520;
    // Between the button's circle and what the page keeps clear of it.
    static constexpr int kCornerGap = 8;

    // `parent` is the page area it fills; it needs a provider scope above it.
    ChatOverlay(QString location, bool showButton, QWidget* parent);
    ~ChatOverlay() override;

    void setLocation(const QString& location);
    const QString& location() const { return location_; }

    // "/chat" or below it.
    bool isChatPage() const;
    // The first non-empty segment of the location, or the empty text.
    QString moduleKey() const;
    // The drawer is open here: the state says so and this is not the chat page.
    bool isOpen() const;
    bool panelShown() const { return panel_ != nullptr; }
    bool isPolling() const;
    ChatFab* button() const { return button_; }
    ChatDrawerPanel* panel() const { return panel_; }
    // The panel's card, in this widget's coordinates, for the width of `windowWidth`.
    QRect panelCardRect(int windowWidth) const;
    // The page area's corner the button keeps while it shows: from the area's bottom-right
    // corner to the gap beyond the circle.
    static QSize keptCorner();

    static QString moduleKeyOf(const QString& location);
    static bool isChatLocation(const QString& location);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void syncPanel(bool open);
    void syncPoll(bool open);
    void placeChildren();
    void updateMask();
    void animatePanel(bool opening);
    void poll();
    QCoro::Task<> followNavigationHint();
    ChatState chatState() const;

    QString location_;
    bool showButton_;
    ChatFab* button_ = nullptr;
    QPointer<ChatDrawerPanel> panel_;
    kit::AnimationController* panelMotion_;
    bool closing_ = false;
    std::unique_ptr<kit::ClockTimer> pollTimer_;
    // A navigation hint is being read.
    bool readingHint_ = false;
    std::unique_ptr<kit::ClockTimer> hideTimer_;
    bool hookDone_ = false;
    kit::ProviderSubscription<ChatState> subscription_;
};

}  // namespace vellutara
