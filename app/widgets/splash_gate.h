#pragma once

// The gate between the window's title strip and every routed page: at start-up it covers the
// window with the splash screen until the session is known and the update check has answered
// (at least 2.8 s, at most 20 s), then fades out over the page and removes itself. Once the
// session is signed in it preloads the main lists of the service.
//
//   auto* gate = new SplashGate(routedPage);
//   // Once the update overlay exists, it is handed in here with the release it offers:
//   gate->setUpdateOverlayBuilder([](const AppRelease& release, std::function<void()> later) {
//       return new UpdateOverlay(release, std::move(later));
//   });

#include "core/update_check.h"
#include "kit/providers.h"
#include "models/session.h"
#include "widgets/splash_parts.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

namespace kit {
class AnimationController;
}

class SplashGate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumMs = 2800;
    static constexpr int kCeilingMs = 20'000;
    static constexpr int kUpdateTimeoutMs = 8000;
    static constexpr int kFadeMs = 480;
    static constexpr double kFadeScale = 0.03;
    static constexpr int kPreloadWaitMs = 12'000;
    static constexpr int kSubscriptionMs = 25'000;

    // What the splash shows for a state of the gate.
    struct Shown {
        double progress = 0.0;  // 0..1
        int percent = 0;
        QString status;
        bool operator==(const Shown&) const = default;
    };
    // `status` is the session's (loading while unknown), `loaded` the services counted of
    // `services`, `label` the one counted last.
    static Shown shownFor(AuthStatus status, bool ready, int loaded, int services,
                          const QString& label);

    // The labels of the preloaded services, in order.
    static QStringList serviceLabels();

    // Makes what covers the page while a newer build is offered; `onLater` forgets the release
    // and removes it. Without a builder the gate keeps the release and draws nothing for it.
    using UpdateOverlayBuilder =
        std::function<QWidget*(const AppRelease& release, std::function<void()> onLater)>;

    explicit SplashGate(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~SplashGate() override;

    QWidget* child() const { return child_; }
    // The previous child is deleted.
    void setChild(QWidget* child);
    void setUpdateOverlayBuilder(UpdateOverlayBuilder builder);

    bool isDone() const { return done_; }
    bool updateChecked() const { return updateChecked_; }
    bool isReady() const { return done_ && updateChecked_; }
    // The fade-out has ended and the splash is no longer there.
    bool isGone() const { return gone_; }
    bool preloadStarted() const { return preloadStarted_; }
    int loaded() const { return loaded_; }
    QString currentLabel() const { return currentLabel_; }
    int subscriptionCount() const { return int(subscriptions_.size()); }
    const std::optional<AppRelease>& release() const { return release_; }
    Shown shown() const;

    // The splash screen while it is there, the update overlay while one is shown.
    splash::Splash* splashScreen() const { return splash_; }
    QWidget* updateOverlay() const { return overlay_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Servizio {
        QString label;
        // Subscribes to the provider and calls `settled` at its first result, value or error.
        std::function<kit::SubscriptionBase(kit::ProviderContainer&, std::function<void()>)> load;
    };
    static const std::vector<Servizio>& _servizi();
    static QCoro::Task<> checkUpdate(QPointer<SplashGate> gate, UpdateCheck check);

    void initialise();
    AuthStatus sessionStatus() const;
    void onSessionStatus();
    // When 2.8 s have passed since the start (at once if they have), marks the gate done.
    void _attendiMinimo();
    void markDone();
    void answerUpdate(std::optional<AppRelease> release);
    void _preload();
    void _carica(const Servizio& servizio);
    void onPreloadWaitOver();
    void refresh();
    void startFade();
    void showOverlay();
    void forgetRelease();
    void layoutChildren();

    QPointer<QWidget> child_;
    QPointer<QWidget> overlay_;
    QPointer<splash::Splash> splash_;
    kit::AnimationController* fade_;
    kit::ProviderContainer* container_ = nullptr;
    kit::ProviderSubscription<AuthStatus> session_;
    UpdateOverlayBuilder overlayBuilder_;

    qint64 start_ = 0;
    bool initialised_ = false;
    bool done_ = false;
    bool gone_ = false;
    bool fading_ = false;
    bool preloadStarted_ = false;
    bool preloadWaitOver_ = false;
    int loaded_ = 0;
    int finished_ = 0;
    QString currentLabel_;
    std::vector<kit::SubscriptionBase> subscriptions_;
    std::optional<AppRelease> release_;
    bool updateChecked_ = false;

    kit::ClockTimer minimum_;
    kit::ClockTimer ceiling_;
    kit::ClockTimer updateTimeout_;
    kit::ClockTimer preloadWait_;
    kit::ClockTimer subscriptionTimer_;
};

}  // namespace vellutara
