#pragma once

// What every widget suite over the stand-in service shares: the service, one real ApiClient
// given to a themed window's root provider scope as the App gives it, the manual clock for the
// fixture's life, signing in, the event-loop turns the tests take and the requests received.
// Each suite's fixture derives from it and lays out its own page.

#include "controls/v_dialog.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "service_fixture.h"
#include "state/auth_provider.h"
#include "test_wait.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace vellutara::test {

class StandInApp {
public:
    static constexpr int kFrame = kit::AnimationDriver::kFrameIntervalMs;
    static QString password() { return QStringLiteral("Cantiere2026!"); }

    StandInApp() { kit::AnimationDriver::instance().setManualClock(true); }
    ~StandInApp() {
        // The window and its providers go before the client they use.
        scope.reset();
        client.reset();
        kit::AnimationDriver::instance().setManualClock(false);
    }
    StandInApp(const StandInApp&) = delete;
    StandInApp& operator=(const StandInApp&) = delete;

    kit::ProviderContainer& container() { return kit::ProviderScope::of(scope.get()); }
    AuthController& auth() { return container().notifier(authProvider); }

    // Signs in with the password alone, or with the code when the account asks for one.
    bool signIn(const QString& email, const QString& code = QString()) {
        const LoginResult result = runTask(auth().login(email, password()));
        if (const auto* totp = std::get_if<LoginTotp>(&result))
            return std::holds_alternative<LoginOk>(
                runTask(auth().loginTotp(totp->pendingId, code, false)));
        return std::holds_alternative<LoginOk>(result);
    }

    void settle() {
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // The manual clock moved on, and what it started given its turn.
    void advance(int ms) {
        kit::AnimationDriver::instance().advance(ms);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Entries, fades and springs played to their end.
    void playOut() {
        for (int step = 0; step < 60; ++step) advance(kFrame);
    }

    VDialogRoute* openDialog() const {
        for (VDialogRoute* route : scope->findChildren<VDialogRoute*>()) {
            if (route->isOpen())
                return route;
        }
        return nullptr;
    }

    QList<service::ReceivedRequest> sent(const QString& method, const QString& path) const {
        QList<service::ReceivedRequest> matching;
        for (const auto& request : service.received()) {
            if (request.method == method && request.path == path)
                matching << request;
        }
        return matching;
    }

    ServiceFixture service;
    QTemporaryDir folder;
    // How long the client waits for an answer; a test of a service that hangs shortens it.
    int receiveTimeoutMs = ApiClientConfig().receiveTimeoutMs;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<VThemeScope> scope;

protected:
    // The one client, and the window's root scope in `tokens` with the client among its
    // providers.
    void makeWindow(const VTokens& tokens, std::vector<kit::Override> overrides = {}) {
        ApiClientConfig config;
        config.baseUrl = service.baseUrl();
        config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
        config.receiveTimeoutMs = receiveTimeoutMs;
        client = std::make_unique<ApiClient>(config);
        scope = std::make_unique<VThemeScope>(tokens);
        overrides.push_back(apiClientProvider.overrideWithValue(client.get()));
        kit::ProviderScope::installRoot(scope.get(), std::move(overrides));
    }
};

}  // namespace vellutara::test
