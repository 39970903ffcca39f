#include "state/refresh_timer.h"

#include "kit/animation_driver.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace vellutara {
namespace {

// Calls `expire` `period` from now unless the value `ref` is computing is discarded first.
void armRefreshTimer(const kit::Ref& ref, std::chrono::milliseconds period,
                     std::function<void()> expire) {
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
    QObject::connect(timer, &QTimer::timeout, timer, std::move(expire));
    timer->start(period);
    // Deleted later: the value may be discarded from inside the timer's own signal.
    ref.onDispose([timer] {
        timer->stop();
        timer->deleteLater();
    });
}

}  // namespace

const kit::Provider<RefreshPeriods> refreshPeriodsProvider([](kit::Ref) {
    return RefreshPeriods{};
});

void refreshAfter(const kit::Ref& ref, std::chrono::milliseconds period) {
    armRefreshTimer(ref, period, [ref] {
        if (ref.mounted())
            ref.invalidateSelf();
    });
}

namespace detail {

std::shared_ptr<PolledRead> PolledRead::start(const kit::Ref& ref,
                                              std::chrono::milliseconds period) {
    std::shared_ptr<PolledRead> poll(new PolledRead(ref));
    // The timer holds the read: one that ended before its period still reads again then.
    armRefreshTimer(ref, period, [poll] { poll->due(); });
    return poll;
}

void PolledRead::due() {
    if (reading_) {
        due_ = true;
        return;
    }
    if (ref_.mounted())
        ref_.invalidateSelf();
}

void PolledRead::end() {
    reading_ = false;
    if (due_)
        readAgain();
}

void PolledRead::readAgain() const {
    // Once the value has taken this read's end: invalidated from inside the read, the value
    // would be discarded with its answer.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [ref = ref_] {
            if (ref.mounted())
                ref.invalidateSelf();
        },
        Qt::QueuedConnection);
}

}  // namespace detail

}  // namespace vellutara
