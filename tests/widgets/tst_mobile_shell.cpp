// The phone shell: which bar entry is active where, what the entries do, the modules sheet's
// tiles from the user's navigation list and the custom modules, how the sheet closes, and the
// drag hook's file and gesture.

#include "chat/chat_controller.h"
#include "core/lucide_icons.h"
#include "layout/mobile_shell.h"
#include "models/shared_records.h"
#include "shells_app.h"
#include "state/shared_state.h"
#include "suite_main.h"

#include <QFile>
#include <QTemporaryDir>

using namespace vellutara;
using namespace vellutara::test;

namespace {

// Starts the application at phone size with a fixed set of modules, presses bar entries, tiles and
// scrim, and then compares the location, the active bar labels and the state of the sheet. The
// shell tests build their own ShellsApp, but environment variables, the temporary folder and the
// animation driver's clock belong to the process and reach across tests. The folder is therefore
// set up first, in initTestCase, and a test that changes a variable or the clock puts it back.
// Logical state can be checked straight after a press, while geometry and visibility are checked
// after playOut() has run the animations.
constexpr QSize kPhoneSize(420, 820);

// Gives the sheet something to leave out. The tile test expects Mail, Dashboard and the custom
// module, so neither Clienti, whose flag is false although its number is the lowest, nor
// "/nessuno", whose flag is true, may produce a tile.
std::vector<kit::Override> fixedSheet() {
    std::vector<SidebarNavPref> prefs{
        {QStringLiteral("/mail"), QStringLiteral("Mail"), true, 1},
        {QStringLiteral("/"), QStringLiteral("Dashboard"), true, 2},
        {QStringLiteral("/clienti"), QStringLiteral("Clienti"), false, 0},
        {QStringLiteral("/nessuno"), QStringLiteral("Nessuno"), true, 3},
    };
    // The 7 ends up in the tile's route, "/moduli/7", which the tile test compares and whose
    // subpage it visits.
    std::vector<CustomModuleInstance> custom{{7, QStringLiteral("Presenze in cantiere")}};
    return {sidebarNavPrefsProvider.overrideWithValue(prefs),
            customModulesProvider.overrideWithValue(custom)};
}

// Collects a list instead of returning the first hit, so a comparison with one label also fails
// when two entries are lit or none is.
QStringList activeLabels(const MobileShell* phone) {
    QStringList labels;
    for (const BarItem* item : phone->barItems()) {
        if (item->isActiveEntry())
            labels << item->label();
    }
    return labels;
}

// Null when no entry has the label. The tests click or activate the result directly, so the text
// must match the bar's label exactly.
BarItem* barItem(const MobileShell* phone, const QString& label) {
    for (BarItem* item : phone->barItems()) {
        if (item->label() == label)
            return item;
    }
    return nullptr;
}

// Keeps the order of tiles(), so comparing the result checks the order of the modules as well as
// their names.
QStringList tileLabels(const ModulesSheet* sheet) {
    QStringList labels;
    for (const ModuleTile* tile : sheet->tiles()) labels << tile->item().label;
    return labels;
}

// Records what a synthetic drag delivers.
class DragRecorder : public QWidget {
public:
    // Kept in order of arrival. The positions are local to this widget, which equals window
    // coordinates because the recorder is itself the window.
    QList<std::pair<QEvent::Type, QPointF>> events;

protected:
    void mousePressEvent(QMouseEvent* e) override { events.append({e->type(), e->position()}); }
    void mouseMoveEvent(QMouseEvent* e) override { events.append({e->type(), e->position()}); }
    void mouseReleaseEvent(QMouseEvent* e) override { events.append({e->type(), e->position()}); }
};

// Qt Test runs the private slots in the order they are declared, initTestCase first, and feeds a
// slot from the rows of its namesake ending in _data. The temporary folder is a member so that it
// outlives the single tests and is removed with the object.
class TestMobileShell : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;

    // False when the file can't be opened or the write falls short. The QFile closes on leaving
    // the function, so its buffer is flushed before the caller acts on the result.
    static bool writeFile(const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    // Null while the app has no shell, so a test can check the pointer before using it.
    MobileShell* phoneOf(ShellsApp& app) {
        return app.shell() ? app.shell()->mobileShell() : nullptr;
    }

private Q_SLOTS:
    void initTestCase() {
        // On Unix Qt takes its temporary folder from TMPDIR. Pointing it at temp_ keeps the drag
        // hook's file away from the real folder, where another process could read or leave one.
        qputenv("TMPDIR", QFile::encodeName(temp_.path()));
        // Values inherited from the caller's environment would open the sheet at start or turn on
        // polling in tests that expect neither.
        for (const char* name : {"VN_TEST", "VN_ACTION", "VN_X"}) qunsetenv(name);
    }

    // The rule compares whole path segments, not plain prefixes: "/chat/12" lies below "/chat",
    // but "/chatter" merely begins with the same letters. The root is a prefix of every path, so
    // it counts only when the location is exactly "/".
    void theRouteRule_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("on");
        QTest::newRow("home at home") << "/"
                                      << "/" << true;
        QTest::newRow("home below") << "/clienti"
                                    << "/" << false;
        QTest::newRow("same") << "/chat"
                              << "/chat" << true;
        QTest::newRow("below") << "/chat/12"
                               << "/chat" << true;
        QTest::newRow("longer name") << "/chatter"
                                     << "/chat" << false;
        QTest::newRow("custom 7 below") << "/moduli/7/righe"
                                        << "/moduli/7" << true;
        QTest::newRow("custom 70") << "/moduli/70"
                                   << "/moduli/7" << false;
    }
    void theRouteRule() {
        QFETCH(QString, location);
        QFETCH(QString, route);
        QFETCH(bool, on);
        QCOMPARE(isRouteOn(location, route), on);
    }

    // A location without an entry of its own, such as "/clienti", lights "Moduli". An open sheet
    // outranks the location, so over "/chat" the "Chat" entry goes dark.
    void theBarMarksOneEntry_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("sheetOpen");
        QTest::addColumn<QStringList>("active");
        QTest::newRow("home") << "/" << false << QStringList{"Home"};
        QTest::newRow("chat") << "/chat" << false << QStringList{"Chat"};
        QTest::newRow("module") << "/clienti" << false << QStringList{"Moduli"};
        QTest::newRow("sheet over home") << "/" << true << QStringList{"Moduli"};
        QTest::newRow("sheet over chat") << "/chat" << true << QStringList{"Moduli"};
    }
    void theBarMarksOneEntry() {
        QFETCH(QString, location);
        QFETCH(bool, sheetOpen);
        QFETCH(QStringList, active);
        ShellsApp app;
        QVERIFY(app.startShell(fixedSheet(), kPhoneSize));
        MobileShell* phone = phoneOf(app);
        QVERIFY(phone);
        app.goTo(location);
        QCOMPARE(phone->location(), location);
        // Opened after the move, because a change of location closes the sheet; the other way
        // round the "/chat" row would find it shut.
        phone->setSheetOpen(sheetOpen);
        QCOMPARE(activeLabels(phone), active);
    }

    // The variables have to be set before startShell(), since the sheet must be open without any
    // press.
    void aScriptedRunStartsWithTheSheetOpen() {
        qputenv("VN_TEST", "1");
        qputenv("VN_ACTION", "modules");
        ShellsApp app;
        const bool started = app.startShell(fixedSheet(), kPhoneSize);
        // Unset before the first check: a failing QVERIFY returns from the test at once and would
        // leave both variables to the tests that follow.
        for (const char* name : {"VN_TEST", "VN_ACTION"}) qunsetenv(name);
        QVERIFY(started);
        MobileShell* phone = phoneOf(app);
        QVERIFY(phone->isSheetOpen());
        QVERIFY(phone->sheetLayer()->isVisible());
        QCOMPARE(activeLabels(phone), QStringList{"Moduli"});
    }

    void theEntriesActAndCloseTheSheet() {
        ShellsApp app;
        QVERIFY(app.startShell(fixedSheet(), kPhoneSize));
        MobileShell* phone = phoneOf(app);
        auto& chat = app.container().notifier(chatControllerProvider);

        // "Chat" starts a new conversation, also when already there.
        const int before = chat.newChatCount();
        QTest::mouseClick(barItem(phone, "Chat"), Qt::LeftButton);
        app.settle();
        QCOMPARE(app.location(), QStringLiteral("/chat"));
        QCOMPARE(chat.newChatCount(), before + 1);
        // The location can't change on this second press, so the counter alone shows that a new
        // conversation was started.
        QTest::mouseClick(barItem(phone, "Chat"), Qt::LeftButton);
        app.settle();
        QCOMPARE(app.location(), QStringLiteral("/chat"));
        QCOMPARE(chat.newChatCount(), before + 2);

        // "Moduli" opens and closes the sheet; "Home" closes it and goes home.
        QTest::mouseClick(barItem(phone, "Moduli"), Qt::LeftButton);
        // isSheetOpen() gives the state aimed at, not the progress of the animation, so it can be
        // checked right after the press.
        QVERIFY(phone->isSheetOpen());
        QTest::mouseClick(barItem(phone, "Moduli"), Qt::LeftButton);
        QVERIFY(!phone->isSheetOpen());
        phone->setSheetOpen(true);
        app.playOut();
        phone->barItems().at(0)->activate();
        app.settle();
        QVERIFY(!phone->isSheetOpen());
        QCOMPARE(app.location(), QStringLiteral("/"));
        // Going home must not start a conversation, so the count stays where the two presses on
        // "Chat" left it.
        QCOMPARE(chat.newChatCount(), before + 2);

        // "Azienda" closes the sheet and opens the company picker.
        phone->setSheetOpen(true);
        app.playOut();
        QVERIFY(!app.openDialog());
        barItem(phone, "Azienda")->activate();
        app.settle();
        QVERIFY(!phone->isSheetOpen());
        // One settle need not be enough for the picker to appear, so the condition settles again
        // each time it is tried.
        QVERIFY(waitUntil([&] {
            app.settle();
            return app.openDialog() != nullptr;
        }));
        QCOMPARE(app.location(), QStringLiteral("/"));
    }

    void theSheetShowsTheUsersModules() {
        ShellsApp app;
        QVERIFY(app.startShell(fixedSheet(), kPhoneSize));
        MobileShell* phone = phoneOf(app);
        // A page below the custom module makes that module's tile current: "/moduli/7/righe" lies
        // under "/moduli/7". The Dashboard tile, whose route is "/", stays unmarked.
        app.goTo(QStringLiteral("/moduli/7/righe"));
        phone->setSheetOpen(true);
        app.playOut();
        QCOMPARE(tileLabels(phone->sheet()),
                 (QStringList{"Mail", "Dashboard", "Presenze in cantiere"}));
        const QList<ModuleTile*> tiles = phone->sheet()->tiles();
        QCOMPARE(tiles.at(2)->item().route, QStringLiteral("/moduli/7"));
        QCOMPARE(tiles.at(2)->item().icon, lucide::kLayoutGrid);
        QVERIFY(tiles.at(2)->isCurrent());
        QVERIFY(!tiles.at(0)->isCurrent());
        QVERIFY(!tiles.at(1)->isCurrent());
        // The sheet stands above the bottom bar, inside the window.
        const QRect sheet = phone->sheet()->geometry();
        // QRect::bottom() is the last row inside the rectangle, so the strict comparison lets the
        // sheet touch the bar: a sheet ending in row 749 above a bar starting at 750 passes.
        QVERIFY(sheet.bottom() < phone->bottomBar()->mapTo(phone, QPoint(0, 0)).y());
        QCOMPARE(sheet.left(), 8);
        // The margin of 8 px applies on both sides, which makes the sheet 404 px wide on a phone
        // 420 px wide.
        QCOMPARE(sheet.width(), phone->width() - 16);

        // Choosing a tile closes the sheet and goes there.
        QTest::mouseClick(tiles.at(1), Qt::LeftButton);
        app.settle();
        QVERIFY(!phone->isSheetOpen());
        QCOMPARE(app.location(), QStringLiteral("/"));
        app.playOut();
        QVERIFY(!phone->sheetLayer()->isVisible());
        // Fetched again rather than read through `tiles`, in case the new location has replaced
        // the tiles.
        QVERIFY(phone->sheet()->tiles().at(1)->isCurrent());
    }

    void withoutPreferencesTheSheetShowsTheDefaultList() {
        // The co_return after the throw can't be reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of being carried by the
        // task.
        auto failing = [](kit::Ref) -> QCoro::Task<std::vector<SidebarNavPref>> {
            throw DataError(QStringLiteral("nessuna preferenza"));
            co_return {};
        };
        auto none = [](kit::Ref) -> QCoro::Task<std::vector<CustomModuleInstance>> {
            throw DataError(QStringLiteral("nessun modulo"));
            co_return {};
        };
        ShellsApp app;
        QVERIFY(app.startShell({sidebarNavPrefsProvider.overrideWith(failing),
                                customModulesProvider.overrideWith(none)},
                               kPhoneSize));
        MobileShell* phone = phoneOf(app);
        phone->setSheetOpen(true);
        app.playOut();
        QStringList labels;
        // The expected labels come from navItems itself, so editing the default list needs no
        // change here. The comparison also shows that failing custom modules add no tile.
        for (const NavItem& item : navItems) labels << item.label;
        QCOMPARE(tileLabels(phone->sheet()), labels);
    }

    void theScrimClosesTheSheetAndTheSheetDoesNot() {
        ShellsApp app;
        QVERIFY(app.startShell(fixedSheet(), kPhoneSize));
        MobileShell* phone = phoneOf(app);
        QWidget* layer = phone->sheetLayer();
        // Closed, the layer takes no presses.
        QVERIFY(!layer->isVisible());
        phone->setSheetOpen(true);
        app.playOut();
        QCOMPARE(phone->sheetLayerValue(), 1.0);

        // Between the title and the tiles, inside the sheet.
        const QRect sheet = phone->sheet()->geometry();
        // childAt() finds the innermost widget at the point, the one a real press would reach.
        // mouseClick() expects local coordinates, hence the mapping from the layer.
        QWidget* inside = layer->childAt(sheet.center().x(), sheet.top() + 20);
        QVERIFY(inside);
        QTest::mouseClick(inside, Qt::LeftButton, {},
                          inside->mapFrom(layer, QPoint(sheet.center().x(), sheet.top() + 20)));
        app.settle();
        QVERIFY(phone->isSheetOpen());

        QWidget* above = layer->childAt(sheet.center().x(), sheet.top() - 40);
        QVERIFY(above);
        QTest::mouseClick(above, Qt::LeftButton, {},
                          above->mapFrom(layer, QPoint(sheet.center().x(), sheet.top() - 40)));
        app.settle();
        QVERIFY(!phone->isSheetOpen());
        app.playOut();
        // The value runs from 0.0 closed to 1.0 open, and the layer is hidden once it is back at
        // 0.0.
        QCOMPARE(phone->sheetLayerValue(), 0.0);
        QVERIFY(!layer->isVisible());
    }

    void aNewLocationClosesTheSheet() {
        ShellsApp app;
        QVERIFY(app.startShell(fixedSheet(), kPhoneSize));
        MobileShell* phone = phoneOf(app);
        phone->setSheetOpen(true);
        app.goTo(QStringLiteral("/clienti"));
        QVERIFY(!phone->isSheetOpen());
        // "Moduli" stays lit for another reason than before: the sheet is shut, but "/clienti" has
        // no entry in the bar.
        QCOMPARE(activeLabels(phone), QStringList{"Moduli"});
    }

    void theDragFileIsReadAndDeleted_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("distance");
        QTest::newRow("whole") << QByteArray("300") << 300.0;
        QTest::newRow("spaced decimal") << QByteArray(" 12.5\n") << 12.5;
        QTest::newRow("not a number") << QByteArray("su") << 0.0;
        QTest::newRow("empty") << QByteArray() << 0.0;
    }
    // Content that is no number still counts as a command, of distance 0.0, and uses up the file.
    // A missing file gives nullopt, as the second call shows.
    void theDragFileIsReadAndDeleted() {
        QFETCH(QByteArray, text);
        QFETCH(double, distance);
        const QString path = temp_.filePath(QStringLiteral("command.txt"));
        QVERIFY(writeFile(path, text));
        QCOMPARE(takeDragCommand(path), std::optional<double>(distance));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(takeDragCommand(path), std::nullopt);
    }

    void theDragHookPollsOnlyInTestRuns() {
        QCOMPARE(dragCommandFile(), temp_.filePath(QStringLiteral("drag.txt")));
        {
            // The inner scope destroys this app before VN_TEST is set, so the two apps never run
            // side by side.
            ShellsApp app;
            QVERIFY(app.startShell(fixedSheet(), kPhoneSize));
            QVERIFY(!phoneOf(app)->isPolling());
            QVERIFY(writeFile(dragCommandFile(), "300"));
            app.settle();
            QVERIFY(QFile::exists(dragCommandFile()));
        }
        // The untouched "300" has to go, or the polling app below would take it as its first
        // command.
        QVERIFY(QFile::remove(dragCommandFile()));
        qputenv("VN_TEST", "1");
        {
            ShellsApp app;
            QVERIFY(app.startShell(fixedSheet(), kPhoneSize));
            MobileShell* phone = phoneOf(app);
            QVERIFY(phone->isPolling());
            QVERIFY(writeFile(dragCommandFile(), "120"));
            QVERIFY(waitUntil([&] { return !QFile::exists(dragCommandFile()); }));
            // Widening hands over to the desktop shell; the hook goes with the phone shell.
            QVERIFY(app.resizeTo(900));
            QVERIFY(!app.shell()->isPhoneLayout());
        }
        qunsetenv("VN_TEST");
    }

    void aDragCommandPlaysTheGesture() {
        // With the manual clock the gesture moves on only through advance(), so the number of
        // events doesn't depend on the speed of the machine.
        kit::AnimationDriver::instance().setManualClock(true);
        DragRecorder window;
        window.resize(400, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // 10 px a step, so that no step falls between two pixels.
        QVERIFY(SyntheticDrag::play(window.windowHandle(), 240));
        for (int step = 0; step < SyntheticDrag::kSteps; ++step)
            kit::AnimationDriver::instance().advance(SyntheticDrag::kStepMs);
        // Handed back before the comparisons, because a failing one returns from the test at once.
        kit::AnimationDriver::instance().setManualClock(false);

        // One press, kSteps moves and one release. In a window of 400 by 800 the press lands at
        // (200, 640), half the width and four fifths of the height. A positive distance goes up:
        // the first move is at 630, and the last, event 24, at 640 - 240 = 400, where the release
        // follows.
        QCOMPARE(window.events.size(), SyntheticDrag::kSteps + 2);
        QCOMPARE(window.events.first().first, QEvent::MouseButtonPress);
        QCOMPARE(window.events.first().second, QPointF(200, 640));
        QCOMPARE(window.events.at(1).second, QPointF(200, 630));
        QCOMPARE(window.events.at(24).first, QEvent::MouseMove);
        QCOMPARE(window.events.at(24).second, QPointF(200, 400));
        QCOMPARE(window.events.last().first, QEvent::MouseButtonRelease);
        QCOMPARE(window.events.last().second, QPointF(200, 400));
    }
};

}  // namespace

// The moc include comes last because the Q_OBJECT class is defined in this source file, and the
// generated code needs the complete class before it.
VELLUTARA_TEST_MAIN(TestMobileShell)
#include "tst_mobile_shell.moc"
