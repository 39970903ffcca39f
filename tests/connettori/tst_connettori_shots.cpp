// The connectors page in the whole App, signed in as the demo owner, light and dark, desktop
// and phone, scrolled to each of its engine sections: every section comes up drawn in its
// theme, and its pictures are kept when VELLUTARA_SHOTS names a folder.

#include "controls/form_blocks.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "kit/router.h"
#include "labelled.h"
#include "screens/connettori/chat_engine_settings.h"
#include "screens/connettori/connettori_screen.h"
#include "screens/connettori/engine_section.h"
#include "shots.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QScrollArea>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

// Each data row runs the whole path afresh: build an app, sign in, set the theme, open the page,
// take three section shots, then start a sign-in and take a fourth.
class TestConnettoriShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // The driver is one shared instance, so cleanup has to turn the manual clock off again or the
    // setting would outlive the row.
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void page_data() { test::addThemeRows(); }
    void page() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        test::WholeApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        app.app->router()->go(QStringLiteral("/connettori"));
        ConnettoriScreen* screen = nullptr;
        // The page may not exist yet on early passes, so the pointer is looked up again each time
        // and tested before use. Waiting for both installations and the limits keeps the shots
        // from catching a half-loaded page.
        QVERIFY(app.passUntil([&] {
            screen = app.page<ConnettoriScreen>();
            return screen && screen->chatEngine()->isVisible() &&
                   screen->claudeCode()->installation(11) &&
                   screen->antigravity()->installation(13) &&
                   screen->claudeCode()->limits()->isVisible();
        }));
        auto* scroll = screen->findChild<QScrollArea*>();
        QVERIFY(scroll);
        const QString suffix =
            QStringLiteral("%1-%2").arg(phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
                                        dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const struct {
            QWidget* section;
            const char* name;
        } stops[] = {{screen->chatEngine(), "motore"},
                     {screen->claudeCode(), "claude-code"},
                     {screen->antigravity(), "antigravity"}};
        // Scrolling comes first, then 600 on the app's clock, then the grab, so the picture shows
        // the page after it has moved.
        for (const auto& stop : stops) {
            scroll->ensureWidgetVisible(stop.section, 0, 0);
            app.pass(600);
            const QImage shot = app.view.grab().toImage();
            // A section can be taller than the window, above all on the phone. Cutting its area to
            // the view keeps the blank check inside the grabbed picture.
            QRect area = test::placeIn(stop.section, &app.view).intersected(app.view.rect());
            VERIFY_SHOT(test::themeFault(shot, dark));
            VERIFY_SHOT(test::blankFault(shot, area));
            // The phone row in dark gives connettori-motore-phone-dark.png for the first stop, so
            // rows and stops never overwrite one another.
            QVERIFY(test::saveShot(
                shot,
                QStringLiteral("connettori-%1-%2.png").arg(QLatin1String(stop.name), suffix)));
        }

        // A sign-in waiting for its code.
        Installation* panel = screen->antigravity()->installation(13);
        // The button is found by its caption, so changing that text in the panel makes this lookup
        // fail.
        VButton* start = test::labelled<VButton>(panel, QStringLiteral("Accedi con Google"));
        QVERIFY(start);
        start->activate();
        // The pending attempt may arrive after the click, and the box looked up below belongs to
        // it, so the test waits for it first.
        QVERIFY(app.passUntil([&] { return panel->pending().has_value(); }));
        app.pass(600);
        QWidget* box = panel->findChild<QWidget*>(QStringLiteral("installazione-accesso"));
        QVERIFY(box);
        // The vertical margin of 40 keeps some of the surrounding panel in view around the box.
        scroll->ensureWidgetVisible(box, 0, 40);
        app.pass(600);
        const QImage shot = app.view.grab().toImage();
        VERIFY_SHOT(test::themeFault(shot, dark));
        VERIFY_SHOT(
            test::blankFault(shot, test::placeIn(box, &app.view).intersected(app.view.rect())));
        QVERIFY(test::saveShot(shot, QStringLiteral("connettori-accesso-%1.png").arg(suffix)));
    }
};

VELLUTARA_TEST_MAIN(TestConnettoriShots)
#include "tst_connettori_shots.moc"
