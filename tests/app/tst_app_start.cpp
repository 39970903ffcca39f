// The whole App as the entry point starts it (root scope with one service client, the root
// element with its title strip, splash gate and router), driven through its real screens
// against the stand-in service.

#include "controls/otp_field.h"
#include "controls/v_button.h"
#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/cred_store.h"
#include "demo_accounts.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "labelled.h"
#include "screens/anagrafiche/clienti_screen.h"
#include "screens/auth/sign_in_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "service_fixture.h"
#include "shots.h"
#include "state/auth_provider.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "test_wait.h"
#include "vellutara_app.h"
#include "whole_app.h"
#include "widgets/credentials_prompt.h"
#include "widgets/splash_gate.h"
#include "widgets/window_title_strip.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

using AppUnderTest = test::WholeApp;

bool onDashboard(AppUnderTest& app) {
    auto* dashboard = app.page<DashboardScreen>();
    return dashboard && dashboard->isVisible() && app.page<SignInScreen>() == nullptr;
}

}  // namespace

class TestAppStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }

    // Nothing is routed before the session is known; then the sign-in page comes, under the
    // title strip and the splash, which leaves once its minimum time has passed.
    void startsSignedOutBehindTheSplash() {
        AppUnderTest app;
        QCOMPARE(app.status(), AuthStatus::loading);
        QVERIFY(!app.app->router());
        QCOMPARE(app.app->shownPage(),
                 app.app->findChild<SplashGate*>()->child()->findChildren<QWidget*>().value(0));
        QVERIFY(app.app->findChild<WindowTitleStrip*>());
        QVERIFY(app.show());
        QVERIFY(test::waitUntil([&] { return app.status() == AuthStatus::unauthenticated; }));
        QVERIFY(test::waitUntil([&] { return app.page<SignInScreen>() != nullptr; }));
        QCOMPARE(app.location(), QStringLiteral("/sign-in"));
        SplashGate* splash = app.app->splash();
        QVERIFY(!splash->isGone());
        app.pass(SplashGate::kMinimumMs + SplashGate::kFadeMs + 200);
        QVERIFY(test::waitUntil([&] {
            app.pass(100);
            return splash->isGone();
        }));
        QVERIFY(app.page<SignInScreen>()->isVisible());
    }

    // Cookies an earlier run left never sign anybody in: the first page is the sign-in page.
    void earlierCookiesDoNotSignIn() {
        QTemporaryDir cookies;
        {
            AppUnderTest first(QSize(1440, 900), cookies.path());
            QVERIFY(first.show());
            QVERIFY(test::waitUntil([&] { return first.page<SignInScreen>() != nullptr; }));
            const LoginResult result =
                test::runTask(first.container()
                                  .notifier(authProvider)
                                  .login(demo::kOfficeEmail, demo::kPassword));
            QVERIFY(std::holds_alternative<LoginOk>(result));
            QVERIFY(test::waitUntil([&] { return first.status() == AuthStatus::authenticated; }));
        }
        QVERIFY(!QDir(cookies.path()).isEmpty());
        AppUnderTest second(QSize(1440, 900), cookies.path());
        QVERIFY(second.show());
        QVERIFY(test::waitUntil([&] { return second.page<SignInScreen>() != nullptr; }));
        QCOMPARE(second.status(), AuthStatus::unauthenticated);
        QCOMPARE(second.location(), QStringLiteral("/sign-in"));
    }

    // The whole road: e-mail and password, the two-factor code typed digit by digit (the sixth
    // submits it), and the first page after sign-in. Pictures of each step are saved when
    // VELLUTARA_SHOTS names a folder.
    void signsInThroughTheRealScreens_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("desktop") << QSize(1440, 900) << QStringLiteral("desktop");
        QTest::newRow("phone") << QSize(402, 860) << QStringLiteral("phone");
    }
    void signsInThroughTheRealScreens() {
        QFETCH(QSize, size);
        QFETCH(QString, name);
        AppUnderTest app(size);
        QVERIFY(app.show());
        QVERIFY(test::waitUntil([&] { return app.page<SignInScreen>() != nullptr; }));
        app.pass(1200);
        QVERIFY(test::saveShot(app.view.grab(), QStringLiteral("app-splash-%1.png").arg(name)));
        QVERIFY(test::waitUntil([&] {
            app.pass(200);
            return app.app->splash()->isGone();
        }));

        SignInScreen* signIn = app.page<SignInScreen>();
        QVERIFY(test::saveShot(app.view.grab(), QStringLiteral("app-sign-in-%1.png").arg(name)));
        AppUnderTest::type(test::labelled<VFormField>(signIn, QStringLiteral("Email")),
                           QStringLiteral("  %1 ").arg(demo::kOwnerEmail));
        AppUnderTest::type(test::labelled<VFormField>(signIn, QStringLiteral("Password")),
                           demo::kPassword);
        QTest::mouseClick(test::labelled<VButton>(signIn, QStringLiteral("Accedi")),
                          Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return signIn->step() == SignInScreen::Step::totp; }));
        app.pass(600);
        QVERIFY(test::labelled<OtpField>(signIn, OtpField::accessibleLabel())->hasInputFocus());
        QTest::keyClicks(test::labelled<OtpField>(signIn, OtpField::accessibleLabel())->editor(),
                         QStringLiteral("24681"));
        QCOMPARE(app.status(), AuthStatus::unauthenticated);
        QVERIFY(test::saveShot(app.view.grab(), QStringLiteral("app-code-%1.png").arg(name)));
        QTest::keyClicks(test::labelled<OtpField>(signIn, OtpField::accessibleLabel())->editor(),
                         QStringLiteral("0"));

        QVERIFY(test::waitUntil([&] { return app.status() == AuthStatus::authenticated; }));
        QVERIFY(test::waitUntil([&] {
            app.pass(100);
            return onDashboard(app);
        }));
        QCOMPARE(app.location(), QStringLiteral("/"));
        app.pass(600);
        QVERIFY(test::saveShot(app.view.grab(), QStringLiteral("app-first-page-%1.png").arg(name)));
    }

    // A page asked for while signed out is where the sign-in leads.
    void theRequestedPageFollowsTheSignIn() {
        AppUnderTest app;
        QVERIFY(app.show());
        QVERIFY(test::waitUntil([&] { return app.page<SignInScreen>() != nullptr; }));
        app.app->router()->go(QStringLiteral("/clienti?openId=4"));
        QVERIFY(test::waitUntil([&] {
            app.pass(100);
            return app.location() == QStringLiteral("/sign-in?redirect=%2Fclienti%3FopenId%3D4");
        }));
        SignInScreen* signIn = app.page<SignInScreen>();
        // The page asked for with the redirect replaces the first one once it has left.
        QVERIFY(test::waitUntil([&] {
            app.pass(100);
            return (signIn = app.page<SignInScreen>()) != nullptr;
        }));
        AppUnderTest::type(test::labelled<VFormField>(signIn, QStringLiteral("Email")),
                           demo::kOfficeEmail);
        AppUnderTest::type(test::labelled<VFormField>(signIn, QStringLiteral("Password")),
                           demo::kPassword);
        QTest::mouseClick(test::labelled<VButton>(signIn, QStringLiteral("Accedi")),
                          Qt::LeftButton);
        const bool arrived = test::waitUntil([&] {
            app.pass(100);
            return app.location() == QStringLiteral("/clienti?openId=4");
        });
        QVERIFY2(arrived, qPrintable(app.location()));
        QVERIFY(test::waitUntil([&] {
            app.pass(100);
            auto* page = app.page<ClientiScreen>();
            return page && page->isVisible() && app.page<SignInScreen>() == nullptr;
        }));
        // Nothing was saved on this computer: the root's prompt offers to keep what was typed.
        auto* prompt = app.app->findChild<CredentialsPrompt*>();
        QVERIFY(prompt);
        QVERIFY(test::waitUntil([&] {
            app.pass(100);
            return prompt->shownPair().has_value();
        }));
        QCOMPARE(prompt->shownPair()->email, demo::kOfficeEmail);
    }

    // Theme mode "system" follows the desktop turning dark while the App runs; a chosen mode
    // does not.
    void systemModeFollowsTheDesktop() {
        const QPalette original = QGuiApplication::palette();
        QPalette light = original;
        light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
        QApplication::setPalette(light);
        AppUnderTest app;
        QVERIFY(app.show());
        QVERIFY(test::waitUntil([&] { return app.page<SignInScreen>() != nullptr; }));
        QVERIFY(!app.app->tokens().isDark);

        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x22));
        QApplication::setPalette(dark);
        QVERIFY(test::waitUntil([&] { return app.app->tokens().isDark; }));

        app.container().notifier(themeModeProvider).set(ThemeMode::Light);
        QVERIFY(test::waitUntil([&] { return !app.app->tokens().isDark; }));
        QApplication::setPalette(light);
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
        QVERIFY(!app.app->tokens().isDark);
        QApplication::setPalette(original);
    }
};

VELLUTARA_TEST_MAIN(TestAppStart)
#include "tst_app_start.moc"
