// The chat controller against the stand-in service with a real ApiClient: a new chat, reading
// a conversation back (success, a missing "sessionId", failures, an id that needs encoding),
// the drawer flag with the once-per-process start, module changes, and the two preferences.

#include "chat/chat_controller.h"
#include "chat_session.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "demo_accounts.h"
#include "fake_channels.h"
#include "service_session.h"
#include "state/auth_provider.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using test::runTask;
using test::waitUntil;

namespace {

const QString kFatture = QStringLiteral("66a1f0c2b7e4d9a1c3f50e21");
const QString kPreventivo = QStringLiteral("66a2b81d04c5e7f2a9d13b60");

QString contentOf(const CMsgPtr& item) {
    const auto* chat = dynamic_cast<const ChatMsg*>(item.get());
    return chat ? chat->role + QStringLiteral(": ") + chat->content : QStringLiteral("-");
}

}  // namespace

class TestChatController : public QObject, test::ChatSession {
    Q_OBJECT

    QStringList pathsReceived(const QString& prefix) const {
        QStringList paths;
        for (const auto& request :
             receivedWhere([&](const auto& request) { return request.path.startsWith(prefix); }))
            paths << request.path;
        return paths;
    }
    // A conversation with a user turn and an answer, as if typed in this process.
    void seedConversation() {
        runTask(chat().openConversation(kFatture));
        QVERIFY(!state().messages.isEmpty());
    }

private Q_SLOTS:
    void init() { QVERIFY(startSession()); }
    void cleanup() { endSession(); }

    // The stored conversation replaces the messages: texts of both sides, each stored assistant
    // entry its own bubble, times from the stored timestamps, and the stored session.
    void openConversationReplacesMessagesAndSession() {
        runTask(chat().openConversation(kFatture));
        const ChatState opened = state();
        QCOMPARE(opened.sessionId, QStringLiteral("3f9c2a7e-51d4-4b8e-9a06-c1e2d7f4a813"));
        QVERIFY(!opened.historyLoading && !opened.historyError && !opened.isLoading);
        QStringList contents;
        for (const CMsgPtr& item : opened.messages) contents << contentOf(item);
        QCOMPARE(contents.size(), 5);
        QCOMPARE(contents[0], QStringLiteral("user: Quali fatture del cantiere di via Manzoni "
                                             "devo ancora incassare?"));
        QCOMPARE(contents[1], QStringLiteral("assistant: Controllo le fatture emesse per il "
                                             "cantiere di via Manzoni."));
        // The stored tool call and its result, between the two answers.
        const auto* call = dynamic_cast<const ToolMsg*>(opened.messages[2].get());
        QVERIFY(call);
        QCOMPARE(call->title, QStringLiteral("Elenco Fatture(Via Manzoni 14, Monza)"));
        const auto* result = dynamic_cast<const ToolResultMsg*>(opened.messages[3].get());
        QVERIFY(result);
        QCOMPARE(result->tool, QStringLiteral("Elenco Fatture"));
        QVERIFY(contents[4].startsWith(QStringLiteral("assistant: Per il cantiere")));
        QVERIFY(
            contents[4].endsWith(QStringLiteral("Vuoi che prepari un sollecito per la prima?")));
        QCOMPARE(
            opened.messages[0]->ts,
            QDateTime::fromString(QStringLiteral("2025-12-11T08:42:05.480Z"), Qt::ISODateWithMs)
                .toMSecsSinceEpoch());
        QCOMPARE(pathsReceived(QStringLiteral("/api/history/")),
                 QStringList{QStringLiteral("/api/history/") + kFatture});

        // Reasoning between two stored assistant entries stays an item of its own.
        runTask(chat().openConversation(kPreventivo));
        const ChatState second = state();
        QCOMPARE(second.messages.size(), 3);
        QCOMPARE(second.messages[1]->kind(), CMsg::Kind::Thinking);
        QCOMPARE(second.sessionId, QStringLiteral("a1d04e6b-7c92-4f35-8e1a-5b3c9d2f6e70"));
    }

    // Without "sessionId" the requested id becomes the session; unreadable timestamps are
    // stamped with the time of reading; entries that are not objects are skipped.
    void historyWithoutSession() {
        session_->service.addRule(statusRule(
            "GET", "/api/history/abc123", 200,
            Json{{"messages",
                  Json::array({Json{{"type", "user"},
                                    {"message", {{"content", "Ciao"}}},
                                    {"timestamp", "ieri sera"}},
                               "rumore",
                               Json{{"type", "user"}, {"message", {{"content", "Ancora"}}}}})}}));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        runTask(chat().openConversation(QStringLiteral("abc123")));
        const ChatState opened = state();
        QCOMPARE(opened.sessionId, QStringLiteral("abc123"));
        QCOMPARE(opened.messages.size(), 2);
        QVERIFY(opened.messages[0]->ts >= before);
        QVERIFY(opened.messages[1]->ts >= before);
    }

    // A failure keeps what was shown and stores the message; the id travels encoded in full.
    void openConversationFailures_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");  // 0: the stand-in's own answer
        QTest::addColumn<QString>("error");
        QTest::newRow("non trovata")
            << QStringLiteral("a/b c+d?") << QByteArray("/api/history/a%2Fb%20c%2Bd%3F") << 0
            << QStringLiteral("Conversazione non trovata.");
        QTest::newRow("errore del servizio")
            << kPreventivo << QByteArray("/api/history/" + kPreventivo.toLatin1()) << 500
            << QStringLiteral("Errore interno del server");
    }
    void openConversationFailures() {
        QFETCH(QString, id);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QString, error);
        seedConversation();
        const ChatState before = state();
        session_->service.clearReceived();
        if (status)
            session_->service.addRule(statusRule("GET", path.constData(), status,
                                                 Json{{"message", error.toStdString()}}));
        runTask(chat().openConversation(id));
        const ChatState after = state();
        QCOMPARE(pathsReceived(QStringLiteral("/api/history/")),
                 QStringList{QString::fromLatin1(path)});
        QVERIFY(!after.historyLoading);
        QCOMPARE(after.historyError, error);
        QVERIFY(after.messages == before.messages);
        QCOMPARE(after.sessionId, before.sessionId);

        // The next reading clears the mark.
        runTask(chat().openConversation(kFatture));
        QVERIFY(!state().historyError);
    }

    void historyLoadingWhileReading() {
        session_->service.addRule(
            Json{{"method", "GET"}, {"path", "/api/history/*"}, {"action", "delay"}, {"ms", 200}});
        QCoro::Task<> reading = chat().openConversation(kFatture);
        QVERIFY(state().historyLoading);
        runTask(std::move(reading));
        QVERIFY(!state().historyLoading);
    }

    // newChat empties the conversation and keeps the drawer, the model, the mode and engine.
    void newChatClears() {
        seedConversation();
        chat().setModel(QStringLiteral("opus"));
        chat().setPermissionMode(QStringLiteral("plan"));
        chat().setDrawerOpen(true);
        chat().input().setText(QStringLiteral("bozza"));
        session_->service.addRule(statusRule("GET", "/api/history/rotta", 404));
        runTask(chat().openConversation(QStringLiteral("rotta")));
        QVERIFY(state().historyError);
        const int count = chat().newChatCount();

        chat().newChat();
        const ChatState cleared = state();
        QVERIFY(cleared.messages.isEmpty());
        QVERIFY(!cleared.sessionId && !cleared.requestId && !cleared.historyError);
        QVERIFY(!cleared.isLoading && !cleared.historyLoading);
        QCOMPARE(cleared.queued, 0);
        QVERIFY(cleared.attachments.isEmpty());
        QVERIFY(chat().input().text().isEmpty());
        QVERIFY(cleared.drawerOpen);
        QCOMPARE(cleared.model, QStringLiteral("opus"));
        QCOMPARE(cleared.permissionMode, QStringLiteral("plan"));
        QCOMPARE(chat().newChatCount(), count + 1);
        QVERIFY(chat().conversationChosen());
    }

    // The first opening reads the engine and, with nothing chosen yet, the latest
    // conversation; later openings read nothing again.
    void drawerOpeningRunsInitOnce() {
        session_->service.addRule(statusRule("GET", "/api/webchat/profile/chat-engine", 200,
                                             Json{{"engine", "antigravity"}}));
        session_->service.addRule(statusRule(
            "GET", "/api/v2/conversations", 200,
            Json{{"json",
                  {{"conversations", Json::array({Json{{"_id", kPreventivo.toStdString()}},
                                                  Json{{"id", "altro"}}})}}}}));
        chat().setDrawerOpen(true);
        QVERIFY(state().drawerOpen);
        QVERIFY(waitUntil([&] { return state().sessionId.has_value(); }));
        QCOMPARE(state().engine, QStringLiteral("antigravity"));
        QCOMPARE(state().models().size(), 15);
        QCOMPARE(state().messages.size(), 3);
        QVERIFY(chat().initDone());

        chat().setDrawerOpen(false);
        QVERIFY(!state().drawerOpen);
        session_->service.clearReceived();
        chat().setDrawerOpen(true);
        QCoreApplication::processEvents();
        QVERIFY(pathsReceived(QStringLiteral("/api/")).isEmpty());
    }

    // A conversation chosen before the list arrives is not replaced by the latest one; the
    // engine's failure is ignored.
    void initRespectsAChoice() {
        session_->service.addRule(statusRule("GET", "/api/webchat/profile/chat-engine", 503));
        session_->service.addRule(statusRule(
            "GET", "/api/v2/conversations", 200,
            Json{{"json",
                  {{"conversations", Json::array({Json{{"_id", kPreventivo.toStdString()}}})}}}}));
        QCoro::Task<> init = chat().ensureInit();
        chat().newChat();
        runTask(std::move(init));
        QVERIFY(state().messages.isEmpty());
        QVERIFY(!state().engine);
        QVERIFY(!pathsReceived(QStringLiteral("/api/history/")).size());
    }

    // The drawer's button starts a new chat only for another module.
    void openDrawerForAndModuleChanged() {
        chat().openDrawerFor(QStringLiteral("clienti"));
        QCOMPARE(chat().currentModule(), QStringLiteral("clienti"));
        seedConversation();
        chat().moduleChanged(QStringLiteral("clienti"));
        QVERIFY(!state().messages.isEmpty());
        chat().setDrawerOpen(false);
        chat().openDrawerFor(QStringLiteral("clienti"));
        QVERIFY(!state().messages.isEmpty());
        chat().moduleChanged(QStringLiteral("fatture"));
        QVERIFY(state().messages.isEmpty());
        QVERIFY(state().drawerOpen);
    }

    // Stored choices arrive a moment after the first read; changes are stored as written.
    void preferences() {
        session_->container.reset();
        platform_->preferences->values[QStringLiteral("chat_model")] = QStringLiteral("haiku");
        platform_->preferences->values[QStringLiteral("chat_enter")] = QStringLiteral("nonso");
        session_->container = std::make_unique<kit::ProviderContainer>(std::vector<kit::Override>{
            apiClientProvider.overrideWithValue(session_->client.get())});
        QCOMPARE(state().model, QStringLiteral("default"));
        QVERIFY(state().enterSends);
        QVERIFY(waitUntil([&] { return state().model == QStringLiteral("haiku"); }));
        QVERIFY(!state().enterSends);

        chat().setEnterSends(true);
        QCOMPARE(platform_->preferences->values.value(QStringLiteral("chat_enter")),
                 QVariant(QStringLiteral("send")));
        chat().setEnterSends(false);
        QVERIFY(!state().enterSends);
        QCOMPARE(platform_->preferences->values.value(QStringLiteral("chat_enter")),
                 QVariant(QStringLiteral("newline")));
        chat().setModel(QStringLiteral("gemini-3.1-pro-low"));
        QCOMPARE(state().model, QStringLiteral("gemini-3.1-pro-low"));
        QCOMPARE(platform_->preferences->values.value(QStringLiteral("chat_model")),
                 QVariant(QStringLiteral("gemini-3.1-pro-low")));

        // A store that fails still changes the state.
        platform_->preferences->failWrites = true;
        chat().setModel(QStringLiteral("opus"));
        QCOMPARE(state().model, QStringLiteral("opus"));
    }

    void permissionModes() {
        QCOMPARE(chat().nextPermissionMode().permissionMode, QStringLiteral("plan"));
        QCOMPARE(chat().nextPermissionMode().permissionMode, QStringLiteral("acceptEdits"));
        QCOMPARE(chat().nextPermissionMode().permissionMode, QStringLiteral("default"));
        chat().setPermissionMode(QStringLiteral("strano"));
        QCOMPARE(chat().nextPermissionMode().permissionMode, QStringLiteral("default"));
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestChatController)
#include "tst_controller.moc"
