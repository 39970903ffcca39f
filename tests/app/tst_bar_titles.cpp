// The page titles of the top bar through the whole App, signed in as the demo owner with every
// chip on show: at the default window (1440 × 900) every page's title is drawn whole, the chips
// giving up their room first; a narrow window cuts the title only once no chip is left beside
// it. Pictures of the bar on a long title, desktop and phone, light and dark.

#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "frame_checks.h"
#include "layout/nav_items.h"
#include "layout/top_bar.h"
#include "layout/top_bar_chips.h"
#include "shots.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

// Named, not unnamed: the test class's lambdas hold this type.
namespace bartitles {

class BarTitlesApp : public test::WholeApp {
public:
    explicit BarTitlesApp(QSize size) : WholeApp(size) {}

    bool start() { return signInPastSplash(demo::kOwnerEmail, demo::kTotpCode); }

    BarTitle* title() const { return shell()->topBar()->findChild<BarTitle*>(); }

    // On `route`, with the bar showing a title and every chip that comes for the account.
    bool openPage(const QString& route) {
        app->router()->go(route);
        const bool titled = passUntil([&] {
            return shell()->topBar()->showsTitle() && !title()->shownLines().isEmpty() &&
                   shell()->topBar()->chipRow()->googleDrive()->isVisible();
        });
        pass(600);
        return titled;
    }
};

}  // namespace bartitles

using bartitles::BarTitlesApp;

class TestBarTitles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // Every page the sidebar leads to, one window: the drawn line is the whole title.
    void wholeAtTheDefaultWidth() {
        BarTitlesApp app(QSize(1440, 900));
        QVERIFY(app.start());
        QVERIFY(!app.shell()->isPhoneLayout());
        int seen = 0;
        for (const NavItem& item : navItems) {
            QVERIFY2(app.openPage(item.route), qPrintable(item.route));
            BarTitle* title = app.title();
            QCOMPARE(title->shownLines().first(), title->text());
            VERIFY_SHOT(test::topBarTitleFault(app.shell(), item.route));
            ++seen;
        }
        QCOMPARE(seen, int(navItems.size()));
    }

    // Narrower windows: the title stays whole while chips are left to give way, and once it is
    // cut no chip is drawn beside it.
    void chipsGiveWayFirst_data() {
        QTest::addColumn<int>("width");
        for (const int width : {1440, 1280, 1100, 1000, 900}) QTest::addRow("%d", width) << width;
    }
    void chipsGiveWayFirst() {
        QFETCH(int, width);
        BarTitlesApp app(QSize(width, 900));
        QVERIFY(app.start());
        QVERIFY(app.openPage(QStringLiteral("/fatture-acquisto")));
        VERIFY_SHOT(test::topBarTitleFault(app.shell(), QStringLiteral("/fatture-acquisto")));
        if (width >= 1280)
            QCOMPARE(app.title()->shownLines().first(), app.title()->text());
    }

    void pictures_data() { test::addThemeRows(); }
    void pictures() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        BarTitlesApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/fatture"));
        QVERIFY(app.passUntil([&] { return app.location().startsWith(u"/fatture"); }));
        app.pass(1500);
        const QImage shot = app.view.grab().toImage();
        QVERIFY(test::saveShot(
            shot, QStringLiteral("bar-titles-") +
                      QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') +
                      QStringLiteral(".png")));
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(test::topBarTitleFault(app.shell(), QStringLiteral("/fatture")));
        if (!phone)
            QCOMPARE(app.title()->shownLines().first(), QStringLiteral("Fatture di Vendita"));
    }
};

VELLUTARA_TEST_MAIN(TestBarTitles)
#include "tst_bar_titles.moc"
