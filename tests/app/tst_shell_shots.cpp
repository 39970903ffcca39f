// The whole App after sign-in, in its desktop shell (sidebar open and closed) and its phone
// shell with the modules sheet open, light and dark; pictures are kept when VELLUTARA_SHOTS
// names a folder.

#include "controls/v_badge_ui.h"
#include "controls/v_popover.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/cred_store.h"
#include "demo_accounts.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/app_shell.h"
#include "layout/mobile_shell.h"
#include "layout/notification_bells.h"
#include "layout/sidebar_column.h"
#include "layout/top_bar.h"
#include "service_fixture.h"
#include "shots.h"
#include "state/auth_provider.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "test_wait.h"
#include "vellutara_app.h"
#include "whole_app.h"
#include "widgets/splash_gate.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// The whole App, signed in and past its splash.
class ShellShotsApp : public test::WholeApp {
public:
    // Starts wide enough for the desktop shell, which theShells checks before it resizes the
    // window to the phone layout.
    ShellShotsApp() : WholeApp(QSize(1280, 800)) {}

    // No code is passed, so the account must be one that signs in with the password alone: asked
    // for a code, signIn would send an empty one.
    bool start() { return signInPastSplash(demo::kOfficeEmail); }

    // Time is passed before the grab because under the manual clock animations move only when the
    // driver is advanced. A caller may therefore measure settled widths straight after a shot.
    bool shoot(const QString& name) {
        pass(1500);
        shot = view.grab().toImage();
        return test::saveShot(shot, name);
    }

    // Holds only the latest picture, as each shoot() replaces it; a check on it must come before
    // the next shoot().
    QImage shot;
};

class TestShellShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Runs before each data row, so light and dark both start on the manual clock; cleanup() hands
    // the clock back even when a row fails.
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void theShells_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // One App goes through every state in turn, so each step relies on the one before having
    // closed what it opened.
    void theShells() {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        ShellShotsApp app;
        QVERIFY(app.start());
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        // Set outright, so the first picture does not depend on the sidebar's starting state.
        app.container().notifier(sidebarOpenProvider).set(true);
        AppShell* shell = app.shell();
        QVERIFY(!shell->isPhoneLayout());
        QVERIFY(app.shoot(QStringLiteral("shell-desktop-open-%1.png").arg(theme)));
        QCOMPARE(shell->sidebarColumn()->width(), 256);
        VERIFY_SHOT(test::themeFault(app.shot, dark));
        VERIFY_SHOT(test::blankFault(app.shot, test::placeIn(shell->sidebarColumn(), &app.view)));

        // The user menu, then the system bell, opened over the page.
        NavUser* user = shell->topBar()->navUser();
        user->trigger()->activate();
        QVERIFY(app.passUntil([&] { return user->popover().isOpen(); }));
        QVERIFY(app.shoot(QStringLiteral("shell-user-menu-%1.png").arg(theme)));
        // The same trigger closes the menu; waiting for that keeps it out of the bell's picture.
        user->trigger()->activate();
        QVERIFY(app.passUntil([&] { return !user->popover().isOpen(); }));
        auto* bell = shell->topBar()->findChild<SystemNotifications*>();
        bell->bell()->activate();
        QVERIFY(app.passUntil([&] { return bell->popover().isOpen(); }));
        QVERIFY(app.shoot(QStringLiteral("shell-system-bell-%1.png").arg(theme)));
        bell->bell()->activate();
        QVERIFY(app.passUntil([&] { return !bell->popover().isOpen(); }));

        app.container().notifier(sidebarOpenProvider).set(false);
        QVERIFY(app.shoot(QStringLiteral("shell-desktop-closed-%1.png").arg(theme)));
        // Read after shoot(), whose 1500 ms let the column finish narrowing from 256 to 66.
        QCOMPARE(shell->sidebarColumn()->width(), 66);

        // The same App is narrowed in place, so `shell` stays in use while its layout changes; the
        // wait keeps passing time until it has.
        app.view.resize(420, 860);
        QVERIFY(test::waitUntil([&] {
            app.pass(50);
            return shell->isPhoneLayout();
        }));
        QVERIFY(app.shoot(QStringLiteral("shell-phone-%1.png").arg(theme)));
        shell->mobileShell()->setSheetOpen(true);
        QVERIFY(app.shoot(QStringLiteral("shell-phone-modules-%1.png").arg(theme)));
        QVERIFY(shell->mobileShell()->sheet()->isVisible());
        VERIFY_SHOT(test::themeFault(app.shot, dark));
        VERIFY_SHOT(
            test::blankFault(app.shot, test::placeIn(shell->mobileShell()->sheet(), &app.view)));
        QVERIFY(!shell->mobileShell()->sheet()->tiles().isEmpty());
    }

    // The demo owner's modules and custom modules make more rows than the sheet's share of a
    // phone's height: the sheet ends under a whole row, with no tile cut in half at its foot,
    // and the wheel brings the last row into view whole.
    void modulesSheetShowsWholeTiles_data() { theShells_data(); }
    void modulesSheetShowsWholeTiles() {
        QFETCH(bool, dark);
        // Phone-sized from the start, so the phone shell is there without a resize.
        test::WholeApp app(QSize(402, 860));
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        MobileShell* phone = app.shell()->mobileShell();
        QVERIFY(phone);
        BarItem* moduli = nullptr;
        for (BarItem* item : phone->barItems())
            if (item->label() == u"Moduli")
                moduli = item;
        QVERIFY(moduli);
        QTest::mouseClick(moduli, Qt::LeftButton, {}, moduli->rect().center());
        QVERIFY(app.passUntil([&] { return phone->isSheetOpen(); }));
        ModulesSheet* sheet = phone->sheet();
        // An open sheet may not have its full list yet. The last tile having a /moduli/ route
        // shows that the custom modules have arrived, and with them the rows that make the grid
        // overflow.
        QVERIFY(app.passUntil([&] {
            return !sheet->tiles().isEmpty() &&
                   sheet->tiles().last()->item().route.startsWith(u"/moduli/");
        }));
        // Lets the sheet come to rest, since the tile positions below are measured on screen.
        app.pass(1200);
        auto* grid = sheet->findChild<QScrollArea*>();
        QVERIFY(grid);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Each tile in the grid's view is whole or not there at all.
        const auto cutTile = [&]() -> QString {
            // Tiles are measured in the viewport's coordinates, so scrolling is already counted.
            // In a view 300 high, a tile 80 high at y 250 intersects without being contained, so
            // it is cut; at y 300 it does not intersect and passes as out of view.
            QWidget* view = grid->viewport();
            for (ModuleTile* tile : sheet->tiles()) {
                const QRect box(tile->mapTo(view, QPoint()), tile->size());
                if (box.intersects(view->rect()) && !view->rect().contains(box))
                    return tile->item().label + QStringLiteral(" is cut by the sheet's edge");
            }
            return QString();
        };
        QVERIFY(test::saveShot(app.view.grab().toImage(),
                               QStringLiteral("shell-phone-modules-owner-%1.png").arg(theme)));
        // Proves there is something to scroll; with a maximum of 0, the comparison after the wheel
        // would hold without any movement.
        QVERIFY(grid->verticalScrollBar()->maximum() > 0);
        VERIFY_SHOT(cutTile());
        const QPoint middle = grid->viewport()->rect().center();
        // Angle deltas are in eighths of a degree, 120 to a usual notch, so -2400 is 20 notches
        // downwards in one event.
        QWheelEvent wheel(middle, grid->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -2400),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, which is why the event can live on the stack.
        QCoreApplication::sendEvent(grid->viewport(), &wheel);
        app.pass(400);
        QCOMPARE(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
        QVERIFY(test::saveShot(app.view.grab().toImage(),
                               QStringLiteral("shell-phone-modules-owner-end-%1.png").arg(theme)));
        ModuleTile* last = sheet->tiles().last();
        // Mapped only now, because the tile's place in the viewport changed with the scroll.
        const QRect lastBox(last->mapTo(grid->viewport(), QPoint()), last->size());
        QVERIFY2(grid->viewport()->rect().contains(lastBox), qPrintable(last->item().label));
    }
};

}  // namespace

// The test class has Q_OBJECT inside a .cpp, so its moc output has to be included here for the
// meta-object to be defined.
VELLUTARA_TEST_MAIN(TestShellShots)
#include "tst_shell_shots.moc"
