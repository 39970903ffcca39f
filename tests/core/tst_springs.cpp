/*
 * Checks the damped-spring curve and the values animated with it, on a clock the tests move by
 * hand. The curve is tested first as plain arithmetic: progress in, eased value and duration out,
 * and the same numbers again through QEasingCurve. Then springs are given targets and time is
 * pushed forward with advance(), so that the shown value, the valueChanged and settled signals and
 * the moving state can be checked at chosen milliseconds. All tests share one AnimationDriver
 * instance, so its reduced-motion switch and its registered tickers must be back to normal before
 * the next test starts.
 */
#include "core/springs.h"
#include "kit/animation_driver.h"
#include "suite_main.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>

using vellutara::HoverSpring;
using vellutara::SpringCurve;
using vellutara::SpringValue;
using vellutara::VSpring;
using vellutara::kit::AnimationController;
using vellutara::kit::AnimationDriver;

// Lets QTest store a SpringCurve in a data table column and QFETCH read it back. It has to stand
// at global scope, ahead of the first use.
Q_DECLARE_METATYPE(SpringCurve)

namespace {

// Every value a spring shows, frame by frame, from now on.
struct Trace {
    // The connection captures this, so a Trace must stay at its address while the spring can still
    // emit. Values emitted before construction are not recorded, which the tests use to watch a
    // later movement alone.
    explicit Trace(SpringValue& spring) {
        QObject::connect(&spring, &SpringValue::valueChanged,
                         [this](double value) { values.push_back(value); });
    }
    // Needs at least one recorded value, as does min(): on an empty vector the end iterator would
    // be dereferenced.
    double max() const { return *std::max_element(values.begin(), values.end()); }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    std::vector<double> values;
};

// Moves the manual clock. Several tests cover a whole duration in one call and still look for
// values in between, so they count on the driver delivering intermediate frames.
void advance(qint64 ms) {
    AnimationDriver::instance().advance(ms);
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row, with init() and cleanup() around each run.
class TestSprings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        AnimationDriver::instance().setManualClock(true);
        AnimationDriver::instance().setReduceMotion(false);
    }
    // Runs after a failed test too, so reduced motion can't leak into the next one. The test's
    // local springs are already destroyed here, and a ticker still registered means that one of
    // them did not unregister.
    void cleanup() {
        AnimationDriver::instance().setReduceMotion(false);
        QCOMPARE(AnimationDriver::instance().tickerCount(), 0);
    }

    // Expected values worked out separately from the closed form of the damped spring.
    void curveValues_data() {
        QTest::addColumn<SpringCurve>("curve");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        QTest::newRow("snappy at a quarter") << VSpring::snappy << 0.25 << 0.666253;
        QTest::newRow("snappy half way") << VSpring::snappy << 0.5 << 0.962365;
        // The closed form is still 0.000943 off at 0.999, so reaching 1 at the end takes more than
        // evaluating the formula there. The rows at 1.0 and 1.7 pin that down.
        QTest::newRow("snappy just over 1 near the end") << VSpring::snappy << 0.999 << 1.000943;
        QTest::newRow("smooth at a tenth") << VSpring::smooth << 0.1 << 0.21955;
        QTest::newRow("smooth at three quarters") << VSpring::smooth << 0.75 << 1.002856;
        QTest::newRow("bouncy at its peak") << VSpring::bouncy << 0.55 << 1.031544;
        QTest::newRow("bouncy just below 1 before the end") << VSpring::bouncy << 0.999 << 0.999568;
        QTest::newRow("bouncy ends exactly on 1") << VSpring::bouncy << 1.0 << 1.0;
        QTest::newRow("nothing before the start") << VSpring::bouncy << -0.2 << 0.0;
        QTest::newRow("start") << VSpring::smooth << 0.0 << 0.0;
        QTest::newRow("past the end") << VSpring::snappy << 1.7 << 1.0;
        // Damping is held between 0.05 and 1. With critical damping, progress 0.25 of a 0.4 s
        // spring is 0.25 * 1.35 * 0.4 = 0.135 s; times 2 pi / 0.4 that gives 2.1206, and 1 -
        // 3.1206 * exp(-2.1206) is 0.62565.
        QTest::newRow("damping 1 is critical") << SpringCurve(0.4, 1.0) << 0.25 << 0.625648;
        QTest::newRow("damping 1.5 acts as 1") << SpringCurve(0.4, 1.5) << 0.25 << 0.625648;
        QTest::newRow("damping 0 acts as 0.05") << SpringCurve(0.4, 0.0) << 0.25 << 1.429445;
        QTest::newRow("damping 0.05") << SpringCurve(0.4, 0.05) << 0.5 << 1.407044;
    }
    void curveValues() {
        QFETCH(SpringCurve, curve);
        QFETCH(double, x);
        QFETCH(double, expected);
        // The table has six decimals, so rounding alone can account for 5e-7; the tolerance leaves
        // room for that and little more.
        QVERIFY2(std::abs(curve.transform(x) - expected) < 1e-6,
                 qPrintable(QString::number(curve.transform(x), 'f', 8)));
        if (x >= 1.0)
            QCOMPARE(curve.transform(x), 1.0);
    }

    void durationsAreOnePointThreeFiveSpringPeriods_data() {
        QTest::addColumn<SpringCurve>("curve");
        QTest::addColumn<int>("ms");
        QTest::newRow("snappy") << VSpring::snappy << 351;
        QTest::newRow("smooth") << VSpring::smooth << 540;
        QTest::newRow("bouncy") << VSpring::bouncy << 621;
        // 0.1234 s * 1.35 is 166.59 ms, which truncation would turn into 166.
        QTest::newRow("rounds to the nearest") << SpringCurve(0.1234, 0.9) << 167;
        QTest::newRow("damping plays no part") << SpringCurve(0.26, 0.3) << 351;
    }
    void durationsAreOnePointThreeFiveSpringPeriods() {
        QFETCH(SpringCurve, curve);
        QFETCH(int, ms);
        QCOMPARE(curve.duration(), ms);
        QCOMPARE(VSpring::smoothD, 540);
    }

    void overshootOfThePresets() {
        // Samples 2001 evenly spaced points and returns the position and height of the highest.
        // The strict comparison keeps the earliest of equal samples.
        const auto peak = [](const SpringCurve& curve) {
            std::pair<double, double> best{0.0, 0.0};
            for (int step = 0; step <= 2000; ++step) {
                const double x = step / 2000.0;
                if (curve.transform(x) > best.second)
                    best = {x, curve.transform(x)};
            }
            return best;
        };
        const auto [bouncyAt, bouncyPeak] = peak(VSpring::bouncy);
        QVERIFY(std::abs(bouncyPeak - 1.0315) < 1e-3);
        QVERIFY(std::abs(bouncyAt - 0.55) < 0.01);
        QVERIFY(peak(VSpring::snappy).second - 1.0 < 0.005);
        QVERIFY(peak(VSpring::smooth).second - 1.0 < 0.005);
        // Even the smooth preset goes slightly past 1, so code that shows its value must cope with
        // a small overshoot.
        QVERIFY(peak(VSpring::smooth).second > 1.0);
    }

    // Each spring keeps its own easing function, presets and others alike.
    void easingCurvesFollowTheirOwnSpring() {
        const SpringCurve loose(0.3, 0.35);
        const SpringCurve stiff(0.2, 0.95);
        // Both easing curves are made before either is evaluated, so a function slot shared
        // between springs would show up as the first curve giving the second one's values.
        const QEasingCurve looseEasing = loose.easingCurve();
        const QEasingCurve stiffEasing = stiff.easingCurve();
        for (double x : {0.1, 0.3, 0.6, 0.9}) {
            QCOMPARE(looseEasing.valueForProgress(x), loose.transform(x));
            QCOMPARE(stiffEasing.valueForProgress(x), stiff.transform(x));
            QCOMPARE(VSpring::bouncy.easingCurve().valueForProgress(x),
                     VSpring::bouncy.transform(x));
        }
        // Equal parameters must give easing curves that compare equal, even from separate
        // SpringCurve objects.
        QCOMPARE(SpringCurve(0.3, 0.35).easingCurve(), looseEasing);
        QVERIFY(looseEasing != stiffEasing);
    }

    void easingCurveDrivesAnAnimationControllerPastOne() {
        AnimationController controller(VSpring::bouncy.duration());
        controller.setCurve(VSpring::bouncy.easingCurve());
        double highest = 0.0;
        // The peak lies inside the single advance() below, so it has to be caught from the signal;
        // afterwards only the end value is left to read.
        connect(&controller, &AnimationController::valueChanged, this,
                [&] { highest = std::max(highest, controller.curvedValue()); });
        controller.forward();
        advance(VSpring::bouncy.duration());
        QVERIFY(highest > 1.03);
        QCOMPARE(controller.curvedValue(), 1.0);
    }

    void springValueFollowsTheCurveAndLandsOnTarget_data() {
        QTest::addColumn<SpringCurve>("curve");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("smooth 0 to 1") << VSpring::smooth << 0.0 << 1.0;
        QTest::newRow("snappy 1 to 0") << VSpring::snappy << 1.0 << 0.0;
        QTest::newRow("bouncy 2 to 10") << VSpring::bouncy << 2.0 << 10.0;
        // 0.7 + (0.1 - 0.7) is not 0.1 in doubles: the end must be the target itself.
        QTest::newRow("smooth 0.7 to 0.1") << VSpring::smooth << 0.7 << 0.1;
    }
    void springValueFollowsTheCurveAndLandsOnTarget() {
        QFETCH(SpringCurve, curve);
        QFETCH(double, from);
        QFETCH(double, to);
        SpringValue spring(from, curve);
        QSignalSpy settled(&spring, &SpringValue::settled);
        spring.setTarget(to);
        // Setting a target starts the movement but does not change the shown value until the clock
        // moves.
        QCOMPARE(spring.value(), from);
        QVERIFY(spring.isMoving());

        // Integer division: for snappy, 351 / 2 is 175, and progress is then 175 / 351, not 0.5.
        // The remaining steps of 175 and 1 bring the total to exactly 351, so the spring is seen
        // moving one millisecond before its end.
        const int half = curve.duration() / 2;
        advance(half);
        const double expected =
            from + (to - from) * curve.transform(double(half) / curve.duration());
        QVERIFY(std::abs(spring.value() - expected) < 1e-9);
        QCOMPARE(settled.count(), 0);

        advance(curve.duration() - half - 1);
        QVERIFY(spring.isMoving());
        advance(1);
        QVERIFY(spring.value() == to);  // exactly, not to within rounding
        QVERIFY(!spring.isMoving());
        QCOMPARE(settled.count(), 1);
        // Time passing after the end must not announce settled again.
        advance(100);
        QCOMPARE(settled.count(), 1);
    }

    void bouncyPassesItsTargetOnTheWay() {
        SpringValue spring(0.0, VSpring::bouncy);
        Trace trace(spring);
        spring.setTarget(1.0);
        advance(VSpring::bouncy.duration());
        QVERIFY(trace.max() > 1.03);
        QCOMPARE(trace.values.back(), 1.0);
    }

    // A change of target mid-way starts from the value shown then, with the full duration;
    // the new movement starts at rest, so the shown value neither jumps nor lurches.
    void retargetingStartsFromTheShownValue_data() {
        QTest::addColumn<SpringCurve>("curve");
        QTest::addColumn<double>("first");
        QTest::addColumn<int>("after");
        QTest::addColumn<double>("second");
        QTest::newRow("hover leaves half way in") << VSpring::snappy << 1.0 << 96 << 0.0;
        QTest::newRow("same direction, further") << VSpring::smooth << 0.5 << 160 << 1.0;
        QTest::newRow("bouncy turned back near its peak") << VSpring::bouncy << 1.0 << 336 << 0.2;
    }
    void retargetingStartsFromTheShownValue() {
        QFETCH(SpringCurve, curve);
        QFETCH(double, first);
        QFETCH(int, after);
        QFETCH(double, second);
        SpringValue spring(0.0, curve);
        spring.setTarget(first);
        // Stops one 16 ms step short of the change, so that the last step before it can be
        // measured. A nonzero step proves the spring was really under way when it is retargeted.
        advance(after - 16);
        const double earlier = spring.value();
        advance(16);
        const double shown = spring.value();
        const double lastStep = std::abs(shown - earlier);
        QVERIFY(lastStep > 0.0);

        spring.setTarget(second);
        QCOMPARE(spring.value(), shown);
        advance(16);
        const double firstStep = spring.value() - shown;
        // The product is positive only if the step and the remaining distance have the same sign,
        // which covers movement both up and down.
        QVERIFY2(firstStep * (second - shown) > 0.0, "the first step heads for the new target");
        // A start from rest covers little ground in 16 ms. For the bouncy row the value is near
        // 1.03 and the target 0.2, so the step must stay below about 0.083.
        QVERIFY(std::abs(firstStep) < 0.1 * std::abs(second - shown));

        // The full duration again, counted from the change.
        advance(curve.duration() - 16 - 1);
        QVERIFY(spring.isMoving());
        advance(1);
        QCOMPARE(spring.value(), second);
    }

    // A progress bar set to 0.3 and then to 0.5 moves between them, never by way of 1.
    void aSecondTargetMovesFromTheFirstNotFromTheEnds() {
        SpringValue bar(0.0, VSpring::smooth);
        bar.setTarget(0.3);
        advance(VSpring::smooth.duration());
        // Created after the first movement has ended, so it holds only the values on the way from
        // 0.3 to 0.5.
        Trace trace(bar);
        bar.setTarget(0.5);
        advance(VSpring::smooth.duration());
        QVERIFY(trace.min() >= 0.3);
        // Leaves room for the overshoot of smooth, which is under 0.005 of the distance: 0.3 + 0.2
        // * 1.005 is 0.501.
        QVERIFY(trace.max() < 0.51);
        QCOMPARE(bar.value(), 0.5);
    }

    void sameTargetOrNewCurveStartsNothing() {
        SpringValue spring(0.4, VSpring::smooth);
        QSignalSpy changed(&spring, &SpringValue::valueChanged);
        spring.setTarget(0.4);
        spring.setCurve(VSpring::bouncy);
        QVERIFY(!spring.isMoving());
        advance(100);
        QCOMPARE(changed.count(), 0);

        // The new curve takes over with the next movement, duration included.
        spring.setTarget(1.0);
        // Bouncy lasts 621 ms and smooth 540 ms, so still moving at 620 ms shows that the new
        // duration is in use.
        advance(VSpring::bouncy.duration() - 1);
        QVERIFY(spring.isMoving());
        advance(1);
        QCOMPARE(spring.value(), 1.0);
    }

    void reducedMotionJumpsToTheTarget() {
        AnimationDriver::instance().setReduceMotion(true);
        SpringValue spring(0.0, VSpring::bouncy);
        QSignalSpy changed(&spring, &SpringValue::valueChanged);
        QSignalSpy settled(&spring, &SpringValue::settled);
        // No clock step follows: the jump, one valueChanged and one settled all happen inside
        // setTarget().
        spring.setTarget(1.0);
        QCOMPARE(spring.value(), 1.0);
        QVERIFY(!spring.isMoving());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(settled.count(), 1);
    }

    void reducedMotionSwitchedOnMidWayEndsOnTheNextFrame() {
        SpringValue spring(0.0, VSpring::smooth);
        spring.setTarget(1.0);
        advance(100);
        QVERIFY(spring.value() < 1.0);
        // The switch affects a movement already running, but takes hold only when the next frame
        // is delivered.
        AnimationDriver::instance().setReduceMotion(true);
        advance(16);
        QCOMPARE(spring.value(), 1.0);
        QVERIFY(!spring.isMoving());
    }

    void removedMidWayLeavesNoTicker() {
        auto spring = std::make_unique<SpringValue>(0.0, VSpring::smooth);
        spring->setTarget(1.0);
        // An exact count of 1 relies on every earlier test having left no ticker behind.
        QCOMPARE(AnimationDriver::instance().tickerCount(), 1);
        spring.reset();
        // Frames delivered after the deletion must not reach the destroyed spring; cleanup() then
        // checks that its ticker is gone.
        advance(32);
    }

    // Hover on, off and on again: every change springs from where the value is.
    void hoverSpringFollowsTheFlagWithoutJumps() {
        HoverSpring hover;
        QCOMPARE(hover.curve(), VSpring::snappy);
        QCOMPARE(hover.value(), 0.0);
        Trace trace(hover);
        std::vector<double> atChange;
        hover.setHovered(true);
        advance(80);
        atChange.push_back(hover.value());
        hover.setHovered(false);
        // Turning round must leave the shown value alone until the next frame, and the same holds
        // when hover comes back below.
        QCOMPARE(hover.value(), atChange.back());
        advance(64);
        atChange.push_back(hover.value());
        hover.setHovered(true);
        QCOMPARE(hover.value(), atChange.back());
        QVERIFY(hover.isHovered());
        advance(VSpring::snappy.duration());
        QCOMPARE(hover.value(), 1.0);

        QVERIFY(atChange[0] > 0.3 && atChange[0] < 1.0);
        QVERIFY(atChange[1] > 0.0 && atChange[1] < atChange[0]);
        // Compares neighbouring frames across all three movements, so a restart from 0 or 1
        // instead of the shown value would appear as a large step. Starting at 1 keeps the
        // unsigned index i - 1 valid.
        for (std::size_t i = 1; i < trace.values.size(); ++i) {
            QVERIFY2(std::abs(trace.values[i] - trace.values[i - 1]) < 0.25,
                     "no jump between frames");
        }
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the generated moc code has to be included after
// it for the slots to be found and linked.
VELLUTARA_TEST_MAIN(TestSprings)
#include "tst_springs.moc"
