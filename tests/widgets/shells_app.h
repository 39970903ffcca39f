#pragma once

// The fixture of the shell suites: the stand-in service, one real ApiClient, fake platform
// channels, and a shown window holding a router whose one shell route is framed by AppShell,
// in one provider scope as the App starts it. The home page holds a text field, so a test can
// tell the same page widget from a rebuilt one.

#include "bells_app.h"
#include "demo_accounts.h"
#include "fake_channels.h"
#include "layout/app_shell.h"

#include <QLineEdit>

namespace vellutara::test {

class ShellsApp : public BellsApp {
public:
    FakePlatform platform;

    bool startShell(std::vector<kit::Override> overrides = {}, QSize size = QSize(1100, 760),
                    const VTokens& tokens = VTokens::light()) {
        if (!start(std::move(overrides), size, tokens) || !signIn(demo::kOfficeEmail))
            return false;
        strip->hide();
        // The bells fixture's router gives way to one with the shell route.
        delete router;
        router = new kit::Router(shellRoutes(), QStringLiteral("/"));
        scope->child()->layout()->addWidget(router);
        settle();
        return waitUntil([this] {
            settle();
            return shell() && shell()->page() && (shell()->mobileShell() || shell()->topBar());
        });
    }

    AppShell* shell() const { return router->findChild<AppShell*>(); }
    QLineEdit* homeField() const { return router->findChild<QLineEdit*>(QStringLiteral("typed")); }

    bool resizeTo(int width) {
        scope->resize(width, scope->height());
        const bool done = waitUntil([&] { return scope->width() == width; });
        settle();
        return done;
    }

    void goTo(const QString& location) {
        router->go(location);
        settle();
    }

private:
    static kit::RouteTable shellRoutes() {
        kit::ShellRoute shell;
        shell.frame = [](const QString& path, QWidget* pageArea) {
            return new AppShell(path, pageArea);
        };
        shell.routes.push_back(
            kit::Route{.pattern = QStringLiteral("/"), .build = [](const kit::RouteState&) {
                           auto* page = new QWidget;
                           auto* column = new QVBoxLayout(page);
                           auto* field = new QLineEdit(page);
                           field->setObjectName(QStringLiteral("typed"));
                           column->addWidget(field);
                           column->addStretch(1);
                           return page;
                       }});
        for (const char* path : {"/clienti", "/chat", "/moduli/:id", "/moduli/:id/righe"}) {
            shell.routes.push_back(kit::Route{.pattern = QString::fromLatin1(path),
                                              .build = [](const kit::RouteState& s) {
                                                  return new QLabel(s.location);
                                              }});
        }
        return {shell};
    }
};

}  // namespace vellutara::test
