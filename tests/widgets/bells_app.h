#pragma once

// The fixture of the bell and company-picker suites: the stand-in service, one real ApiClient,
// and a shown window holding a strip for the controls under test above a router whose pages
// are the places the bells and the picker lead to, in one provider scope as the App starts it.

#include "core/api_client.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "pointer_window.h"
#include "service_fixture.h"
#include "state/api_client_provider.h"
#include "state/auth_provider.h"
#include "test_wait.h"
#include "widgets/v_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vellutara::test {

class BellsApp {
public:
    static QString password() { return QStringLiteral("Cantiere2026!"); }
    static constexpr int kFrame = kit::AnimationDriver::kFrameIntervalMs;

    BellsApp() { kit::AnimationDriver::instance().setManualClock(true); }
    ~BellsApp() {
        scope.reset();
        kit::AnimationDriver::instance().setManualClock(false);
    }

    // Shows the window; false when it did not become active.
    bool start(std::vector<kit::Override> overrides = {}, QSize size = QSize(900, 760),
               const VTokens& tokens = VTokens::light()) {
        ApiClientConfig config;
        config.baseUrl = service.baseUrl();
        config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
        client = std::make_unique<ApiClient>(config);
        scope = std::make_unique<VThemeScope>(tokens);
        overrides.push_back(apiClientProvider.overrideWithValue(client.get()));
        kit::ProviderScope::installRoot(scope.get(), std::move(overrides));
        auto* page = new PointerPage;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        strip = new QWidget;
        stripRow = new QHBoxLayout(strip);
        stripRow->setContentsMargins(24, 14, 24, 14);
        stripRow->setSpacing(8);
        stripRow->addStretch(1);
        column->addWidget(strip);
        router = new kit::Router(routes(), QStringLiteral("/"));
        column->addWidget(router, 1);
        scope->setChild(page);
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        if (!QTest::qWaitForWindowActive(scope.get()))
            return false;
        settle();
        return true;
    }

    template <class Widget>
    Widget* add(Widget* widget) {
        stripRow->addWidget(widget);
        settle();
        return widget;
    }

    kit::ProviderContainer& container() { return kit::ProviderScope::of(scope.get()); }
    AuthController& auth() { return container().notifier(authProvider); }

    // Signs in with the password alone (a user without two-factor code), or with the code.
    bool signIn(const QString& email, const QString& code = QString()) {
        const LoginResult result = runTask(auth().login(email, password()));
        if (const auto* totp = std::get_if<LoginTotp>(&result))
            return !runTask(auth().loginTotp(totp->pendingId, code, false)).has_value();
        return std::holds_alternative<LoginOk>(result);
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
    // A dialog's entry, or a popover's spring, played to its end.
    void playOut() {
        for (int step = 0; step < 60; ++step) advance(kFrame);
    }

    QString location() const { return router->location(); }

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
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<VThemeScope> scope;
    QWidget* strip = nullptr;
    QHBoxLayout* stripRow = nullptr;
    kit::Router* router = nullptr;

private:
    static kit::RouteTable routes() {
        kit::RouteTable table;
        for (const char* path : {"/", "/mail", "/notifications", "/fatture", "/fatture-acquisto",
                                 "/aziende"}) {
            const QString pattern = QString::fromLatin1(path);
            table.push_back(kit::Route{.pattern = pattern, .build = [](const kit::RouteState& s) {
                                           return new QLabel(s.location);
                                       }});
        }
        return table;
    }
};

}  // namespace vellutara::test
