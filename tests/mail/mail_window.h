#pragma once

// The fixture of the mail suites: a shown window holding a column for the widgets under test in
// one provider scope, over the stand-in service with one real ApiClient, signed in as the demo
// owner (who has two Microsoft 365 mailboxes), on the manual clock.

#include "core/theme.h"
#include "demo_accounts.h"
#include "pointer_window.h"
#include "screens/mail/signature_dialog.h"
#include "shots.h"
#include "stand_in_app.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace vellutara::test {

class MailWindow : public StandInApp {
public:
    static constexpr qint64 kUfficio = 3;   // "Ufficio tecnico", HTML signature
    static constexpr qint64 kArchivio = 4;  // no label, plain-text signature

    bool start(QSize size = QSize(900, 720), const VTokens& tokens = VTokens::light()) {
        makeWindow(tokens);
        page = new PointerPage;
        column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        scope->setChild(page);
        applyToolkitTheme(scope.get(), buildToolkitTheme(tokens));
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        if (!QTest::qWaitForWindowActive(scope.get()))
            return false;
        const bool signedIn = signIn(demo::kOwnerEmail, demo::kTotpCode);
        service.clearReceived();
        settle();
        return signedIn;
    }

    // Put in the column, taking its room.
    template <class Widget>
    Widget* add(Widget* widget, int stretch = 1) {
        column->addWidget(widget, stretch);
        settle();
        return widget;
    }

    PointerPage* page = nullptr;
    QVBoxLayout* column = nullptr;
};

// The signature dialog on show once its signature is read; null when none comes within
// `waitMs`.
inline SignatureDialog* loadedSignatureDialog(int waitMs = kDefaultWaitMs) {
    SignatureDialog* dialog = nullptr;
    waitUntil(
        [&] {
            settle(16);
            for (QWidget* widget : QApplication::allWidgets()) {
                if (auto* shown = qobject_cast<SignatureDialog*>(widget);
                    shown && shown->isVisible())
                    dialog = shown;
            }
            return dialog && !dialog->isLoading();
        },
        waitMs);
    return dialog && !dialog->isLoading() ? dialog : nullptr;
}

// The picture's file name: "<prefix>-<what>-<desktop|phone>-<light|dark>.png".
inline QString shotName(const QString& prefix, const char* what, bool phone, bool dark) {
    return QStringLiteral("%1-%2-%3-%4.png")
        .arg(prefix, QLatin1String(what),
             phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
             dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

}  // namespace vellutara::test
