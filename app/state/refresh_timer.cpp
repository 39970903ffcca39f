#include "state/refresh_timer.h"

#include "kit/animation_driver.h"

#include <QTimer>

#include <memory>

namespace vellutara {

const kit::Provider<RefreshPeriods> refreshPeriodsProvider([](kit::Ref) {
    return RefreshPeriods{};
});

void refreshAfter(const kit::Ref& ref, std::chrono::milliseconds period) {
    const auto expire = [ref] {
        if (ref.mounted())
            ref.invalidateSelf();
    };
    kit::AnimationDriver& driver = kit::AnimationDriver::instance();
    if (driver.manualClock()) {
        const qint64 due = driver.now() + period.count();
        auto ticker = std::make_shared<kit::Ticker>();
        *ticker = driver.addTicker([expire, due, weak = std::weak_ptr(ticker)](qint64 now) {
            if (now < due)
                return;
            // Stopped before expiring: the invalidation may discard the value, and with it
            // the last owner of this ticker.
            if (const auto held = weak.lock())
                held->stop();
            expire();
        });
        ref.onDispose([ticker] { ticker->stop(); });
        return;
    }
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, expire);
    timer->start(period);
    // Deleted later: the value may be discarded from inside the timer's own signal.
    ref.onDispose([timer] {
        timer->stop();
        timer->deleteLater();
    });
}

}  // namespace vellutara
