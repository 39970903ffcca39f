// The floating assistant over a page: where the button and the drawer show, the drawer's
// stay of 280 ms after closing, its width by window, module changes while open, the button's
// tap, the settings dialog, and screenshots light and dark.

#include "chat/chat_controller.h"
#include "chat/chat_overlay.h"
#include "chat/chat_settings.h"
#include "chat/chat_view.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_segmented.h"
#include "controls/v_select.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/springs.h"
#include "core/theme.h"
#include "dialogs.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "service_session.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// A window with tokens, a provider scope and a page for the overlay to lie on.
struct Page {
    // Declared before the scope, and so destroyed after it: the scope's provider override holds
    // only the raw pointer taken from here.
    std::unique_ptr<ApiClient> client = test::unreachableClient();
    VThemeScope scope;
    test::Backdrop* page = new test::Backdrop;
    ChatOverlay* overlay;

    // Builds and shows the whole window, so a test can start from a settled state with the drawer
    // closed.
    Page(const QString& location, bool showButton, int width = 900,
         const VTokens& tokens = VTokens::light())
        : scope(tokens) {
        // The override has to be in place before the overlay is built below, so that the providers
        // it reaches through the page find this client.
        kit::ProviderScope::installRoot(&scope,
                                        {apiClientProvider.overrideWithValue(client.get())});
        scope.setChild(page);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(32, 28, 32, 28);
        auto* title = new QLabel(QStringLiteral("Clienti"));
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(26);
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, tokens.foreground);
        title->setPalette(palette);
        column->addWidget(title);
        column->addStretch(1);
        // The overlay gets the page as an argument and is not added to the column, so it lies over
        // the content without taking room in the layout.
        overlay = new ChatOverlay(location, showButton, page);
        scope.resize(width, 640);
        scope.show();
        settle();
    }
    // Both accessors look the provider up through the page on each call. This one gives the object
    // that acts, state() the values it holds.
    ChatController& chat() { return kit::ProviderScope::of(page).notifier(chatControllerProvider); }
    // Returned by value: it is a snapshot, so tests call it again after each change.
    ChatState state() { return kit::ProviderScope::of(page).read(chatControllerProvider); }
    void settle() { test::settle(0, 3); }
    // Moves the manual animation clock by the given time, then lets the results take effect.
    // Without this call the animations driven by that clock stand still, however long a test runs.
    void advance(int ms) {
        AnimationDriver::instance().advance(ms);
        settle();
        // Objects passed to deleteLater() can outlive ordinary event processing while a test
        // function is running. Sending these events by hand makes them go now, which
        // panelLeavesAfterItsExit() needs for its null pointer check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // isVisibleTo() answers for the button relative to the page, even if the window itself were
    // hidden; isVisible() adds that the overlay is really shown.
    bool buttonShown() const {
        return overlay->button()->isVisibleTo(page) && overlay->isVisible();
    }
};

// The tests share the manual clock and the fonts, set once, while init() and cleanup() give each
// test and each data row its own platform.
class TestChatOverlay : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> platform_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // From here on, time in animations passes only through advance(), so checks such as "20 ms
        // before the end" don't depend on the machine's speed.
        AnimationDriver::instance().setManualClock(true);
    }
    // Made before the test body runs, so a test can fill the stored preferences before it builds
    // its Page, as settingsDialog() does.
    void init() { platform_ = std::make_unique<test::FakePlatform>(); }
    // The Page is a local of the test function and is already gone here, so the platform outlives
    // the widgets.
    void cleanup() { platform_.reset(); }

    void moduleKeys_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("chat");
        // The root has no path segment, which gives an empty key and not a missing one.
        QTest::newRow("radice") << "/"
                                << "" << false;
        QTest::newRow("modulo") << "/clienti"
                                << "clienti" << false;
        QTest::newRow("sottopagina") << "/clienti/nuovo"
                                     << "clienti" << false;
        // The query is cut off before the key is taken: "/fatture?openId=12" gives "fatture".
        QTest::newRow("query") << "/fatture?openId=12"
                               << "fatture" << false;
        QTest::newRow("chat") << "/chat"
                              << "chat" << true;
        QTest::newRow("sotto chat") << "/chat/storico"
                                    << "chat" << true;
        // The whole first segment is compared, not its beginning, so "/chatbot" is a module of its
        // own and keeps the drawer.
        QTest::newRow("simile a chat") << "/chatbot"
                                       << "chatbot" << false;
    }
    void moduleKeys() {
        QFETCH(QString, location);
        QFETCH(QString, key);
        QFETCH(bool, chat);
        QCOMPARE(ChatOverlay::moduleKeyOf(location), key);
        QCOMPARE(ChatOverlay::isChatLocation(location), chat);
    }

    // The drawer shows only off the chat page, the button only where the shell asks for it.
    void whatShows_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("showButton");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("panel");
        QTest::newRow("chiuso") << "/clienti" << true << false << true << false;
        QTest::newRow("aperto") << "/clienti" << true << true << true << true;
        // The open flag is on, yet neither part shows: the location wins over the flag.
        QTest::newRow("pagina chat") << "/chat" << true << true << false << false;
        QTest::newRow("sotto chat") << "/chat/abc" << true << true << false << false;
        QTest::newRow("telefono chiuso") << "/clienti" << false << false << false << false;
        // The drawer does not depend on the button, so it can be opened where the shell shows
        // none.
        QTest::newRow("telefono aperto") << "/clienti" << false << true << false << true;
    }
    void whatShows() {
        QFETCH(QString, location);
        QFETCH(bool, showButton);
        QFETCH(bool, open);
        QFETCH(bool, button);
        QFETCH(bool, panel);
        Page page(location, showButton);
        page.chat().setDrawerOpen(open);
        page.settle();
        QCOMPARE(page.buttonShown(), button);
        QCOMPARE(page.overlay->panelShown(), panel);
        // Polling follows the visible panel and not the open flag; on the chat page the flag is on
        // and the overlay still does not poll.
        QCOMPARE(page.overlay->isPolling(), panel);
        // Nothing shown: the overlay takes no input at all.
        if (!button && !panel)
            QVERIFY(!page.overlay->isVisible());
    }

    // Going to the chat page leaves the flag on: back on a module page the drawer is open.
    void chatPageKeepsTheFlag() {
        Page page(QStringLiteral("/clienti"), true);
        page.chat().openDrawerFor(QStringLiteral("clienti"));
        page.settle();
        page.overlay->setLocation(QStringLiteral("/chat"));
        // The panel that was open leaves with its usual exit, so the check waits until just past
        // that time.
        page.advance(ChatOverlay::kHideMs + 20);
        QVERIFY(!page.overlay->panelShown());
        QVERIFY(!page.overlay->isPolling());
        QVERIFY(page.state().drawerOpen);
        page.overlay->setLocation(QStringLiteral("/clienti"));
        // No advance() before this check: the panel is back as soon as the location changes.
        QVERIFY(page.overlay->panelShown());
    }

    // The panel stays for 280 ms after closing; reopening meanwhile keeps the same panel.
    void panelLeavesAfterItsExit() {
        Page page(QStringLiteral("/clienti"), true);
        page.chat().setDrawerOpen(true);
        page.advance(ChatOverlay::kScaleMs + 20);
        // A QPointer turns null when its object is deleted, so it can tell a deleted panel from a
        // hidden one at the end of the test.
        QPointer<ChatDrawerPanel> first = page.overlay->panel();
        QVERIFY(first);
        QVERIFY(first->isVisible());

        page.chat().setDrawerOpen(false);
        // 200 of the 280 ms have passed, so the panel is still in its exit when it is reopened.
        page.advance(200);
        QVERIFY(page.overlay->panelShown());
        page.chat().setDrawerOpen(true);
        // 400 ms after the first closing, past the 280 ms of the exit. Had reopening not called
        // off the pending removal, the panel would be gone or replaced by now.
        page.advance(200);
        QCOMPARE(page.overlay->panel(), first.data());
        page.advance(ChatOverlay::kScaleMs);
        QVERIFY(first->isVisible());

        page.chat().setDrawerOpen(false);
        // 260 ms after closing the panel is still there; the 40 ms that follow bring it to 300,
        // past the limit.
        page.advance(ChatOverlay::kHideMs - 20);
        QVERIFY(page.overlay->panelShown());
        page.advance(40);
        QVERIFY(!page.overlay->panelShown());
        QVERIFY(!first);
    }

    void panelGeometry_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("cardWidth");
        // Below 520 the card is 32 narrower than the window: 500 gives 468 and 519 gives 487.
        QTest::newRow("500") << 500 << 468;
        QTest::newRow("519") << 519 << 487;
        // From 520 on the width is fixed at 460, so the card gets narrower at this step, from 487,
        // although the window grows by one.
        QTest::newRow("520") << 520 << 460;
        QTest::newRow("1200") << 1200 << 460;
    }
    void panelGeometry() {
        QFETCH(int, windowWidth);
        QFETCH(int, cardWidth);
        Page page(QStringLiteral("/clienti"), true, windowWidth);
        // The window system may apply the size late, and the card's width is worked out from it.
        QVERIFY(test::waitUntil([&] { return page.scope.width() == windowWidth; }));
        page.chat().setDrawerOpen(true);
        page.advance(ChatOverlay::kScaleMs + 20);
        const QRect card = page.overlay->panelCardRect(windowWidth);
        QCOMPARE(card.width(), cardWidth);
        QCOMPARE(card.top(), ChatOverlay::kEdge);
        // QRect::right() is the last column inside the rectangle, not the edge after it: a
        // rectangle at 0 with width 10 has right() 9. Hence the extra 1, here and for the bottom.
        QCOMPARE(page.overlay->width() - card.right() - 1, ChatOverlay::kEdge);
        QCOMPARE(page.overlay->height() - card.bottom() - 1, ChatOverlay::kBottomClearance);
        const QRect panel = page.overlay->panel()->geometry();
        const int room = ChatDrawerPanel::shadowRoom();
        // The panel widget is larger than the card by the shadow's room on all four sides;
        // shrinking it by that much must give exactly the card.
        QCOMPARE(panel.adjusted(room, room, -room, -room), card);
    }

    // Open on "/clienti": another page of the same module keeps the chat, another module
    // starts a new one; closed, a route change does nothing.
    void moduleChangeWhileOpen() {
        Page page(QStringLiteral("/clienti"), true);
        page.chat().openDrawerFor(QStringLiteral("clienti"));
        page.settle();
        // Counts are compared with this starting value, so it doesn't matter whether opening the
        // drawer already counted as a new chat.
        const int start = page.chat().newChatCount();
        page.overlay->setLocation(QStringLiteral("/clienti/nuovo"));
        page.settle();
        QCOMPARE(page.chat().newChatCount(), start);
        page.overlay->setLocation(QStringLiteral("/fatture"));
        page.settle();
        QCOMPARE(page.chat().newChatCount(), start + 1);
        QCOMPARE(page.chat().currentModule(), QStringLiteral("fatture"));

        page.chat().setDrawerOpen(false);
        // The drawer is closed now, so even a third module must leave the count where it was.
        page.overlay->setLocation(QStringLiteral("/cantieri"));
        page.settle();
        QCOMPARE(page.chat().newChatCount(), start + 1);
    }

    // The button opens for the page's module and closes; the panel's buttons work.
    void buttonAndHeader() {
        // Starting at the root gives an empty module, so the later move to "/clienti" is a change
        // from no module to one.
        Page page(QStringLiteral("/"), true);
        ChatFab* fab = page.overlay->button();
        QCOMPARE(fab->accessibleName(), QStringLiteral("Apri la chat"));
        fab->activate();
        page.settle();
        QVERIFY(page.state().drawerOpen);
        QCOMPARE(page.chat().currentModule(), QString());
        QCOMPARE(fab->accessibleName(), QStringLiteral("Chiudi la chat"));
        // The turn runs on a spring; its full duration plus a margin has to pass before turn() can
        // be compared with its end value.
        page.advance(VSpring::smooth.duration() + 20);
        QCOMPARE(fab->turn(), 1.0);

        page.overlay->setLocation(QStringLiteral("/clienti"));
        page.settle();
        QCOMPARE(page.chat().currentModule(), QStringLiteral("clienti"));

        // Taken after the route change, which may start a chat of its own, so the difference below
        // comes from the header's button alone.
        const int count = page.chat().newChatCount();
        page.overlay->panel()->newChatButton()->activate();
        QCOMPARE(page.chat().newChatCount(), count + 1);
        QCOMPARE(page.overlay->panel()->closeButton()->accessibleName(), QStringLiteral("Chiudi"));
        page.overlay->panel()->closeButton()->activate();
        QVERIFY(!page.state().drawerOpen);
        // No time passes after the header's close, so this tap arrives while the panel may still
        // be leaving; it must open again and not count as a second close.
        fab->activate();
        QVERIFY(page.state().drawerOpen);
        fab->activate();
        QVERIFY(!page.state().drawerOpen);
    }

    // The dialog follows the state: the Enter choice changes the help line at once; a model
    // the engine does not offer shows "default" and stays stored.
    void settingsDialog() {
        // Stored before the Page exists, so that the chat reads it as a choice saved earlier.
        platform_->preferences->values[QStringLiteral("chat_model")] =
            QStringLiteral("gemini-3.1-pro-low");
        Page page(QStringLiteral("/clienti"), true);
        // The stored model reaches the state some time after the Page is built; opening the dialog
        // sooner could show the default for the wrong reason.
        QVERIFY(test::waitUntil(
            [&] { return page.state().model == QStringLiteral("gemini-3.1-pro-low"); }));
        // The task stays open as long as the dialog does, so it is kept here and only run to its
        // end after the dismissal below.
        QCoro::Task<> settings = showChatSettings(page.page);
        page.advance(400);
        VDialogRoute* route = test::openDialog(&page.scope);
        QVERIFY(route);
        auto* body = route->page()->findChild<ChatSettingsBody*>();
        QVERIFY(body);
        QCOMPARE(body->modelChoice()->selectedLabel(), QStringLiteral("Modello predefinito"));
        QCOMPARE(body->modelChoice()->options().items.size(), 5);
        QCOMPARE(body->helpLine()->text(),
                 QStringLiteral("Invio invia il messaggio, Maiusc+Invio va a capo."));

        body->enterChoice()->segments().at(1)->activate();
        QVERIFY(!page.state().enterSends);
        QCOMPARE(body->helpLine()->text(),
                 QStringLiteral("Invio va a capo, Maiusc+Invio invia il messaggio."));
        QCOMPARE(body->enterChoice()->selectedIndex(), 1);
        // Changing the Enter choice must not write the displayed default over the stored model.
        QCOMPARE(page.state().model, QStringLiteral("gemini-3.1-pro-low"));

        // Calls the select's own change handler and so skips its popup; state, label and stored
        // preference must all follow from that one call.
        body->modelChoice()->options().onChanged(QStringLiteral("opus"));
        QCOMPARE(page.state().model, QStringLiteral("opus"));
        QCOMPARE(body->modelChoice()->selectedLabel(), QStringLiteral("Opus"));
        QCOMPARE(platform_->preferences->values.value(QStringLiteral("chat_model")),
                 QVariant(QStringLiteral("opus")));

        route->dismiss();
        // Lets the dialog's coroutine finish while the Page and the platform still exist.
        test::runTask(std::move(settings), 2000);
    }

    // A page with the button, then with the drawer open, light and dark; saved for a look
    // when VELLUTARA_SHOTS names a folder.
    void shots() {
        for (const bool dark : {false, true}) {
            const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
            // A new Page per theme, so nothing left from the light pass shows in the dark
            // pictures.
            Page page(QStringLiteral("/clienti"), true, 1000, tokens);
            page.advance(50);
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            const QImage closed = page.scope.grab().toImage();
            // The button's geometry is in the overlay's coordinates while the picture covers the
            // whole scope, so the point is mapped before the pixel is read.
            const QPoint centre =
                page.overlay->mapTo(&page.scope, page.overlay->button()->geometry().center());
            // The button's face is the palette's gradient, not the page.
            QVERIFY(closed.pixelColor(centre) != tokens.background);
            QVERIFY(test::saveShot(closed, QStringLiteral("chat_button_") + theme + ".png"));

            page.chat().setDrawerOpen(true);
            // Waits for both the panel's scaling and the button's spring, so the picture shows the
            // drawer at rest.
            page.advance(ChatOverlay::kScaleMs + VSpring::smooth.duration() + 40);
            const QImage open = page.scope.grab().toImage();
            const QRect card = page.overlay->panelCardRect(page.scope.width());
            // The card's centre must be fully opaque and must differ from the same pixel with the
            // drawer closed, which shows that the drawer really covers the page there.
            QCOMPARE(open.pixelColor(page.overlay->mapTo(&page.scope, card.center())).alpha(), 255);
            QVERIFY(open.pixelColor(page.overlay->mapTo(&page.scope, card.center())) !=
                    closed.pixelColor(page.overlay->mapTo(&page.scope, card.center())));
            QVERIFY(test::saveShot(open, QStringLiteral("chat_drawer_") + theme + ".png"));

            // Mid-answer: the user's question, the live activity run and the status below it.
            page.chat().debugLiveDemo();
            page.advance(600);
            ChatView* chat = page.overlay->panel()->chat();
            QCOMPARE(chat->showing(), ChatView::Showing::Transcript);
            QCOMPARE(int(chat->rows().size()), 3);
            // The middle one of the three rows is the activity run, and it has to be marked live
            // while the answer is still being made.
            QVERIFY(chat->rows()[1].live);
            QVERIFY(test::saveShot(page.scope.grab().toImage(),
                                   QStringLiteral("chat_drawer_working_") + theme + ".png"));
            // Replaces the demo with a new chat before this theme's Page goes out of scope.
            page.chat().newChat();
        }
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestChatOverlay)
#include "tst_overlay.moc"
