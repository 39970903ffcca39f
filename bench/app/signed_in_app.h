#pragma once

// What the whole-App benchmarks share: waiting on the real event loop, and the App in process
// over the stand-in service, signed in as the office user with its shell on show.

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/cred_store.h"
#include "fake_channels.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/app_shell.h"
#include "service_fixture.h"
#include "state/auth_provider.h"
#include "vellutara_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace vellutara::bench {

// Turns the event loop until `done`, or gives false after `waitMs`.
template <class Done>
bool until(Done done, qint64 waitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > waitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void settle(qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct SignedInApp {
    test::FakePlatform platform;
    test::ServiceFixture service;
    QTemporaryDir folder;
    CredStore::Redirect credentials{folder.filePath(QStringLiteral("support")),
                                    QStringLiteral("banco")};
    std::unique_ptr<ApiClient> client;
    QWidget view;
    VellutaraApp* app = nullptr;
    // Another stand-in to sign in to instead of the one in process, when set before `start`.
    QUrl serviceUrl;

    // Signed in at 1440 × 900; false when the shell did not come up in `waitMs`.
    bool start(qint64 waitMs = 10000) {
        ApiClientConfig config;
        config.baseUrl = serviceUrl.isValid() ? serviceUrl : service.baseUrl();
        config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
        client = std::make_unique<ApiClient>(config);
        view.setLayout(new QVBoxLayout);
        view.layout()->setContentsMargins(0, 0, 0, 0);
        kit::ProviderScope::installRoot(&view, {apiClientProvider.overrideWithValue(client.get())});
        app = new VellutaraApp(&view);
        view.layout()->addWidget(app);
        view.resize(1440, 900);
        view.show();
        if (!until([&] { return app->router() != nullptr; }, waitMs))
            return false;
        bool done = false;
        auto login = [&]() -> QCoro::Task<> {
            QCoro::Task<LoginResult> task =
                kit::ProviderScope::of(&view)
                    .notifier(authProvider)
                    .login(QStringLiteral("ufficio@vellutara.it"), QStringLiteral("Cantiere2026!"));
            co_await std::move(task);
            done = true;
        };
        QCoro::Task<> signingIn = login();
        return until([&] { return done && shell() && shell()->page(); }, waitMs);
    }

    AppShell* shell() const {
        return app->router() ? app->router()->findChild<AppShell*>() : nullptr;
    }
};

}  // namespace vellutara::bench
