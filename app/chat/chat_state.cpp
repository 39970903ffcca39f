/*
 * Compares and copies chat states by value, reads the engine's to-do lists and holds the model
 * tables. Comparing two states walks their message and attachment lists through the shared
 * pointers; each pair then goes through the base class operator==, which checks the kind before it
 * calls the equals() defined here. That order is what makes the unchecked casts in equals() valid.
 * A new state comes from copyWith(), which fills a fresh object field by field and leaves the old
 * one as it was.
 */
#include "chat/chat_state.h"

#include <algorithm>

namespace vellutara {

namespace {

// Casts `other` to the type of the first argument, which serves only to deduce Record. Nothing is
// checked here: the kinds must already match, and each kind must belong to exactly one class.
template <class Record>
const Record& same(const Record&, const CMsg& other) {
    return static_cast<const Record&>(other);
}

template <class Pointer>
bool sameItems(const QList<Pointer>& a, const QList<Pointer>& b) {
    // The form of std::equal with both ends treats lists of different length as unequal and does
    // not read past the shorter one. Order counts.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Pointer& left, const Pointer& right) {
                          // Settles items shared between two states without reading their content,
                          // and also two null pointers. Past this point at most one is null, and a
                          // null never equals an item.
                          if (left == right)
                              return true;
                          return left && right && *left == *right;
                      });
}

bool isText(const Json& value) {
    return value.is_string();
}

// Call only after isText() has accepted the value.
QString text(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

}  // namespace

bool ChatMsg::equals(const CMsg& other) const {
    const auto& o = same(*this, other);
    return ts == o.ts && role == o.role && content == o.content;
}

bool ToolMsg::equals(const CMsg& other) const {
    const auto& o = same(*this, other);
    return ts == o.ts && title == o.title && name == o.name && args == o.args;
}

bool ToolResultMsg::equals(const CMsg& other) const {
    const auto& o = same(*this, other);
    return ts == o.ts && tool == o.tool && content == o.content && summary == o.summary;
}

bool ThinkingMsg::equals(const CMsg& other) const {
    const auto& o = same(*this, other);
    return ts == o.ts && thinking == o.thinking;
}

// The lists compare entry by entry, so the same entries in another order make a different message.
bool TodoMsg::equals(const CMsg& other) const {
    const auto& o = same(*this, other);
    return ts == o.ts && todos == o.todos;
}

bool PlanMsg::equals(const CMsg& other) const {
    const auto& o = same(*this, other);
    return ts == o.ts && plan == o.plan;
}

// A hook and an error with the same time and text still differ, because their kinds were compared
// first.
bool HookMsg::equals(const CMsg& other) const {
    const auto& o = same(*this, other);
    return ts == o.ts && text == o.text;
}

bool ErrorMsg::equals(const CMsg& other) const {
    const auto& o = same(*this, other);
    return ts == o.ts && text == o.text;
}

std::optional<TodoItem> TodoItem::fromJson(const Json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    const auto content = entry.find("content");
    const auto status = entry.find("status");
    const auto activeForm = entry.find("activeForm");
    // The iterators may be dereferenced only once all three members are known to exist, so this
    // test has to stay ahead of the text checks.
    if (content == entry.end() || status == entry.end() || activeForm == entry.end())
        return std::nullopt;
    if (!isText(*content) || !isText(*status) || !isText(*activeForm))
        return std::nullopt;
    // Matched exactly, including case: "Completed" or "done" rejects the entry. Empty texts for
    // the other two members are accepted.
    const QString statusText = text(*status);
    if (statusText != QStringLiteral("pending") && statusText != QStringLiteral("in_progress") &&
        statusText != QStringLiteral("completed"))
        return std::nullopt;
    return TodoItem{text(*content), statusText, text(*activeForm)};
}

// One malformed entry rejects everything: of three entries with the second lacking "activeForm",
// the result is absent, not a list of two. An empty array gives a present but empty list, so
// callers can tell "no entries" from "not a to-do list".
std::optional<std::vector<TodoItem>> TodoItem::listFromJson(const Json& todos) {
    if (!todos.is_array())
        return std::nullopt;
    std::vector<TodoItem> items;
    items.reserve(todos.size());
    for (const Json& entry : todos) {
        std::optional<TodoItem> item = fromJson(entry);
        if (!item)
            return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

// The id is not compared here because operator== has already done so. The same file attached twice
// under two ids therefore counts as two different attachments.
bool LocalAttachment::equals(const ChatAttachment& other) const {
    const auto& o = static_cast<const LocalAttachment&>(other);
    return name == o.name && text == o.text && truncated == o.truncated &&
           totalChars == o.totalChars;
}

bool MailAttachment::equals(const ChatAttachment& other) const {
    const auto& o = static_cast<const MailAttachment&>(other);
    return mailId == o.mailId && subject == o.subject;
}

// `next` starts from the defaults, so a field not assigned here would silently fall back to its
// default on every copy. A new field needs a line here, a member in ChatStateChange and a term in
// operator==. With session "a", a change that leaves sessionId out keeps "a", while std::nullopt
// clears it.
ChatState ChatState::copyWith(const ChatStateChange& change) const {
    ChatState next;
    next.messages = change.messages.value_or(messages);
    next.isLoading = change.isLoading.value_or(isLoading);
    next.sessionId = change.sessionId.applyTo(sessionId);
    next.requestId = change.requestId.applyTo(requestId);
    next.queued = change.queued.value_or(queued);
    next.attachments = change.attachments.value_or(attachments);
    next.permissionMode = change.permissionMode.value_or(permissionMode);
    next.model = change.model.value_or(model);
    next.enterSends = change.enterSends.value_or(enterSends);
    next.drawerOpen = change.drawerOpen.value_or(drawerOpen);
    next.historyLoading = change.historyLoading.value_or(historyLoading);
    next.uploading = change.uploading.value_or(uploading);
    next.historyError = change.historyError.applyTo(historyError);
    // value_or() would return a plain text and could not pass on an engine that is still unset,
    // hence the explicit choice between the two optionals.
    next.engine = change.engine ? change.engine : engine;
    next.uploadError = change.uploadError.applyTo(uploadError);
    return next;
}

// An unset engine, or one other than "antigravity", gets the standard table. The reference stays
// valid after the state is gone, since both tables are static.
const QList<ChatModel>& ChatState::models() const {
    return antigravity() ? antigravityModels() : standardModels();
}

// The two pointer lists go through sameItems() because their own == would compare addresses, and
// equal messages built separately would then count as a change.
bool ChatState::operator==(const ChatState& other) const {
    return sameItems(messages, other.messages) && isLoading == other.isLoading &&
           sessionId == other.sessionId && requestId == other.requestId &&
           queued == other.queued && sameItems(attachments, other.attachments) &&
           permissionMode == other.permissionMode && model == other.model &&
           enterSends == other.enterSends && drawerOpen == other.drawerOpen &&
           historyLoading == other.historyLoading && uploading == other.uploading &&
           historyError == other.historyError && engine == other.engine &&
           uploadError == other.uploadError;
}

// Built on the first call and shared from then on. Keep the "default" entry: the settings dialog
// falls back to that key when the stored model is not in the table.
const QList<ChatModel>& antigravityModels() {
    static const QList<ChatModel> table{
        {QStringLiteral("default"), QStringLiteral("Modello predefinito")},
        {QStringLiteral("gemini-3.7-flash-high"), QStringLiteral("Gemini 3.7 Flash (High)")},
        {QStringLiteral("gemini-3.7-flash-medium"), QStringLiteral("Gemini 3.7 Flash (Medium)")},
        {QStringLiteral("gemini-3.7-flash-low"), QStringLiteral("Gemini 3.7 Flash (Low)")},
        {QStringLiteral("gemini-3.6-flash-high"), QStringLiteral("Gemini 3.6 Flash (High)")},
        {QStringLiteral("gemini-3.6-flash-medium"), QStringLiteral("Gemini 3.6 Flash (Medium)")},
        {QStringLiteral("gemini-3.6-flash-low"), QStringLiteral("Gemini 3.6 Flash (Low)")},
        {QStringLiteral("gemini-3.5-flash-high"), QStringLiteral("Gemini 3.5 Flash (High)")},
        {QStringLiteral("gemini-3.5-flash-medium"), QStringLiteral("Gemini 3.5 Flash (Medium)")},
        {QStringLiteral("gemini-3.5-flash-low"), QStringLiteral("Gemini 3.5 Flash (Low)")},
        {QStringLiteral("gemini-3.1-pro-high"), QStringLiteral("Gemini 3.1 Pro (High)")},
        {QStringLiteral("gemini-3.1-pro-low"), QStringLiteral("Gemini 3.1 Pro (Low)")},
        {QStringLiteral("claude-sonnet-4-6"), QStringLiteral("Claude Sonnet 4.6 (Thinking)")},
        {QStringLiteral("claude-opus-4-6-thinking"), QStringLiteral("Claude Opus 4.6 (Thinking)")},
        {QStringLiteral("gpt-oss-120b-medium"), QStringLiteral("GPT-OSS 120B (Medium)")},
    };
    return table;
}

// Shares only the key "default" with the other table, so a specific model stored under one engine
// has no entry under the other.
const QList<ChatModel>& standardModels() {
    static const QList<ChatModel> table{
        {QStringLiteral("default"), QStringLiteral("Modello predefinito")},
        {QStringLiteral("sonnet"), QStringLiteral("Sonnet")},
        {QStringLiteral("opus"), QStringLiteral("Opus")},
        {QStringLiteral("haiku"), QStringLiteral("Haiku (veloce)")},
        {QStringLiteral("fable"), QStringLiteral("Fable")},
    };
    return table;
}

}  // namespace vellutara
