#pragma once

// The assistant chat as one immutable value: ChatState, the typed chat items the transcript
// draws (CMsg and its kinds), the attachments of the next turn and the model tables. Only
// ChatController makes new states; screens read them.
//
//   const ChatState next = state.copyWith({.isLoading = true, .requestId = id});
//   const ChatState cleared = next.copyWith({.sessionId = std::nullopt});  // clears it

#include "models/rec.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellutara {

// One item of a conversation. `ts`: milliseconds since the Unix epoch.
class CMsg {
public:
    enum class Kind { Chat, Tool, ToolResult, Thinking, Todo, Plan, Hook, Error };

    virtual ~CMsg() = default;
    virtual Kind kind() const = 0;
    qint64 ts = 0;

    // Same kind and equal fields.
    bool operator==(const CMsg& other) const { return kind() == other.kind() && equals(other); }

protected:
    explicit CMsg(qint64 timestamp) : ts(timestamp) {}
    CMsg(const CMsg&) = default;
    virtual bool equals(const CMsg& other) const = 0;
};

using CMsgPtr = std::shared_ptr<const CMsg>;

// Text of the user or the assistant (also the error texts of a failed turn).
class ChatMsg final : public CMsg {
public:
    ChatMsg(QString role, QString content, qint64 ts)
        : CMsg(ts), role(std::move(role)), content(std::move(content)) {}
    Kind kind() const override { return Kind::Chat; }
    // How a streaming answer grows: same role and time, the given content.
    ChatMsg withContent(QString newContent) const { return ChatMsg(role, newContent, ts); }

    QString role;  // "user" or "assistant"
    QString content;

private:
    bool equals(const CMsg& other) const override;
};

class ToolMsg final : public CMsg {
public:
    ToolMsg(QString title, QString name, QString args, qint64 ts)
        : CMsg(ts), title(std::move(title)), name(std::move(name)), args(std::move(args)) {}
    Kind kind() const override { return Kind::Tool; }

    QString title;  // the readable tool name followed directly by `args`
    QString name;   // the engine's raw tool name, possibly empty
    QString args;   // the bracketed argument summary

private:
    bool equals(const CMsg& other) const override;
};

class ToolResultMsg final : public CMsg {
public:
    ToolResultMsg(QString tool, QString content, QString summary, qint64 ts)
        : CMsg(ts), tool(std::move(tool)), content(std::move(content)), summary(std::move(summary)) {}
    Kind kind() const override { return Kind::ToolResult; }

    QString tool;
    QString content;
    QString summary;

private:
    bool equals(const CMsg& other) const override;
};

class ThinkingMsg final : public CMsg {
public:
    ThinkingMsg(QString thinking, qint64 ts) : CMsg(ts), thinking(std::move(thinking)) {}
    Kind kind() const override { return Kind::Thinking; }
    QString thinking;

private:
    bool equals(const CMsg& other) const override;
};

// One entry of the engine's to-do list.
struct TodoItem {
    QString content;
    QString status;  // "pending", "in_progress" or "completed"
    QString activeForm;

    // An entry only when `entry` is an object whose "content" and "activeForm" are texts and
    // whose "status" is one of the three; other members are ignored.
    static std::optional<TodoItem> fromJson(const Json& entry);
    // The whole list only when `todos` is a list and every element is a well-formed entry.
    static std::optional<std::vector<TodoItem>> listFromJson(const Json& todos);
    bool operator==(const TodoItem&) const = default;
};

class TodoMsg final : public CMsg {
public:
    TodoMsg(std::vector<TodoItem> todos, qint64 ts) : CMsg(ts), todos(std::move(todos)) {}
    Kind kind() const override { return Kind::Todo; }
    std::vector<TodoItem> todos;

private:
    bool equals(const CMsg& other) const override;
};

class PlanMsg final : public CMsg {
public:
    PlanMsg(QString plan, qint64 ts) : CMsg(ts), plan(std::move(plan)) {}
    Kind kind() const override { return Kind::Plan; }
    QString plan;

private:
    bool equals(const CMsg& other) const override;
};

// Output of an engine hook, terminal colour codes removed.
class HookMsg final : public CMsg {
public:
    HookMsg(QString text, qint64 ts) : CMsg(ts), text(std::move(text)) {}
    Kind kind() const override { return Kind::Hook; }
    QString text;

private:
    bool equals(const CMsg& other) const override;
};

// An error line of the stream.
class ErrorMsg final : public CMsg {
public:
    ErrorMsg(QString text, qint64 ts) : CMsg(ts), text(std::move(text)) {}
    Kind kind() const override { return Kind::Error; }
    QString text;

private:
    bool equals(const CMsg& other) const override;
};

// What goes with the next turn. `id` (random lowercase hex) tells attachments apart.
class ChatAttachment {
public:
    enum class Kind { Local, Mail };

    virtual ~ChatAttachment() = default;
    virtual Kind kind() const = 0;
    QString id;

    bool operator==(const ChatAttachment& other) const {
        return kind() == other.kind() && id == other.id && equals(other);
    }

protected:
    explicit ChatAttachment(QString attachmentId) : id(std::move(attachmentId)) {}
    ChatAttachment(const ChatAttachment&) = default;
    virtual bool equals(const ChatAttachment& other) const = 0;
};

using ChatAttachmentPtr = std::shared_ptr<const ChatAttachment>;

// A file (from the computer or a drive) the service has read to plain text, possibly cut.
class LocalAttachment final : public ChatAttachment {
public:
    LocalAttachment(QString id, QString name, QString text, bool truncated, qint64 totalChars)
        : ChatAttachment(std::move(id)),
          name(std::move(name)),
          text(std::move(text)),
          truncated(truncated),
          totalChars(totalChars) {}
    Kind kind() const override { return Kind::Local; }

    QString name;
    QString text;
    bool truncated = false;
    qint64 totalChars = 0;

private:
    bool equals(const ChatAttachment& other) const override;
};

// A Microsoft 365 mail the assistant may read itself.
class MailAttachment final : public ChatAttachment {
public:
    MailAttachment(QString id, QString mailId, QString subject)
        : ChatAttachment(std::move(id)), mailId(std::move(mailId)), subject(std::move(subject)) {}
    Kind kind() const override { return Kind::Mail; }

    QString mailId;
    QString subject;

private:
    bool equals(const ChatAttachment& other) const override;
};

// One entry of a model menu: `key` is what a turn sends as "model", `label` what is shown.
struct ChatModel {
    QString key;
    QString label;
    bool operator==(const ChatModel&) const = default;
};

// An optional text of copyWith that can also be cleared. Left out (default) keeps the old
// value; std::nullopt (or an absent optional) clears it; a text sets it.
class ChatTextChange {
public:
    ChatTextChange() = default;
    ChatTextChange(std::nullopt_t) : given_(true) {}
    ChatTextChange(QString text) : given_(true), value_(std::move(text)) {}
    ChatTextChange(const char* text) : ChatTextChange(QString::fromUtf8(text)) {}
    ChatTextChange(std::optional<QString> value) : given_(true), value_(std::move(value)) {}

    std::optional<QString> applyTo(const std::optional<QString>& old) const {
        return given_ ? value_ : old;
    }

private:
    bool given_ = false;
    std::optional<QString> value_;
};

// The named arguments of ChatState::copyWith. Every field left out keeps its value; of the
// plain optionals an absent value keeps it too, so `engine` cannot be cleared once set.
struct ChatStateChange {
    std::optional<QList<CMsgPtr>> messages;
    std::optional<bool> isLoading;
    ChatTextChange sessionId;
    ChatTextChange requestId;
    std::optional<int> queued;
    std::optional<QList<ChatAttachmentPtr>> attachments;
    std::optional<QString> permissionMode;
    std::optional<QString> model;
    std::optional<bool> enterSends;
    std::optional<bool> drawerOpen;
    std::optional<bool> historyLoading;
    std::optional<bool> uploading;
    ChatTextChange historyError;
    std::optional<QString> engine;
    ChatTextChange uploadError;
};

class ChatState {
public:
    QList<CMsgPtr> messages;
    bool isLoading = false;
    std::optional<QString> sessionId;
    std::optional<QString> requestId;  // 16 lowercase hex digits while a reply runs
    int queued = 0;
    QList<ChatAttachmentPtr> attachments;
    QString permissionMode = QStringLiteral("default");  // "default", "plan", "acceptEdits"
    QString model = QStringLiteral("default");           // stored as "chat_model"
    bool enterSends = true;                               // stored as "chat_enter"
    bool drawerOpen = false;
    bool historyLoading = false;
    bool uploading = false;
    std::optional<QString> historyError;
    std::optional<QString> engine;  // "mirasco", "claude-code", "antigravity"; read once
    std::optional<QString> uploadError;

    ChatState copyWith(const ChatStateChange& change = {}) const;

    bool antigravity() const { return engine == QStringLiteral("antigravity"); }
    // The menu of models for the engine in use, in order; the first key is "default".
    const QList<ChatModel>& models() const;

    // Items and attachments compare by value.
    bool operator==(const ChatState& other) const;
};

// The two tables behind ChatState::models.
const QList<ChatModel>& antigravityModels();
const QList<ChatModel>& standardModels();

}  // namespace vellutara
