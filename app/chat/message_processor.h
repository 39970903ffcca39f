#pragma once

// Folds the assistant engine's events (the chat stream's "claude_json" data and the entries of
// a stored conversation) into typed chat items: streaming assistant text, tool calls with a
// readable Italian title, tool results with a short summary, reasoning, to-do lists, plans,
// hook output and the user's own texts. The controller keeps one for the live stream and
// replays a history through a fresh one.
//
//   MessageProcessor processor;
//   processor.process(event, [&](CMsgPtr item) { items.append(item); },
//                     [&](const QString& content) { replaceLastText(content); });
//
// Each event costs the same however long the conversation already is: the processor keeps
// only the open text item and the tool names, never the items it handed out.
//
// Beside it, the wording the transcript needs: readable tool names, argument and result
// summaries, and the one-line status shown while the assistant works.

#include "chat/chat_state.h"

#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>

namespace vellutara {

class MessageProcessor {
public:
    using Add = std::function<void(CMsgPtr item)>;
    using UpdateLast = std::function<void(const QString& content)>;
    using Session = std::function<void(const QString& sessionId)>;

    // Folds one event. `onUpdateLast` replaces the content of the last item, a text item;
    // `onSession` hears the session id once the engine has announced its start. `ts` stamps
    // every item made from this event, else the local clock does.
    void process(const Json& event, const Add& onAdd, const UpdateLast& onUpdateLast,
                 const Session& onSession = {}, std::optional<qint64> ts = std::nullopt);
    // Forgets the open text item and the session start; tool names are kept.
    void reset();
    // Later text starts a new assistant bubble.
    void forgetOpenText() { openText_.reset(); }

    bool sessionStarted() const { return sessionStarted_; }
    // The engine's raw tool name of a tool call id, when a call with both was seen.
    std::optional<QString> toolName(const QString& callId) const;

private:
    void assistant(const Json& event, const Add& onAdd, const UpdateLast& onUpdateLast,
                   const Session& onSession, qint64 ts);
    void user(const Json& event, const Add& onAdd, qint64 ts);
    void toolResult(const Json& block, const Add& onAdd, qint64 ts);
    void _toolUse(const Json& block, const Add& onAdd, qint64 ts);

    // Tool call id → the engine's raw tool name; never emptied, so a result names the tool
    // of a call made in an earlier turn.
    std::unordered_map<QString, QString> toolNames_;
    std::optional<ChatMsg> openText_;
    bool sessionStarted_ = false;
};

// "mcp__server__vellutara_list_onedrive_folder" → "Elenco OneDrive cartella"; a name of the
// engine's own tools ("Read", "Bash") comes back as it is.
QString humanizeToolName(const QString& name);
// The bracketed summary of a tool's input: "(a.txt)", "(fatture)", "(2 args)", or "".
QString formatToolArguments(const Json& input);
// A short summary of a tool's result: "12 lines", "Found 3", "4 files", or the text itself,
// squeezed to one line of at most 80 characters.
QString generateSummary(const QString& text);
// The text of one element of a tool result; an image is "[immagine]".
QString extractToolResultText(const Json& element);

// The status line over a running turn: a headline, and a smaller detail under it.
struct LiveStatusText {
    std::optional<QString> detail;
    QString headline;
    bool operator==(const LiveStatusText&) const = default;
};

// The status for the last item of the running turn (none before the first one arrives).
LiveStatusText liveStatusFor(const CMsg* item);
inline LiveStatusText liveStatusFor(const CMsgPtr& item) {
    return liveStatusFor(item.get());
}

}  // namespace vellutara
