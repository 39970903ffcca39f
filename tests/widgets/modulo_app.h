#pragma once

// The fixture of the custom module suites: the stand-in service, one real ApiClient, and a
// shown window with the aurora under a router whose pages are "/" and "/moduli/:id", in one
// provider scope as the App starts it, on the manual clock.

#include "controls/status_view.h"
#include "controls/toast.h"
#include "core/aurora.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "kit/router.h"
#include "layout/module_scaffold.h"
#include "screens/moduli/modulo_screen.h"
#include "stand_in_app.h"
#include "test_wait.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace vellutara::test {

class ModuloApp : public StandInApp {
public:
    // Shows the window at "/"; false when it did not become active.
    bool start(QSize size = QSize(1100, 760), const VTokens& tokens = VTokens::light()) {
        makeWindow(tokens);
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
    // Signs the demo user in with the code; false unless the service let them in.
    bool signIn() {
        if (!StandInApp::signIn(demo::kOwnerEmail, demo::kTotpCode))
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

    // The messages of the toasts on show, errors marked with "!".
    QStringList toasts() const {
        QStringList messages;
        for (VToast* shown : scope->findChildren<VToast*>()) {
            if (shown->isShown())
                messages << (shown->isError() ? QStringLiteral("!") : QString()) + shown->message();
        }
        return messages;
    }

    kit::Router* router = nullptr;

private:
    static bool settled(const ModuloScreen* page) {
        switch (page->shown()) {
            case ModuloScreen::Shown::waiting:
                return false;
            case ModuloScreen::Shown::notFound:
            case ModuloScreen::Shown::failed:
                return true;
            case ModuloScreen::Shown::module:
                return page->rows() && page->rows()->shown() != StatusViewBase::Shown::waiting &&
                       page->rows()->shown() != StatusViewBase::Shown::placeholder;
        }
        return false;
    }
};

}  // namespace vellutara::test
