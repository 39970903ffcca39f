#pragma once

// The root of the UI: the router in the window, wrapped in the application-wide stack (tokens,
// aurora, default text, title strip, splash gate), recoloured when the theme mode, the palette
// or the system's brightness change, and every start signed out.

#include "app_theme.h"
#include "kit/router.h"
#include "models/session.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedLayout;

namespace vellutara {

class SplashGate;
class VDialogRoute;
class VThemeScope;

// Built under a provider scope (the entry point's root scope, with the service client).
class VellutaraApp : public QWidget {
    Q_OBJECT
public:
    explicit VellutaraApp(QWidget* parent = nullptr);
    ~VellutaraApp() override;

    const VTokens& tokens() const;
    // Null until the session is first known.
    kit::Router* router() const { return router_; }
    // The routed page, or the empty box shown while the session is loading.
    QWidget* shownPage() const;
    SplashGate* splash() const { return splash_; }
    // The sign-in over the pages while the service has ended the session; null otherwise.
    VDialogRoute* sessionPrompt() const;

    // The session is settled once the window's first frame is painted, or after this long
    // when it is not shown (as in a suite that never shows it).
    static constexpr int kBootstrapLatestMs = 250;

protected:
    // The window's close (our title strip's button and the system's alike) waits for the saves
    // under way and asks the pages' leave guards first; the aurora's first paint is the window's
    // first frame.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retheme();
    void followSession();
    // Opens the sign-in over the pages when the session ended, closes it once it is not.
    void followSessionEnd(bool wasEnded, const AuthState& now);
    // Closes every dialog of the window: the pages that opened them are gone.
    void closeDialogs();
    void bootstrap();

    BrightnessWatcher* brightness_;
    VThemeScope* scope_;
    QWidget* empty_;
    SplashGate* splash_;
    QStackedLayout* pages_;
    QPointer<kit::Router> router_;
    QPointer<QWidget> closingWindow_;
    QPointer<VDialogRoute> sessionPrompt_;
    // The background every page lies on: it covers the whole App, so its first paint is the
    // App's first painted frame.
    QWidget* aurora_ = nullptr;
    bool closeAgreed_ = false;
    bool bootstrapPosted_ = false;
    bool bootstrapped_ = false;
    struct Subscriptions;
    std::unique_ptr<Subscriptions> subscriptions_;
};

}  // namespace vellutara
