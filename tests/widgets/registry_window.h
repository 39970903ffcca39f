#pragma once

// The fixture of the address and recipients suites: a shown window holding a column for the
// controls under test in one provider scope, as the App starts it, over the stand-in service
// with one real ApiClient (signed in as the demo office user), on the manual clock.

#include "core/theme.h"
#include "demo_accounts.h"
#include "pointer_window.h"
#include "stand_in_app.h"

#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace vellutara::test {

class RegistryWindow : public StandInApp {
public:
    // Shows the window and signs in; false when either did not happen.
    bool start(std::vector<kit::Override> overrides = {}, QSize size = QSize(760, 640),
               const VTokens& tokens = VTokens::light()) {
        makeWindow(tokens, std::move(overrides));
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
        const bool signedIn = signIn(demo::kOfficeEmail);
        service.clearReceived();
        settle();
        return signedIn;
    }

    // Appended to the column, stretched to its width.
    template <class Widget>
    Widget* add(Widget* widget) {
        column->insertWidget(column->count() - 1, widget);
        settle();
        return widget;
    }

    PointerPage* page = nullptr;
    QVBoxLayout* column = nullptr;
};

}  // namespace vellutara::test
