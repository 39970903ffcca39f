#pragma once

// The fixture of the address and recipients suites: a shown window holding a column for the
// controls under test in one provider scope, as the App starts it, over the stand-in service
// with one real ApiClient (signed in as the demo office user), on the manual clock.

#include "core/api_client.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "pointer_window.h"
#include "service_fixture.h"
#include "state/api_client_provider.h"
#include "state/auth_provider.h"
#include "test_wait.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace vellutara::test {

class RegistryWindow {
public:
    static constexpr int kFrame = kit::AnimationDriver::kFrameIntervalMs;

    RegistryWindow() { kit::AnimationDriver::instance().setManualClock(true); }
    ~RegistryWindow() {
        scope.reset();
        kit::AnimationDriver::instance().setManualClock(false);
    }

    // Shows the window and signs in; false when either did not happen.
    bool start(std::vector<kit::Override> overrides = {}, QSize size = QSize(760, 640),
               const VTokens& tokens = VTokens::light()) {
        ApiClientConfig config;
        config.baseUrl = service.baseUrl();
        config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
        client = std::make_unique<ApiClient>(config);
        scope = std::make_unique<VThemeScope>(tokens);
        overrides.push_back(apiClientProvider.overrideWithValue(client.get()));
        kit::ProviderScope::installRoot(scope.get(), std::move(overrides));
        page = new PointerPage;
        column = new QVBoxLayout(page);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        column->addStretch(1);
        scope->setChild(page);
        applyToolkitTheme(scope.get(), buildToolkitTheme(tokens));
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        if (!QTest::qWaitForWindowActive(scope.get()))
            return false;
        const LoginResult result = runTask(
            container()
                .notifier(authProvider)
                .login(QStringLiteral("ufficio@vellutara.it"), QStringLiteral("Cantiere2026!")));
        service.clearReceived();
        settle();
        return std::holds_alternative<LoginOk>(result);
    }

    // Appended to the column, stretched to its width.
    template <class Widget>
    Widget* add(Widget* widget) {
        column->insertWidget(column->count() - 1, widget);
        settle();
        return widget;
    }

    kit::ProviderContainer& container() { return kit::ProviderScope::of(scope.get()); }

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
    // A popover's spring played to its end.
    void playOut() {
        for (int step = 0; step < 60; ++step) advance(kFrame);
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
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<VThemeScope> scope;
    PointerPage* page = nullptr;
    QVBoxLayout* column = nullptr;
};

}  // namespace vellutara::test
