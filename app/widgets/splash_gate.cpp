/*
 * Covers a page with a splash while the app starts, then fades the splash away. The first show
 * calls initialise, which sets off two strands: the session's status, leading through the preload
 * and a minimum time to markDone, and the update check, ending in answerUpdate. Both end in
 * refresh, which passes the progress to the splash and starts the fade once isReady() holds.
 * Timers limit the waits, and flags such as done_, updateChecked_ and preloadWaitOver_ let the
 * first of several possible endings count.
 */
#include "widgets/splash_gate.h"

#include "core/anagrafiche_api.h"
#include "kit/animation_driver.h"
#include "kit/background_pool.h"
#include "kit/easing.h"
#include "kit/provider_scope.h"
#include "kit/snapshot_animation.h"
#include "state/auth_provider.h"
#include "state/fatture_list.h"
#include "state/preventivi_lists.h"
#include "state/shared_state.h"

#include <QApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

using Loader = std::function<kit::SubscriptionBase(kit::ProviderContainer&, std::function<void()>)>;

// The session's status alone, so the gate hears nothing of other changes of the session.
const kit::Provider<AuthStatus> sessionStatusProvider([](kit::Ref ref) {
    return ref.watch(authProvider).status();
});

// Provider and callback are taken by value, so they live in the coroutine's frame across the wait;
// the container is a reference and has to outlive it. The callback runs once, after success and
// failure alike.
template <class T>
QCoro::Task<> awaitFirstResult(kit::ProviderContainer& container, kit::FutureProvider<T> provider,
                               std::function<void()> settled) {
    try {
        QCoro::Task<T> first = container.future(provider);
        co_await std::move(first);
    } catch (...) {
        // A service that fails still counts: the splash only shows how far loading got.
    }
    settled();
}

// Hides the result type, so that services of different types fit in one table. Listening comes
// first: if it throws, nothing is being awaited yet and _carica reports the service itself.
template <class T>
Loader loaderOf(kit::FutureProvider<T> provider) {
    return [provider](kit::ProviderContainer& container, std::function<void()> settled) {
        // Reacts to nothing: it only keeps the provider alive for the page that will want it.
        kit::SubscriptionBase keep = container.listen(
            provider, [](const std::optional<kit::AsyncValue<T>>&, const kit::AsyncValue<T>&) {});
        awaitFirstResult<T>(container, provider, std::move(settled));
        return keep;
    };
}

}  // namespace

SplashGate::Shown SplashGate::shownFor(AuthStatus status, bool ready, int loaded, int services,
                                       const QString& label) {
    double fraction = 0.0;
    // Without services the fraction is 1, which also avoids a division by zero.
    if (status == AuthStatus::authenticated)
        fraction = services > 0 ? double(loaded) / services : 1.0;
    else if (status == AuthStatus::unauthenticated)
        fraction = 1.0;
    Shown shown;
    // With 4 of 8 services loaded the fraction is 0.5, so progress is 0.51 and 51 percent is
    // shown. An unknown session stands at 6 percent and a full fraction at 96, so 100 appears only
    // when ready.
    shown.progress = ready ? 1.0 : std::clamp(fraction * 0.9 + 0.06, 0.0, 0.97);
    shown.percent = int(std::lround(shown.progress * 100.0));
    if (ready)
        shown.status = QStringLiteral("Tutto pronto");
    else if (status == AuthStatus::loading)
        shown.status = QStringLiteral("Controllo l’accesso…");
    else if (label.isEmpty())
        shown.status = QStringLiteral("Sto caricando i servizi…");
    else
        shown.status = QStringLiteral("Sto caricando i servizi… ") + label;
    return shown;
}

// Built at the first call and then shared. Its size is both the divisor of the progress and the
// count that ends the preload, so a new entry needs no other change here.
const std::vector<SplashGate::Servizio>& SplashGate::_servizi() {
    static const std::vector<Servizio> servizi{
        {QStringLiteral("Clienti"), loaderOf(clientiProvider)},
        {QStringLiteral("Preventivi"), loaderOf(preventiviProvider)},
        {QStringLiteral("Lavori da recuperare"), loaderOf(lavoroInCorsoProvider)},
        {QStringLiteral("Fatture di vendita"),
         loaderOf(fattureListProvider(QStringLiteral("vendita")))},
        {QStringLiteral("Fatture di acquisto"),
         loaderOf(fattureListProvider(QStringLiteral("acquisto")))},
        {QStringLiteral("Notifiche"), loaderOf(notificationsSummaryProvider)},
        {QStringLiteral("Posta"), loaderOf(mailNotificationsProvider)},
        {QStringLiteral("Avvisi di sistema"), loaderOf(systemNotificationsProvider)},
    };
    return servizi;
}

QStringList SplashGate::serviceLabels() {
    QStringList labels;
    for (const Servizio& servizio : _servizi()) labels << servizio.label;
    return labels;
}

SplashGate::SplashGate(QWidget* child, QWidget* parent)
    : QWidget(parent), fade_(new kit::AnimationController(kFadeMs, this)) {
    setChild(child);
    connect(fade_, &kit::AnimationController::dismissed, this, [this] {
        if (!isReady())
            return;
        // Set before the splash is taken down, so that refresh does nothing from here on.
        gone_ = true;
        if (splash_) {
            // The signal comes while the splash is still being destroyed; the zero timer puts the
            // release off to a later turn of the event loop, when its memory has been given back.
            // The context is qApp, so this doesn't depend on the gate.
            splash_->hide();
            // Its frames and the fade's snapshots are the largest memory the start frees, and
            // nothing as large is allocated again soon.
            connect(splash_, &QObject::destroyed, qApp,
                    [] { QTimer::singleShot(0, qApp, &kit::releaseFreedMemoryAway); });
            splash_->deleteLater();
            // Cleared at once, though the widget is deleted later, so that layoutChildren and
            // showOverlay no longer count on it.
            splash_ = nullptr;
        }
    });
}

SplashGate::~SplashGate() = default;

// The gate takes the page over and deletes the one it replaces; a null child leaves it without a
// page.
void SplashGate::setChild(QWidget* child) {
    if (child == child_)
        return;
    if (child_) {
        child_->hide();
        child_->deleteLater();
    }
    child_ = child;
    if (!child)
        return;
    child->setParent(this);
    // Keeps a page set later below the splash and the update overlay.
    child->lower();
    child->setGeometry(rect());
    // Needed because setParent hides a widget.
    child->show();
}

// The release may be known before the builder is set or after it; showOverlay is tried at both
// moments and acts when it has the two.
void SplashGate::setUpdateOverlayBuilder(UpdateOverlayBuilder builder) {
    overlayBuilder_ = std::move(builder);
    showOverlay();
}

AuthStatus SplashGate::sessionStatus() const {
    try {
        // Until initialise has subscribed there is nothing to read, and the session counts as
        // loading.
        return session_.active() ? session_.read() : AuthStatus::loading;
    } catch (...) {
        // A session that cannot be read stays unknown; the ceiling ends the wait.
        return AuthStatus::loading;
    }
}

SplashGate::Shown SplashGate::shown() const {
    return shownFor(sessionStatus(), isReady(), loaded_, int(_servizi().size()), currentLabel_);
}

void SplashGate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown many times; the timers and subscriptions must start only once.
    if (!initialised_)
        initialise();
}

void SplashGate::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// The layers have no Qt layout: they lie on top of each other, and each one that exists fills the
// gate.
void SplashGate::layoutChildren() {
    for (QWidget* layer : {child_.data(), overlay_.data(), static_cast<QWidget*>(splash_.data())}) {
        if (layer)
            layer->setGeometry(rect());
    }
}

void SplashGate::initialise() {
    initialised_ = true;
    container_ = &kit::ProviderScope::of(this);
    start_ = kit::AnimationDriver::instance().now();

    splash_ = new splash::Splash(this);
    splash_->setGeometry(rect());
    splash_->show();
    splash_->raise();

    // The last resort: it ends the wait whatever the session and the services are doing, without
    // regard to the minimum time.
    ceiling_.start(kCeilingMs, [this] {
        if (!done_)
            markDone();
    });
    session_ = container_->listen(
        sessionStatusProvider, [this](const std::optional<AuthStatus>&, const AuthStatus&) {
            // Queued, so that the gate reacts after the container has finished notifying, not in
            // the middle of it.
            QMetaObject::invokeMethod(this, &SplashGate::onSessionStatus, Qt::QueuedConnection);
        });
    // A first reading, so that a status already known is acted on without waiting for a change.
    QMetaObject::invokeMethod(this, &SplashGate::onSessionStatus, Qt::QueuedConnection);

    // Test runs skip the check: no feed is asked, and the splash leaves at the minimum time.
    if (qgetenv("VN_TEST") == "1") {
        updateChecked_ = true;
    } else {
        // Running out of time counts as an answer without a release.
        updateTimeout_.start(kUpdateTimeoutMs, [this] { answerUpdate(std::nullopt); });
        // The feed's first request readies the TLS library (its plugin loaded, OpenSSL set up),
        // some twenty milliseconds: asked in a task of its own, not in the one that shows the
        // splash.
        QMetaObject::invokeMethod(
            this,
            [this] {
                checkUpdate(QPointer<SplashGate>(this), container_->read(updateCheckProvider));
            },
            Qt::QueuedConnection);
    }
    refresh();
}

// The gate may be destroyed during the wait, so it is reached only through the guarded pointer.
// The check is held by value until it has answered, and an empty one means no release.
QCoro::Task<> SplashGate::checkUpdate(QPointer<SplashGate> gate, UpdateCheck check) {
    std::optional<AppRelease> release;
    try {
        if (check) {
            QCoro::Task<std::optional<AppRelease>> task = check();
            release = co_await std::move(task);
        }
    } catch (...) {
        // The check never blocks the start: a failure is an answer without a newer build.
        release.reset();
    }
    if (gate)
        gate->answerUpdate(std::move(release));
}

void SplashGate::answerUpdate(std::optional<AppRelease> release) {
    // The first answer counts: after the time-out a late answer changes nothing.
    if (updateChecked_)
        return;
    updateTimeout_.stop();
    updateChecked_ = true;
    release_ = std::move(release);
    // Comes before refresh, which may start the fade: the overlay is then already in place under
    // the splash.
    showOverlay();
    refresh();
}

void SplashGate::onSessionStatus() {
    const AuthStatus status = sessionStatus();
    // This branch doesn't look at done_, so a sign-in after the splash has gone still starts the
    // preload.
    if (status == AuthStatus::authenticated)
        _preload();
    else if (status == AuthStatus::unauthenticated && !done_)
        _attendiMinimo();
    refresh();
}

// Holds the splash for the rest of the minimum time: if 400 of 1000 ms had passed, the timer would
// run for 600. A timer already running isn't started again, which would lengthen the wait.
void SplashGate::_attendiMinimo() {
    const qint64 elapsed = kit::AnimationDriver::instance().now() - start_;
    if (elapsed >= kMinimumMs) {
        markDone();
        return;
    }
    if (!minimum_.isActive())
        minimum_.start(kMinimumMs - elapsed, [this] { markDone(); });
}

void SplashGate::markDone() {
    if (done_)
        return;
    done_ = true;
    refresh();
}

void SplashGate::_preload() {
    if (preloadStarted_)
        return;
    preloadStarted_ = true;
    // Dropping the subscriptions ends the gate's own hold on the providers; by then the pages are
    // expected to have theirs.
    subscriptionTimer_.start(kSubscriptionMs, [this] { subscriptions_.clear(); });
    // Started before the services, because the last of them may settle at once and stops this
    // timer.
    preloadWait_.start(kPreloadWaitMs, [this] { onPreloadWaitOver(); });
    for (const Servizio& servizio : _servizi()) _carica(servizio);
}

void SplashGate::_carica(const Servizio& servizio) {
    // A service may answer after the gate is gone, hence the guarded pointer and the copied label.
    auto settled = [gate = QPointer<SplashGate>(this), label = servizio.label] {
        if (!gate)
            return;
        ++gate->loaded_;
        gate->currentLabel_ = label;
        // Failed services are counted too, so one that can't load doesn't keep the splash until
        // the time-out.
        if (++gate->finished_ == int(_servizi().size()))
            gate->onPreloadWaitOver();
        gate->refresh();
    };
    try {
        subscriptions_.push_back(servizio.load(*container_, settled));
    } catch (...) {
        // A provider that cannot even be subscribed to counts as failed, so as loaded.
        settled();
    }
}

// Reached from the last service or from the timer, whichever is first. Services still loading go
// on and keep counting.
void SplashGate::onPreloadWaitOver() {
    if (preloadWaitOver_)
        return;
    preloadWaitOver_ = true;
    preloadWait_.stop();
    _attendiMinimo();
}

void SplashGate::refresh() {
    // There is no splash before initialise or after the fade, so callers needn't check.
    if (!splash_ || gone_)
        return;
    const Shown now = shown();
    splash_->setShown(now.progress, now.status, now.percent);
    if (isReady() && !fading_)
        startFade();
}

void SplashGate::startFade() {
    fading_ = true;
    // From now on the pointer reaches the page.
    splash_->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade_->setValue(1.0);
    // The value runs from 1 down to 0. Halfway the eased opacity is 0.5 and the scale 1 + 0.5 *
    // kFadeScale, so the splash grows slightly as it disappears.
    const auto frameAt = [](double value) {
        kit::SnapshotFrame frame;
        frame.opacity = kit::easeInOutCubic(value);
        frame.scale = 1.0 + (1.0 - frame.opacity) * kFadeScale;
        return frame;
    };
    // The snapshot layer must let the pointer through as well. Without a layer the animation still
    // runs, and its end removes the splash.
    if (kit::SnapshotLayer* layer = kit::SnapshotLayer::play(splash_, fade_, frameAt, true))
        layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade_->reverse();
}

void SplashGate::showOverlay() {
    if (!release_ || overlay_ || !overlayBuilder_)
        return;
    overlay_ = overlayBuilder_(*release_, [gate = QPointer<SplashGate>(this)] {
        if (gate)
            gate->forgetRelease();
    });
    if (!overlay_)
        return;
    overlay_->setParent(this);
    overlay_->setGeometry(rect());
    // While the splash is there the overlay goes just beneath it and is uncovered by the fade;
    // afterwards it goes on top of the page.
    if (splash_)
        overlay_->stackUnder(splash_);
    else
        overlay_->raise();
    overlay_->show();
}

// Called by the overlay itself, so the widget is deleted later and not under its own running code.
// With the release forgotten, showOverlay can't bring it back.
void SplashGate::forgetRelease() {
    release_.reset();
    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
        overlay_ = nullptr;
    }
}

}  // namespace vellutara
