// The assistant at work on a page of the whole App: the user opens the drawer over a custom
// module's page and asks the scripted assistant, whose answer presses the page's "Nuova riga",
// fills the form's first field and presses its "Aggiungi" through the screen protocol; the row
// is saved on the service and the page reads its rows again.

#include "chat/chat_controller.h"
#include "chat/chat_input.h"
#include "chat/chat_overlay.h"
#include "chat/chat_view.h"
#include "controls/v_button.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "screens/moduli/modulo_screen.h"
#include "watched_main.h"
#include "whole_app.h"

#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

constexpr char kRecords[] = "/api/webchat/custom-modules/11/records";
constexpr char kFilled[] = "Compilato dall'assistente";

}  // namespace

class TestChatJourney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void assistantFillsAndPresses() {
        test::WholeApp app;
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/moduli/11"));
        ModuloScreen* page = nullptr;
        QVERIFY(app.passUntil([&] {
            page = app.page<ModuloScreen>();
            return page && page->newRowButton() && page->newRowButton()->isVisible();
        }));
        app.pass(600);

        // Through the window, as a person's press and release come, so the overlay layer's
        // pointer routing sees them too.
        ChatOverlay* overlay = app.shell()->findChild<ChatOverlay*>();
        QVERIFY(overlay && overlay->button()->isVisible());
        const QPoint fab =
            overlay->button()->mapTo(&app.view, overlay->button()->circle().center().toPoint());
        QTest::mouseMove(app.view.windowHandle(), fab);
        QTest::mousePress(app.view.windowHandle(), Qt::LeftButton, {}, fab);
        QTest::mouseRelease(app.view.windowHandle(), Qt::LeftButton, {}, fab);
        QVERIFY(app.passUntil([&] { return overlay->panel() && overlay->panel()->isVisible(); }));
        app.pass(400);

        ChatInputEditor* editor = overlay->panel()->chat()->composer()->editor();
        editor->setFocus();
        QTest::keyClicks(editor,
                         QStringLiteral("Aggiungi una riga per Rossi "
                                        "#passi:click=Nuova_riga;set=Operaio;click=Aggiungi"));
        app.service.clearReceived();
        QTest::keyClick(editor, Qt::Key_Return);

        ChatController& chat = app.container().notifier(chatControllerProvider);
        QVERIFY(app.passUntil([&] {
            const ChatState state = chat.state();
            return !state.isLoading && state.messages.size() >= 2;
        }));
        // The page's description went with the turn: its button, offered to the assistant.
        const auto turns = app.service.received();
        QVERIFY(std::any_of(turns.begin(), turns.end(), [](const service::ReceivedRequest& r) {
            return r.path == QStringLiteral("/api/chat") &&
                   r.body.contains(QStringLiteral("Nuova riga"));
        }));
        app.pass(800);

        // The button the answer pressed saved the row the answer filled in.
        const auto received = app.service.received();
        qsizetype saved = -1;
        for (qsizetype i = 0; i < received.size(); ++i) {
            if (received[i].method == QStringLiteral("POST") &&
                received[i].path == QLatin1String(kRecords))
                saved = i;
        }
        QVERIFY(saved >= 0);
        QVERIFY(received[saved].body.contains(QString::fromUtf8(kFilled)));

        // The page read its rows again after the save, and shows the new one.
        bool reread = false;
        for (qsizetype i = saved + 1; i < received.size(); ++i) {
            reread = reread || (received[i].method == QStringLiteral("GET") &&
                                received[i].path == QLatin1String(kRecords));
        }
        QVERIFY(reread);
        QVERIFY(app.passUntil([&] {
            for (QWidget* cell : page->findChildren<QWidget*>()) {
                if (cell->isVisible() && cell->accessibleName() == QString::fromUtf8(kFilled))
                    return true;
            }
            return false;
        }));
    }
};

VELLUTARA_WATCHED_TEST_MAIN(TestChatJourney, "chat journey")
#include "tst_chat_journey.moc"
