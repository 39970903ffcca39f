#pragma once

// The fixture of the sign-in page suites: the stand-in service, one real ApiClient, a fake of
// the saved credentials, and a shown window whose router holds the two sign-in pages and two
// plain destinations, in one provider scope as the App starts it.

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/aurora.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/sign_in_screen.h"
#include "service_fixture.h"
#include "state/auth_provider.h"
#include "state/saved_credentials.h"
#include "test_wait.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace vellutara::test {

// The saved credentials in memory: what a test stored, and what the page asked of them.
class FakeSavedCredentials : public SavedCredentials {
public:
    std::optional<CredPair> pair;
    bool never = false;
    int loads = 0;
    int clears = 0;

    QCoro::Task<std::optional<CredPair>> load() override {
        ++loads;
        co_return pair;
    }
    QCoro::Task<> clear() override {
        ++clears;
        pair.reset();
        co_return;
    }
    QCoro::Task<bool> neverAsk() override { co_return never; }
};

class AuthApp {
public:
    static QString password() { return QStringLiteral("Cantiere2026!"); }

    AuthApp() { kit::AnimationDriver::instance().setManualClock(true); }

    // Shows the window at `location`; false when it did not become active.
    // With `aurora`, the page lies over the App's aurora background, as in the window.
    bool start(const QString& location, QSize size = QSize(800, 900),
               const VTokens& tokens = VTokens::light(), bool aurora = false) {
        ApiClientConfig config;
        config.baseUrl = service.baseUrl();
        config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
        config.receiveTimeoutMs = receiveTimeoutMs;
        client = std::make_unique<ApiClient>(config);
        scope = std::make_unique<VThemeScope>(tokens);
        kit::ProviderScope::installRoot(scope.get(),
                                        {apiClientProvider.overrideWithValue(client.get()),
                                         savedCredentialsProvider.overrideWithValue(saved)});
        router = new kit::Router(routes(), location);
        if (aurora)
            scope->setChild(new AuroraBackground(router));
        else
            scope->setChild(router);
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        container().notifier(authProvider).bootstrap();
        if (!QTest::qWaitForWindowActive(scope.get()))
            return false;
        settle();
        return true;
    }

    kit::ProviderContainer& container() { return kit::ProviderScope::of(scope.get()); }
    AuthStatus status() { return container().read(authProvider).status(); }
    std::optional<CredPair> pendingSave() { return container().read(pendingCredSaveProvider); }

    // Page transitions run to their end, and what they queued is delivered.
    void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            kit::AnimationDriver::instance().advance(600);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    template <class Page>
    Page* page() {
        const QList<Page*> pages = router->findChildren<Page*>();
        return pages.size() == 1 ? pages.first() : nullptr;
    }
    SignInScreen* signIn() { return page<SignInScreen>(); }
    ForgotPasswordScreen* reset() { return page<ForgotPasswordScreen>(); }

    QList<service::ReceivedRequest> sent(const QString& path) const {
        QList<service::ReceivedRequest> matching;
        for (const auto& request : service.received()) {
            if (request.path == path)
                matching << request;
        }
        return matching;
    }
    Json lastBody(const QString& path) const {
        return Json::parse(sent(path).last().body.toStdString());
    }

    // Shortened by tests of an answer that never comes.
    int receiveTimeoutMs = ApiClientConfig().receiveTimeoutMs;
    ServiceFixture service;
    QTemporaryDir folder;
    std::unique_ptr<ApiClient> client;
    std::shared_ptr<FakeSavedCredentials> saved = std::make_shared<FakeSavedCredentials>();
    std::unique_ptr<VThemeScope> scope;
    kit::Router* router = nullptr;

private:
    static kit::RouteTable routes() {
        auto plain = [](const QString& text) {
            return [text](const kit::RouteState&) -> QWidget* {
                return new QLabel(text);
            };
        };
        return {
            kit::Route{QStringLiteral("/sign-in"),
                       [](const kit::RouteState& state) -> QWidget* {
                           return new SignInScreen(state.queryValue(QStringLiteral("redirect")));
                       }},
            kit::Route{QStringLiteral("/forgot-password"),
                       [](const kit::RouteState&) -> QWidget* {
                           return new ForgotPasswordScreen;
                       }},
            kit::Route{QStringLiteral("/"), plain(QStringLiteral("Dashboard"))},
            kit::Route{QStringLiteral("/clienti"), plain(QStringLiteral("Clienti"))},
        };
    }
};

}  // namespace vellutara::test
