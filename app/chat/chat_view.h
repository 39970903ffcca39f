#pragma once

// The body of every chat surface: the scrolling transcript of the current conversation above
// the composer, at full width on the chat page and compact in the floating drawer. It draws
// what ChatState holds, keeps the newest content in view while an answer streams unless the
// user has scrolled up to read, and offers a round button to jump back down.
//
//   auto* chat = new ChatView(/*compact=*/true);  // under a provider scope
//
// The transcript builds widgets only for the rows in view: a streamed token rebinds the last
// row alone, so a long conversation costs the same per token as a short one.

#include "chat/chat_state.h"
#include "kit/providers.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <vector>

namespace vellutara {

namespace kit {
class LazyList;
class AnimationController;
}  // namespace kit
struct ActivityGroupMemory;
class ChatInput;
class Hoverable;

// One row of the transcript, derived from the messages.
struct TranscriptRow {
    enum class Kind { User, Assistant, Activity, Live };
    Kind kind = Kind::User;
    // "m<ts>-<row>" for a text message, "a<row>" for an activity run, "live" for the status.
    QString identity;
    std::shared_ptr<const ChatMsg> message;
    // The run of an activity row.
    QList<CMsgPtr> items;
    // An assistant text that is growing, an activity row still live.
    bool streaming = false;
    bool live = false;
    // The live status row's last activity item; none when the last message is the user's.
    CMsgPtr lastItem;

    // Same row showing the same thing: nothing to rebind.
    bool sameAs(const TranscriptRow& other) const;
};

// Text messages are rows of their own; each run of other items between them is one activity
// row; a running reply whose last message is not assistant text ends with the live status.
std::vector<TranscriptRow> transcriptRows(const QList<CMsgPtr>& messages, bool isLoading);

class ChatView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 820;
    static constexpr int kNearBottomPx = 90;
    static constexpr int kFarFromBottomPx = 320;
    static constexpr int kScrollMs = 240;
    static constexpr int kJumpSize = 36;

    explicit ChatView(bool compact, QWidget* parent = nullptr);
    ~ChatView() override;

    bool compact() const { return compact_; }
    kit::LazyList* transcript() const { return list_; }
    ChatInput* composer() const { return composer_; }
    Hoverable* jumpButton() const { return jump_; }
    bool nearBottom() const { return nearBottom_; }
    bool farFromBottom() const { return farFromBottom_; }
    const std::vector<TranscriptRow>& rows() const { return rows_; }
    // What the transcript area shows now.
    enum class Showing { HistoryLoading, HistoryError, Welcome, Transcript };
    Showing showing() const { return showing_; }
    QWidget* welcome() const { return welcome_; }

    // The list's horizontal padding for a view this wide.
    static int sidePadding(bool compact, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void syncArea(const ChatState& state);
    void syncRows(const ChatState& state);
    void decideScroll(const ChatState& state);
    void toBottom(bool forced);
    void jumpToBottom();
    void settleAtBottom();
    void watchChat();
    void onScrolled();
    void syncJump();
    void placeOverlays();
    QWidget* buildRow(int row);
    void bindRow(QWidget* widget, int row);
    QCoro::Task<> startUp();

    bool compact_;
    kit::ProviderSubscription<ChatState> subscription_;
    QWidget* area_;
    kit::LazyList* list_;
    QWidget* spinner_;
    QWidget* error_;
    QWidget* welcome_ = nullptr;
    QString welcomeIdentity_;
    ChatInput* composer_;
    Hoverable* jump_;
    kit::AnimationController* jumpShown_;
    kit::AnimationController* scroll_;
    int scrollFrom_ = 0;
    Showing showing_ = Showing::Welcome;
    std::vector<TranscriptRow> rows_;
    QHash<QString, std::shared_ptr<ActivityGroupMemory>> groups_;
    qsizetype seenCount_ = -1;
    QString seenSignature_;
    bool nearBottom_ = true;
    bool farFromBottom_ = false;
    bool jumpWanted_ = false;
    bool started_ = false;
    bool watching_ = false;
};

}  // namespace vellutara
