/*
 * Drives a real window through the control channel and checks the effect on the window itself.
 * Each test builds a window with a view inside, gives the channel only the view, and compares what
 * the channel reports with the window's own state. Changes that the window system confirms later
 * are awaited through signals and not read straight after the call.
 */
#include "plugins/window_control_plugin.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using vellutara::host::WindowControlPlugin;
namespace test = vellutara::test;

namespace {

// A window with the view inside it, in place before the channel is made, as in the host.
struct WindowWithView {
    // Adding the view to the layout makes it a child of the window, which then deletes it; the
    // struct must not delete it too.
    WindowWithView() : view(new QWidget) { (new QVBoxLayout(&window))->addWidget(view); }
    QWidget window;
    QWidget* view;
};

}  // namespace

// The channel acts on the top-level window around the view, never on the view itself.
class TestWindowControlPlugin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizeTitleAndMinimum() {
        WindowWithView framed;
        QWidget& window = framed.window;
        WindowControlPlugin control(framed.view);

        control.setTitle(QStringLiteral("Vellutara"));
        control.setMinimumSize(QSize(340, 560));
        control.setSize(QSize(700, 600));
        QCOMPARE(window.windowTitle(), QStringLiteral("Vellutara"));
        QCOMPARE(window.minimumSize(), QSize(340, 560));
        QCOMPARE(control.size(), QSize(700, 600));
        QCOMPARE(window.size(), QSize(700, 600));

        // Below the minimum set above, so the size stops at 340 × 560 in both directions.
        control.setSize(QSize(200, 200));
        QCOMPARE(control.size(), QSize(340, 560));
    }

    void centresOnTheAvailableArea() {
        WindowWithView framed;
        QWidget& window = framed.window;
        WindowControlPlugin control(framed.view);
        control.setTitleBarHidden(true);
        // The size comes before center(), since the position that centres a window depends on how
        // large it is.
        control.setSize(QSize(400, 300));
        control.center();
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QRect available = window.screen()->availableGeometry();
        // QRect::center() rounds to whole pixels, so each axis may be one off: 1 + 1 gives the 2
        // allowed here.
        QVERIFY((window.frameGeometry().center() - available.center()).manhattanLength() <= 2);
    }

    void showAndHideTheTitleBar() {
        WindowWithView framed;
        QWidget& window = framed.window;
        WindowControlPlugin control(framed.view);
        QVERIFY(!control.isVisible());
        control.show();
        control.focus();
        QVERIFY(control.isVisible());

        // Changing the flags hides the window; the channel shows it again.
        control.setTitleBarHidden(true);
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(control.isVisible());
        control.setTitleBarHidden(false);
        QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(control.isVisible());

        // The other side of the rule: a window that was hidden before the flags changed must not
        // appear because of it.
        QWidget hidden;
        auto* hiddenView = new QWidget(&hidden);
        WindowControlPlugin hiddenControl(hiddenView);
        hiddenControl.setTitleBarHidden(true);
        QVERIFY(!hidden.isVisible());
    }

    void maximiseAndRestoreAreSignalled() {
        WindowWithView framed;
        QWidget& window = framed.window;
        WindowControlPlugin control(framed.view);
        QSignalSpy maximized(&control, &WindowControlPlugin::maximized);
        QSignalSpy unmaximized(&control, &WindowControlPlugin::unmaximized);
        control.setSize(QSize(400, 300));
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        control.maximize();
        QVERIFY(test::waitUntil([&] { return maximized.count() == 1; }));
        QVERIFY(control.isMaximized());
        // A second call on a maximised window must not signal again; the events are processed
        // first so that a stray signal would have arrived before the count.
        control.maximize();
        QCoreApplication::processEvents();
        QCOMPARE(maximized.count(), 1);
        QCOMPARE(unmaximized.count(), 0);

        control.unmaximize();
        QVERIFY(test::waitUntil([&] { return unmaximized.count() == 1; }));
        QVERIFY(!control.isMaximized());
        QCOMPARE(maximized.count(), 1);
    }

    void resizesAreSignalledInLogicalPixels() {
        WindowWithView framed;
        QWidget& window = framed.window;
        WindowControlPlugin control(framed.view);
        control.setSize(QSize(400, 300));
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Created only after the window is exposed, so the sizes it took while being shown are not
        // recorded.
        QSignalSpy resized(&control, &WindowControlPlugin::resized);
        control.setSize(QSize(520, 410));
        QVERIFY(test::waitUntil([&] { return !resized.isEmpty(); }));
        // The last signal is read because sizes on the way may be signalled too.
        QCOMPARE(resized.last().at(0).toSize(), QSize(520, 410));
    }

    void aWindowThatIsGoneIsLeftAlone() {
        auto* window = new QWidget;
        auto* view = new QWidget(window);
        WindowControlPlugin control(view);
        // Deletes the view as well, being its child, while the channel lives on; the calls below
        // must notice that both are gone.
        delete window;

        control.setSize(QSize(500, 500));
        control.show();
        control.maximize();
        control.startDragging();
        // A default QSize is the invalid -1 × -1, not an empty 0 × 0, so the caller can tell that
        // there is no window.
        QCOMPARE(control.size(), QSize());
        QVERIFY(!control.isVisible());
        QVERIFY(!control.isMaximized());
    }
};

VELLUTARA_TEST_MAIN(TestWindowControlPlugin)
#include "tst_window_control_plugin.moc"
