#pragma once

// Folds the assistant engine's events (the chat stream's "claude_json" data and the entries of
// a stored conversation) into typed chat items: streaming assistant text, reasoning, the
// user's own texts, hook output. The controller keeps one for the live stream and replays a
// history through a fresh one.
//
// Tool calls and tool results (readable titles, argument summaries, result summaries, to-do
// lists, plans) and the live status line are not folded yet: they arrive with the turn
// stream; until then a tool call only closes the open text item, so text after it starts a
// new bubble.

#include "chat/chat_state.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace vellutara {

class MessageProcessor {
public:
    using Add = std::function<void(CMsgPtr item)>;
    using UpdateLast = std::function<void(const QString& content)>;
    using Session = std::function<void(const QString& sessionId)>;

    // Folds one event. `ts` stamps every item made from it, else the local clock does.
    void process(const Json& event, const Add& onAdd, const UpdateLast& onUpdateLast,
                 const Session& onSession = {}, std::optional<qint64> ts = std::nullopt);
    // Forgets the open text item and the session start; tool names are kept.
    void reset();
    // Later text starts a new assistant bubble.
    void forgetOpenText() { openText_.reset(); }

    bool sessionStarted() const { return sessionStarted_; }

private:
    void assistant(const Json& event, const Add& onAdd, const UpdateLast& onUpdateLast,
                   const Session& onSession, qint64 ts);
    void user(const Json& event, const Add& onAdd, qint64 ts);
    // Where the turn stream's tool handling goes; for now it only remembers the tool's name.
    void _toolUse(const Json& block);

    // Tool call id → the engine's raw tool name; never emptied.
    std::map<QString, QString> toolNames_;
    std::optional<ChatMsg> openText_;
    bool sessionStarted_ = false;
};

}  // namespace vellutara
