// A scripted assistant for the chat turn: POST "/api/chat" answers with newline-delimited JSON
// written in chunks with small pauses, as the real engine's relay does; POST "/api/abort/:id"
// stops a running answer (the user's engine is set in engines.cpp). A
// turn without "sessionId" opens a new conversation (listed by "/api/v2/conversations" and
// read back by "/api/history/:id"); a turn with one adds to that conversation.
//
// A user without an engine (demo/chat.json "engines") gets 409. Otherwise the answer is chosen
// by a keyword in the user's words (the text after the screen description, if any):
//
//   (none)        a short Italian answer that looks up clients and sites with two tool calls
//   #pensiero     reasoning, then the answer
//   #strumenti    Read, Bash and Grep calls; results as text, as a list with an image, and one
//                 for a call never seen
//   #todo         a to-do list written twice, then a malformed one (an ordinary tool call)
//   #piano        a plan proposed before acting
//   #hook         hook output with terminal colour codes
//   #azioni       action blocks built from the screen description: a valid one, an invalid
//                 one and one cut across two events
//   #errore       two error lines (one without text), then the end
//   #rumore       junk lines (not JSON, a list, a number, no type, unknown types, blank lines,
//                 "claude_json" without an object) around a short answer
//   #caduta       a few lines, then the connection is dropped
//   #muto         a 200 answer that ends without a single line
//   #attesa       a first line, then nothing until the turn is stopped: the stop ends the
//                 stream with "aborted" and is answered only afterwards
//   #utf8         a line with bytes that are not UTF-8
//   #rigalunga    a first answer, then a line of 9 MB (a text event), then more text and the
//                 end
//   #senzafine    a first answer, then a line that never ends: 256 KB every few milliseconds
//                 until the client leaves (the stream drops after 64 MB)
//   #lungo        a long answer, event by event, for the live status
//   #ostile:NAME  an answer a hostile sender could write, between "Ecco la risposta:" and
//                 "Fine della risposta.": "fiume" 2 000 small text events (190 KB of prose);
//                 in one event "quadre" 1 000 000 '[', "minori" 1 000 000 '<', "parola" a word
//                 of 1 MB, "righe" a table of 10 000 rows, "larga" a table of 2 000 rows of
//                 128 cells, "indirizzi" 50 000 bare web addresses
//   #tutto        reasoning, tools, to-do list, plan, hook and action blocks in one answer
//   #passi:S;S    one action block of steps on the open screen, in order: "click=Label"
//                 presses a button, "set=Label" fills a field (underscores stand for spaces)
//   #vai:/path    arms the navigation hint: the next GET "/api/webchat/chat-nav-hint" of this
//                 user answers {"hint": {"path": "/path"}}, later ones nothing again
//
// How the bytes are cut, with any of the above:
//   #byte         one byte per chunk
//   #acapo        lines ended by CR LF, CR or LF, with CR and LF in different chunks, and
//                 blank lines between them

#include "account_scope.h"
#include "route_module.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <deque>

namespace vellutara::service {

namespace {

constexpr int kAbortAnswerDelayMs = 250;

std::string _isoNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

std::string _hex(int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < digits; ++i) text += kDigits[QRandomGenerator::system()->bounded(16)];
    return text;
}

// The engine's events, as its relay forwards them and as a conversation stores them.
Json _init(const std::string& session) {
    return Json{{"type", "system"}, {"subtype", "init"}, {"session_id", session}};
}

Json _assistant(const std::string& session, Json blocks) {
    return Json{{"type", "assistant"},
                {"session_id", session},
                {"message", {{"role", "assistant"}, {"content", std::move(blocks)}}}};
}

Json _text(const std::string& session, const std::string& text) {
    return _assistant(session, Json::array({Json{{"type", "text"}, {"text", text}}}));
}

Json _thinking(const std::string& session, const std::string& text) {
    return _assistant(session, Json::array({Json{{"type", "thinking"}, {"thinking", text}}}));
}

Json _toolUse(const std::string& session, const std::string& id, const std::string& name,
              Json input) {
    return _assistant(
        session,
        Json::array(
            {Json{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}}}));
}

Json _toolResult(const std::string& id, Json content) {
    return Json{{"type", "user"},
                {"message",
                 {{"role", "user"},
                  {"content", Json::array({Json{{"type", "tool_result"},
                                                {"tool_use_id", id},
                                                {"content", std::move(content)}}})}}}};
}

Json _hook(const std::string& text) {
    return Json{{"type", "system"}, {"content", text}};
}

Json _result() {
    return Json{{"type", "result"}, {"subtype", "success"}};
}

// One piece of the answer: bytes to write after a pause (`repeat` times over), the engine
// event they carry (kept in the conversation when written), or the end of the connection.
struct Step {
    enum class Kind { Write, Drop, Hold };
    Kind kind = Kind::Write;
    int delayMs = 0;
    QByteArray bytes;
    std::optional<Json> stored;
    int repeat = 1;
};

// The bytes of a text event's line before and after its text.
const QByteArray kTextLineOpening =
    "{\"type\":\"claude_json\",\"data\":{\"type\":\"assistant\",\"message\":"
    "{\"content\":[{\"type\":\"text\",\"text\":\"";
const QByteArray kTextLineClosing = "\"}]}}}\n";
constexpr int kFloodChunkBytes = 256 * 1024;

QByteArray _line(const Json& object) {
    return QByteArray::fromStdString(object.dump()) + '\n';
}

class Script {
public:
    explicit Script(std::string session) : session_(std::move(session)) {}

    const std::string& session() const { return session_; }

    void event(const Json& engineEvent, int delayMs = 60) {
        steps_.push_back(Step{Step::Kind::Write, delayMs,
                              _line(Json{{"type", "claude_json"}, {"data", engineEvent}}),
                              engineEvent});
    }
    void raw(QByteArray bytes, int delayMs = 20) {
        steps_.push_back(Step{Step::Kind::Write, delayMs, std::move(bytes), std::nullopt});
    }
    void line(const Json& object, int delayMs = 40) { raw(_line(object), delayMs); }
    void text(const std::string& words, int delayMs = 60) {
        event(_text(session_, words), delayMs);
    }
    void done() { line(Json{{"type", "done"}, {"sessionId", session_}}); }
    void drop(int delayMs = 30) { steps_.push_back(Step{Step::Kind::Drop, delayMs, {}, {}}); }
    // `chunks` pieces of 256 KB of letters, one every `delayMs`: the middle of a line.
    void flood(int chunks, int delayMs = 2) {
        steps_.push_back(Step{Step::Kind::Write, delayMs, QByteArray(kFloodChunkBytes, 'x'),
                              std::nullopt, chunks});
    }
    void hold() { steps_.push_back(Step{Step::Kind::Hold, 0, {}, {}}); }

    // One byte per chunk, one millisecond apart.
    void byBytes() {
        std::vector<Step> cut;
        for (Step& step : steps_) {
            if (step.kind != Step::Kind::Write) {
                cut.push_back(std::move(step));
                continue;
            }
            for (qsizetype i = 0; i < step.bytes.size(); ++i) {
                Step piece{Step::Kind::Write, 1, step.bytes.mid(i, 1), std::nullopt};
                if (i + 1 == step.bytes.size())
                    piece.stored = std::move(step.stored);
                cut.push_back(std::move(piece));
            }
        }
        steps_ = std::move(cut);
    }

    // Each line's LF becomes CR LF, CR or LF in turn; the CR of a CR LF ends one chunk and
    // its LF starts the next, and blank lines of white space come in between.
    void mixedLineEnds() {
        std::vector<Step> cut;
        int turn = 0;
        for (Step& step : steps_) {
            if (step.kind != Step::Kind::Write || !step.bytes.endsWith('\n')) {
                cut.push_back(std::move(step));
                continue;
            }
            QByteArray body = step.bytes.chopped(1);
            switch (turn++ % 3) {
                case 0:
                    cut.push_back(Step{Step::Kind::Write, step.delayMs, body + '\r', std::nullopt});
                    cut.push_back(Step{Step::Kind::Write, 15, "\n \t\r\n", std::move(step.stored)});
                    break;
                case 1:
                    step.bytes = body + '\r';
                    cut.push_back(std::move(step));
                    break;
                default:
                    step.bytes = body + "\n\r\n";
                    cut.push_back(std::move(step));
                    break;
            }
        }
        steps_ = std::move(cut);
    }

    std::vector<Step> take() { return std::move(steps_); }

private:
    std::string session_;
    std::vector<Step> steps_;
};

// The user's words: what follows the screen description, when there is one.
QString _userWords(const QString& message) {
    const QString close = QStringLiteral("VELLUTARA_UI>>>");
    const qsizetype end = message.indexOf(close);
    return end < 0 ? message : message.mid(end + close.size()).trimmed();
}

// What the screen description says: the open screen's title and the first field offered.
struct Screen {
    QString title;
    std::optional<Json> field;
};

Screen _screenOf(const QString& message) {
    Screen screen;
    const QString open = QStringLiteral("<<<VELLUTARA_UI");
    const qsizetype begin = message.indexOf(open);
    const qsizetype end = message.indexOf(QStringLiteral("VELLUTARA_UI>>>"));
    if (begin < 0 || end < begin)
        return screen;
    const QString block = message.mid(begin, end - begin);
    for (const QString& line : block.split(QLatin1Char('\n'))) {
        const QString titled = QStringLiteral("Schermata aperta ora dall'utente: ");
        const QString controls = QStringLiteral("Campi e pulsanti sullo schermo (JSON): ");
        if (line.startsWith(titled)) {
            screen.title = line.mid(titled.size()).trimmed();
        } else if (line.startsWith(controls)) {
            const auto parsed = parseJson(line.mid(controls.size()).toUtf8());
            if (parsed && parsed->is_object()) {
                const Json fields = parsed->value("campi", Json::array());
                if (fields.is_array() && !fields.empty() && fields.front().is_object())
                    screen.field = fields.front();
            }
        }
    }
    return screen;
}

std::string _fence(const Json& actions) {
    return "```vellutara-ui\n" + actions.dump() + "\n```";
}

void _actions(Script& script, const Screen& screen) {
    Json actions = Json::array();
    if (screen.field) {
        const Json options = screen.field->value("opzioni", Json::array());
        const Json value = options.is_array() && !options.empty()
                               ? options.front()
                               : Json("Compilato dall'assistente");
        actions.push_back(Json{
            {"action", "ui.set"}, {"campo", screen.field->value("id", Json())}, {"valore", value}});
    }
    if (!screen.title.isEmpty())
        actions.push_back(Json{{"action", "annota"}, {"schermata", screen.title.toStdString()}});
    if (actions.empty()) {
        script.text("Non vedo nessuna schermata aperta: ti lascio solo una nota.\n\n");
        actions.push_back(Json{{"action", "annota"}, {"schermata", ""}});
    } else {
        script.text("Compilo quello che vedo nella schermata aperta.\n\n");
    }
    script.text(_fence(actions) + "\n\n");
    // A block the screen cannot read: it is skipped whole.
    script.text("```vellutara-ui\n[{\"action\": \"annota\", \"parte\": \n```\n\n");
    // One block cut in the middle of its JSON, the rest in the next event.
    const std::string cut = _fence(Json::array({Json{{"action", "annota"}, {"parte", 2}}}));
    const std::size_t half = cut.size() / 2;
    script.text(cut.substr(0, half));
    script.text(cut.substr(half) + "\n\nFatto: controlla i campi prima di salvare.");
}

// The steps of a "#passi:" keyword, in order: "click=Label" presses the button of that label,
// "set=Label" fills the field of that label.
std::optional<std::vector<std::pair<QString, QString>>> _steps(const QString& words) {
    static const QRegularExpression pattern(QStringLiteral("#passi:(\\S+)"));
    const auto match = pattern.match(words);
    if (!match.hasMatch())
        return std::nullopt;
    std::vector<std::pair<QString, QString>> steps;
    for (const QString& step : match.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString kind = step.section(QLatin1Char('='), 0, 0);
        QString label = step.section(QLatin1Char('='), 1);
        steps.emplace_back(kind, label.replace(QLatin1Char('_'), QLatin1Char(' ')));
    }
    return steps;
}

void _stepsAnswer(Script& script, const std::vector<std::pair<QString, QString>>& steps) {
    Json actions = Json::array();
    for (const auto& [kind, label] : steps) {
        if (kind == QStringLiteral("click")) {
            actions.push_back(Json{{"action", "ui.click"}, {"pulsante", label.toStdString()}});
        } else if (kind == QStringLiteral("set")) {
            actions.push_back(Json{{"action", "ui.set"},
                                   {"campo", label.toStdString()},
                                   {"valore", "Compilato dall'assistente"}});
        }
    }
    script.text("Ci penso io, passo per passo.\n\n");
    script.text(_fence(actions) + "\n\nFatto.");
}

void _reasoning(Script& script) {
    script.event(_thinking(script.session(),
                           "L'utente chiede una situazione aggiornata: prima guardo i clienti "
                           "attivi, poi i cantieri aperti per ciascuno."),
                 120);
}

void _tools(Script& script) {
    const std::string& s = script.session();
    script.event(_toolUse(s, "toolu_read1", "Read", {{"file_path", "Preventivi/2026/tetto.txt"}}));
    script.event(_toolResult("toolu_read1",
                             "Rifacimento copertura\nSuperficie 140 m²\n"
                             "Totale 18.400,00 €"));
    script.event(_toolUse(s, "toolu_bash1", "Bash", {{"command", "ls Fatture/2026"}}));
    script.event(_toolResult(
        "toolu_bash1", Json::array({Json{{"type", "text"}, {"text", "Found 12 files"}},
                                    Json{{"type", "image"},
                                         {"source", {{"type", "base64"}, {"data", "iVBO"}}}}})));
    script.event(_toolUse(s, "toolu_grep1", "Grep", {{"pattern", "IVA 22%"}}));
    script.event(_toolResult("toolu_sconosciuto", "3 righe trovate"));
}

void _todos(Script& script) {
    const std::string& s = script.session();
    const auto list = [](const char* second) {
        return Json{{"todos", Json::array({Json{{"content", "Leggere il preventivo"},
                                                {"status", "completed"},
                                                {"activeForm", "Leggo il preventivo"}},
                                           Json{{"content", "Controllare le fatture aperte"},
                                                {"status", second},
                                                {"activeForm", "Controllo le fatture aperte"}}})}};
    };
    script.event(_toolUse(s, "toolu_todo1", "TodoWrite", list("in_progress")));
    script.event(_toolResult("toolu_todo1", "Todos have been modified successfully"));
    script.event(_toolUse(s, "toolu_todo2", "TodoWrite", list("completed")));
    script.event(_toolResult("toolu_todo2", "Todos have been modified successfully"));
    script.event(
        _toolUse(s, "toolu_todo3", "TodoWrite",
                 {{"todos", Json::array({Json{{"content", "Archiviare"}, {"status", "done"}}})}}));
}

void _plan(Script& script) {
    script.event(_toolUse(script.session(), "toolu_plan1", "ExitPlanMode",
                          {{"plan",
                            "1. Leggo i cantieri aperti\n2. Confronto le ore registrate\n"
                            "3. Preparo il riepilogo"}}));
}

void _hookOutput(Script& script) {
    script.event(_hook("\x1b[32m✔ controllo permessi superato\x1b[0m \x1b[1;33m(2 regole)\x1b[0m"));
}

void _usual(Script& script) {
    const std::string& s = script.session();
    script.text("Certo, do un'occhiata ai clienti e ai cantieri ");
    script.text("attivi.");
    script.event(
        _toolUse(s, "toolu_cli1", "mcp__vellutara__vellutara_list_clienti", {{"query", "attivi"}}),
        90);
    script.event(_toolResult("toolu_cli1",
                             "Rossi Costruzioni S.r.l.\nEdil Bianchi & C.\n"
                             "Condominio Le Betulle"),
                 120);
    script.event(_toolUse(s, "toolu_can1", "mcp__vellutara__vellutara_list_cantieri",
                          {{"stato", "attivo"}, {"limite", 10}}),
                 90);
    script.event(_toolResult("toolu_can1", "Found 4 cantieri attivi"), 120);
    script.text(
        "Hai **3 clienti** con lavori in corso e 4 cantieri aperti:\n\n"
        "- Rossi Costruzioni: via Manzoni 14, Monza\n");
    script.text(
        "- Edil Bianchi: ristrutturazione di via Dante\n"
        "- Condominio Le Betulle: rifacimento del tetto e della facciata\n\n");
    script.text("Vuoi che prepari un riepilogo delle ore per ciascun cantiere?");
}

void _long(Script& script) {
    const std::string& s = script.session();
    _reasoning(script);
    for (int i = 1; i <= 6; ++i) {
        const std::string id = "toolu_lungo" + std::to_string(i);
        script.event(_toolUse(s, id, "mcp__vellutara__vellutara_read_record",
                              {{"path", "Registro/2026/" + std::to_string(i)}}),
                     400);
        script.event(_toolResult(id, "Found " + std::to_string(i * 3) + " righe"), 500);
    }
    script.text("Ho letto i sei registri del mese: ", 300);
    script.text("le ore tornano con le fatture emesse, ", 300);
    script.text("tranne due giornate di marzo da verificare.", 300);
}

// The Markdown of a hostile one-event answer by its name (see "#ostile:"); empty for none.
std::string _hostileBody(const QString& name) {
    std::string body;
    if (name == u"quadre") {
        body.assign(1'000'000, '[');
    } else if (name == u"minori") {
        body.assign(1'000'000, '<');
    } else if (name == u"parola") {
        for (int i = 0; i < 100'000; ++i) body += "abcdefghij";
    } else if (name == u"righe") {
        body = "| Voce | Importo |\n|---|---:|\n";
        for (int i = 0; i < 10'000; ++i)
            body += "| Voce " + std::to_string(i) + " | " + std::to_string(i) + ",00 € |\n";
    } else if (name == u"larga") {
        std::string head;
        std::string rule;
        std::string row;
        for (int cell = 0; cell < 128; ++cell) {
            head += "| c" + std::to_string(cell) + " ";
            rule += "|---";
            row += "| x ";
        }
        body = head + "|\n" + rule + "|\n";
        for (int i = 0; i < 2000; ++i) body += row + "|\n";
    } else if (name == u"indirizzi") {
        for (int i = 0; i < 50'000; ++i)
            body += "https://esempio.it/pagina/" + std::to_string(i) + " ";
    }
    return body;
}

void _hostile(Script& script, const QString& name) {
    script.text("Ecco la risposta:\n\n", 10);
    if (name == u"fiume") {
        // 2 000 events of 95 characters, a paragraph every ten, as fast as they are written.
        for (int i = 0; i < 2000; ++i) {
            std::string words = "Frase " + std::to_string(i) +
                                " della risposta lunga, scritta a pezzi come arriva dal motore.";
            words.resize(93, ' ');
            words += i % 10 == 9 ? "\n\n" : "  ";
            script.text(words, 0);
        }
    } else {
        script.text(_hostileBody(name), 10);
    }
    script.text("\n\nFine della risposta.", 10);
}

// The answer for these words, without its first and last lines.
void _compose(Script& script, const QString& words, const Screen& screen) {
    if (words.contains(QStringLiteral("#tutto"))) {
        _reasoning(script);
        _plan(script);
        _todos(script);
        _tools(script);
        _hookOutput(script);
        _actions(script, screen);
    } else if (words.contains(QStringLiteral("#pensiero"))) {
        _reasoning(script);
        script.text("Ho controllato: tutti i cantieri aperti hanno un cliente assegnato.");
    } else if (words.contains(QStringLiteral("#strumenti"))) {
        script.text("Cerco i documenti che servono.");
        _tools(script);
        script.text("Il preventivo del tetto vale 18.400,00 €.");
    } else if (words.contains(QStringLiteral("#todo"))) {
        _todos(script);
        script.text("Lista aggiornata.");
    } else if (words.contains(QStringLiteral("#piano"))) {
        _plan(script);
    } else if (words.contains(QStringLiteral("#hook"))) {
        _hookOutput(script);
        script.text("Permessi a posto, procedo.");
    } else if (words.contains(QStringLiteral("#azioni"))) {
        _actions(script, screen);
    } else if (const auto steps = _steps(words)) {
        _stepsAnswer(script, *steps);
    } else if (words.contains(QStringLiteral("#errore"))) {
        script.text("Provo a leggere le fatture.");
        script.line(Json{{"type", "error"}, {"error", "Limite di utilizzo raggiunto"}});
        script.line(Json{{"type", "error"}});
    } else if (words.contains(QStringLiteral("#rumore"))) {
        script.raw("questa riga non è JSON\n");
        script.raw("[1, 2, 3]\n");
        script.raw("42\n");
        script.raw("   \t  \n\n");
        script.raw("{\"nessun\": \"tipo\"}\n");
        script.raw("{\"type\": \"heartbeat\", \"at\": 1}\n");
        script.raw("{\"type\": \"claude_json\", \"data\": \"testo\"}\n");
        script.raw("{\"type\": \"claude_json\", \"data\": {\"type\": \"sconosciuto\"}}\n");
        script.raw("{\"type\": \"claude_json\", \"data\": \n");
        script.text("Eccomi, nonostante il rumore.");
    } else if (words.contains(QStringLiteral("#lungo"))) {
        _long(script);
    } else if (const auto hostile =
                   QRegularExpression(QStringLiteral("#ostile:(\\w+)")).match(words);
               hostile.hasMatch()) {
        _hostile(script, hostile.captured(1));
    } else {
        _usual(script);
    }
}

// One running answer: its steps go out one by one on their timers.
class TurnStream : public QObject {
public:
    TurnStream(Responder responder, std::vector<Step> steps, std::function<void(const Json&)> keep,
               QObject* parent)
        : QObject(parent),
          responder_(std::move(responder)),
          steps_(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end())),
          keep_(std::move(keep)) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { next(); });
        QPointer<TurnStream> self(this);
        responder_.onClientGone([self] {
            if (self)
                self->finish("client");
        });
    }

    void start() {
        responder_.beginStream(200, "application/x-ndjson");
        schedule();
    }

    // The stop: the stream ends with "aborted".
    void stop() {
        timer_.stop();
        steps_.clear();
        responder_.writeChunk(_line(Json{{"type", "aborted"}}));
        responder_.endStream();
        finish("stop");
    }

    std::function<void()> onFinished;
    // The bytes written so far, and how the answer ended: "end", "stop" (the user's stop),
    // "drop" or "client" (the client left); empty while it runs.
    qint64 written() const { return written_; }
    const char* how() const { return how_; }

private:
    void schedule() {
        if (steps_.empty()) {
            responder_.endStream();
            finish("end");
            return;
        }
        if (steps_.front().kind == Step::Kind::Hold)
            return;  // until stopped or left
        timer_.start(steps_.front().delayMs);
    }

    void next() {
        if (steps_.empty())
            return;
        Step& front = steps_.front();
        if (front.kind == Step::Kind::Drop) {
            steps_.pop_front();
            responder_.drop();
            finish("drop");
            return;
        }
        if (!responder_.writeChunk(front.bytes)) {
            finish("client");
            return;
        }
        written_ += front.bytes.size();
        if (--front.repeat > 0) {
            timer_.start(front.delayMs);
            return;
        }
        const std::optional<Json> stored = std::move(front.stored);
        steps_.pop_front();
        if (stored)
            keep_(*stored);
        schedule();
    }

    void finish(const char* how) {
        if (finished_)
            return;
        finished_ = true;
        how_ = how;
        timer_.stop();
        if (onFinished)
            onFinished();
        deleteLater();
    }

    Responder responder_;
    std::deque<Step> steps_;
    std::function<void(const Json&)> keep_;
    QTimer timer_;
    bool finished_ = false;
    qint64 written_ = 0;
    const char* how_ = "";
};

// The running answers by request id, and the armed navigation hints by user.
class ChatTurns : public QObject {
public:
    using QObject::QObject;
    QHash<QString, QPointer<TurnStream>> running;
    QHash<QString, QString> hints;
};

// The stored conversation of this session, created with `title` when there is none.
std::string _conversationOf(ServiceContext& context, const Caller& caller,
                            const std::string& session, const QString& title) {
    Json& chat = context.store.area(QStringLiteral("chat"));
    if (!chat.contains("conversations") || !chat["conversations"].is_object())
        chat["conversations"] = Json::object();
    Json& stored = chat["conversations"];
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().is_object() && it.value().value("sessionId", std::string()) == session)
            return it.key();
    }
    const std::string id = _hex(24);
    stored[id] = Json{{"sessionId", session}, {"messages", Json::array()}};
    Json& lists = context.store.area(QStringLiteral("conversations"));
    if (!lists.contains("conversations") || !lists["conversations"].is_object())
        lists["conversations"] = Json::object();
    Json& own = lists["conversations"][caller.userKey];
    if (!own.is_array())
        own = Json::array();
    own.push_back(Json{{"_id", id},
                       {"title", title.left(60).toStdString()},
                       {"updated_at", QDateTime::currentMSecsSinceEpoch()}});
    context.store.changed();
    return id;
}

void _keep(ServiceContext& context, const std::string& conversation, Json entry) {
    Json& stored = context.store.area(QStringLiteral("chat"))["conversations"];
    if (!stored.contains(conversation))
        return;
    entry["timestamp"] = _isoNow();
    stored[conversation]["messages"].push_back(std::move(entry));
    context.store.changed();
}

const RouteModule kChatTurnRoutes("chat_turn", [](ServiceContext& context) {
    auto* turns = new ChatTurns(&context.owner);

    context.router.post("/api/chat", [&context, turns](const HttpRequest& request,
                                                       Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        const Json engines =
            context.store.area(QStringLiteral("chat")).value("engines", Json::object());
        if (memberOr(engines, caller->userKey, Json()).is_null()) {
            responder.error(409, QStringLiteral("Nessun motore di chat collegato."));
            return;
        }
        const Json message = body->value("message", Json());
        const Json requestId = body->value("requestId", Json());
        if (!message.is_string() || !requestId.is_string()) {
            responder.error(400, QStringLiteral("Servono \"message\" e \"requestId\"."));
            return;
        }
        const QString text = QString::fromStdString(message.get<std::string>());
        const QString words = _userWords(text);
        const Json givenSession = body->value("sessionId", Json());
        const std::string session =
            givenSession.is_string()
                ? givenSession.get<std::string>()
                : QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        const std::string conversation = _conversationOf(context, *caller, session, words);
        _keep(context, conversation,
              Json{{"type", "user"}, {"message", {{"role", "user"}, {"content", message}}}});

        static const QRegularExpression hint(QStringLiteral("#vai:(/\\S*)"));
        if (const auto match = hint.match(words); match.hasMatch())
            turns->hints.insert(QString::fromStdString(caller->userKey), match.captured(1));

        Script script(session);
        if (words.contains(QStringLiteral("#utf8"))) {
            script.event(_init(session), 10);
            script.text("Leggo il file");
            script.raw(
                "{\"type\":\"claude_json\",\"data\":{\"type\":\"assistant\",\"message\":"
                "{\"content\":[{\"type\":\"text\",\"text\":\" rotto \xC3\x28\xFF\"}]}}}\n");
            script.text(" e continuo.");
            script.done();
        } else if (words.contains(QStringLiteral("#caduta"))) {
            script.event(_init(session), 10);
            script.text("Inizio a controllare le scadenze");
            script.raw("{\"type\":\"claude_json\",\"da");
            script.drop();
        } else if (words.contains(QStringLiteral("#rigalunga"))) {
            script.event(_init(session), 10);
            script.text("Ecco il registro completo:");
            script.raw(kTextLineOpening);
            script.flood(36);  // 9 MB
            script.raw(kTextLineClosing);
            script.text("Fine del registro.");
            script.done();
        } else if (words.contains(QStringLiteral("#senzafine"))) {
            script.event(_init(session), 10);
            script.text("Preparo l'elenco di tutte le voci:");
            script.raw(kTextLineOpening);
            script.flood(256);  // 64 MB, and then the connection goes
            script.drop();
        } else if (words.contains(QStringLiteral("#muto"))) {
            // Nothing at all: the stream opens and ends.
        } else if (words.contains(QStringLiteral("#attesa"))) {
            script.event(_init(session), 10);
            script.text("Sto preparando un lavoro lungo…");
            script.hold();
        } else {
            script.event(_init(session), 10);
            _compose(script, words, _screenOf(text));
            script.event(_result());
            script.done();
        }
        if (words.contains(QStringLiteral("#byte")))
            script.byBytes();
        else if (words.contains(QStringLiteral("#acapo")))
            script.mixedLineEnds();

        const QString id = QString::fromStdString(requestId.get<std::string>());
        auto* stream = new TurnStream(
            responder, script.take(),
            [&context, conversation](const Json& entry) { _keep(context, conversation, entry); },
            turns);
        // How each answer ended ("end", "stop", "drop" or "client": the client left) and the
        // bytes it wrote, by request id, for the tests to read in the area "chat_streams".
        stream->onFinished = [&context, turns, id, stream] {
            if (turns->running.value(id) == stream)
                turns->running.remove(id);
            context.store.area(QStringLiteral("chat_streams"))[id.toStdString()] =
                Json{{"written", stream->written()}, {"how", stream->how()}};
        };
        turns->running.insert(id, stream);
        stream->start();
    });

    // The stream ends before the stop is answered, as the real relay does.
    context.router.post(
        "/api/abort/:id", [&context, turns](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const QPointer<TurnStream> stream = turns->running.take(request.param("id"));
            if (!stream) {
                responder.json(200, Json{{"ok", true}, {"running", false}});
                return;
            }
            stream->stop();
            QTimer::singleShot(kAbortAnswerDelayMs, turns, [responder]() mutable {
                responder.json(200, Json{{"ok", true}, {"running", true}});
            });
        });

    context.router.get("/api/webchat/chat-nav-hint", [&context, turns](const HttpRequest& request,
                                                                       Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const QString path = turns->hints.take(QString::fromStdString(caller->userKey));
        if (path.isEmpty()) {
            responder.json(200, Json{{"hint", nullptr}});
            return;
        }
        responder.json(200, Json{{"hint", {{"path", path.toStdString()}}}});
    });
});

}  // namespace

}  // namespace vellutara::service
