#pragma once

// The fixture of the custom module suites: the stand-in service, one real ApiClient, and a
// shown window with the aurora under a router whose pages are "/" and "/moduli/:id", in one
// provider scope as the App starts it, on the manual clock.

#include "core/api_client.h"
#include "core/aurora.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/module_scaffold.h"
#include "screens/moduli/modulo_screen.h"
#include "service_fixture.h"
#include "state/api_client_provider.h"
#include "state/auth_provider.h"
#include "test_wait.h"
#include "widgets/status_view.h"
#include "widgets/toast.h"
#include "widgets/v_dialog.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vellutara::test {

class ModuloApp {
public:
    static constexpr int kFrame = kit::AnimationDriver::kFrameIntervalMs;
    // The demo user whose first company, "edil-ferri", has modules 11 and 12.
    static QString demoUser() { return QStringLiteral("demo@vellutara.it"); }
    static QString demoCode() { return QStringLiteral("246810"); }

    ModuloApp() { kit::AnimationDriver::instance().setManualClock(true); }
    ~ModuloApp() {
        scope.reset();
        kit::AnimationDriver::instance().setManualClock(false);
    }

    // Shows the window at "/"; false when it did not become active.
    bool start(QSize size = QSize(1100, 760), const VTokens& tokens = VTokens::light()) {
        ApiClientConfig config;
        config.baseUrl = service.baseUrl();
        config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
        client = std::make_unique<ApiClient>(config);
        scope = std::make_unique<VThemeScope>(tokens);
        kit::ProviderScope::installRoot(scope.get(),
                                        {apiClientProvider.overrideWithValue(client.get())});
        auto* area = new QWidget;
        auto* column = new QVBoxLayout(area);
        const int margin = size.width() < 600 ? 10 : 24;
        column->setContentsMargins(margin, margin, margin, margin);
        kit::RouteTable table;
        table.push_back(kit::Route{.pattern = QStringLiteral("/"),
                                   .build = [](const kit::RouteState&) -> QWidget* {
                                       return new QLabel(QStringLiteral("Dashboard"));
                                   }});
        table.push_back(kit::Route{
            .pattern = QStringLiteral("/moduli/:id"),
            .build = [](const kit::RouteState& state) -> QWidget* {
                return new ModuloScreen(state.params.value(QStringLiteral("id")).toLongLong());
            },
            .identity =
                [](const kit::RouteState& state) {
                    return QStringLiteral("mod") + state.params.value(QStringLiteral("id"));
                }});
        router = new kit::Router(std::move(table), QStringLiteral("/"));
        column->addWidget(router);
        scope->setChild(new AuroraBackground(area));
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        if (!QTest::qWaitForWindowActive(scope.get()))
            return false;
        settle();
        return true;
    }

    QString location() const { return router->location(); }
    kit::ProviderContainer& container() { return kit::ProviderScope::of(scope.get()); }
    AuthController& auth() { return container().notifier(authProvider); }

    // Signs the demo user in with the code; false unless the service let them in.
    bool signIn() {
        const LoginResult result =
            runTask(auth().login(demoUser(), QStringLiteral("Cantiere2026!")));
        const auto* totp = std::get_if<LoginTotp>(&result);
        if (!totp || runTask(auth().loginTotp(totp->pendingId, demoCode(), false)).has_value())
            return false;
        service.clearReceived();
        return true;
    }

    // Opens the module's page and waits until it shows the module, its absence, or its rows.
    ModuloScreen* open(qint64 id) {
        router->go(QStringLiteral("/moduli/%1").arg(id));
        playOut();
        ModuloScreen* page = this->page();
        if (!page || !waitUntil([&] { return settled(page); }))
            return nullptr;
        playOut();
        return page;
    }

    ModuloScreen* page() const {
        for (ModuloScreen* page : router->findChildren<ModuloScreen*>()) {
            if (!page->isHidden())
                return page;
        }
        return nullptr;
    }

    void settle() {
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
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

    // The messages of the toasts on show, errors marked with "!".
    QStringList toasts() const {
        QStringList messages;
        for (VToast* shown : scope->findChildren<VToast*>()) {
            if (shown->isShown())
                messages << (shown->isError() ? QStringLiteral("!") : QString()) + shown->message();
        }
        return messages;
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
    kit::Router* router = nullptr;

private:
    static bool settled(const ModuloScreen* page) {
        switch (page->shown()) {
            case ModuloScreen::Shown::waiting:
                return false;
            case ModuloScreen::Shown::notFound:
                return true;
            case ModuloScreen::Shown::module:
                return page->rows() && page->rows()->shown() != StatusViewBase::Shown::waiting &&
                       page->rows()->shown() != StatusViewBase::Shown::placeholder;
        }
        return false;
    }
};

}  // namespace vellutara::test
