/*
 * Checks the shared animation clock and the controllers that run on it. The driver is put on a
 * manual clock before each test, so time moves when a test calls advance() and values part way
 * through a run can be compared exactly. Whatever a test starts must be gone by its end: cleanup()
 * runs after the test's locals are destroyed and expects no ticker left on the driver.
 */
#include "kit/animation_driver.h"
#include "suite_main.h"

#include <QSignalSpy>
#include <QTest>

using vellutara::kit::AnimationController;
using vellutara::kit::AnimationDriver;

class TestAnimationDriver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        AnimationDriver::instance().setManualClock(true);
        // The driver outlives the single test, so the reduced motion one test switches on is
        // switched off again here.
        AnimationDriver::instance().setReduceMotion(false);
    }
    void cleanup() { QCOMPARE(AnimationDriver::instance().tickerCount(), 0); }

    void advanceRunsEveryFrameInBetween() {
        auto& driver = AnimationDriver::instance();
        std::vector<qint64> frames;
        // The driver's clock carries on from earlier tests, so frames are recorded relative to
        // this moment.
        const qint64 start = driver.now();
        {
            auto ticker = driver.addTicker([&](qint64 now) { frames.push_back(now - start); });
            // Frames come 16 ms apart and the last is cut short to land on the target: 40 gives
            // 16, 32 and 40.
            driver.advance(40);
        }
        QCOMPARE(frames, (std::vector<qint64>{16, 32, 40}));
        driver.advance(100);
        QCOMPARE(frames.size(), size_t(3));  // a dropped ticker gets no more frames
    }

    void tickerDroppedDuringItsOwnFrameIsSafe() {
        auto& driver = AnimationDriver::instance();
        int calls = 0;
        // Declared before the callback is made, so that the callback can stop the very handle it
        // runs on.
        vellutara::kit::Ticker ticker;
        ticker = driver.addTicker([&](qint64) {
            ++calls;
            ticker.stop();
        });
        // Several frames fit into 100 ms, but only the first may call back.
        driver.advance(100);
        QCOMPARE(calls, 1);
    }

    void controllerRunsForwardAndReverseWithTheirDurations() {
        AnimationController controller(300);
        // Half of either duration gives 0.5: 150 of 300 ms forward, 90 of 180 ms back.
        controller.setReverseDuration(180);
        QSignalSpy completed(&controller, &AnimationController::completed);
        QSignalSpy dismissed(&controller, &AnimationController::dismissed);

        controller.forward();
        QCOMPARE(controller.status(), AnimationController::Status::Forward);
        AnimationDriver::instance().advance(150);
        QCOMPARE(controller.value(), 0.5);
        AnimationDriver::instance().advance(150);
        QCOMPARE(controller.value(), 1.0);
        QCOMPARE(controller.status(), AnimationController::Status::Completed);
        QCOMPARE(completed.count(), 1);

        controller.reverse();
        AnimationDriver::instance().advance(90);
        QCOMPARE(controller.value(), 0.5);
        AnimationDriver::instance().advance(90);
        QCOMPARE(controller.value(), 0.0);
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(!controller.isAnimating());
    }

    void aRunFromPartWayTakesTheShareLeft() {
        AnimationController controller(200);
        // From 0.5 half of the 200 ms is left: 50 ms reach 0.75, 100 ms the end.
        controller.setValue(0.5);
        controller.forward();
        AnimationDriver::instance().advance(50);
        QCOMPARE(controller.value(), 0.75);
        AnimationDriver::instance().advance(50);
        QCOMPARE(controller.status(), AnimationController::Status::Completed);
    }

    void reducedMotionJumpsToTheEnd() {
        AnimationDriver::instance().setReduceMotion(true);
        AnimationController controller(300);
        QSignalSpy completed(&controller, &AnimationController::completed);
        controller.forward();
        // No advance() before this: forward() itself sets the end value and emits completed.
        QCOMPARE(controller.value(), 1.0);
        QCOMPARE(completed.count(), 1);
        QVERIFY(!controller.isAnimating());
    }

    void controllerDestroyedMidRunLeavesNoTicker() {
        auto controller = std::make_unique<AnimationController>(300);
        controller->forward();
        QCOMPARE(AnimationDriver::instance().tickerCount(), 1);
        controller.reset();
        // A ticker left behind would call into the freed controller during these frames.
        AnimationDriver::instance().advance(32);
    }
};

VELLUTARA_TEST_MAIN(TestAnimationDriver)
#include "tst_animation_driver.moc"
