#include "vellutara_app.h"

#include "controls/brand_icon_tile.h"
#include "controls/toast.h"
#include "controls/unsaved_question.h"
#include "controls/v_dialog.h"
#include "core/aurora.h"
#include "core/theme.h"
#include "core/update_check.h"
#include "kit/background_pool.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/overlay_layer.h"
#include "kit/provider_scope.h"
#include "kit/providers.h"
#include "kit/router.h"
#include "router.h"
#include "state/auth_provider.h"
#include "widgets/credentials_prompt.h"
#include "widgets/session_prompt.h"
#include "widgets/splash_gate.h"
#include "widgets/update_overlay.h"
#include "widgets/window_title_strip.h"

#include <QEvent>
#include <QLocale>
#include <QStackedLayout>
#include <QTimer>

namespace vellutara {

struct VellutaraApp::Subscriptions {
    kit::ProviderSubscription<ThemeMode> themeMode;
    kit::ProviderSubscription<std::optional<QString>> palette;
    kit::ProviderSubscription<AuthState> session;
};

VellutaraApp::VellutaraApp(QWidget* parent)
    : QWidget(parent),
      brightness_(new BrightnessWatcher(this)),
      subscriptions_(std::make_unique<Subscriptions>()) {
    setObjectName(QStringLiteral("vellutara-app"));
    // The splash and the title strip draw the logo in the first frame.
    prepareBundledLogo();
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    kit::ProviderContainer& container = kit::ProviderScope::of(this);

    scope_ = new VThemeScope(VTokens::light(), this);
    kit::Column{kit::Flex(1, scope_)}.applyTo(this);

    auto* pageArea = new QWidget;
    pages_ = new QStackedLayout(pageArea);
    empty_ = new QWidget;
    pages_->addWidget(empty_);
    splash_ = new SplashGate(pageArea);
    splash_->setUpdateOverlayBuilder([](const AppRelease& release, std::function<void()> later) {
        return new UpdateOverlay(release, std::move(later),
                                 {.downloadAndInstall = downloadAndInstall,
                                  .openDownloadPage = openDownloadPage,
                                  .canInstall = canInstallUpdate()});
    });
    QWidget* column = kit::Column{new WindowTitleStrip, kit::Flex(1, splash_)}.build();
    aurora_ = new AuroraBackground(new CredentialsPrompt(column));
    aurora_->installEventFilter(this);
    scope_->setChild(aurora_);

    subscriptions_->themeMode =
        container.listen(themeModeProvider, [this](const auto&, const auto&) { retheme(); });
    subscriptions_->palette =
        container.listen(paletteProvider, [this](const auto&, const auto&) { retheme(); });
    connect(brightness_, &BrightnessWatcher::changed, this, [this] { retheme(); });
    // Only the status matters here: a change of user or company leaves the window as it is.
    subscriptions_->session = container.listen(
        authProvider, [this](const std::optional<AuthState>& before, const AuthState& now) {
            if (!before || before->status() != now.status())
                followSession();
            followSessionEnd(before && before->isExpired(), now);
            if (before && before->status() == AuthStatus::authenticated &&
                now.status() == AuthStatus::unauthenticated)
                closeDialogs();
        });
    retheme();
    followSession();

    QTimer::singleShot(kBootstrapLatestMs, this, &VellutaraApp::bootstrap);
    closingWindow_ = window();
    closingWindow_->installEventFilter(this);
    // Over the pages, where a save whose page has gone also tells how it ended.
    kit::LeaveGuard::setSaveWait(closingWindow_, aurora_, &showSaveWait);
}

bool VellutaraApp::eventFilter(QObject* watched, QEvent* event) {
    // Settling the session builds the first page under the splash; after the first frame, so
    // the splash is on screen without waiting for a page it covers.
    if (watched == aurora_ && event->type() == QEvent::Paint && !bootstrapPosted_) {
        bootstrapPosted_ = true;
        QTimer::singleShot(0, this, &VellutaraApp::bootstrap);
    }
    if (event->type() != QEvent::Close || watched != closingWindow_ || closeAgreed_ ||
        (!kit::LeaveGuard::anyUnsaved(closingWindow_) &&
         !kit::LeaveGuard::anySaving(closingWindow_)))
        return QWidget::eventFilter(watched, event);
    event->ignore();
    kit::LeaveGuard::whenWindowClosed(closingWindow_, [self = QPointer<VellutaraApp>(this)] {
        if (!self || !self->closingWindow_)
            return;
        self->closeAgreed_ = true;
        self->closingWindow_->close();
        if (self)
            self->closeAgreed_ = false;
    });
    return true;
}

// Every start is signed out, whatever cookies an earlier run left: the first page the router
// shows is the sign-in page.
void VellutaraApp::bootstrap() {
    if (bootstrapped_)
        return;
    bootstrapped_ = true;
    // Off the UI thread, before the start's first https request (the update check) needs it.
    kit::backgroundPool().start(&prepareSecureTransport);
    kit::ProviderScope::of(this).notifier(authProvider).bootstrap();
}

VellutaraApp::~VellutaraApp() = default;

const VTokens& VellutaraApp::tokens() const {
    return scope_->tokens();
}

QWidget* VellutaraApp::shownPage() const {
    return pages_->currentWidget();
}

VDialogRoute* VellutaraApp::sessionPrompt() const {
    return sessionPrompt_;
}

void VellutaraApp::retheme() {
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    const VTokens tokens = chooseTokens(container.read(themeModeProvider), brightness_->current(),
                                        container.read(paletteProvider));
    scope_->setTokens(tokens);
    applyToolkitTheme(this, buildToolkitTheme(tokens));
}

void VellutaraApp::followSessionEnd(bool wasEnded, const AuthState& now) {
    if (now.isExpired() && !wasEnded && !sessionPrompt_ && now.user()) {
        // Over the pages and any dialog open on them; their input stays under it.
        sessionPrompt_ = openSessionPrompt(aurora_, now.user()->email);
        return;
    }
    if (!now.isExpired() && sessionPrompt_) {
        const bool resumed = now.status() == AuthStatus::authenticated;
        sessionPrompt_->pop();
        sessionPrompt_ = nullptr;
        if (resumed)
            toast(aurora_,
                  QStringLiteral("Accesso eseguito: puoi riprendere da dove eri rimasto."));
    }
}

void VellutaraApp::closeDialogs() {
    // A dialog stands in the window's layer, not in the page that opened it: the page goes with
    // the session, and its dialogs (a form with the last user's input among them) go too,
    // rather than stay over the sign-in page for whoever signs in next.
    for (kit::OverlayEntry* entry : kit::OverlayLayer::of(this)->entries()) {
        if (!entry->isModal() || entry->isClosing())
            continue;
        if (VDialogRoute* route = VDialogRoute::of(entry->content()))
            route->pop();
        else
            entry->remove();
    }
}

void VellutaraApp::followSession() {
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    const bool loading = container.read(authProvider).status() == AuthStatus::loading;
    if (loading) {
        pages_->setCurrentWidget(empty_);
        return;
    }
    if (!router_) {
        // Made only once the session is known, so no page is built for a session that is
        // about to be signed out.
        router_ = container.read(routerProvider)->createRouter();
        pages_->addWidget(router_);
    }
    pages_->setCurrentWidget(router_);
}

}  // namespace vellutara
