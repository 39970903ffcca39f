#pragma once

// The full-page chat at "/chat": the app-wide conversation at full width. On a phone it adds
// two round buttons over the chat, for the conversation history and a new chat, and a history
// panel that slides in from the left; wider, the conversations are reached from the sidebar.

#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/shared_records.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace vellutara {

namespace kit {
class AnimationController;
class LazyList;
}  // namespace kit
class ChatView;
class Hoverable;
class PhoneObserver;
class PageTitle;

// A 38 px round button with a hairline border over the chat.
class RoundBtn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 38;
    RoundBtn(char32_t icon, QString name, std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    char32_t icon_;
    std::function<void()> onTap_;
};

// The past conversations in the service's order: open one, delete one, or start a new chat.
class HistoryList : public QWidget {
    Q_OBJECT
public:
    explicit HistoryList(std::function<void()> onClose, QWidget* parent = nullptr);
    ~HistoryList() override;

    kit::LazyList* list() const { return list_; }
    // "spinner", "empty" or "list": what the list area shows now.
    QString showing() const;

private:
    void sync();
    QCoro::Task<> remove(QString id);

    std::function<void()> onClose_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<ChatConversation>>> subscription_;
    std::vector<ChatConversation> conversations_;
    QWidget* spinner_;
    QWidget* empty_;
    kit::LazyList* list_;
};

class ChatScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 2;
    static constexpr int kPanelWidth = 290;
    static constexpr int kFadeMs = 200;
    static constexpr int kSlideMs = 260;

    explicit ChatScreen(QWidget* parent = nullptr);
    ~ChatScreen() override;

    ChatView* chat() const { return chat_; }
    bool isPhoneForm() const;
    bool historyOpen() const { return historyOpen_; }
    void setHistoryOpen(bool open);
    // The phone form's pieces; null in the wide form.
    QWidget* historyLayer() const { return layer_; }
    QWidget* historyPanel() const { return panel_; }
    HistoryList* history() const { return history_; }
    RoundBtn* historyButton() const { return historyButton_; }
    RoundBtn* newChatButton() const { return newChatButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncForm();
    void place();

    ChatView* chat_;
    PhoneObserver* phone_;
    QWidget* layer_ = nullptr;
    QWidget* panel_ = nullptr;
    HistoryList* history_ = nullptr;
    RoundBtn* historyButton_ = nullptr;
    RoundBtn* newChatButton_ = nullptr;
    kit::AnimationController* motion_;
    bool historyOpen_ = false;
    bool titled_ = false;
    PageTitle* title_ = nullptr;
    QPointer<QObject> titleScope_;
};

}  // namespace vellutara
