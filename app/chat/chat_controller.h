#pragma once

// The application's one assistant chat session: owns the ChatState, starts new
// conversations, reads past ones back, opens and closes the floating drawer, keeps the chat
// preferences, and reads the engine and the latest conversation once per signed-in user and
// company. The sidebar, the phone shell, the drawer and the chat settings all work on it
// through chatControllerProvider, which lives for the whole process; a change of user or
// company starts its chat again from nothing, as for every other session-scoped provider.
//
// It sends the user's turns, reads each answer as it streams in, queues the turns typed while
// a reply runs, stops a reply, and at the end of every turn lets the answer act on the open
// screen and refreshes the shared data the assistant may have changed.
//
//   auto& chat = kit::ProviderScope::of(this).notifier(chatControllerProvider);
//   QCoro::Task<> turn = chat.send();             // the composer's text and attachments
//   QCoro::Task<> stopping = chat.abort();
//   chat.newChat();
//   QCoro::Task<> opening = chat.openConversation(id);  // fails silently: see historyError
//
// Each turn owns its request, its cancel handle and the items it appended: only the latest
// turn's end clears the busy flags, and a turn's end applies only its own items' actions.

#include "chat/chat_state.h"
#include "chat/message_processor.h"
#include "kit/providers.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

class ChatApi;

// The composer's text: the composer edits it, the controller reads and clears it.
class ChatInputText : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& text() const { return text_; }
    void setText(const QString& text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString text_;
};

// A turn typed while a reply ran: what its bubble shows and the full wire text.
struct QueuedTurn {
    QString display;
    QString send;
};

// A file to be read by the service for the next turn: its raw bytes and the name shown to the
// user and the assistant.
struct ChatUploadFile {
    QByteArray bytes;
    QString name;
};

// What `send` is given, as named arguments: an explicit text, or a queued turn. Neither: the
// composer's text and the pending attachments.
struct ChatSend {
    std::optional<QString> text;
    std::optional<QueuedTurn> queued;
};

// Cancels one running chat request; a new request gets a new token. The request ends on the
// next turn of the event loop, never inside the call, so a caller in the middle of folding
// the stream is not pulled out from under itself.
class ChatCancelToken {
public:
    void cancel();
    bool cancelled() const { return cancelled_; }
    // The reply that cancel() ends; one that has gone is no matter.
    void attach(QObject* reply);

private:
    bool cancelled_ = false;
    QPointer<QObject> reply_;
};

class ChatController : public kit::Notifier<ChatState> {
public:
    ChatController();
    ~ChatController() override;

    // Prepares the turn and sends it, or queues it while a reply runs (only a turn of the
    // composer is queued). Completes when the turn has ended or was queued. Never throws: a
    // failure ends up as a text in the chat.
    QCoro::Task<> send(ChatSend args = {});
    // Stops the reply that runs now: the service is asked to stop it, then it is cancelled
    // here. A turn that starts meanwhile from the queue is not touched.
    QCoro::Task<> abort();

    // A new, empty conversation: cancels a running reply on this side only, drops the queued
    // turns, the attachments and the input, and clears the session and the history marks.
    void newChat();
    // Reads the conversation `id` from the service into the chat. A reply still running is
    // cancelled on this side and its output dropped; queued turns wait for the reading and
    // then go to the conversation read. A failure keeps the messages and stores its text as
    // historyError; it never reaches the caller.
    QCoro::Task<> openConversation(QString id);
    // Reads again the conversation whose reading failed last (historyError's "Riprova").
    QCoro::Task<> retryConversation();
    // Once per signed-in user and company: reads the assistant engine, then opens the latest
    // conversation unless one was started or chosen meanwhile. Failures are ignored.
    QCoro::Task<> ensureInit();

    // Opening also runs ensureInit, without waiting.
    void setDrawerOpen(bool open);
    // The drawer's button: a new chat when the module differs from the last one, then open.
    void openDrawerFor(const QString& moduleKey);
    // A move to another module's page while the drawer is open starts a new chat; a reply
    // still running is stopped on the service too, so it does not go on working unseen.
    void moduleChanged(const QString& moduleKey);
    // The assistant itself took the user to this module: it becomes the current one and the
    // conversation that sent the user there stays.
    void followedTo(const QString& moduleKey);

    // Change the state at once and store the preference; a store that fails is ignored.
    void setModel(const QString& key);
    void setEnterSends(bool value);
    // "default" → "plan" → "acceptEdits" → "default"; an unknown mode goes to "default".
    ChatState nextPermissionMode();
    ChatState setPermissionMode(const QString& mode);

    // Sends the files to the service one after the other; each file read becomes a chip at
    // once, and the failures end up together in uploadError, after `unread`: the lines
    // ("name: reason") of files chosen that could not even be read here. Never throws.
    QCoro::Task<> uploadLocal(QList<ChatUploadFile> files, QStringList unread = {});
    ChatState addAttachment(ChatAttachmentPtr attachment);
    // Removes only the attachment with this id, whatever the others are called.
    ChatState removeAttachment(const QString& id);
    // The text the attachments put in front of the user's words; empty without any.
    static QString _preamble(const QList<ChatAttachmentPtr>& attachments);
    // New attachment ids from the secure random source: 16 hex digits for a file, 12 for a mail.
    static QString _id();
    static QString _uid();

    // Invalidates the shared data the assistant may have changed on the service.
    void _refreshData();
    // As _refreshData, every few seconds while the drawer is open: a read still waiting for
    // its answer is left to end, so a page whose read hangs reaches its time-out and says so.
    void _pollData();

    // Test states that send nothing: a reply at work on the drive, and a finished answer.
    void debugLiveDemo();
    void debugChatDemo();

    ChatInputText& input() { return *input_; }
    int newChatCount() const { return newChatCount_; }
    const std::optional<QString>& currentModule() const { return currentModule_; }
    bool initDone() const { return initDone_; }
    bool conversationChosen() const { return conversationChosen_; }
    const std::optional<QDateTime>& turnStartedAt() const { return turnStartedAt_; }

    // The turns waiting behind the running one, oldest first.
    const QList<QueuedTurn>& queue() const { return queue_; }

protected:
    ChatState build() override;

private:
    struct Turn;
    // LineTooLong: a line of the stream passed kMaxStreamLineBytes; the stream was dropped.
    enum class Outcome { Finished, Cancelled, EngineNotLinked, Failed, LineTooLong };

    std::shared_ptr<const ChatApi> api() const;
    void _loadPrefs();
    // Every running turn is cancelled here, without a stop request, and its output dropped.
    void dropRunning();
    // The user or the company changed: nothing of the previous owner's chat (its turns, queue,
    // input, uploads, conversation and engine) may reach the next one.
    void forgetOwner();
    QCoro::Task<Outcome> stream(std::shared_ptr<Turn> turn, Json body);
    void fold(const std::shared_ptr<Turn>& turn, const std::vector<QByteArray>& lines);
    void _add(Turn& turn, CMsgPtr item);
    void _updateLast(Turn& turn, const QString& content);
    void endTurn(const std::shared_ptr<Turn>& turn, Outcome outcome);
    void sendNextQueued();

    std::unique_ptr<ChatInputText> input_;
    MessageProcessor processor_;
    QList<QueuedTurn> queue_;
    // The turn the busy flags speak for (the latest sent that still runs), and every turn
    // still running whose output the chat takes.
    std::shared_ptr<Turn> currentTurn_;
    std::vector<std::shared_ptr<Turn>> running_;
    bool initDone_ = false;
    bool conversationChosen_ = false;
    // The conversation whose reading failed last.
    std::optional<QString> unread_;
    std::optional<QDateTime> turnStartedAt_;
    int newChatCount_ = 0;
    // Counts the changes of owner: a reading started before one is dropped when it answers.
    int owner_ = 0;
    std::optional<QString> currentModule_;
};

// The one chat controller of the process; never released, started again on a change of user
// or company.
extern const kit::NotifierProvider<ChatController> chatControllerProvider;

}  // namespace vellutara
