/*
 * Turns Qt's event loop by hand for tests, either until a condition holds or for a fixed number of
 * turns.
 */
#include "test_wait.h"

#include "kit/animation_driver.h"

#include <QCoreApplication>
#include <QTest>

namespace vellutara::test {

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

void settle(int clockMs, int turns) {
    for (int turn = 0; turn < turns; ++turn) {
        if (clockMs > 0)
            kit::AnimationDriver::instance().advance(clockMs);
        QCoreApplication::sendPostedEvents();
        // Asked for by type, since a plain sendPostedEvents() can leave deferred deletes queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace vellutara::test
