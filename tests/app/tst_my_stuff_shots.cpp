// The page "Le mie cose" in the whole App over the stand-in service: the demo user's pending
// notifications, drafts and locks, and the empty state of a user with nothing pending, light
// and dark, at desktop and phone width; pictures are kept when VELLUTARA_SHOTS names a folder.

#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "kit/router.h"
#include "layout/app_shell.h"
#include "screens/my_stuff/my_stuff_screen.h"
#include "shots.h"
#include "state/auth_provider.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "test_wait.h"
#include "whole_app.h"
#include "widgets/splash_gate.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// Holds one App for one data row. start() comes first, since it signs in and opens the page;
// shoot() may then run several times, each run replacing `shot`.
class MyStuffShotsApp : public test::WholeApp {
public:
    explicit MyStuffShotsApp(QSize size) : WholeApp(size) {}

    // Signs `email` in (with the demo code when asked for one) and opens "/my-stuff".
    bool start(const QString& email) {
        if (!signInPastSplash(email, demo::kTotpCode))
            return false;
        app->router()->go(QStringLiteral("/my-stuff"));
        // The page is looked up afresh on each try, because it may not exist until the route has
        // switched. Any body state other than content or empty keeps the wait going.
        return passUntil([&] {
            MyStuffScreen* screen = page<MyStuffScreen>();
            return screen && screen->isVisible() &&
                   (screen->body()->shown() == StatusViewBase::Shown::content ||
                    screen->body()->shown() == StatusViewBase::Shown::empty);
        });
    }

    bool shoot(const QString& name) {
        // Time passes before the grab, so that movement begun by opening or scrolling the page can
        // settle first.
        pass(1500);
        shot = view.grab().toImage();
        return test::saveShot(shot, name);
    }

    QImage shot;
};

}  // namespace

class TestMyStuffShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // The driver is one shared instance, so cleanup() must hand its clock back. QtTest runs both
    // around each data row, even when a check in the row fails.
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void page_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        // Two themes, two sizes and two accounts give eight rows. At 402 wide and dark, `look` is
        // "phone-dark", so the owner's row is "demo phone-dark" and its picture
        // "my-stuff-phone-dark".
        for (const bool dark : {false, true}) {
            for (const QSize size : {QSize(1440, 900), QSize(402, 860)}) {
                const QString look = QStringLiteral("%1-%2")
                                         .arg(size.width() < 600 ? u"phone" : u"desktop")
                                         .arg(dark ? u"dark" : u"light");
                QTest::newRow(qPrintable(QStringLiteral("demo ") + look))
                    << demo::kOwnerEmail << QStringLiteral("my-stuff-") + look << dark << size;
                QTest::newRow(qPrintable(QStringLiteral("empty ") + look))
                    << demo::kOfficeEmail << QStringLiteral("my-stuff-empty-") + look << dark
                    << size;
            }
        }
    }

    void page() {
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        MyStuffShotsApp app(size);
        // Set before signing in, so the page is first built in the theme under test.
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        QVERIFY(app.start(email));
        MyStuffScreen* screen = app.page<MyStuffScreen>();
        // The expected state hangs on the address alone, so an account added to page_data() must
        // fit this prefix rule.
        const bool empty = email.startsWith(u"ufficio");
        // start() accepts either state; this check tells which one the account must have.
        QCOMPARE(screen->body()->shown(),
                 empty ? StatusViewBase::Shown::empty : StatusViewBase::Shown::content);
        if (!empty) {
            // The demo user's three sections, each inside the page's width.
            const QList<VSection*> sections = screen->findChildren<VSection*>();
            QCOMPARE(sections.size(), 3);
            for (VSection* section : sections) {
                QVERIFY(section->width() <= screen->width());
                // The division is whole: in a screen 401 wide, sections of 201 to 401 pass.
                QVERIFY(section->width() > screen->width() / 2);
            }
        }
        QVERIFY(app.shoot(name + QStringLiteral(".png")));
        // Both checks need a picture already taken by shoot(); this one reads `app.shot`, not the
        // live window.
        VERIFY_SHOT(test::themeFault(app.shot, dark));
        VERIFY_SHOT(test::blankFault(app.shot, test::placeIn(screen, &app.view)));
        if (!empty) {
            // The foot of the page: the locks, scrolled to by the wheel.
            QScrollArea* scroll = screen->findChild<QScrollArea*>();
            QVERIFY(scroll);
            QWidget* viewport = scroll->viewport();
            const QPoint middle = viewport->rect().center();
            // With no pixel delta, the angle counts: -2400 is 20 wheel notches of 120, downwards.
            // The scroll bar stops at its maximum, so any surplus is lost.
            QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, -2400),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
            const QScrollBar* bar = scroll->verticalScrollBar();
            // Compared straight after the event, so the scroll must be finished within its
            // handling.
            QCOMPARE(bar->value(), bar->maximum());
            // This overwrites `app.shot`, which is why the theme and blank checks come before it.
            QVERIFY(app.shoot(name + QStringLiteral("-end.png")));
        }
    }
};

VELLUTARA_TEST_MAIN(TestMyStuffShots)
#include "tst_my_stuff_shots.moc"
