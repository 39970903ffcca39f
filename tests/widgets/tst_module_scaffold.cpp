/*
 * Exercises a page frame and the panel that covers it, using real widgets in a shown window while
 * the test moves animation time by hand. Shell builds the window, the state container and the
 * theme scope, and its place() puts a frame into the page layout and lets it settle. Tests then
 * open and close panels through ModulePanel, read the frame's state, or read the page title from
 * the container. The animation driver is one shared instance, so init() must switch it to the
 * manual clock before a test and cleanup() must switch it back.
 */
#include "assistant_offers.h"
#include "controls/v_button.h"
#include "core/glass.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::offeredButtons;
using vellutara::test::waitUntil;

namespace {

void settleLayout() {
    test::settle(0, 3);
}

// Time moves first and layout settles second, so widgets that an animation shows or removes at its
// end are already in that state when the test looks.
void advanceAndLayOut(int ms) {
    AnimationDriver::instance().advance(ms);
    settleLayout();
}

// A window with the state container and the tokens, holding one page frame at a time.
struct Shell {
    QWidget window;
    // scope and layout belong to the window's widget tree, so these plain pointers hold only as
    // long as the window does.
    VThemeScope* scope;
    QVBoxLayout* layout;
    kit::ProviderContainer* container;

    Shell() {
        // The container is installed before the tree below it is built, and find() then fetches it
        // for title().
        kit::ProviderScope::installRoot(&window);
        container = kit::ProviderScope::find(&window);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        scope = new VThemeScope(VTokens::light());
        outer->addWidget(scope);
        auto* page = new QWidget;
        layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        scope->setChild(page);
        window.resize(900, 600);
        window.show();
    }

    // Adding to the layout hands the frame to the page widget. A test may still delete it early,
    // since a destroyed widget leaves its parent and its layout.
    ModuleScaffold* place(ModuleScaffold* frame) {
        layout->addWidget(frame);
        settleLayout();
        return frame;
    }

    QString title() { return container->read(pageTitleProvider); }
};

ModuleScaffold* pageWithButton(const QString& title, const QString& button) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(new VButton({.onPressed = [] {}, .label = button}));
    column->addStretch(1);
    return new ModuleScaffold({.title = title, .child = body});
}

// The object name equals the label, so a test can find the panel with findChild. That search
// covers descendants only, so a hit also shows that the built widget sits inside what panel()
// returns.
QWidget* panelWithButton(const QString& label) {
    auto* panel = new QWidget;
    panel->setObjectName(label);
    auto* column = new QVBoxLayout(panel);
    column->addWidget(new VButton({.onPressed = [] {}, .label = label}));
    column->addStretch(1);
    return panel;
}

// The label is captured by value because the builder can run after the caller's string is gone.
PanelBuilder panelBuilder(const QString& label) {
    return [label](QWidget*, const std::function<void()>&) {
        return panelWithButton(label);
    };
}

// Q_OBJECT in a .cpp needs the moc output included at the end of the file, without which the
// private slots would not be run as tests.
class TestModuleScaffold : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void secondOpenReplacesTheFirstAtOnceAndEnters() {
        Shell shell;
        auto* frame = shell.place(pageWithButton("Clienti", "Aggiorna elenco"));
        ModulePanel::open(frame->content(), panelBuilder("Primo"));
        QPointer<QWidget> first = frame->panel();
        // At 100 ms the first panel is still entering, so the second open interrupts a running
        // animation.
        advanceAndLayOut(100);
        ModulePanel::open(frame->content(), panelBuilder("Secondo"));
        QPointer<QWidget> second = frame->panel();
        settleLayout();
        QVERIFY(!first);
        QVERIFY(second && second != first);
        QVERIFY(second->findChild<QWidget*>("Secondo"));
        // Entering: drawn by its snapshot until the 300 ms have run.
        advanceAndLayOut(ModuleScaffold::kPanelInMs - 32);
        QVERIFY(!second->isVisible());
        // 268 ms have run so far, and 48 more make 316, just past the 300.
        advanceAndLayOut(48);
        QVERIFY(second->isVisible());
        QVERIFY(frame->isPanelOpen());
    }

    void closeTwiceRunsOneExitAndRemovesThePanelOnce() {
        Shell shell;
        auto* frame = shell.place(pageWithButton("Clienti", "Aggiorna elenco"));
        QSignalSpy closed(frame, &ModuleScaffold::panelClosed);
        ModulePanel::open(frame->content(), panelBuilder("Pannello"));
        advanceAndLayOut(400);
        QPointer<QWidget> panel = frame->panel();
        ModulePanel::close(panel);
        // This second call arrives while the exit is running. It must neither restart it nor cause
        // a second panelClosed.
        ModulePanel::close(panel);
        QVERIFY(frame->isPanelClosing());
        advanceAndLayOut(ModuleScaffold::kPanelOutMs - 32);
        QVERIFY(panel);
        QCOMPARE(closed.count(), 0);
        advanceAndLayOut(48);
        QVERIFY(!panel);
        QVERIFY(!frame->panel());
        QCOMPARE(closed.count(), 1);
        // Closing with nothing open does nothing.
        ModulePanel::close(frame->content());
        advanceAndLayOut(400);
        QCOMPARE(closed.count(), 1);
    }

    void theAssistantSeesOnlyThePanelWhileItIsOpen() {
        Shell shell;
        auto* frame = shell.place(pageWithButton("Clienti", "Aggiorna elenco"));
        QVERIFY(waitUntil([] { return offeredButtons().contains("Aggiorna elenco"); }));
        // The close function is copied out of the builder so that the test can later close the
        // panel the way its own content would.
        std::function<void()> closeFromPanel;
        ModulePanel::open(frame->content(), [&](QWidget*, const std::function<void()>& close) {
            closeFromPanel = close;
            return panelWithButton("Conferma scelta");
        });
        advanceAndLayOut(400);
        // The whole list is compared, so the covered page's "Aggiorna elenco" must be absent, not
        // just joined by the panel's button.
        QCOMPARE(offeredButtons(), QStringList{"Conferma scelta"});
        // The covered page takes no input and no focus.
        QVERIFY(!frame->content()->isEnabled() || !frame->content()->isVisible());
        QVERIFY(UiVisibility::hiddenAt(frame->content()));

        closeFromPanel();
        advanceAndLayOut(400);
        QCOMPARE(offeredButtons(), QStringList{"Aggiorna elenco"});
        QVERIFY(frame->content()->isEnabled());
        QVERIFY(frame->content()->isVisible());
    }

    void theNewPageKeepsItsTitleWhenTheOldOneIsCleared() {
        Shell shell;
        QPointer<ModuleScaffold> clienti = shell.place(pageWithButton("Clienti", "Uno"));
        QVERIFY(waitUntil([&] { return shell.title() == "Clienti"; }));
        delete clienti;
        // Nothing settles between the deletion and this call, so a clearing left pending by the
        // old page would run with the new one in place and must not wipe its title.
        shell.place(pageWithButton("Fornitori", "Due"));
        settleLayout();
        QCOMPARE(shell.title(), QStringLiteral("Fornitori"));

        // Leaving a page with nothing after it clears the title.
        auto* last = ModuleScaffold::last();
        delete last;
        settleLayout();
        QCOMPARE(shell.title(), QString());
    }

    void aRetitledPagePublishesItsNewTitle() {
        Shell shell;
        auto* frame = shell.place(pageWithButton("Profilo", "Uno"));
        QVERIFY(waitUntil([&] { return shell.title() == "Profilo"; }));
        frame->setTitle("Impostazioni");
        QVERIFY(waitUntil([&] { return shell.title() == "Impostazioni"; }));
    }

    void widgetsUnderNoFrameActOnTheLastFrameUntilItIsGone() {
        Shell shell;
        QWidget outside;
        QVERIFY(!ModulePanel::inside(&outside));
        QPointer<ModuleScaffold> frame = shell.place(pageWithButton("Clienti", "Uno"));
        QVERIFY(ModulePanel::inside(frame->content()));

        // The opener sits in no frame, so the panel lands on the last frame, and what is built
        // there counts as inside.
        ModulePanel::open(&outside, panelBuilder("Da fuori"));
        QVERIFY(frame->panel());
        QVERIFY(ModulePanel::inside(frame->panel()->findChild<QWidget*>("Da fuori")));
        delete frame;
        settleLayout();
        QVERIFY(!ModuleScaffold::last());
        ModulePanel::open(&outside, panelBuilder("Nessuno"));  // nothing to open on
        ModulePanel::close(&outside);
    }

    void headerFollowsWhatThePageGives() {
        Shell shell;
        // A title alone makes no header row. The second frame gets one because it has onSearch.
        auto* bare = shell.place(new ModuleScaffold({.title = "Vuota", .child = new QWidget}));
        QVERIFY(!bare->headerRow());
        delete bare;

        QStringList searched;
        auto* frame = shell.place(
            new ModuleScaffold({.title = "Clienti",
                                .onSearch = [&](const QString& text) { searched << text; },
                                .child = new QWidget}));
        QVERIFY(frame->headerRow());
        ModuleSearchBox* search = frame->searchBox();
        QCOMPARE(search->width(), ModuleScaffold::kSearchWidth);
        QTest::keyClicks(search->editor(), "abc");
        // Keys arrive one at a time, so the callback runs for each letter without waiting for a
        // pause. Clearing adds one more call with empty text, which makes four.
        QCOMPARE(searched, (QStringList{"a", "ab", "abc"}));
        QVERIFY(search->showsClear());
        QTest::mouseClick(search->clearButton(), Qt::LeftButton);
        QCOMPARE(searched.last(), QString());
        QCOMPARE(searched.size(), 4);
        QVERIFY(!search->showsClear());
    }

    void narrowWindowsGetTheCompactCard() {
        Shell shell;
        auto* frame = shell.place(new ModuleScaffold({.title = "Clienti", .child = new QWidget}));
        QCOMPARE(frame->card()->style().radius, 16.0);
        QCOMPARE(frame->card()->style().padding.left(), 16);
        // At 900 px radius and padding are both 16. At 599 they become 20 and 10, and the wait
        // gives the resize time to reach the card.
        shell.window.resize(599, 600);
        QVERIFY(waitUntil([&] { return frame->card()->style().radius == 20.0; }));
        QCOMPARE(frame->card()->style().padding.left(), 10);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestModuleScaffold)
#include "tst_module_scaffold.moc"
