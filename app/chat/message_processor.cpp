#include "chat/message_processor.h"

#include <QDateTime>
#include <QRegularExpression>

namespace vellutara {

namespace {

QString _textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return QString();
    return jsonText(*found);
}

const Json* _contentOf(const Json& event) {
    const auto message = event.find("message");
    if (message == event.end() || !message->is_object())
        return nullptr;
    const auto content = message->find("content");
    return content == message->end() ? nullptr : &*content;
}

QString _withoutColourCodes(QString text) {
    static const QRegularExpression codes(QStringLiteral("\x1b\\[[0-9;]*m"));
    return text.remove(codes);
}

}  // namespace

void MessageProcessor::process(const Json& event, const Add& onAdd,
                               const UpdateLast& onUpdateLast, const Session& onSession,
                               std::optional<qint64> ts) {
    if (!event.is_object())
        return;
    const qint64 stamp = ts.value_or(QDateTime::currentMSecsSinceEpoch());
    const QString type = _textOf(event, "type");
    if (type == QStringLiteral("system")) {
        const auto subtype = event.find("subtype");
        if (subtype != event.end() && subtype->is_string() &&
            subtype->get<std::string>() == "init") {
            sessionStarted_ = true;
        } else if (subtype == event.end()) {
            const auto content = event.find("content");
            if (content != event.end() && content->is_string())
                onAdd(std::make_shared<HookMsg>(
                    _withoutColourCodes(QString::fromStdString(content->get<std::string>())),
                    stamp));
        }
    } else if (type == QStringLiteral("assistant")) {
        assistant(event, onAdd, onUpdateLast, onSession, stamp);
    } else if (type == QStringLiteral("user")) {
        user(event, onAdd, stamp);
    } else if (type == QStringLiteral("result")) {
        openText_.reset();
    }
}

void MessageProcessor::reset() {
    openText_.reset();
    sessionStarted_ = false;
}

void MessageProcessor::assistant(const Json& event, const Add& onAdd,
                                 const UpdateLast& onUpdateLast, const Session& onSession,
                                 qint64 ts) {
    if (sessionStarted_ && onSession && event.contains("session_id"))
        onSession(_textOf(event, "session_id"));
    const Json* content = _contentOf(event);
    if (!content || !content->is_array())
        return;
    for (const Json& block : *content) {
        if (!block.is_object())
            continue;
        const QString type = _textOf(block, "type");
        if (type == QStringLiteral("text")) {
            if (!openText_) {
                openText_.emplace(QStringLiteral("assistant"), QString(), ts);
                onAdd(std::make_shared<ChatMsg>(*openText_));
            }
            openText_ = openText_->withContent(openText_->content + _textOf(block, "text"));
            onUpdateLast(openText_->content);
        } else if (type == QStringLiteral("tool_use")) {
            _toolUse(block);
            openText_.reset();
        } else if (type == QStringLiteral("thinking")) {
            onAdd(std::make_shared<ThinkingMsg>(_textOf(block, "thinking"), ts));
            openText_.reset();
        }
    }
}

void MessageProcessor::user(const Json& event, const Add& onAdd, qint64 ts) {
    const Json* content = _contentOf(event);
    if (!content)
        return;
    if (content->is_string()) {
        onAdd(std::make_shared<ChatMsg>(QStringLiteral("user"),
                                        QString::fromStdString(content->get<std::string>()), ts));
        return;
    }
    if (!content->is_array())
        return;
    for (const Json& block : *content) {
        if (block.is_object() && _textOf(block, "type") == QStringLiteral("text"))
            onAdd(std::make_shared<ChatMsg>(QStringLiteral("user"), _textOf(block, "text"), ts));
        // "tool_result" blocks are shown once tool results are folded (see the header).
    }
}

void MessageProcessor::_toolUse(const Json& block) {
    const QString id = _textOf(block, "id");
    const QString name = _textOf(block, "name");
    if (!id.isEmpty() && !name.isEmpty())
        toolNames_[id] = name;
}

}  // namespace vellutara
