#pragma once

// The fixture of the bell and company-picker suites: the stand-in service, one real ApiClient,
// and a shown window holding a strip for the controls under test above a router whose pages
// are the places the bells and the picker lead to, in one provider scope as the App starts it.

#include "controls/v_dialog.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "pointer_window.h"
#include "stand_in_app.h"
#include "state/auth_provider.h"
#include "test_wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vellutara::test {

class BellsApp : public StandInApp {
public:
    // Shows the window; false when it did not become active.
    bool start(std::vector<kit::Override> overrides = {}, QSize size = QSize(900, 760),
               const VTokens& tokens = VTokens::light()) {
        makeWindow(tokens, std::move(overrides));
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

    QString location() const { return router->location(); }

    QWidget* strip = nullptr;
    QHBoxLayout* stripRow = nullptr;
    kit::Router* router = nullptr;

private:
    static kit::RouteTable routes() {
        kit::RouteTable table;
        for (const char* path :
             {"/", "/mail", "/notifications", "/fatture", "/fatture-acquisto", "/aziende"}) {
            const QString pattern = QString::fromLatin1(path);
            table.push_back(kit::Route{.pattern = pattern, .build = [](const kit::RouteState& s) {
                                           return new QLabel(s.location);
                                       }});
        }
        return table;
    }
};

}  // namespace vellutara::test
