/*
 * Follows the main window from construction to the exit status of the event loop. The window's
 * view calls the App's entry point only once events are processed, and reports the result through
 * appStarted or appFailed, which the cases spy on. Some cases put a plain function in the App's
 * place through AppSource; those that build MainWindow without a source start the real App. Cases
 * about quitting run the real event loop under a guard timer, the others only wait for a
 * condition.
 */
#include "host_run.h"
#include "main_window.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace vellutara;
using host::AppSource;
using host::AppView;
using host::MainWindow;

namespace {

// Ends an event loop that a fault would otherwise leave running, with a status no real path
// produces.
constexpr int kGuardStatus = 77;

// Runs the event loop and returns its exit status. The guard lives on the stack, so it is gone on
// return and cannot end the loop of a later case. If it does fire, 77 matches neither the 0 nor
// the 1 the cases expect.
int _execGuarded() {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kGuardStatus); });
    guard.start(test::kDefaultWaitMs * 2);
    return QCoreApplication::exec();
}

// What a test entry point saw when the view called it.
struct EntryCall {
    int calls = 0;
    int abiVersion = 0;
    QWidget* view = nullptr;
    QWidget* registryView = nullptr;
    QStringList pluginNames;
    QStringList channelNames;
};
// The entry point is a plain function and can capture nothing, so it records here. The case using
// it resets this before it builds its window.
EntryCall _entryCall;

int _recordingEntry(VellutaraHostContext* context) {
    // Counted, not just flagged, so that a second call would show.
    ++_entryCall.calls;
    _entryCall.abiVersion = context->abiVersion;
    _entryCall.view = context->view;
    _entryCall.registryView = context->plugins->view();
    _entryCall.pluginNames = context->plugins->pluginNames();
    _entryCall.channelNames = context->plugins->channelNames();
    return 0;
}

// The 3 must turn up in the failure's reason as "status 3", while the event loop itself ends with
// 1.
int _refusingEntry(VellutaraHostContext*) {
    return 3;
}

// Content whose preferred size is nothing like the window's frame.
class SmallContent : public QWidget {
public:
    QSize sizeHint() const override { return QSize(300, 200); }
};

// Fills the view and shows the window the way the App does, without sizing it.
int _showingEntry(VellutaraHostContext* context) {
    // Given the view as parent, the layout installs itself there, and adding the content makes it
    // a child of the view, which then owns it.
    auto* layout = new QVBoxLayout(context->view);
    layout->addWidget(new SmallContent);
    context->plugins->find<platform::WindowControl>()->show();
    return 0;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Test mode sends the standard paths to a separate place, away from the user's own data.
        // It has to be on before a case asks for a path.
        QStandardPaths::setTestModeEnabled(true);
        host::configureApplication(*qApp);
    }

    void applicationIsNamedAndQuitsWithItsLastWindow() {
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Vellutara"));
        // An organization name would add a directory of its own to the data path checked below,
        // between `share` and `Vellutara`.
        QVERIFY(QCoreApplication::organizationName().isEmpty());
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY2(data.endsWith(QStringLiteral("/share/Vellutara")), qPrintable(data));
    }

    void entryRunsOnceEveryPluginHasRegistered() {
        _entryCall = {};
        MainWindow window(AppSource::entryPoint(&_recordingEntry));
        // Construction alone must not call the entry point: the spy can be connected only once the
        // window exists, and an earlier appStarted would be missed.
        QCOMPARE(_entryCall.calls, 0);
        QSignalSpy started(window.appView(), &AppView::appStarted);
        QVERIFY(test::waitUntil([&] { return started.count() == 1; }));

        QCOMPARE(_entryCall.calls, 1);
        QCOMPARE(_entryCall.abiVersion, kVellutaraHostAbi);
        QCOMPARE(_entryCall.view, window.appView());
        QCOMPARE(_entryCall.registryView, window.appView());
        QCOMPARE(window.centralWidget(), window.appView());
        QCOMPARE(_entryCall.pluginNames.size(), 10);
        QCOMPARE(_entryCall.channelNames.size(), 10);
    }

    void windowKeepsTheFrameItHadBeforeTheView() {
        MainWindow window(AppSource::entryPoint(&_showingEntry));
        // Read before events are processed, so this is the frame before the entry point adds
        // content or shows the window.
        const QRect before = window.geometry();
        QVERIFY(test::waitUntil([&] { return window.isVisible(); }));
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(window.size(), before.size());
        // The frame must differ from the content's hint, or the comparison above could not tell a
        // kept size from one taken from the layout.
        QVERIFY(window.size() != window.sizeHint());
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(available.contains(before));
        // Centres are whole pixels, so rounding may shift one. The distance adds both axes, which
        // allows one pixel in total.
        QVERIFY((before.center() - available.center()).manhattanLength() <= 1);
    }

    void realAppStartsInAFramelessWindow() {
        MainWindow window;  // libApp.so beside the test, as beside the program
        QSignalSpy started(window.appView(), &AppView::appStarted);
        QSignalSpy failed(window.appView(), &AppView::appFailed);
        // Waiting for either signal lets a failed start end the wait at once, and the next line
        // then reports it.
        QVERIFY(test::waitUntil([&] { return started.count() + failed.count() > 0; }));
        QCOMPARE(failed.count(), 0);

        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Vellutara"));
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window.size(), QSize(1440, 900));
        QCOMPARE(window.minimumSize(), QSize(340, 560));
        auto* root = window.findChild<QWidget*>(QStringLiteral("vellutara-app"));
        QVERIFY(root);
        QVERIFY(window.appView()->isAncestorOf(root));
        QCOMPARE(platform::PluginRegistry::current(), &window.appView()->plugins());
    }

    void closingTheOnlyWindowEndsTheEventLoop() {
        MainWindow window;
        // The zero timer closes the window after the appStarted handlers have returned. Closing
        // the last window then ends the loop with 0.
        connect(window.appView(), &AppView::appStarted, &window,
                [&window] { QTimer::singleShot(0, &window, &QWidget::close); });
        QCOMPARE(_execGuarded(), 0);
        QVERIFY(!window.isVisible());
    }

    void brokenInstallationEndsWithStatusOne_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("refusingEntry");
        QTest::addColumn<QString>("reasonNames");

        QTest::newRow("no library") << QStringLiteral("/nonexistent/libApp.so") << false
                                    << QStringLiteral("/nonexistent/libApp.so");
        // This library exists beside the test but lacks the entry point, so the reason must name
        // the missing symbol and not the path.
        QTest::newRow("no entry point")
            << QCoreApplication::applicationDirPath() + QStringLiteral("/libvellutara_channels.so")
            << false << QString::fromLatin1(kVellutaraAppEntry);
        // The empty path is not used here, since the flag picks the function instead.
        QTest::newRow("entry refuses") << QString() << true << QStringLiteral("status 3");
    }

    void brokenInstallationEndsWithStatusOne() {
        QFETCH(QString, library);
        QFETCH(bool, refusingEntry);
        QFETCH(QString, reasonNames);

        MainWindow window(refusingEntry ? AppSource::entryPoint(&_refusingEntry)
                                        : AppSource::library(library));
        // Connected before the loop starts, because the attempt to start the App and its failure
        // both happen inside it.
        QSignalSpy failed(window.appView(), &AppView::appFailed);
        QCOMPARE(_execGuarded(), 1);
        QCOMPARE(failed.count(), 1);
        const QString reason = failed.at(0).at(0).toString();
        QVERIFY2(reason.contains(reasonNames), qPrintable(reason));
        QVERIFY(!window.isVisible());
    }
};

VELLUTARA_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
