// Chat turns against the stand-in's scripted assistant with a real ApiClient: the request, the
// streamed answer however its bytes are cut, failures of every kind, queued turns, the stop and
// its race with the next queued turn, a new chat or another conversation during a turn, and
// the answer's actions applied on the open screen once and only for their own turn.

#include "chat/chat_controller.h"
#include "chat_session.h"
#include "core/anagrafiche_api.h"
#include "core/api_client.h"
#include "core/screen_context.h"
#include "demo_accounts.h"
#include "fake_channels.h"
#include "service_session.h"
#include "state/shared_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QRegularExpression>
#include <QTest>

using namespace vellutara;
using test::runTask;
using test::waitUntil;

namespace {

const QString kFattureConversation = QStringLiteral("66a1f0c2b7e4d9a1c3f50e21");
const QString kTechnical = QStringLiteral("Si è verificato un errore tecnico. Riprova tra poco.");
const QString kNotLinked = QStringLiteral(
    "Il motore di chat non è ancora collegato al tuo account: collegalo da Connettori.");
const QString kNoAnswer = QStringLiteral("Non è arrivata nessuna risposta. Riprova tra poco.");
const QString kUsualEnd = QStringLiteral(
    "Vuoi che prepari un riepilogo delle ore per ciascun "
    "cantiere?");
constexpr int kStreamWaitMs = 10'000;

// One item as a short text, for comparing whole conversations.
QString itemText(const CMsgPtr& item) {
    switch (item->kind()) {
        case CMsg::Kind::Chat: {
            const auto& chat = static_cast<const ChatMsg&>(*item);
            return chat.role + QStringLiteral(": ") + chat.content;
        }
        case CMsg::Kind::Error:
            return QStringLiteral("error: ") + static_cast<const ErrorMsg&>(*item).text;
        case CMsg::Kind::Thinking:
            return QStringLiteral("thinking: ") + static_cast<const ThinkingMsg&>(*item).thinking;
        case CMsg::Kind::Hook:
            return QStringLiteral("hook: ") + static_cast<const HookMsg&>(*item).text;
        case CMsg::Kind::Plan:
            return QStringLiteral("plan: ") + static_cast<const PlanMsg&>(*item).plan;
        case CMsg::Kind::Tool:
            return QStringLiteral("tool: ") + static_cast<const ToolMsg&>(*item).name;
        case CMsg::Kind::ToolResult:
            return QStringLiteral("result: ") + static_cast<const ToolResultMsg&>(*item).content;
        case CMsg::Kind::Todo:
            return QStringLiteral("todo: %1").arg(static_cast<const TodoMsg&>(*item).todos.size());
    }
    return QString();
}

QStringList describeAll(const QList<CMsgPtr>& items) {
    QStringList out;
    for (const CMsgPtr& item : items) out << itemText(item);
    return out;
}

// A screen the assistant can act on: it records every action of its own that reaches it.
struct RecordingScreen {
    explicit RecordingScreen(const QString& title)
        : registration(ScreenCtx{
              .id = QStringLiteral("schermata-prova"),
              .title = title,
              .state =
                  [] {
                      return Json{{"righe", 2}};
                  },
              .instructions = QStringLiteral("Azione \"annota\"."),
              .apply = [this](const Json& action) -> std::optional<QString> {
                  actions << QString::fromStdString(action.dump());
                  return QStringLiteral("fatto");
              },
          }) {}
    QStringList actions;
    ScreenCtxRegistration registration;
};

}  // namespace

class TestTurnStream : public QObject, test::ChatSession {
    Q_OBJECT

    QList<service::ReceivedRequest> received(const QString& method, const QString& prefix) const {
        return receivedWhere([&](const auto& request) {
            return request.method == method && request.path.startsWith(prefix);
        });
    }
    QList<Json> chatBodies() const {
        QList<Json> bodies;
        for (const auto& request : received(QStringLiteral("POST"), QStringLiteral("/api/chat")))
            bodies << Json::parse(request.body.toStdString());
        return bodies;
    }
    // Sends `words` as the composer's text and waits for the end of the turn.
    void turn(const QString& words) {
        chat().input().setText(words);
        runTask(chat().send(), kStreamWaitMs);
    }
    bool idle() { return !state().isLoading && state().queued == 0; }
    // The assistant's items of the last turn: everything after the last user bubble.
    QStringList lastAnswer() {
        const QList<CMsgPtr> items = state().messages;
        qsizetype from = items.size();
        while (from > 0 && itemText(items[from - 1]).startsWith(QStringLiteral("user: ")) == false)
            --from;
        return describeAll(items.mid(from));
    }

private Q_SLOTS:
    void init() { QVERIFY(startSession()); }
    void cleanup() { endSession(); }

    // The request as the service expects it, the busy flags while it runs, the answer folded
    // into one growing bubble per text run, the session from the stream sent with the next
    // turn, and the same items when the conversation is read back.
    void wholeTurn() {
        chat().setPermissionMode(QStringLiteral("plan"));
        chat().input().setText(QStringLiteral("  Come vanno i cantieri?  "));
        QCoro::Task<> sending = chat().send();
        const ChatState running = state();
        QVERIFY(running.isLoading);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$"))
                    .match(running.requestId.value_or(QString()))
                    .hasMatch());
        QVERIFY(chat().turnStartedAt().has_value());
        QVERIFY(chat().input().text().isEmpty());
        QCOMPARE(describeAll(running.messages),
                 QStringList{QStringLiteral("user: Come vanno i cantieri?")});
        runTask(std::move(sending), kStreamWaitMs);

        const ChatState ended = state();
        QVERIFY(!ended.isLoading && !ended.requestId && !chat().turnStartedAt());
        const QStringList answer = lastAnswer();
        QCOMPARE(answer.first(), QStringLiteral("assistant: Certo, do un'occhiata ai clienti e ai "
                                                "cantieri attivi."));
        QVERIFY(answer.last().startsWith(QStringLiteral("assistant: Hai **3 clienti**")));
        QVERIFY(answer.last().endsWith(kUsualEnd));
        QVERIFY(ended.sessionId.has_value());

        const auto posts = received(QStringLiteral("POST"), QStringLiteral("/api/chat"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].header(QStringLiteral("accept")), QStringLiteral("application/x-ndjson"));
        const Json first = chatBodies().first();
        std::vector<std::string> keys;
        for (const auto& [key, value] : first.items()) keys.push_back(key);
        QCOMPARE(keys, (std::vector<std::string>{"message", "requestId", "allowedTools",
                                                 "permissionMode", "model"}));
        QVERIFY(first["message"] == Json("Come vanno i cantieri?"));
        QCOMPARE(QString::fromStdString(first["requestId"].get<std::string>()), *running.requestId);
        QVERIFY(first["allowedTools"] == Json::array());
        QVERIFY(first["permissionMode"] == Json("plan"));
        QVERIFY(first["model"] == Json("default"));

        turn(QStringLiteral("E le fatture? #pensiero"));
        const Json second = chatBodies().last();
        QCOMPARE(QString::fromStdString(second["sessionId"].get<std::string>()), *ended.sessionId);
        QCOMPARE(second.begin().key(), std::string("message"));
        QVERIFY(second["requestId"] != first["requestId"]);
        QCOMPARE(state().sessionId, ended.sessionId);

        // The service kept both turns in one conversation, now the latest of the list. Read
        // back, each stored event is a bubble of its own; the words are the same.
        const auto words = [](const QList<CMsgPtr>& items) {
            QStringList users;
            QString assistant;
            for (const CMsgPtr& item : items) {
                if (const auto* chat = dynamic_cast<const ChatMsg*>(item.get()))
                    chat->role == QStringLiteral("user") ? void(users << chat->content)
                                                         : void(assistant += chat->content);
            }
            return users.join(QLatin1Char('|')) + QStringLiteral(" => ") + assistant;
        };
        const QString live = words(state().messages);
        QVERIFY(live.contains(kUsualEnd));
        const Json list = runTask(session_->client->get(
            QStringLiteral("/api/v2/conversations"), {{QStringLiteral("p"), QStringLiteral("0")}}));
        const QString id =
            QString::fromStdString(list["json"]["conversations"][0]["_id"].get<std::string>());
        chat().newChat();
        runTask(chat().openConversation(id));
        QCOMPARE(words(state().messages), live);
        QCOMPARE(state().sessionId, ended.sessionId);
    }

    // However the bytes are cut, the chat gets the same items.
    void chunkingGivesTheSameItems_data() {
        QTest::addColumn<QString>("cutting");
        QTest::newRow("one byte per chunk") << QStringLiteral(" #byte");
        QTest::newRow("CR, LF and CR LF across chunks") << QStringLiteral(" #acapo");
    }
    void chunkingGivesTheSameItems() {
        QFETCH(QString, cutting);
        turn(QStringLiteral("Situazione? #pensiero"));
        const QStringList plain = lastAnswer();
        QCOMPARE(plain.size(), 2);
        QVERIFY(plain[0].startsWith(QStringLiteral("thinking: ")));
        chat().newChat();
        turn(QStringLiteral("Situazione? #pensiero") + cutting);
        QCOMPARE(lastAnswer(), plain);
        QVERIFY(state().sessionId.has_value());
    }

    // Every failure ends the turn with one text; the user's bubble stays and the chat is idle.
    void failures_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("status");  // a rule on the chat request; 0: the script's own
        QTest::addColumn<QStringList>("answer");
        QTest::newRow("dropped connection")
            << QStringLiteral("Scadenze? #caduta") << 0
            << QStringList{QStringLiteral("assistant: Inizio a controllare le scadenze"),
                           QStringLiteral("assistant: ") + kTechnical};
        QTest::newRow("not UTF-8") << QStringLiteral("Leggi #utf8") << 0
                                   << QStringList{QStringLiteral("assistant: Leggo il file"),
                                                  QStringLiteral("assistant: ") + kTechnical};
        QTest::newRow("engine not linked")
            << QStringLiteral("Ciao") << 409
            << QStringList{QStringLiteral("assistant: ") + kNotLinked};
        QTest::newRow("service error") << QStringLiteral("Ciao") << 500
                                       << QStringList{QStringLiteral("assistant: ") + kTechnical};
        QTest::newRow("error lines are items, not failures")
            << QStringLiteral("Fatture #errore") << 0
            << QStringList{QStringLiteral("assistant: Provo a leggere le fatture."),
                           QStringLiteral("error: Limite di utilizzo raggiunto"),
                           QStringLiteral("error: Unknown error")};
        QTest::newRow("an answer without a line")
            << QStringLiteral("Ci sei? #muto") << 0
            << QStringList{QStringLiteral("assistant: ") + kNoAnswer};
        QTest::newRow("junk lines are skipped")
            << QStringLiteral("Prova #rumore") << 0
            << QStringList{QStringLiteral("assistant: Eccomi, nonostante il rumore.")};
    }
    void failures() {
        QFETCH(QString, words);
        QFETCH(int, status);
        QFETCH(QStringList, answer);
        if (status)
            session_->service.addRule(statusRule("POST", "/api/chat", status));
        turn(words);
        QCOMPARE(describeAll(state().messages).first(), QStringLiteral("user: ") + words);
        QCOMPARE(lastAnswer(), answer);
        QVERIFY(!state().isLoading && !state().requestId);
    }

    // A 401 ends the session through the client and the turn with the technical text.
    void unauthorised() {
        int ended = 0;
        session_->client->onUnauthorized = [&ended] {
            ++ended;
        };
        session_->service.addRule(statusRule("POST", "/api/chat", 401));
        turn(QStringLiteral("Ciao"));
        QCOMPARE(ended, 1);
        QCOMPARE(lastAnswer(), QStringList{QStringLiteral("assistant: ") + kTechnical});
    }

    // The real engine check of the stand-in: a user without an engine gets 409.
    void engineNotLinked() {
        session_->service.service().store().area(QStringLiteral("chat"))["engines"].erase("4");
        turn(QStringLiteral("Ciao"));
        QCOMPARE(lastAnswer(), QStringList{QStringLiteral("assistant: ") + kNotLinked});
    }

    // Nothing to send sends nothing; attachments alone make a turn of their own.
    void emptyAndAttachmentsOnly() {
        chat().input().setText(QStringLiteral("   "));
        runTask(chat().send());
        QVERIFY(state().messages.isEmpty());
        QVERIFY(chatBodies().isEmpty());

        chat().addAttachment(
            std::make_shared<LocalAttachment>(ChatController::_id(), QStringLiteral("listino.txt"),
                                              QStringLiteral("Coppi 1,20"), false, 10));
        chat().addAttachment(std::make_shared<MailAttachment>(
            ChatController::_uid(), QStringLiteral("AAMk=1"), QStringLiteral("Ordine coppi")));
        QCoro::Task<> sending = chat().send();
        QVERIFY(state().attachments.isEmpty());
        runTask(std::move(sending), kStreamWaitMs);
        QCOMPARE(describeAll(state().messages).first(),
                 QStringLiteral("user: Analizza gli allegati.\n\nAllegato: listino.txt\n"
                                "Allegato: Ordine coppi"));
        const QString wire =
            QString::fromStdString(chatBodies().first()["message"].get<std::string>());
        QVERIFY(wire.startsWith(QStringLiteral("[File allegato: listino.txt]\nCoppi 1,20\n\n")));
        QVERIFY(wire.endsWith(QStringLiteral("\n\n---\n\nAnalizza gli allegati.")));
    }

    // Turns typed while a reply runs wait in order, each with the screen as it was when typed,
    // and go one after the other once the reply ends.
    void queuedTurnsDrainInOrder() {
        turn(QStringLiteral("Ciao #pensiero"));  // opens the session the queued turns use
        chat().input().setText(QStringLiteral("Prima #attesa"));
        QCoro::Task<> first = chat().send();
        QVERIFY(state().isLoading);
        QVERIFY(waitUntil([&] { return chatBodies().size() == 2; }));
        {
            RecordingScreen screen(QStringLiteral("Clienti"));
            chat().addAttachment(std::make_shared<MailAttachment>(
                ChatController::_uid(), QStringLiteral("m1"), QStringLiteral("Sollecito")));
            chat().input().setText(QStringLiteral("Seconda #pensiero"));
            runTask(chat().send());
        }
        QCOMPARE(state().queued, 1);
        QVERIFY(state().attachments.isEmpty());
        QVERIFY(chat().input().text().isEmpty());
        {
            RecordingScreen screen(QStringLiteral("Fornitori"));
            chat().input().setText(QStringLiteral("Terza"));
            runTask(chat().send());
        }
        QCOMPARE(state().queued, 2);
        QCOMPARE(chat().queue().size(), 2);
        QCOMPARE(chatBodies().size(), 2);  // nothing sent for the queued ones
        QCOMPARE(describeAll(state().messages).filter(QStringLiteral("user: ")).size(), 2);

        runTask(chat().abort());
        runTask(std::move(first));
        QVERIFY(waitUntil([&] { return idle() && chatBodies().size() == 4; }, kStreamWaitMs));
        QVERIFY(waitUntil([&] { return !state().isLoading; }, kStreamWaitMs));
        const QList<Json> bodies = chatBodies();
        const QString second = QString::fromStdString(bodies[2]["message"].get<std::string>());
        const QString third = QString::fromStdString(bodies[3]["message"].get<std::string>());
        QVERIFY(second.contains(QStringLiteral("Schermata aperta ora dall'utente: Clienti")));
        QVERIFY(second.contains(QStringLiteral("[Email allegata: \"Sollecito\"]")));
        QVERIFY(second.endsWith(QStringLiteral("Seconda #pensiero")));
        QVERIFY(third.contains(QStringLiteral("Schermata aperta ora dall'utente: Fornitori")));
        QVERIFY(third.endsWith(QStringLiteral("Terza")));
        QVERIFY(!bodies[0].contains("sessionId"));
        for (const Json& body : bodies.mid(2)) QVERIFY(body["sessionId"] == bodies[1]["sessionId"]);

        const QStringList users = describeAll(state().messages).filter(QStringLiteral("user: "));
        QCOMPARE(users,
                 (QStringList{QStringLiteral("user: Ciao #pensiero"),
                              QStringLiteral("user: Prima #attesa"),
                              QStringLiteral("user: Seconda #pensiero\n\nAllegato: Sollecito"),
                              QStringLiteral("user: Terza")}));
        QVERIFY(lastAnswer().last().endsWith(kUsualEnd));
        QVERIFY(
            !describeAll(state().messages).contains(QStringLiteral("assistant: ") + kTechnical));
    }

    // The stand-in ends the stream before it answers the stop, so the queued turn has started
    // by then: the stop must cancel only the turn it was pressed for.
    void stopCancelsOnlyItsOwnTurn() {
        chat().input().setText(QStringLiteral("Lavoro lungo #attesa"));
        QCoro::Task<> first = chat().send();
        const QString stopped = *state().requestId;
        QVERIFY(waitUntil([&] {
            return describeAll(state().messages)
                .contains(QStringLiteral("assistant: Sto preparando un lavoro lungo…"));
        }));
        chat().input().setText(QStringLiteral("Poi questo"));
        runTask(chat().send());
        QCOMPARE(state().queued, 1);

        QCoro::Task<> stopping = chat().abort();
        // The queued turn starts while the stop request still waits for its answer.
        QVERIFY(waitUntil([&] { return chatBodies().size() == 2; }));
        const QString next =
            QString::fromStdString(chatBodies()[1]["requestId"].get<std::string>());
        QCOMPARE(state().requestId, next);
        QCOMPARE(state().queued, 0);
        runTask(std::move(stopping));
        runTask(std::move(first));
        QVERIFY(state().isLoading);  // still the queued turn's
        QCOMPARE(state().requestId, next);

        QVERIFY(waitUntil([&] { return !state().isLoading; }, kStreamWaitMs));
        QVERIFY(lastAnswer().last().endsWith(kUsualEnd));
        const auto stops = received(QStringLiteral("POST"), QStringLiteral("/api/abort/"));
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops[0].path, QStringLiteral("/api/abort/") + stopped);
        // The stopped turn added nothing after what had arrived.
        const QStringList all = describeAll(state().messages);
        QCOMPARE(all.mid(0, 3), (QStringList{QStringLiteral("user: Lavoro lungo #attesa"),
                                             QStringLiteral("assistant: Sto preparando un lavoro "
                                                            "lungo…"),
                                             QStringLiteral("user: Poi questo")}));
    }

    // A stop with nothing queued: nothing is appended and the chat is idle; a stop when idle
    // sends nothing.
    void stopAlone() {
        runTask(chat().abort());
        QVERIFY(received(QStringLiteral("POST"), QStringLiteral("/api/abort/")).isEmpty());
        chat().input().setText(QStringLiteral("#attesa"));
        QCoro::Task<> first = chat().send();
        QVERIFY(waitUntil([&] { return state().messages.size() == 2; }));
        runTask(chat().abort());
        QVERIFY(!state().isLoading && !state().requestId);
        runTask(std::move(first));
        QCOMPARE(state().messages.size(), 2);
    }

    // The answer's action blocks reach the open screen once, at the end of their own turn: the
    // valid block and the one cut across two events, not the invalid one.
    void actionsAppliedOnceForTheirTurn() {
        RecordingScreen screen(QStringLiteral("Preventivo 12"));
        chat().input().setText(QStringLiteral("Compila #azioni"));
        QCoro::Task<> sending = chat().send();
        QVERIFY(waitUntil([&] { return state().messages.size() == 2; }));
        QVERIFY(state().isLoading);
        QVERIFY(screen.actions.isEmpty());  // nothing before the end of the turn
        runTask(std::move(sending), kStreamWaitMs);
        const QStringList expected{
            QStringLiteral(R"({"action":"annota","schermata":"Preventivo 12"})"),
            QStringLiteral(R"({"action":"annota","parte":2})")};
        QCOMPARE(screen.actions, expected);

        turn(QStringLiteral("Grazie"));
        QCOMPARE(screen.actions, expected);
    }

    // Two turns at once (an explicit text while a reply runs): when the later one ends first,
    // the chat stays busy with the earlier one, and each turn applies only its own actions.
    void concurrentTurnsKeepTheirOwnState() {
        RecordingScreen screen(QStringLiteral("Cantiere"));
        QCoro::Task<> slow = chat().send({.text = QStringLiteral("Compila #azioni #acapo")});
        const QString slowId = *state().requestId;
        QCoro::Task<> quick = chat().send({.text = QStringLiteral("#errore")});
        QVERIFY(state().requestId != slowId);
        runTask(std::move(quick), kStreamWaitMs);
        QVERIFY(state().isLoading);
        QCOMPARE(state().requestId, slowId);
        QVERIFY(screen.actions.isEmpty());
        runTask(std::move(slow), kStreamWaitMs);
        QVERIFY(!state().isLoading && !state().requestId);
        QCOMPARE(screen.actions.size(), 2);
        // Each turn's text grew in its own bubble.
        const QStringList all = describeAll(state().messages);
        QVERIFY(all.contains(QStringLiteral("assistant: Provo a leggere le fatture.")));
        const QStringList filled = all.filter(QStringLiteral("Compilo quello che vedo"));
        QCOMPARE(filled.size(), 1);
        QVERIFY(
            filled.first().endsWith(QStringLiteral("Fatto: controlla i campi prima di salvare.")));
    }

    // Opening a conversation during a turn stops the turn here and keeps its output out of the
    // conversation opened; its actions are never applied. A turn queued before waits for the
    // reading and then goes to the conversation opened.
    void openingAConversationDropsTheTurn() {
        RecordingScreen screen(QStringLiteral("Preventivo"));
        chat().input().setText(QStringLiteral("Compila #azioni"));
        QCoro::Task<> sending = chat().send();
        chat().input().setText(QStringLiteral("E adesso?"));
        runTask(chat().send());
        QCOMPARE(state().queued, 1);
        QVERIFY(waitUntil([&] { return state().messages.size() > 1; }));
        session_->service.addRule(
            Json{{"method", "GET"}, {"path", "/api/history/*"}, {"action", "delay"}, {"ms", 300}});
        QCoro::Task<> opening = chat().openConversation(kFattureConversation);
        QVERIFY(!state().isLoading && !state().requestId);
        runTask(std::move(sending), kStreamWaitMs);
        QCOMPARE(chatBodies().size(), 1);  // the queued turn waits for the conversation
        runTask(std::move(opening));
        const QStringList opened = describeAll(state().messages);
        // The stored question, the answer's two texts with the tool call and its result
        // between them, then the queued turn.
        QCOMPARE(opened.size(), 6);
        QCOMPARE(opened.at(2), QStringLiteral("tool: mcp__vellutara__vellutara_list_fatture"));
        QCOMPARE(opened.last(), QStringLiteral("user: E adesso?"));
        QVERIFY(state().isLoading);
        QVERIFY(waitUntil([&] { return !state().isLoading; }, kStreamWaitMs));
        QCOMPARE(describeAll(state().messages).mid(0, opened.size()), opened);
        QVERIFY(lastAnswer().last().endsWith(kUsualEnd));
        QVERIFY(screen.actions.isEmpty());
        QVERIFY(received(QStringLiteral("POST"), QStringLiteral("/api/abort/")).isEmpty());
        QCOMPARE(QString::fromStdString(chatBodies().last()["sessionId"].get<std::string>()),
                 QStringLiteral("3f9c2a7e-51d4-4b8e-9a06-c1e2d7f4a813"));
    }

    // A new chat during a turn empties the chat for good and drops the queue.
    void newChatDropsTheTurn() {
        RecordingScreen screen(QStringLiteral("Preventivo"));
        chat().input().setText(QStringLiteral("Compila #azioni"));
        QCoro::Task<> sending = chat().send();
        chat().input().setText(QStringLiteral("In coda"));
        runTask(chat().send());
        QCOMPARE(state().queued, 1);
        QVERIFY(waitUntil([&] { return state().messages.size() > 1; }));
        chat().newChat();
        QVERIFY(state().messages.isEmpty() && !state().isLoading && state().queued == 0);
        runTask(std::move(sending), kStreamWaitMs);
        QTest::qWait(300);
        QVERIFY(state().messages.isEmpty());
        QVERIFY(screen.actions.isEmpty());
        QCOMPARE(chatBodies().size(), 1);
        QVERIFY(received(QStringLiteral("POST"), QStringLiteral("/api/abort/")).isEmpty());
    }

    // The stand-in's navigation hint, armed by a turn, is given once.
    void navigationHintIsOneShot() {
        turn(QStringLiteral("Portami ai clienti #vai:/clienti #errore"));
        const auto hint = [&] {
            return runTask(session_->client->get(QStringLiteral("/api/webchat/chat-nav-hint")));
        };
        QVERIFY(hint() == (Json{{"hint", {{"path", "/clienti"}}}}));
        QVERIFY(hint() == (Json{{"hint", nullptr}}));
    }

    // After a turn the shared data the assistant may have changed is read again.
    void endOfTurnRefreshesSharedData() {
        kit::ProviderContainer& container = *session_->container;
        auto watch = [&](auto&& provider) {
            return container.listen(provider, [](auto&&...) {});
        };
        auto clienti = watch(clientiProvider);
        auto fornitori = watch(fornitoriProvider);
        auto cantieri = watch(cantieriProvider(std::nullopt));
        auto moduli = watch(customModulesProvider);
        auto conversazioni = watch(chatConversationsProvider);
        QVERIFY(waitUntil([&] {
            return !received(QStringLiteral("GET"), QStringLiteral("/api/webchat/fornitori"))
                        .isEmpty();
        }));
        test::settle();
        session_->service.clearReceived();
        turn(QStringLiteral("#errore"));
        for (const QString& path :
             {QStringLiteral("/api/v2/conversations"), QStringLiteral("/api/webchat/clienti"),
              QStringLiteral("/api/webchat/cantieri"), QStringLiteral("/api/webchat/fornitori")}) {
            QVERIFY2(waitUntil([&] { return !received(QStringLiteral("GET"), path).isEmpty(); }),
                     qPrintable(path));
        }
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestTurnStream)
#include "tst_turn_stream.moc"
