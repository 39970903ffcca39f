// The drawer at work over routed pages on the stand-in service: its 4 s poll, the navigation
// hints it follows (and the ones it refuses), and what a change of module does to the
// conversation: a move by the user starts a new chat and stops the running reply on the
// service too; a move the assistant asked for keeps the conversation that asked.

#include "chat/chat_controller.h"
#include "chat/chat_overlay.h"
#include "chat/chat_view.h"
#include "chat_session.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

QWidget* _page(const QString& name) {
    auto* label = new QLabel(name);
    label->setObjectName(name);
    return label;
}

kit::RouteTable _routes() {
    kit::RouteTable table;
    table.emplace_back(kit::Route{QStringLiteral("/clienti"), [](const kit::RouteState&) {
                                      return _page("clienti");
                                  }});
    table.emplace_back(kit::Route{QStringLiteral("/clienti/:id"), [](const kit::RouteState&) {
                                      return _page("cliente");
                                  }});
    table.emplace_back(kit::Route{QStringLiteral("/fatture"), [](const kit::RouteState&) {
                                      return _page("fatture");
                                  }});
    return table;
}

}  // namespace

class TestDrawer : public QObject, test::ChatSession {
    Q_OBJECT

    // The routed pages with the overlay over them, as the shell lays them out.
    struct Frame {
        VThemeScope scope{VTokens::light()};
        test::Backdrop* area = new test::Backdrop;
        kit::Router* router;
        ChatOverlay* overlay;

        explicit Frame(test::ServiceSession& session) {
            kit::ProviderScope::installRoot(
                &scope, {apiClientProvider.overrideWithValue(session.client.get())});
            scope.setChild(area);
            router = new kit::Router(_routes(), QStringLiteral("/clienti"), {}, area);
            auto* column = new QVBoxLayout(area);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(router);
            overlay = new ChatOverlay(router->location(), true, area);
            QObject::connect(router, &kit::Router::locationChanged, overlay,
                             [this](const QString& location) { overlay->setLocation(location); });
            scope.resize(1000, 720);
            scope.show();
            test::settle(0, 3);
        }
        ChatController& chat() {
            return kit::ProviderScope::of(area).notifier(chatControllerProvider);
        }
        ChatState state() { return kit::ProviderScope::of(area).read(chatControllerProvider); }
        void advance(int ms) {
            for (int done = 0; done < ms; done += 100) {
                AnimationDriver::instance().advance(std::min(100, ms - done));
                QCoreApplication::processEvents();
            }
            test::settle(0, 3);
        }
        // Sends a turn from the drawer and waits for its end.
        bool ask(const QString& text) {
            QCoro::Task<> turn = chat().send({.text = text});
            Q_UNUSED(turn);
            return test::waitUntil([this] {
                QCoreApplication::processEvents();
                return !state().isLoading;
            });
        }
    };

    int hintReads() const {
        return int(receivedWhere([](const service::ReceivedRequest& request) {
                       return request.path == "/api/webchat/chat-nav-hint";
                   }).size());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }
    void init() { QVERIFY(startSession()); }
    void cleanup() { endSession(); }

    // Every 4 s while open the drawer asks where the assistant wants the user; closed, never.
    void pollsOnlyWhileOpen() {
        Frame frame(*session_);
        frame.chat().openDrawerFor(QStringLiteral("clienti"));
        frame.advance(300);
        QVERIFY(frame.overlay->isPolling());
        const int before = hintReads();
        frame.advance(ChatOverlay::kPollMs);
        QVERIFY(test::waitUntil([&] { return hintReads() == before + 1; }));
        frame.advance(ChatOverlay::kPollMs);
        QVERIFY(test::waitUntil([&] { return hintReads() == before + 2; }));

        frame.chat().setDrawerOpen(false);
        frame.advance(300);
        QVERIFY(!frame.overlay->isPolling());
        frame.advance(3 * ChatOverlay::kPollMs);
        test::settle(0, 3);
        QCOMPARE(hintReads(), before + 2);
    }

    // The assistant takes the user to another module: the drawer follows, and the
    // conversation that asked for it stays.
    void followsTheAssistantsHint() {
        Frame frame(*session_);
        frame.chat().openDrawerFor(QStringLiteral("clienti"));
        frame.advance(300);
        QVERIFY(frame.ask(QStringLiteral("Portami alle fatture #vai:/fatture")));
        const qsizetype messages = frame.state().messages.size();
        QVERIFY(messages >= 2);

        frame.advance(ChatOverlay::kPollMs + 100);
        QVERIFY(test::waitUntil([&] { return frame.router->location() == "/fatture"; }));
        frame.advance(300);
        QCOMPARE(frame.overlay->location(), QStringLiteral("/fatture"));
        QCOMPARE(frame.state().messages.size(), messages);
        QCOMPARE(frame.chat().currentModule(), std::optional<QString>(QStringLiteral("fatture")));
    }

    // Only a page of the route table is followed; anything else leaves the user where they are.
    void refusesHintsOutsideTheApp_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("altro host") << "//esempio.it/fatture";
        QTest::newRow("pagina inesistente") << "/non-esiste";
        QTest::newRow("barra rovescia") << "/\\esempio.it";
    }
    void refusesHintsOutsideTheApp() {
        QFETCH(QString, path);
        Frame frame(*session_);
        frame.chat().openDrawerFor(QStringLiteral("clienti"));
        frame.advance(300);
        QVERIFY(frame.ask(QStringLiteral("Vai #vai:") + path));
        const int before = hintReads();
        frame.advance(ChatOverlay::kPollMs + 100);
        QVERIFY(test::waitUntil([&] { return hintReads() > before; }));
        test::settle(0, 4);
        QCOMPARE(frame.router->location(), QStringLiteral("/clienti"));
        QVERIFY(!frame.state().messages.isEmpty());
    }

    // The user moves to another module while a reply runs: a new chat, and the reply is
    // stopped on the service as well. Within one module nothing changes.
    void userMoveStopsTheRunningReply() {
        Frame frame(*session_);
        frame.chat().openDrawerFor(QStringLiteral("clienti"));
        frame.advance(300);
        QCoro::Task<> turn = frame.chat().send({.text = QStringLiteral("Aspetta #attesa")});
        Q_UNUSED(turn);
        QVERIFY(test::waitUntil([&] { return frame.state().requestId.has_value(); }));
        const QString requestId = *frame.state().requestId;

        frame.router->go(QStringLiteral("/clienti/12"));
        frame.advance(300);
        QVERIFY(frame.state().isLoading);
        QVERIFY(!frame.state().messages.isEmpty());

        frame.router->go(QStringLiteral("/fatture"));
        frame.advance(300);
        QVERIFY(test::waitUntil([&] {
            return !receivedWhere([&](const service::ReceivedRequest& request) {
                        return request.method == "POST" &&
                               request.path == QStringLiteral("/api/abort/") + requestId;
                    }).isEmpty();
        }));
        QVERIFY(!frame.state().isLoading);
        QVERIFY(frame.state().messages.isEmpty());
    }
};

VELLUTARA_TEST_MAIN(TestDrawer)
#include "tst_drawer.moc"
