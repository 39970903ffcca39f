// The desktop shell and its hand-over to the phone shell: the page survives the switch at
// 768 px, the sidebar column and page indent follow the open fraction, the shortcut toggles
// and stores the choice, and the sidebar tour writes its lines on the manual clock.

#include "chat/chat_overlay.h"
#include "layout/mobile_shell.h"
#include "layout/sidebar_column.h"
#include "layout/top_bar.h"
#include "shells_app.h"
#include "state/ui_state.h"
#include "suite_main.h"

#include <QFile>
#include <QTemporaryDir>

using namespace vellutara;
using namespace vellutara::test;

// Drives a whole shell window through resizes, navigation and key presses, and checks the live
// widgets and the stored preferences after each step. The sidebar tour is tested apart from the
// shell, on a bare window with the animation driver switched to its manual clock. Each test builds
// its own app or window, so no widget passes from one to the next; what they share is the process
// environment, the animation driver and the temporary folder. initTestCase has to come first,
// because it points the temporary path at that folder and clears the variables that decide whether
// a tour starts.
class TestAppShell : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

    // A file that cannot be opened reads as an empty string, so a tour file that was not written
    // shows up as a failed comparison.
    QString readAll(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        // The tour's file and the drag file live in the system's temporary folder.
        qputenv("TMPDIR", QFile::encodeName(temp_.path()));
        // Values inherited from the caller's environment could start a tour while the shell tests
        // count on a sidebar at rest.
        for (const char* name : {"VN_TEST", "VN_ACTION", "VN_X"}) qunsetenv(name);
    }

    void theSwitchAtTheBreakpointKeepsThePage() {
        ShellsApp app;
        QVERIFY(app.startShell({}, QSize(1000, 760)));
        AppShell* shell = app.shell();
        QVERIFY(!shell->isPhoneLayout());
        QVERIFY(shell->topBar());
        QLineEdit* field = app.homeField();
        QVERIFY(field);
        QTest::keyClicks(field, QStringLiteral("Via Roma 12"));
        // The guarded pointer turns null if the page is deleted, so the later comparison with
        // shell->page() fails for a page that was destroyed and built again, even at the same
        // address.
        const QPointer<QWidget> page = shell->page();

        // 768 is the narrowest width that still gets the desktop layout and 767 the widest that
        // gets the phone layout, so the pair fixes the boundary to the pixel.
        QVERIFY(app.resizeTo(768));
        QVERIFY(!shell->isPhoneLayout());

        QVERIFY(app.resizeTo(767));
        QVERIFY(shell->isPhoneLayout());
        QVERIFY(!shell->topBar());
        // The same pointer with the typed text still in it shows that the field was moved under
        // the phone shell, not built anew and filled from a copy.
        QCOMPARE(app.homeField(), field);
        QCOMPARE(field->text(), QStringLiteral("Via Roma 12"));
        QVERIFY(shell->mobileShell()->isAncestorOf(field));
        QVERIFY(field->isVisible());

        QVERIFY(app.resizeTo(768));
        QVERIFY(!shell->isPhoneLayout());
        QCOMPARE(shell->page(), page.data());
        QCOMPARE(app.homeField(), field);
        QCOMPARE(field->text(), QStringLiteral("Via Roma 12"));
        QVERIFY(shell->pageColumn()->isAncestorOf(field));
        QVERIFY(field->isVisible());
        // The sidebar, the bar and the assistant stay through navigations inside the shell.
        const QPointer<QWidget> bar = shell->topBar();
        const QPointer<ChatOverlay> overlay = shell->chatOverlay();
        app.goTo(QStringLiteral("/clienti"));
        QCOMPARE(shell->location(), QStringLiteral("/clienti"));
        QCOMPARE(app.shell(), shell);
        QCOMPARE(shell->topBar(), bar.data());
        QCOMPARE(overlay->location(), QStringLiteral("/clienti"));
    }

    void theSidebarColumnAndPageIndentFollowTheShortcut() {
        ShellsApp app;
        // Put in before startShell, so the shell comes up with the column already wide and the
        // first measurements need no toggle.
        app.platform.preferences->values[QStringLiteral("sidebar_open")] = true;
        QVERIFY(app.startShell());
        AppShell* shell = app.shell();
        app.playOut();
        QCOMPARE(shell->sidebarColumn()->width(), 256);
        QCOMPARE(shell->pageLeftMargin(), 0);

        QLineEdit* field = app.homeField();
        field->setFocus();
        // Focus arrives through the event loop. The key then goes to a text field on purpose: the
        // shortcut has to work while the user is typing.
        QVERIFY(waitUntil([&] { return field->hasFocus(); }));
        QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier);
        app.settle();
        // The choice is stored before playOut runs the motion to its end, while width and margin
        // are read only after it.
        QCOMPARE(app.platform.preferences->values.value(QStringLiteral("sidebar_open")),
                 QVariant(false));
        app.playOut();
        QCOMPARE(shell->sidebarColumn()->width(), 66);
        QCOMPARE(shell->pageLeftMargin(), 6);

        // On macOS Qt reports the Command key as ControlModifier and the Control key as
        // MetaModifier, so both must toggle.
        QTest::keyClick(field, Qt::Key_B, Qt::MetaModifier);
        app.settle();
        QCOMPARE(app.platform.preferences->values.value(QStringLiteral("sidebar_open")),
                 QVariant(true));
        app.playOut();
        QCOMPARE(shell->sidebarColumn()->width(), 256);
        QCOMPARE(shell->pageLeftMargin(), 0);

        // Another modifier besides the control key is not the shortcut.
        QTest::keyClick(field, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        app.settle();
        QCOMPARE(app.platform.preferences->values.value(QStringLiteral("sidebar_open")),
                 QVariant(true));

        // The top bar's trigger toggles through the same stored choice.
        shell->topBar()->sidebarTrigger()->activate();
        app.settle();
        QCOMPARE(app.platform.preferences->values.value(QStringLiteral("sidebar_open")),
                 QVariant(false));
    }

    void theTourWritesOneLinePerPeriodAndToggles() {
        const QString file = temp_.filePath(QStringLiteral("tour.txt"));
        kit::AnimationDriver::instance().setManualClock(true);
        QWidget window;
        int toggles = 0;
        {
            // The inner scope destroys the tour before the clock goes back to normal and before
            // the file is read.
            SidebarTour tour(&window, file, [&] { ++toggles; });
            tour.recordFrame(10.0, 12.0);
            tour.recordFrame(30.0, 5.0);
            // Stopping 16 ms short and then adding those 16 ms proves that neither the toggle nor
            // the file comes before a full period has passed.
            kit::AnimationDriver::instance().advance(SidebarTour::kPeriodMs - 16);
            QCOMPARE(toggles, 0);
            QVERIFY(!QFile::exists(file));
            kit::AnimationDriver::instance().advance(16);
            QCOMPARE(toggles, 1);
            kit::AnimationDriver::instance().advance(SidebarTour::kPeriodMs);
            QCOMPARE(toggles, 2);
        }
        kit::AnimationDriver::instance().setManualClock(false);
        // Averages are per frame: build (10 + 30) / 2 = 20, raster (12 + 5) / 2 = 8.5. The two
        // maxima come from different frames, 30 from the second and 12 from the first. The second
        // period had no frames, so its figures start again from zero and an average over none is
        // written as 0.
        QCOMPARE(readAll(file), QStringLiteral("sidebar toggle 0: frames=2 slow=1 avgBuild=20.00ms "
                                               "avgRaster=8.50ms maxBuild=30.0 maxRaster=12.0\n"
                                               "sidebar toggle 1: frames=0 slow=0 avgBuild=0.00ms "
                                               "avgRaster=0.00ms maxBuild=0.0 maxRaster=0.0\n"));
    }

    void theTourStartsOnlyInTestRunsAndOnce() {
        QWidget window;
        qputenv("VN_ACTION", "sidebar");
        qputenv("VN_TEST", "0");
        // The refusals are checked before the successful start, because after it a call is refused
        // whatever the variables say.
        QVERIFY(!_sidebarTour(&window));
        qputenv("VN_TEST", "1");
        qputenv("VN_ACTION", "nav");
        QVERIFY(!_sidebarTour(&window));
        qputenv("VN_ACTION", "sidebar");
        QVERIFY(_sidebarTour(&window));
        QVERIFY(!_sidebarTour(&window));
        for (const char* name : {"VN_TEST", "VN_ACTION"}) qunsetenv(name);
    }
};

VELLUTARA_TEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
