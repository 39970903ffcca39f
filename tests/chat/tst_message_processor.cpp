// The engine's events folded into chat items, from recorded event sequences: streaming text
// joining into one bubble or splitting around tools and reasoning, tool calls with readable
// Italian titles, results named by their call (also across turns) with their summaries, to-do
// lists good and malformed, plans, hooks, the user's texts and the session id; then the
// wording helpers (tool names, argument and result summaries, the live status) case by case.

#include "chat/message_processor.h"
#include "chat_metatypes.h"
#include "suite_main.h"
#include "table_metatypes.h"

#include <QDateTime>
#include <QTest>

using namespace vellutara;

namespace {

// One line per item, every field of it.
QString render(const CMsg& item) {
    // Each static_cast goes by kind() alone, with nothing checked at run time, so a class that
    // reported another class's kind would be read here as the wrong type.
    switch (item.kind()) {
        case CMsg::Kind::Chat: {
            const auto& chat = static_cast<const ChatMsg&>(item);
            return chat.role + QStringLiteral(": ") + chat.content;
        }
        case CMsg::Kind::Tool: {
            const auto& tool = static_cast<const ToolMsg&>(item);
            // One arg() call with three strings fills the markers in a single pass. Chained arg()
            // calls would scan the text already inserted, and a "%2" inside a title or an argument
            // would then be replaced too.
            return QStringLiteral("tool: %1 | %2 | %3").arg(tool.title, tool.name, tool.args);
        }
        case CMsg::Kind::ToolResult: {
            const auto& result = static_cast<const ToolResultMsg&>(item);
            return QStringLiteral("result: %1 | %2 | %3")
                .arg(result.tool, result.summary, result.content);
        }
        case CMsg::Kind::Thinking:
            return QStringLiteral("thinking: ") + static_cast<const ThinkingMsg&>(item).thinking;
        case CMsg::Kind::Todo: {
            QStringList entries;
            for (const TodoItem& todo : static_cast<const TodoMsg&>(item).todos)
                entries << todo.content + QLatin1Char('/') + todo.status + QLatin1Char('/') +
                               todo.activeForm;
            return QStringLiteral("todo: ") + entries.join(QStringLiteral("; "));
        }
        case CMsg::Kind::Plan:
            return QStringLiteral("plan: ") + static_cast<const PlanMsg&>(item).plan;
        case CMsg::Kind::Hook:
            return QStringLiteral("hook: ") + static_cast<const HookMsg&>(item).text;
        case CMsg::Kind::Error:
            return QStringLiteral("error: ") + static_cast<const ErrorMsg&>(item).text;
    }
    // Reached by a kind that has no case above. The empty text still takes its place in lines(),
    // so such an item shows up as a mismatch instead of vanishing.
    return QString();
}

// Keeps the items as the controller does: appended, and the last text item replaced as it
// grows. An update that arrives when the last item is not a text item is a fault.
struct Transcript {
    QList<CMsgPtr> items;
    // Texts of the updates that found no text item to grow. sequences() and sessionAndTurns()
    // require this list to stay empty, which is how an update sent at the wrong moment fails a
    // test.
    QStringList faults;

    // The callback holds a pointer to this transcript, so the transcript must outlive it and stay
    // where it is. It keeps no state of its own, which is why the tests can ask for a fresh one at
    // each event.
    MessageProcessor::Add add() {
        return [this](CMsgPtr item) {
            items.append(std::move(item));
        };
    }
    // Takes the whole text so far, not the new piece: after "Ciao Giulia" the next call has to
    // bring "Ciao Giulia, eccomi." in full, because what it brings replaces the old content.
    MessageProcessor::UpdateLast updateLast() {
        return [this](const QString& content) {
            // The emptiness test comes first because constLast() needs an item. The cast gives
            // null for an item of another class, so an empty list and a last item that is, say, a
            // tool call end in the same fault. The role is not looked at.
            const auto* last =
                items.isEmpty() ? nullptr : dynamic_cast<const ChatMsg*>(items.constLast().get());
            if (!last) {
                faults << QStringLiteral("update without a text item: ") + content;
                return;
            }
            // A new message takes the old one's place in the list, so a pointer kept elsewhere
            // would still show the old text. `last` points into the item being replaced. That is
            // sound because the new message is built before the assignment lets the old one go.
            items.last() = std::make_shared<ChatMsg>(last->withContent(content));
        };
    }
    // The transcript as the tests compare it: one string per item, in order of arrival, so a wrong
    // split, order or field shows up in the same comparison.
    QStringList lines() const {
        QStringList shown;
        for (const CMsgPtr& item : items) shown << render(*item);
        return shown;
    }
};

// The terminal's escape character, which colour codes begin with.
const std::string kEscape(1, '\x1b');

// The callers here pass one event object at a time, not a list. The recorded lists of sequences()
// are parsed in that test itself.
Json events(const char* json) {
    return Json::parse(json);
}

// A slot ending in _data fills the table for the slot named without it, and Qt Test runs that slot
// once per row. Each row of sequences() therefore starts with a new processor and a new
// transcript, and nothing learnt in one row, such as a tool's name, reaches the next.
class TestMessageProcessor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // `recorded` is a JSON array of events, fed in order. `expected` holds what render() must give
    // for each resulting item, so an event that should show nothing has no line there.
    void sequences_data() {
        QTest::addColumn<QByteArray>("recorded");
        QTest::addColumn<QStringList>("expected");

        // Blocks are joined exactly as they come: the space after "Ciao" is the block's own and
        // none is put before the comma. A single line in the result also means that the second
        // event came as an update and not as another item.
        QTest::newRow("text blocks join, in one event and across events") << QByteArray(R"([
                {"type":"assistant","message":{"content":[{"type":"text","text":"Ciao "},
                                                          {"type":"text","text":"Giulia"}]}},
                {"type":"assistant","message":{"content":[{"type":"text","text":", eccomi."}]}}
            ])") << QStringList{QStringLiteral("assistant: Ciao Giulia, eccomi.")};

        // The call's arguments show the path and leave out `limit`. The result finds the name Read
        // through the id t1, and its content keeps the blank line and the last break while the
        // summary counts the 2 lines that hold text. "Fatto." has to be a new item: sent as an
        // update, it would meet a result as the last item and be recorded as a fault.
        QTest::newRow("a tool call splits the text; its result carries the summary")
            << QByteArray(R"([
                {"type":"assistant","message":{"content":[{"type":"text","text":"Leggo."},
                    {"type":"tool_use","id":"t1","name":"Read",
                     "input":{"file_path":"/tmp/a.txt","limit":20}}]}},
                {"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1",
                     "content":"riga uno\n\nriga due\n"}]}},
                {"type":"assistant","message":{"content":[{"type":"text","text":"Fatto."}]}}
            ])")
            << QStringList{QStringLiteral("assistant: Leggo."),
                           QStringLiteral("tool: Read(/tmp/a.txt) | Read | (/tmp/a.txt)"),
                           QStringLiteral("result: Read | 2 lines | riga uno\n\nriga due\n"),
                           QStringLiteral("assistant: Fatto.")};

        // All three blocks sit in one event, so what splits the text is the block between, not the
        // border between two events.
        QTest::newRow("reasoning between texts gives two bubbles")
            << QByteArray(R"([
                {"type":"assistant","message":{"content":[{"type":"text","text":"Un attimo."},
                    {"type":"thinking","thinking":"Serve la lista dei cantieri."},
                    {"type":"text","text":"Ecco i cantieri."}]}}
            ])")
            << QStringList{QStringLiteral("assistant: Un attimo."),
                           QStringLiteral("thinking: Serve la lista dei cantieri."),
                           QStringLiteral("assistant: Ecco i cantieri.")};

        // Neither account_id nor folder is a member whose value is shown, so the call ends in "(2
        // args)". The result takes the readable title without those arguments. Its three blocks
        // are joined by single line breaks, and the picture's placeholder counts as a line:
        // Preventivi, [immagine] and Foto make "3 lines".
        QTest::newRow("the service's own tools get Italian titles; list results are joined")
            << QByteArray(R"([
                {"type":"assistant","message":{"content":[{"type":"tool_use","id":"m1",
                    "name":"mcp__vellutara__vellutara_list_onedrive_folder",
                    "input":{"account_id":3,"folder":"Cantieri"}}]}},
                {"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"m1",
                    "content":[{"type":"text","text":"Preventivi"},
                               {"type":"image","source":{"data":"iVBOR"}},
                               {"type":"text","text":"Foto"}]}]}}
            ])")
            << QStringList{
                   QStringLiteral("tool: Elenco OneDrive cartella(2 args) | "
                                  "mcp__vellutara__vellutara_list_onedrive_folder | (2 args)"),
                   QStringLiteral("result: Elenco OneDrive cartella | 3 lines | "
                                  "Preventivi\n[immagine]\nFoto")};

        // Three results without a known call: an id not seen before, no id at all, and no content.
        // The last still adds an item, with summary and content empty. Content that is an object
        // is written out in a plain form, without the quotes of JSON.
        QTest::newRow("a result whose call was never seen is titled Tool")
            << QByteArray(R"([
                {"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"zz",
                    "content":"Found 12 matches"},
                    {"type":"tool_result","content":{"esito":"ok"}},
                    {"type":"tool_result","tool_use_id":"zz"}]}}
            ])")
            << QStringList{QStringLiteral("result: Tool | Found 12 | Found 12 matches"),
                           QStringLiteral("result: Tool | {esito: ok} | {esito: ok}"),
                           QStringLiteral("result: Tool |  | ")};

        // The first entry has an extra `id`, which does not make the list malformed and does not
        // show. The result is matched to the call by w1 and dropped, so the list is the one item
        // of the exchange.
        QTest::newRow("a well-formed to-do list shows as such, and its result not at all")
            << QByteArray(R"([
                {"type":"assistant","message":{"content":[{"type":"tool_use","id":"w1",
                    "name":"TodoWrite","input":{"todos":[
                      {"content":"Leggere il computo","status":"completed",
                       "activeForm":"Leggo il computo","id":"1"},
                      {"content":"Preparare il preventivo","status":"in_progress",
                       "activeForm":"Preparo il preventivo"}]}}]}},
                {"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"w1",
                    "content":"Todos have been modified successfully"}]}}
            ])")
            << QStringList{
                   QStringLiteral("todo: Leggere il computo/completed/Leggo il computo; "
                                  "Preparare il preventivo/in_progress/Preparo il preventivo")};

        QTest::newRow("a malformed to-do list is an ordinary call; its result stays hidden")
            << QByteArray(R"([
                {"type":"assistant","message":{"content":[{"type":"tool_use","id":"w2",
                    "name":"TodoWrite","input":{"todos":[
                      {"content":"Leggere","status":"done","activeForm":"Leggo"}]}},
                    {"type":"tool_use","id":"w3","name":"TodoWrite","input":{"todos":[
                      {"content":"Leggere","status":"pending"}]}}]}},
                {"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"w2",
                    "content":"ok"}]}}
            ])")
            << QStringList{QStringLiteral("tool: TodoWrite(1 arg) | TodoWrite | (1 arg)"),
                           QStringLiteral("tool: TodoWrite(1 arg) | TodoWrite | (1 arg)")};

        // The second call's input is a text where an object is expected. It still adds a plan,
        // with empty text, and is not skipped.
        QTest::newRow("a plan, then text in a new bubble")
            << QByteArray(R"([
                {"type":"assistant","message":{"content":[{"type":"text","text":"Propongo:"},
                    {"type":"tool_use","id":"p1","name":"ExitPlanMode",
                     "input":{"plan":"1. Leggere il computo\n2. Preparare il preventivo"}},
                    {"type":"tool_use","id":"p2","name":"ExitPlanMode","input":"niente"},
                    {"type":"text","text":"Procedo?"}]}}
            ])")
            << QStringList{QStringLiteral("assistant: Propongo:"),
                           QStringLiteral("plan: 1. Leggere il computo\n2. Preparare il "
                                          "preventivo"),
                           QStringLiteral("plan: "), QStringLiteral("assistant: Procedo?")};

        // Built as values and written out by dump() because a JSON text may not hold the bare
        // escape character; dump() writes it escaped. Of the four events only the first shows:
        // both colour codes go and the text between them stays. The others have the subtype
        // hook_response, no content, or content that is a number.
        QTest::newRow("hook output without colour codes; other system events add nothing")
            << QByteArray::fromStdString(
                   Json::array(
                       {Json{
                            {"type", "system"},
                            {"content", kEscape + "[1;32mOK" + kEscape + "[0m controllo superato"}},
                        Json{{"type", "system"},
                             {"subtype", "hook_response"},
                             {"content", "nascosto"}},
                        Json{{"type", "system"}, {"subtype", "init"}, {"session_id", "s-1"}},
                        Json{{"type", "system"}, {"content", 42}}})
                       .dump())
            << QStringList{QStringLiteral("hook: OK controllo superato")};

        // In the user's own message a picture and the number 7 are passed over, while a picture
        // inside a tool's result becomes [immagine]. A message that is not an object, and content
        // that is neither a text nor a list, add nothing.
        QTest::newRow("the user's texts, as a text and as blocks")
            << QByteArray(R"([
                {"type":"user","message":{"content":"Quanti cantieri ho?"}},
                {"type":"user","message":{"content":[{"type":"text","text":"E i clienti?"},
                    {"type":"image","source":{}}, 7]}},
                {"type":"user","message":"rotto"},
                {"type":"user","message":{"content":12}}
            ])")
            << QStringList{QStringLiteral("user: Quanti cantieri ho?"),
                           QStringLiteral("user: E i clienti?")};

        // Two different fallbacks meet here: the nameless call is titled Unknown, while its result
        // is titled Tool, as if the call had not been seen. An input that is a list and not an
        // object counts as no arguments, so Bash stands without parentheses.
        QTest::newRow("a call without a name or input")
            << QByteArray(R"([
                {"type":"assistant","message":{"content":[{"type":"tool_use","id":"u1"},
                    {"type":"tool_use","id":"u2","name":"Bash","input":[1,2]}]}},
                {"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"u1",
                    "content":"fatto"}]}}
            ])")
            << QStringList{QStringLiteral("tool: Unknown |  | "),
                           QStringLiteral("tool: Bash | Bash | "),
                           QStringLiteral("result: Tool | fatto | fatto")};

        // The `result` event adds no item but closes the open text, so "Secondo." starts afresh.
        // The event of unknown type does neither, and " Ancora." joins the bubble that was open
        // before it.
        QTest::newRow("the end of a turn closes the bubble")
            << QByteArray(R"([
                {"type":"assistant","message":{"content":[{"type":"text","text":"Primo."}]}},
                {"type":"result","subtype":"success"},
                {"type":"assistant","message":{"content":[{"type":"text","text":"Secondo."}]}},
                {"type":"unknown"},
                {"type":"assistant","message":{"content":[{"type":"text","text":" Ancora."}]}}
            ])")
            << QStringList{QStringLiteral("assistant: Primo."),
                           QStringLiteral("assistant: Secondo. Ancora.")};

        // The text block without a text is the one that counts: it opens a bubble with empty
        // content. A bare text as the content of an assistant's message is ignored, whereas the
        // same shape in a user's message is shown.
        QTest::newRow("blocks that are not objects, or of unknown types, are skipped")
            << QByteArray(R"([
                {"type":"assistant","message":{"content":[3,"testo",
                    {"type":"redacted_thinking","data":"x"},{"type":"text"}]}},
                {"type":"assistant","message":{"content":"non un elenco"}},
                "non un evento"
            ])")
            << QStringList{QStringLiteral("assistant: ")};
    }

    void sequences() {
        QFETCH(QByteArray, recorded);
        QFETCH(QStringList, expected);
        MessageProcessor processor;
        Transcript transcript;
        // One processor and one transcript serve the whole array, since joining texts and naming
        // results depend on the events before. The session callback is left empty although one row
        // carries a session id, so the processor has to manage without it. The 1000 is the stamp
        // checked below.
        for (const Json& event : Json::parse(recorded.toStdString()))
            processor.process(event, transcript.add(), transcript.updateLast(), {}, 1000);
        // Checked before the lines, so a misplaced update is reported as such and not as a
        // puzzling difference in the text.
        QCOMPARE(transcript.faults, QStringList());
        QCOMPARE(transcript.lines(), expected);
        // This includes bubbles that grew: each update replaced the item through withContent(),
        // which therefore has to carry the stamp over.
        for (const CMsgPtr& item : transcript.items) QCOMPARE(item->ts, qint64(1000));
    }

    // The session id is heard only after the engine announced the session in this turn; a
    // reset forgets the announcement, not the tool names, so a result in the next turn still
    // names the call of the previous one.
    void sessionAndTurns() {
        MessageProcessor processor;
        Transcript transcript;
        QStringList sessions;
        const MessageProcessor::Session onSession = [&sessions](const QString& id) {
            sessions << id;
        };
        // No stamp is passed here, so these items carry the current time. The checks below look at
        // the rendered lines, which leave the time out.
        const auto feed = [&](const char* json) {
            processor.process(events(json), transcript.add(), transcript.updateLast(), onSession);
        };
        // The id comes before any init event, so it must not be reported.
        feed(R"({"type":"assistant","session_id":"early","message":{"content":[]}})");
        QVERIFY(sessions.isEmpty());
        feed(R"({"type":"system","subtype":"init","session_id":"s-7"})");
        QVERIFY(processor.sessionStarted());
        // Besides carrying the session id, this makes the call g1 known, whose result arrives only
        // after the reset below.
        feed(R"({"type":"assistant","session_id":"s-7","message":{"content":[
                 {"type":"tool_use","id":"g1","name":"Grep","input":{"pattern":"IVA"}}]}})");
        // The id s-7 has come twice by now, with the init event and with the call, and is reported
        // once. A null id is passed over, and the number 12 is reported as the text "12".
        feed(R"({"type":"assistant","session_id":null,"message":{"content":[]}})");
        feed(R"({"type":"assistant","session_id":12,"message":{"content":[]}})");
        QCOMPARE(sessions, (QStringList{QStringLiteral("s-7"), QStringLiteral("12")}));

        // Leaves a bubble open on purpose: no `result` event follows, so it is reset() that must
        // close it. Otherwise "Nuovo turno" would be joined to "Aperto".
        feed(R"({"type":"assistant","message":{"content":[{"type":"text","text":"Aperto"}]}})");
        processor.reset();
        QVERIFY(!processor.sessionStarted());
        // Here s-8 comes after the reset and before a new init event, so it goes unheard; the
        // count of 2 below, s-7 and 12, confirms it.
        feed(R"({"type":"assistant","session_id":"s-8","message":{"content":[
                 {"type":"text","text":"Nuovo turno"}]}})");
        feed(R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"g1",
                 "content":"4 files trovati"}]}})");
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(transcript.faults, QStringList());
        QCOMPARE(transcript.lines(),
                 (QStringList{QStringLiteral("tool: Grep(IVA) | Grep | (IVA)"),
                              QStringLiteral("assistant: Aperto"),
                              QStringLiteral("assistant: Nuovo turno"),
                              QStringLiteral("result: Grep | 4 files | 4 files trovati")}));
        // The name can also be asked for directly by the call's id, and it outlives both the reset
        // and the delivery of the result.
        QCOMPARE(processor.toolName(QStringLiteral("g1")), QStringLiteral("Grep"));
    }

    // Without a stamp each item gets the time it was made.
    void itemsAreStampedNowWithoutTs() {
        MessageProcessor processor;
        Transcript transcript;
        // The stamp is checked against a span and not one value, because the clock may move on
        // during the call. Both ends are included, since the whole call can fit in one
        // millisecond.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        processor.process(events(R"({"type":"user","message":{"content":"Ciao"}})"),
                          transcript.add(), transcript.updateLast());
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(transcript.items.size(), 1);
        QVERIFY(transcript.items[0]->ts >= before && transcript.items[0]->ts <= after);
    }

    // Names without the mcp__ form come back unchanged. In the others the words are split at
    // underscores and joined by spaces.
    void humanizeToolName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("engine tool") << QStringLiteral("Read") << QStringLiteral("Read");
        QTest::newRow("fallback name") << QStringLiteral("Tool") << QStringLiteral("Tool");
        QTest::newRow("own prefix dropped")
            << QStringLiteral("mcp__vellutara__vellutara_list_onedrive_folder")
            << QStringLiteral("Elenco OneDrive cartella");
        // The small initial of "cliente" shows that it is a word of the table: a word outside it
        // gets a capital, as "Fetch Stats" does in the next row.
        QTest::newRow("without own prefix")
            << QStringLiteral("mcp__vellutara__create_cliente") << QStringLiteral("Crea cliente");
        QTest::newRow("unknown words capitalised")
            << QStringLiteral("mcp__srv__fetch_stats") << QStringLiteral("Fetch Stats");
        // What is worded is the part after the last double underscore: custom_modules gives the
        // two words, and Delete and secondary_ACCOUNTS leave no trace in the title.
        QTest::newRow("table words whatever their case, empty pieces dropped")
            << QStringLiteral("mcp__x__Delete__secondary_ACCOUNTS__custom_modules")
            << QStringLiteral("personalizzato moduli");
        QTest::newRow("more table words")
            << QStringLiteral("mcp__vellutara__vellutara_update_profile_records")
            << QStringLiteral("Aggiorna anagrafica righe");
        // With no word left to show, the full name comes back, so the call does not end up with an
        // empty title.
        QTest::newRow("nothing after the prefix") << QStringLiteral("mcp__vellutara__vellutara_")
                                                  << QStringLiteral("mcp__vellutara__vellutara_");
        // The first vellutara_ goes as a prefix. The second is then an ordinary word outside the
        // table and gets its capital, next to "Leggi mail".
        QTest::newRow("only one own prefix removed")
            << QStringLiteral("mcp__s__vellutara_vellutara_read_mail")
            << QStringLiteral("Vellutara Leggi mail");
        QTest::newRow("empty") << QString() << QString();
    }
    void humanizeToolName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The namespace is needed: inside this class the bare name would find the test slot itself
        // and not the function under test. The other helpers are called the same way for the same
        // reason.
        QCOMPARE(vellutara::humanizeToolName(name), expected);
    }

    // Some members, such as path, url, command and pattern, have their value shown. Failing those,
    // a single short text is shown, and otherwise the members are counted, with "arg" or "args" to
    // match.
    void formatToolArguments_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one short text")
            << QByteArray(R"({"query":"fatture"})") << QStringLiteral("(fatture)");
        QTest::newRow("two numbers")
            << QByteArray(R"({"a":1,"b":2})") << QStringLiteral("(2 args)");
        QTest::newRow("one number") << QByteArray(R"({"id":42})") << QStringLiteral("(1 arg)");
        // A false or null value is passed over and the search goes on to the next known member. An
        // empty text, as the next row shows, is a value like any other: it ends the search and
        // gives "()" instead of "(y)".
        QTest::newRow("false path skipped for url")
            << QByteArray(R"({"path":false,"url":"x"})") << QStringLiteral("(x)");
        QTest::newRow("empty path is still the first value")
            << QByteArray(R"({"path":"","query":"y"})") << QStringLiteral("()");
        // `url` is written first in the input, yet `command` is the one taken, so the position in
        // the text does not decide.
        QTest::newRow("key order of the known members")
            << QByteArray(R"({"url":"u","command":"ls -la","path":null})")
            << QStringLiteral("(ls -la)");
        // Under a known member even a number is shown, whereas the 42 under `id` above is merely
        // counted.
        QTest::newRow("a number under a known member")
            << QByteArray(R"({"pattern":7})") << QStringLiteral("(7)");
        // No members give an empty text and not "()", so a title made of name and arguments is the
        // bare name.
        QTest::newRow("empty input") << QByteArray("{}") << QString();
        // This row and the next fix the limit for a single text under any other member: 49
        // characters are shown, 50 are counted as "(1 arg)".
        QTest::newRow("text of 49 characters")
            << QByteArray(R"({"q":"0123456789012345678901234567890123456789012345678"})")
            << QStringLiteral("(0123456789012345678901234567890123456789012345678)");
        QTest::newRow("text of 50 characters")
            << QByteArray(R"({"q":"01234567890123456789012345678901234567890123456789"})")
            << QStringLiteral("(1 arg)");
    }
    void formatToolArguments() {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QCOMPARE(vellutara::formatToolArguments(Json::parse(input.toStdString())), expected);
    }

    void generateSummary_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Twelve characters repeated 17 times make 204, cut to 200. Both the 200th and the 80th
        // character are the "p" of "ip", so neither cut leaves a space at the end that trimming
        // could remove and upset the comparison.
        const QString twoHundred = QStringLiteral("lorem ipsum ").repeated(17).left(200);
        QTest::newRow("one word, two breaks")
            << QStringLiteral("ciao\n\n") << QStringLiteral("1 line");
        QTest::newRow("blank lines not counted")
            << QStringLiteral("a\n  \nb\nc") << QStringLiteral("3 lines");
        // The count of lines with text is 0, so no "0 lines" is given. The text goes on to the
        // later rules and is squeezed to nothing.
        QTest::newRow("only blank lines fall through") << QStringLiteral("  \n\t\n ") << QString();
        QTest::newRow("Found") << QStringLiteral("Found 12 matches") << QStringLiteral("Found 12");
        QTest::newRow("Found without a number falls through")
            << QStringLiteral("  Found   nothing ") << QStringLiteral("Found nothing");
        QTest::newRow("files") << QStringLiteral("Trovati 4 files in 2 cartelle")
                               << QStringLiteral("4 files");
        // The number comes from the text but the word is fixed, hence "1 files". The later "3
        // files" is not reached.
        QTest::newRow("the first count, always in the plural")
            << QStringLiteral("1 file, 3 files") << QStringLiteral("1 files");
        QTest::newRow("files without a number falls through")
            << QStringLiteral("nessun files") << QStringLiteral("nessun files");
        // Two spaces, 45 letters and two spaces make 49 characters, and the 45 that remain after
        // trimming are returned whole, without an ellipsis.
        QTest::newRow("49 characters trimmed")
            << QStringLiteral("  ") + QStringLiteral("x").repeated(45) + QStringLiteral("  ")
            << QStringLiteral("x").repeated(45);
        QTest::newRow("200 characters cut at 80")
            << twoHundred << twoHundred.left(80) + QStringLiteral("…");
        // The text has 122 characters, well over 80, but squeezes to 3. Measured before squeezing,
        // it would have been cut and given an ellipsis.
        QTest::newRow("white space squeezed before measuring")
            << QStringLiteral("a") + QStringLiteral(" \t ").repeated(40) + QStringLiteral("b")
            << QStringLiteral("a b");
        QTest::newRow("empty") << QString() << QString();
    }
    void generateSummary() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(vellutara::generateSummary(text), expected);
    }

    // The argument is one element of a result's content. A value under `text` need not be a text
    // itself: the number 3 gives "3".
    void extractToolResultText_data() {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text block")
            << QByteArray(R"({"type":"text","text":"riga"})") << QStringLiteral("riga");
        QTest::newRow("number in a text block")
            << QByteArray(R"({"type":"text","text":3})") << QStringLiteral("3");
        QTest::newRow("image") << QByteArray(R"({"type":"image","source":{}})")
                               << QStringLiteral("[immagine]");
        QTest::newRow("plain text")
            << QByteArray(R"("solo testo")") << QStringLiteral("solo testo");
        // Without its `text` member the block is written out as a whole object, so something of it
        // still shows in the result.
        QTest::newRow("text block without text")
            << QByteArray(R"({"type":"text"})") << QStringLiteral("{type: text}");
        QTest::newRow("number") << QByteArray("42") << QStringLiteral("42");
    }
    void extractToolResultText() {
        QFETCH(QByteArray, element);
        QFETCH(QString, expected);
        QCOMPARE(vellutara::extractToolResultText(Json::parse(element.toStdString())), expected);
    }

    // The items are wrapped in the exact type of the column because Qt Test checks each value's
    // type against it: a pointer to ErrorMsg, though convertible, would not be accepted. The
    // details are spelled out as optionals for the same reason.
    void liveStatusFor_data() {
        QTest::addColumn<std::shared_ptr<const CMsg>>("item");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<std::optional<QString>>("detail");
        // Squeezed, this is "Devo controllare " and 200 letters, 217 characters in all. The last
        // 160 are kept, so the opening words fall away and the ellipsis stands at the front, where
        // the cut was made.
        const QString longReasoning =
            QStringLiteral("Devo  controllare\n") + QStringLiteral("a").repeated(200);
        QTest::newRow("none") << std::shared_ptr<const CMsg>() << QStringLiteral("Sto pensando…")
                              << std::optional<QString>();
        QTest::newRow("error") << std::shared_ptr<const CMsg>(std::make_shared<ErrorMsg>(
                                      QStringLiteral("Connessione persa"), 0))
                               << QStringLiteral("Qualcosa non è andato: riprovo…")
                               << std::optional<QString>(QStringLiteral("Connessione persa"));
        QTest::newRow("plan") << std::shared_ptr<const CMsg>(
                                     std::make_shared<PlanMsg>(QStringLiteral("1."), 0))
                              << QStringLiteral("Preparo il piano…") << std::optional<QString>();
        QTest::newRow("todo") << std::shared_ptr<const CMsg>(
                                     std::make_shared<TodoMsg>(std::vector<TodoItem>{}, 0))
                              << QStringLiteral("Aggiorno il piano di lavoro…")
                              << std::optional<QString>();
        QTest::newRow("short reasoning squeezed")
            << std::shared_ptr<const CMsg>(
                   std::make_shared<ThinkingMsg>(QStringLiteral("  Cerco \n\n i clienti  "), 0))
            << QStringLiteral("Sto ragionando…")
            << std::optional<QString>(QStringLiteral("Cerco i clienti"));
        // Reasoning that is only white space gives no detail at all, which is not the same as an
        // empty one.
        QTest::newRow("empty reasoning")
            << std::shared_ptr<const CMsg>(std::make_shared<ThinkingMsg>(QStringLiteral(" \n"), 0))
            << QStringLiteral("Sto ragionando…") << std::optional<QString>();
        QTest::newRow("long reasoning keeps its end")
            << std::shared_ptr<const CMsg>(std::make_shared<ThinkingMsg>(longReasoning, 0))
            << QStringLiteral("Sto ragionando…")
            << std::optional<QString>(QStringLiteral("…") + QStringLiteral("a").repeated(160));
        QTest::newRow("result") << std::shared_ptr<const CMsg>(std::make_shared<ToolResultMsg>(
                                       QStringLiteral("Read"), QStringLiteral("x\ny"),
                                       QStringLiteral("2 lines"), 0))
                                << QStringLiteral("Ho ottenuto un risultato: 2 lines")
                                << std::optional<QString>(QStringLiteral("Lo sto analizzando…"));
        // The parentheses around the arguments are taken off to make a sentence, and the tool's
        // own name moves to the detail. With no arguments, as in the next row, the sentence ends
        // at the verb's text with no space after it.
        QTest::newRow("verb with arguments")
            << std::shared_ptr<const CMsg>(std::make_shared<ToolMsg>(QStringLiteral("Read(a.txt)"),
                                                                     QStringLiteral("Read"),
                                                                     QStringLiteral("(a.txt)"), 0))
            << QStringLiteral("Leggo il file a.txt")
            << std::optional<QString>(QStringLiteral("Read"));
        QTest::newRow("verb without arguments")
            << std::shared_ptr<const CMsg>(std::make_shared<ToolMsg>(
                   QStringLiteral("Read"), QStringLiteral("Read"), QString(), 0))
            << QStringLiteral("Leggo il file") << std::optional<QString>(QStringLiteral("Read"));
        QTest::newRow("another verb")
            << std::shared_ptr<const CMsg>(std::make_shared<ToolMsg>(
                   QStringLiteral("LS(/srv)"), QStringLiteral("LS"), QStringLiteral("(/srv)"), 0))
            << QStringLiteral("Elenco il contenuto della cartella /srv")
            << std::optional<QString>(QStringLiteral("LS"));
        // This tool has no sentence of its own, so the headline uses the title, arguments and
        // parentheses included. The detail keeps the full name, not the readable one.
        QTest::newRow("service tool")
            << std::shared_ptr<const CMsg>(std::make_shared<ToolMsg>(
                   QStringLiteral("Crea cliente(Rossi)"),
                   QStringLiteral("mcp__vellutara__create_cliente"), QStringLiteral("(Rossi)"), 0))
            << QStringLiteral("Uso lo strumento: Crea cliente(Rossi)")
            << std::optional<QString>(QStringLiteral("mcp__vellutara__create_cliente"));
        // Text and hook output say nothing about work in progress, so they give the same status as
        // having no item.
        QTest::newRow("text") << std::shared_ptr<const CMsg>(std::make_shared<ChatMsg>(
                                     QStringLiteral("assistant"), QStringLiteral("Ciao"), 0))
                              << QStringLiteral("Sto pensando…") << std::optional<QString>();
        QTest::newRow("hook") << std::shared_ptr<const CMsg>(
                                     std::make_shared<HookMsg>(QStringLiteral("ok"), 0))
                              << QStringLiteral("Sto pensando…") << std::optional<QString>();
    }
    void liveStatusFor() {
        QFETCH(std::shared_ptr<const CMsg>, item);
        QFETCH(QString, headline);
        QFETCH(std::optional<QString>, detail);
        const LiveStatusText status = vellutara::liveStatusFor(item);
        QCOMPARE(status.headline, headline);
        // Compares optionals, so a missing detail and one that is present but empty count as
        // different.
        QCOMPARE(status.detail, detail);
    }
};

}  // namespace

VELLUTARA_TEST_GUILESS_MAIN(TestMessageProcessor)
#include "tst_message_processor.moc"
