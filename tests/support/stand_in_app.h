#pragma once

// What every suite over the stand-in service shares: the service, one real ApiClient given to
// a window's root provider scope as the App gives it, the manual clock for the fixture's life,
// signing in with a demo account, the event-loop turns the tests take, the dialog on show and
// the requests received. Each suite's fixture derives from it and lays out its own window:
// a themed scope (makeWindow), or a root of its own (makeClient and installRoot).

#include "controls/v_dialog.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "dialogs.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "service_fixture.h"
#include "service_session.h"
#include "state/auth_provider.h"
#include "test_wait.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace vellutara::test {

class StandInApp {
public:
    static constexpr int kFrame = kit::AnimationDriver::kFrameIntervalMs;

    StandInApp() { kit::AnimationDriver::instance().setManualClock(true); }
    ~StandInApp() {
        // The window and its providers go before the client they use.
        scope.reset();
        client.reset();
        kit::AnimationDriver::instance().setManualClock(false);
    }
    StandInApp(const StandInApp&) = delete;
    StandInApp& operator=(const StandInApp&) = delete;

    kit::ProviderContainer& container() { return kit::ProviderScope::of(root_); }
    AuthController& auth() { return container().notifier(authProvider); }

    // Signs in with the password alone, or with the code when the account asks for one.
    bool signIn(const QString& email, const QString& code = QString()) {
        const LoginResult result = runTask(auth().login(email, demo::kPassword));
        if (const auto* totp = std::get_if<LoginTotp>(&result))
            return std::holds_alternative<LoginOk>(
                runTask(auth().loginTotp(totp->pendingId, code, false)));
        return std::holds_alternative<LoginOk>(result);
    }

    void settle() { test::settle(); }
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

    // Dialogs sit on the window's overlay layer, outside the scope's host when that is not the
    // window.
    VDialogRoute* openDialog() const { return test::openDialog(root_->window()); }

    // The requests received on `path`, with `method` when one is named.
    QList<service::ReceivedRequest> sent(const QString& method, const QString& path) const {
        QList<service::ReceivedRequest> matching;
        for (const auto& request : service.received()) {
            if ((method.isEmpty() || request.method == method) && request.path == path)
                matching << request;
        }
        return matching;
    }
    QList<service::ReceivedRequest> sent(const QString& path) const { return sent({}, path); }
    // The body of the last request on `path`.
    service::Json lastBody(const QString& path) const {
        return service::Json::parse(sent(path).last().body.toStdString());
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
        makeClient();
        scope = std::make_unique<VThemeScope>(tokens);
        installRoot(scope.get(), std::move(overrides));
    }
    // The one client, keeping its cookies in `cookieFolder` (a scratch folder when empty).
    void makeClient(const QString& cookieFolder = {}) {
        client = clientOf(
            service,
            cookieFolder.isEmpty() ? folder.filePath(QStringLiteral("cookies")) : cookieFolder,
            receiveTimeoutMs);
    }
    // `root` becomes the window's root provider scope, with the client among its providers.
    void installRoot(QWidget* root, std::vector<kit::Override> overrides = {}) {
        root_ = root;
        overrides.push_back(apiClientProvider.overrideWithValue(client.get()));
        kit::ProviderScope::installRoot(root, std::move(overrides));
    }

private:
    QWidget* root_ = nullptr;
};

}  // namespace vellutara::test
