#pragma once

// The fixture of the sign-in page suites: the stand-in app with a fake of the saved
// credentials, and a shown window whose router holds the two sign-in pages and two plain
// destinations, in one provider scope as the App starts it.

#include "core/aurora.h"
#include "core/theme.h"
#include "kit/router.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/sign_in_screen.h"
#include "stand_in_app.h"
#include "state/auth_provider.h"
#include "state/saved_credentials.h"

#include <QLabel>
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

class AuthApp : public StandInApp {
public:
    // Shows the window at `location`; false when it did not become active.
    // With `aurora`, the page lies over the App's aurora background, as in the window.
    bool start(const QString& location, QSize size = QSize(800, 900),
               const VTokens& tokens = VTokens::light(), bool aurora = false) {
        makeWindow(tokens, {savedCredentialsProvider.overrideWithValue(saved)});
        router = new kit::Router(routes(), location);
        if (aurora)
            scope->setChild(new AuroraBackground(router));
        else
            scope->setChild(router);
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        auth().bootstrap();
        if (!QTest::qWaitForWindowActive(scope.get()))
            return false;
        settle();
        return true;
    }

    AuthStatus status() { return container().read(authProvider).status(); }
    std::optional<CredPair> pendingSave() { return container().read(pendingCredSaveProvider); }

    // Page transitions run to their end, and what they queued is delivered.
    void settle() { test::settle(600, 3); }

    template <class Page>
    Page* page() {
        const QList<Page*> pages = router->findChildren<Page*>();
        return pages.size() == 1 ? pages.first() : nullptr;
    }
    SignInScreen* signIn() { return page<SignInScreen>(); }
    ForgotPasswordScreen* reset() { return page<ForgotPasswordScreen>(); }

    std::shared_ptr<FakeSavedCredentials> saved = std::make_shared<FakeSavedCredentials>();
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
