#pragma once

// The whole App as the entry point starts it, for tests: the stand-in service, one real
// ApiClient in a root provider scope, the fake platform channels, the saved credentials in a
// scratch folder, and the root element with its title strip, splash gate, router and shells.

#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/cred_store.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/app_shell.h"
#include "service_fixture.h"
#include "state/auth_provider.h"
#include "test_wait.h"
#include "vellutara_app.h"
#include "widgets/splash_gate.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vellutara::test {

class WholeApp {
public:
    explicit WholeApp(QSize size = QSize(1440, 900), QString cookieFolder = {},
                      int receiveTimeoutMs = ApiClientConfig().receiveTimeoutMs)
        : credentials(folder.filePath(QStringLiteral("support")), QStringLiteral("macchina")) {
        ApiClientConfig config;
        config.baseUrl = service.baseUrl();
        config.receiveTimeoutMs = receiveTimeoutMs;
        config.cookieFolder =
            cookieFolder.isEmpty() ? folder.filePath(QStringLiteral("cookies")) : cookieFolder;
        client = std::make_unique<ApiClient>(config);
        view.setLayout(new QVBoxLayout);
        view.layout()->setContentsMargins(0, 0, 0, 0);
        kit::ProviderScope::installRoot(&view, {apiClientProvider.overrideWithValue(client.get())});
        app = new VellutaraApp(&view);
        view.layout()->addWidget(app);
        view.resize(size);
    }

    bool show() {
        view.show();
        view.activateWindow();
        return QTest::qWaitForWindowActive(&view);
    }

    // Shown, signed in through the session (with `code` when the account asks for one) and past
    // the splash, with the first signed-in page on show.
    bool signInPastSplash(const QString& email, const QString& code = QString()) {
        if (!signIn(email, code))
            return false;
        // The splash gate fades away over the first signed-in page.
        pass(SplashGate::kMinimumMs + SplashGate::kFadeMs + 500);
        return true;
    }

    // As signInPastSplash, while the splash may still be on show over the first page.
    bool signIn(const QString& email, const QString& code = QString()) {
        if (!show())
            return false;
        auto& auth = container().notifier(authProvider);
        const LoginResult result = runTask(auth.login(email, QStringLiteral("Cantiere2026!")));
        if (const auto* totp = std::get_if<LoginTotp>(&result)) {
            if (!std::holds_alternative<LoginOk>(
                    runTask(auth.loginTotp(totp->pendingId, code, false))))
                return false;
        } else if (!std::holds_alternative<LoginOk>(result)) {
            return false;
        }
        return passUntil(
            [&] { return shell() && shell()->page() && shell()->page()->isVisible(); });
    }

    kit::ProviderContainer& container() { return kit::ProviderScope::of(&view); }
    AuthStatus status() { return container().read(authProvider).status(); }
    QString location() const { return app->router() ? app->router()->location() : QString(); }

    // Time passes on the App's clock frame by frame, with what each frame queued delivered.
    void pass(int ms) {
        for (int elapsed = 0; elapsed < ms; elapsed += kit::AnimationDriver::kFrameIntervalMs) {
            kit::AnimationDriver::instance().advance(kit::AnimationDriver::kFrameIntervalMs);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Passes time until `condition` holds, within the usual bound.
    template <class Condition>
    bool passUntil(Condition condition) {
        return waitUntil([&] {
            pass(50);
            return bool(condition());
        });
    }

    // The one page of that kind on show, or null.
    template <class Page>
    Page* page() {
        if (!app->router())
            return nullptr;
        const QList<Page*> pages = app->router()->findChildren<Page*>();
        return pages.size() == 1 ? pages.first() : nullptr;
    }
    AppShell* shell() const {
        return app->router() ? app->router()->findChild<AppShell*>() : nullptr;
    }

    static void type(VFormField* field, const QString& text) {
        QWidget* editor = field->field()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, text);
    }

    FakePlatform platform;
    ServiceFixture service;
    QTemporaryDir folder;
    CredStore::Redirect credentials;
    std::unique_ptr<ApiClient> client;
    QWidget view;
    VellutaraApp* app = nullptr;
};

}  // namespace vellutara::test
