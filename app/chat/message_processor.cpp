/*
 * Turns the engine's JSON events into transcript items, handed out through the caller's callbacks.
 * The event's type picks the path: assistant text grows one open message, tool calls and thinking
 * become items of their own, and user events carry typed text or tool results. The state kept
 * between events is the open text, the raw tool names by call id and whether a session has
 * started, so events must come in the engine's order: a call before its result, the init before a
 * session id is passed on. The free functions word tool names, arguments and results in short
 * form, and the live status reuses what they produced.
 */
#include "chat/message_processor.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace vellutara {

namespace {

// The pieces of an "mcp__" tool name worded for the user; any other piece is capitalised.
const std::unordered_map<QString, QString>& _toolWords() {
    // Keys are in lower case because humanizeToolName lowers each piece before looking it up; a
    // key with a capital would not be found. The values go out exactly as written here, so the
    // case of a label is decided in this table.
    static const std::unordered_map<QString, QString> words = {
        {QStringLiteral("list"), QStringLiteral("Elenco")},
        {QStringLiteral("create"), QStringLiteral("Crea")},
        {QStringLiteral("delete"), QStringLiteral("Elimina")},
        {QStringLiteral("update"), QStringLiteral("Aggiorna")},
        {QStringLiteral("add"), QStringLiteral("Aggiungi")},
        {QStringLiteral("remove"), QStringLiteral("Rimuovi")},
        {QStringLiteral("read"), QStringLiteral("Leggi")},
        {QStringLiteral("send"), QStringLiteral("Invia")},
        {QStringLiteral("reply"), QStringLiteral("Rispondi")},
        {QStringLiteral("rename"), QStringLiteral("Rinomina")},
        {QStringLiteral("restore"), QStringLiteral("Ripristina")},
        {QStringLiteral("ingest"), QStringLiteral("Analizza")},
        {QStringLiteral("manage"), QStringLiteral("Gestisci")},
        {QStringLiteral("activate"), QStringLiteral("Attiva")},
        {QStringLiteral("check"), QStringLiteral("Verifica")},
        {QStringLiteral("companies"), QStringLiteral("aziende")},
        {QStringLiteral("company"), QStringLiteral("azienda")},
        {QStringLiteral("preventivo"), QStringLiteral("preventivo")},
        {QStringLiteral("preventivi"), QStringLiteral("preventivi")},
        {QStringLiteral("account"), QStringLiteral("account")},
        {QStringLiteral("accounts"), QStringLiteral("account")},
        {QStringLiteral("secondary"), QStringLiteral("secondario")},
        {QStringLiteral("user"), QStringLiteral("utente")},
        {QStringLiteral("access"), QStringLiteral("accesso")},
        {QStringLiteral("custom"), QStringLiteral("personalizzato")},
        {QStringLiteral("module"), QStringLiteral("modulo")},
        {QStringLiteral("modules"), QStringLiteral("moduli")},
        {QStringLiteral("record"), QStringLiteral("riga")},
        {QStringLiteral("records"), QStringLiteral("righe")},
        {QStringLiteral("profile"), QStringLiteral("anagrafica")},
        {QStringLiteral("folder"), QStringLiteral("cartella")},
        {QStringLiteral("item"), QStringLiteral("elemento")},
        {QStringLiteral("onedrive"), QStringLiteral("OneDrive")},
        {QStringLiteral("mail"), QStringLiteral("mail")},
        {QStringLiteral("cliente"), QStringLiteral("cliente")},
        {QStringLiteral("clienti"), QStringLiteral("clienti")},
        {QStringLiteral("corsi"), QStringLiteral("corsi")},
        {QStringLiteral("scadenza"), QStringLiteral("scadenza")},
    };
    return words;
}

// What the assistant is doing, by the engine's raw tool name.
const std::unordered_map<QString, QString>& _toolVerbs() {
    // Looked up with the raw name kept in ToolMsg, case included: "Read" is found, "read" is not
    // and gets the generic wording of liveStatusFor.
    static const std::unordered_map<QString, QString> verbs = {
        {QStringLiteral("Read"), QStringLiteral("Leggo il file")},
        {QStringLiteral("Write"), QStringLiteral("Scrivo il file")},
        {QStringLiteral("Edit"), QStringLiteral("Modifico il file")},
        {QStringLiteral("MultiEdit"), QStringLiteral("Modifico il file")},
        {QStringLiteral("Bash"), QStringLiteral("Eseguo il comando")},
        {QStringLiteral("Grep"), QStringLiteral("Cerco nel contenuto dei file")},
        {QStringLiteral("Glob"), QStringLiteral("Cerco i file")},
        {QStringLiteral("WebFetch"), QStringLiteral("Apro la pagina web")},
        {QStringLiteral("WebSearch"), QStringLiteral("Cerco sul web")},
        {QStringLiteral("Task"), QStringLiteral("Affido il lavoro a un assistente")},
        {QStringLiteral("TodoWrite"), QStringLiteral("Aggiorno la lista delle cose da fare")},
        {QStringLiteral("NotebookEdit"), QStringLiteral("Modifico il notebook")},
        {QStringLiteral("LS"), QStringLiteral("Elenco il contenuto della cartella")},
    };
    return verbs;
}

// Shared by _toolUse, which turns the call into a list, and toolResult, which drops the answer to
// it; both must compare with the same name.
const QString kTodoWrite = QStringLiteral("TodoWrite");

// The text form of a member; the empty text when it is missing or null.
QString _textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return QString();
    return jsonText(*found);
}

// Points into the event, so it is valid only as long as the event is. A content that is present
// but of the wrong type, null included, is still returned: callers test for a string or an array
// themselves.
const Json* _contentOf(const Json& event) {
    const auto message = event.find("message");
    if (message == event.end() || !message->is_object())
        return nullptr;
    const auto content = message->find("content");
    return content == message->end() ? nullptr : &*content;
}

QString _withoutColourCodes(QString text) {
    // Removes only sequences that end in "m", an escape, "[" and digits or semicolons:
    // ESC[1;31mErrore ESC[0m loses both codes and keeps the word. Other terminal sequences stay in
    // the text.
    static const QRegularExpression codes(QStringLiteral("\x1b\\[[0-9;]*m"));
    return text.remove(codes);
}

// Trimmed, with every run of white space made one blank.
QString _squeezed(const QString& text) {
    return text.simplified();
}

// Whether a member counts for the argument summary: present, not "" and not false.
bool _shows(const Json& value) {
    // Zero, an empty array and an empty object still count: only null, "" and false make
    // formatToolArguments move on to its next key.
    if (value.is_null())
        return false;
    if (value.is_string() && value.get_ref<const std::string&>().empty())
        return false;
    if (value.is_boolean() && !value.get<bool>())
        return false;
    return true;
}

}  // namespace

void MessageProcessor::process(const Json& event, const Add& onAdd, const UpdateLast& onUpdateLast,
                               const Session& onSession, std::optional<qint64> ts) {
    if (!event.is_object())
        return;
    // One stamp serves the whole event, so all items made from its blocks share the same time. A
    // caller replaying stored events passes theirs; without one the current time is taken.
    const qint64 stamp = ts.value_or(QDateTime::currentMSecsSinceEpoch());
    const QString type = _textOf(event, "type");
    if (type == QStringLiteral("system")) {
        const auto subtype = event.find("subtype");
        // Three cases: "init" opens the session, any other subtype is ignored, and only an event
        // with no subtype member at all can show its content as a hook message.
        if (subtype != event.end() && subtype->is_string() &&
            subtype->get_ref<const std::string&>() == "init") {
            sessionStarted_ = true;
        } else if (subtype == event.end()) {
            const auto content = event.find("content");
            if (content != event.end() && content->is_string())
                onAdd(std::make_shared<HookMsg>(_withoutColourCodes(QString::fromStdString(
                                                    content->get_ref<const std::string&>())),
                                                stamp));
        }
    } else if (type == QStringLiteral("assistant")) {
        assistant(event, onAdd, onUpdateLast, onSession, stamp);
    } else if (type == QStringLiteral("user")) {
        user(event, onAdd, stamp);
    } else if (type == QStringLiteral("result")) {
        // The reply is over. The next assistant text opens a new message instead of growing this
        // one.
        openText_.reset();
    }
}

// The tool names are kept: a result that arrives after the reset still finds the name of its call.
void MessageProcessor::reset() {
    openText_.reset();
    sessionStarted_ = false;
}

// Gives the engine's raw name, not the worded one, since toolResult must compare it with
// kTodoWrite before wording it.
std::optional<QString> MessageProcessor::toolName(const QString& callId) const {
    const auto found = toolNames_.find(callId);
    if (found == toolNames_.end())
        return std::nullopt;
    return found->second;
}

void MessageProcessor::assistant(const Json& event, const Add& onAdd,
                                 const UpdateLast& onUpdateLast, const Session& onSession,
                                 qint64 ts) {
    const auto session = event.find("session_id");
    // Reported again with each assistant event that carries an id, not once per session, so the
    // callback has to bear repeats. Before the init event ids are held back.
    if (sessionStarted_ && onSession && session != event.end() && !session->is_null())
        onSession(jsonText(*session));
    const Json* content = _contentOf(event);
    if (!content || !content->is_array())
        return;
    for (const Json& block : *content) {
        if (!block.is_object())
            continue;
        const QString type = _textOf(block, "type");
        if (type == QStringLiteral("text")) {
            // The message is added empty and filled by the update right below, so the first piece
            // and the later ones take the same path.
            if (!openText_) {
                openText_.emplace(QStringLiteral("assistant"), QString(), ts);
                onAdd(std::make_shared<ChatMsg>(*openText_));
            }
            // The update carries the whole text so far, not the new piece: blocks "Cia" and "o"
            // give updates "Cia" and "Ciao". The receiver replaces the content rather than
            // appending to it.
            openText_ = openText_->withContent(openText_->content + _textOf(block, "text"));
            onUpdateLast(openText_->content);
        } else if (type == QStringLiteral("tool_use")) {
            _toolUse(block, onAdd, ts);
            // The call now stands after the text, so text that follows needs a message of its own;
            // left open, the old text would be carried on into the update. Thinking closes it for
            // the same reason, while a block of an unknown type leaves it open.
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
    // Plain string content is one user message. In an array, text blocks become a message each and
    // tool results go to toolResult; other blocks are passed over.
    if (content->is_string()) {
        onAdd(std::make_shared<ChatMsg>(
            QStringLiteral("user"), QString::fromStdString(content->get_ref<const std::string&>()),
            ts));
        return;
    }
    if (!content->is_array())
        return;
    for (const Json& block : *content) {
        if (!block.is_object())
            continue;
        const QString type = _textOf(block, "type");
        if (type == QStringLiteral("tool_result"))
            toolResult(block, onAdd, ts);
        else if (type == QStringLiteral("text"))
            onAdd(std::make_shared<ChatMsg>(QStringLiteral("user"), _textOf(block, "text"), ts));
    }
}

void MessageProcessor::toolResult(const Json& block, const Add& onAdd, qint64 ts) {
    // Stays empty when the content is missing or null, and the result is still added, so the call
    // does not look unanswered.
    QString text;
    const auto content = block.find("content");
    if (content != block.end() && content->is_string()) {
        text = QString::fromStdString(content->get_ref<const std::string&>());
    } else if (content != block.end() && content->is_array()) {
        // Elements are joined with line breaks, so a result of several elements is summarised by
        // its count of non-blank lines.
        QStringList parts;
        parts.reserve(qsizetype(content->size()));
        for (const Json& element : *content) parts.append(extractToolResultText(element));
        text = parts.join(QLatin1Char('\n'));
    } else if (content != block.end() && !content->is_null()) {
        text = jsonText(*content);
    }
    const QString rawName =
        toolName(_textOf(block, "tool_use_id")).value_or(QStringLiteral("Tool"));
    // The to-do list shows itself; the engine's acknowledgement of it adds nothing.
    if (rawName == kTodoWrite)
        return;
    // The item carries the full text and this short form of it; liveStatusFor quotes the short
    // form in its headline.
    const QString summary = generateSummary(text);
    onAdd(std::make_shared<ToolResultMsg>(humanizeToolName(rawName), std::move(text), summary, ts));
}

void MessageProcessor::_toolUse(const Json& block, const Add& onAdd, qint64 ts) {
    const QString id = _textOf(block, "id");
    const QString name = _textOf(block, "name");
    const auto found = block.find("input");
    // Static so that the reference below stays valid after the choice; an input that is missing or
    // not an object then reads as a call without arguments.
    static const Json noInput = Json::object();
    const Json& input = found != block.end() && found->is_object() ? *found : noInput;
    // Must come before the early returns for plans and to-do lists: toolResult needs the name of
    // those calls too, above all to recognise the answer to a to-do list. Calls without an id or a
    // name are not recorded.
    if (!id.isEmpty() && !name.isEmpty())
        toolNames_[id] = name;

    if (name == QStringLiteral("ExitPlanMode")) {
        onAdd(std::make_shared<PlanMsg>(_textOf(input, "plan"), ts));
        return;
    }
    if (name == kTodoWrite) {
        const auto todos = input.find("todos");
        if (todos != input.end()) {
            if (std::optional<std::vector<TodoItem>> items = TodoItem::listFromJson(*todos)) {
                onAdd(std::make_shared<TodoMsg>(std::move(*items), ts));
                return;
            }
        }
        // A malformed list shows as the ordinary call it is.
    }
    // The placeholder goes into the label only; the item keeps the raw name, even when empty,
    // because the live status looks its verb up by it.
    const QString shown = name.isEmpty() ? QStringLiteral("Unknown") : name;
    const QString args = formatToolArguments(input);
    onAdd(std::make_shared<ToolMsg>(humanizeToolName(shown) + args, name, args, ts));
}

// Only "mcp__" names are reworded, from their last "__" piece. "mcp__x__vellutara_list_companies"
// gives "vellutara_list_companies", then "list_companies", then "Elenco aziende".
QString humanizeToolName(const QString& name) {
    static const QString prefix = QStringLiteral("mcp__");
    static const QString ownPrefix = QStringLiteral("vellutara_");
    if (!name.startsWith(prefix))
        return name;
    QString last = name.split(QStringLiteral("__")).constLast();
    if (last.startsWith(ownPrefix))
        last.remove(0, ownPrefix.size());
    const QStringList pieces = last.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // A name that ends in "__" leaves nothing to word, so the raw name is shown rather than an
    // empty label.
    if (pieces.isEmpty())
        return name;
    const auto& words = _toolWords();
    QStringList shown;
    shown.reserve(pieces.size());
    for (const QString& piece : pieces) {
        const auto word = words.find(piece.toLower());
        if (word != words.end())
            shown.append(word->second);
        else
            shown.append(piece.left(1).toUpper() + piece.mid(1));
    }
    return shown.join(QLatin1Char(' '));
}

QString formatToolArguments(const Json& input) {
    static const char* const kKeys[] = {"path", "file_path", "command", "pattern", "url"};
    if (!input.is_object())
        return QString();
    // The order of kKeys decides, not that of the input: with both a path and a command the path
    // is shown. An empty path gives way, so path "" and command "ls" give "(ls)". The value is
    // shown at full length.
    for (const char* key : kKeys) {
        const auto found = input.find(key);
        if (found != input.end() && _shows(*found))
            return QLatin1Char('(') + jsonText(*found) + QLatin1Char(')');
    }
    if (input.empty())
        return QString();
    // None of the known keys had a value to show. The first member in the object's own order
    // stands in if it is a string under 50 characters; otherwise the members are counted, as in
    // "(1 arg)" or "(3 args)".
    const Json& first = input.begin().value();
    if (first.is_string()) {
        const QString text = QString::fromStdString(first.get_ref<const std::string&>());
        if (text.size() < 50)
            return QLatin1Char('(') + text + QLatin1Char(')');
    }
    const qsizetype count = qsizetype(input.size());
    return QStringLiteral("(%1 %2)").arg(count).arg(count == 1 ? QStringLiteral("arg")
                                                               : QStringLiteral("args"));
}

// The first branch that fits decides, so the order matters: "Found 12 files" gives "Found 12",
// because "Found" is tried before "files". A branch that fits but yields no number falls through
// to the shortened text at the end.
QString generateSummary(const QString& text) {
    static const QRegularExpression found(QStringLiteral("Found ([0-9]+)"));
    static const QRegularExpression files(QStringLiteral("([0-9]+)\\s+files?"));
    if (text.contains(QLatin1Char('\n'))) {
        // Blank lines do not count: "a\n\nb" is "2 lines". A text of nothing but blank lines goes
        // on to the end and comes out empty.
        qsizetype lines = 0;
        for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty())
                ++lines;
        }
        if (lines > 0)
            return QStringLiteral("%1 %2").arg(lines).arg(lines == 1 ? QStringLiteral("line")
                                                                     : QStringLiteral("lines"));
    } else if (text.contains(QStringLiteral("Found"))) {
        const QRegularExpressionMatch match = found.match(text);
        if (match.hasMatch())
            return QStringLiteral("Found ") + match.captured(1);
    } else if (text.contains(QStringLiteral("files"))) {
        const QRegularExpressionMatch match = files.match(text);
        if (match.hasMatch())
            return match.captured(1) + QStringLiteral(" files");
    } else if (text.size() < 50) {
        return text.trimmed();
    }
    const QString squeezed = _squeezed(text);
    if (squeezed.size() <= 80)
        return squeezed;
    // Cut to 80 characters after squeezing, so runs of white space do not use up the room; with
    // the ellipsis the summary is at most 81 long.
    return squeezed.left(80) + QStringLiteral("…");
}

// An image is replaced by a short label, which keeps its data out of the transcript. Anything not
// recognised, including a text block whose text is missing, is shown as its JSON.
QString extractToolResultText(const Json& element) {
    if (element.is_string())
        return QString::fromStdString(element.get_ref<const std::string&>());
    if (element.is_object()) {
        const QString type = _textOf(element, "type");
        const auto text = element.find("text");
        if (type == QStringLiteral("text") && text != element.end() && !text->is_null())
            return jsonText(*text);
        if (type == QStringLiteral("image"))
            return QStringLiteral("[immagine]");
    }
    return jsonText(element);
}

// The first value is the detail, which may be absent, the second the headline. The casts below
// rely on kind() telling the item's real class, so a new kind needs both a matching class and a
// case here.
LiveStatusText liveStatusFor(const CMsg* item) {
    const QString thinkingHeadline = QStringLiteral("Sto pensando…");
    if (!item)
        return {std::nullopt, thinkingHeadline};
    switch (item->kind()) {
        case CMsg::Kind::Error:
            return {static_cast<const ErrorMsg*>(item)->text,
                    QStringLiteral("Qualcosa non è andato: riprovo…")};
        case CMsg::Kind::Plan:
            return {std::nullopt, QStringLiteral("Preparo il piano…")};
        case CMsg::Kind::Todo:
            return {std::nullopt, QStringLiteral("Aggiorno il piano di lavoro…")};
        case CMsg::Kind::Thinking: {
            const QString reasoning = _squeezed(static_cast<const ThinkingMsg*>(item)->thinking);
            std::optional<QString> detail;
            // Keeps the end, not the beginning, so the detail follows the reasoning as it grows:
            // 200 characters show as an ellipsis and the last 160. Empty reasoning leaves the
            // detail out.
            if (reasoning.size() > 160)
                detail = QStringLiteral("…") + reasoning.right(160);
            else if (!reasoning.isEmpty())
                detail = reasoning;
            return {detail, QStringLiteral("Sto ragionando…")};
        }
        case CMsg::Kind::ToolResult:
            return {QStringLiteral("Lo sto analizzando…"),
                    QStringLiteral("Ho ottenuto un risultato: ") +
                        static_cast<const ToolResultMsg*>(item)->summary};
        case CMsg::Kind::Tool: {
            const auto* tool = static_cast<const ToolMsg*>(item);
            const auto& verbs = _toolVerbs();
            const auto verb = verbs.find(tool->name);
            // A tool without a verb is named instead, and here the arguments keep their brackets,
            // as in "Uso lo strumento: Elenco aziende(1 arg)".
            if (verb == verbs.end())
                return {tool->name, QStringLiteral("Uso lo strumento: ") +
                                        humanizeToolName(tool->name) + tool->args};
            // The headline continues the verb as a sentence: for Read with "(a.txt)", seven
            // characters, the five between the brackets are taken and give "Leggo il file a.txt".
            // This rests on formatToolArguments returning either nothing or a text in brackets.
            QString headline = verb->second;
            // The summary without its brackets.
            if (!tool->args.isEmpty())
                headline += QLatin1Char(' ') + tool->args.mid(1, tool->args.size() - 2);
            return {tool->name, headline};
        }
        // A chat message or a hook says nothing about the work under way, so both get the headline
        // used when there is no item.
        case CMsg::Kind::Chat:
        case CMsg::Kind::Hook:
            break;
    }
    return {std::nullopt, thinkingHeadline};
}

}  // namespace vellutara
