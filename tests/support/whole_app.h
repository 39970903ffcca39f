#pragma once

// The whole App as the entry point starts it, for tests: the stand-in app with its root
// provider scope on the central view of a plain window, the fake platform channels, the saved
// credentials in a scratch folder, and the root element with its title strip, splash gate,
// router and shells.

#include "controls/v_button.h"
#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/cred_store.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/router.h"
#include "labelled.h"
#include "layout/app_shell.h"
#include "stand_in_app.h"
#include "state/auth_provider.h"
#include "vellutara_app.h"
#include "widgets/splash_gate.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vellutara::test {

class WholeApp : public StandInApp {
public:
    // `overrides` join the root scope's providers (the refresh periods of a test of time-outs).
    explicit WholeApp(QSize size = QSize(1440, 900), const QString& cookieFolder = {},
                      int receiveTimeout = ApiClientConfig().receiveTimeoutMs,
                      std::vector<kit::Override> overrides = {})
        : credentials(folder.filePath(QStringLiteral("support")), QStringLiteral("macchina")) {
        receiveTimeoutMs = receiveTimeout;
        makeClient(cookieFolder);
        // As in the host program: the window's central view holds the providers and the App,
        // while the overlay layer (dialogs, sheets, menus) is a child of the window outside it.
        view.setLayout(new QVBoxLayout);
        view.layout()->setContentsMargins(0, 0, 0, 0);
        central = new QWidget;
        central->setLayout(new QVBoxLayout);
        central->layout()->setContentsMargins(0, 0, 0, 0);
        view.layout()->addWidget(central);
        installRoot(central, std::move(overrides));
        app = new VellutaraApp(central);
        central->layout()->addWidget(app);
        view.resize(size);
    }

    bool show() {
        view.show();
        view.activateWindow();
        return QTest::qWaitForWindowActive(&view);
    }

    // Shown, signed in through the session (with `code` when the account asks for one) and past
    // the splash, with the first signed-in page on show.
    bool signInPastSplash(const QString& email, const QString& code = QString()) {
        if (!signIn(email, code))
            return false;
        // The splash gate fades away over the first signed-in page.
        pass(SplashGate::kMinimumMs + SplashGate::kFadeMs + 500);
        return true;
    }

    // As signInPastSplash, while the splash may still be on show over the first page.
    bool signIn(const QString& email, const QString& code = QString()) {
        if (!show() || !StandInApp::signIn(email, code))
            return false;
        return passUntil(
            [&] { return shell() && shell()->page() && shell()->page()->isVisible(); });
    }

    AuthStatus status() { return container().read(authProvider).status(); }

    // The editor of the field labelled `label`, on show anywhere in the window (forms in
    // dialogs stand in the overlay layer, above the page).
    QWidget* editorOf(const QString& label) {
        for (VTextField* field : view.findChildren<VTextField*>()) {
            if (field->isVisible() && field->accessibleName() == label)
                return field->editor();
        }
        for (QWidget* widget : view.findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->accessibleName() == label &&
                (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget)))
                return widget;
        }
        return nullptr;
    }
    QString textOf(const QString& label) {
        QWidget* editor = editorOf(label);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            return line->text();
        if (auto* lines = qobject_cast<QTextEdit*>(editor))
            return lines->toPlainText();
        return QStringLiteral("<no field>");
    }
    // A button known by its label, or by the name a screen reader says for a styled one.
    static VButton* buttonIn(const QWidget* root, const QString& label) {
        for (VButton* button : root->findChildren<VButton*>()) {
            if (button->isVisible() && button->options().onPressed &&
                (test::labelOf(button) == label || button->accessibleName() == label))
                return button;
        }
        return nullptr;
    }
    // Clicks the button, if there is one, and lets what it started run a little.
    bool press(VButton* button) {
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        pass(100);
        return true;
    }
    QString location() const { return app->router() ? app->router()->location() : QString(); }

    // Time passes on the App's clock frame by frame, with what each frame queued delivered.
    void pass(int ms) {
        for (int elapsed = 0; elapsed < ms; elapsed += kit::AnimationDriver::kFrameIntervalMs) {
            kit::AnimationDriver::instance().advance(kit::AnimationDriver::kFrameIntervalMs);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Passes time until `condition` holds, within the usual bound.
    template <class Condition>
    bool passUntil(Condition condition) {
        return waitUntil([&] {
            pass(50);
            return bool(condition());
        });
    }

    // Real time passes until `condition` holds, within `timeoutMs`, and the App's clock keeps
    // pace with it: a client's time-out runs on the one, the App's own timers on the other.
    template <class Condition>
    bool passInStepUntil(Condition condition, int timeoutMs = kDefaultWaitMs) {
        QElapsedTimer real;
        real.start();
        qint64 passed = 0;
        return waitUntil(
            [&] {
                for (; passed < real.elapsed(); passed += kit::AnimationDriver::kFrameIntervalMs)
                    pass(kit::AnimationDriver::kFrameIntervalMs);
                return bool(condition());
            },
            timeoutMs);
    }

    // The one page of that kind on show, or null.
    template <class Page>
    Page* page() {
        if (!app->router())
            return nullptr;
        const QList<Page*> pages = app->router()->findChildren<Page*>();
        return pages.size() == 1 ? pages.first() : nullptr;
    }
    AppShell* shell() const {
        return app->router() ? app->router()->findChild<AppShell*>() : nullptr;
    }

    static void type(VFormField* field, const QString& text) {
        QWidget* editor = field->field()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, text);
    }

    FakePlatform platform;
    CredStore::Redirect credentials;
    QWidget view;
    QWidget* central = nullptr;
    VellutaraApp* app = nullptr;
};

}  // namespace vellutara::test
