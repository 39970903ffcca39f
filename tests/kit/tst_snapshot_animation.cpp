#include "kit/snapshot_animation.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QPointer>

#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

using namespace vellutara::kit;
using vellutara::test::flushDeletes;

namespace {

// Counts how often it is drawn, live or into a snapshot.
class CountingTarget : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

struct Scene {
    QWidget parent;
    CountingTarget* target;
    Scene() {
        parent.resize(200, 100);
        parent.setAutoFillBackground(true);
        parent.setPalette(QPalette(Qt::white));
        auto* layout = new QVBoxLayout(&parent);
        layout->setContentsMargins(0, 0, 0, 0);
        target = new CountingTarget(&parent);
        target->setAutoFillBackground(true);
        target->setPalette(QPalette(Qt::red));
        layout->addWidget(target);
        parent.show();
    }
    QColor centre() { return parent.grab().toImage().pixelColor(100, 50); }
};

SnapshotFrame fade(double value) {
    return SnapshotFrame{value, 1.0, {}, {0.5, 0.5}};
}

}  // namespace

class TestSnapshotAnimation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { AnimationDriver::instance().setManualClock(true); }

    void paintsTheSnapshotWhileRunningAndTheLiveWidgetAtRest() {
        Scene scene;
        AnimationController controller(200);
        QPointer<SnapshotLayer> layer = SnapshotLayer::play(scene.target, &controller, fade);
        QVERIFY(!scene.target->isVisible());
        QCOMPARE(layer->geometry(), scene.target->geometry());
        QCOMPARE(scene.centre(), QColor(Qt::white));  // opacity 0

        controller.forward();
        AnimationDriver::instance().advance(100);
        const QColor half = scene.centre();
        QCOMPARE(half.red(), 255);
        QVERIFY2(qAbs(half.green() - 128) <= 2, qPrintable(half.name()));

        AnimationDriver::instance().advance(100);
        flushDeletes();
        QVERIFY(!layer);
        QVERIFY(scene.target->isVisible());
        QCOMPARE(scene.centre(), QColor(Qt::red));
    }

    // At rest a layer waits for its deletion, which an event loop not running yet (a
    // navigation made outside any event, a nested loop) holds back for as long as it likes;
    // its picture of the target, megabytes for a page, goes at once.
    void aLayerAtRestLetsItsPictureGoAtOnce() {
        Scene scene;
        AnimationController controller(200);
        QPointer<SnapshotLayer> layer = SnapshotLayer::play(scene.target, &controller, fade);
        controller.forward();
        AnimationDriver::instance().advance(100);
        scene.centre();
        QVERIFY(!layer->snapshot().isNull());

        AnimationDriver::instance().advance(100);
        QVERIFY(layer);
        QVERIFY(layer->isHidden());
        QVERIFY(layer->snapshot().isNull());
        QVERIFY(scene.target->isVisible());
        flushDeletes();
        QVERIFY(!layer);
    }

    // Starting an entrance must not draw the page in the task that built it: the snapshot is
    // drawn by the event loop, or by the layer's first paint when that comes sooner, and the
    // frame it draws is the target as it is then.
    void theSnapshotIsDrawnAfterTheStartingTask_data() {
        QTest::addColumn<bool>("paintFirst");
        QTest::newRow("event loop first") << false;
        QTest::newRow("paint first") << true;
    }
    void theSnapshotIsDrawnAfterTheStartingTask() {
        QFETCH(bool, paintFirst);
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(&scene.parent));
        AnimationController controller(200);
        controller.setValue(0.5);
        const int before = scene.target->paints;
        SnapshotLayer::play(scene.target, &controller, fade);
        QCOMPARE(scene.target->paints, before);
        scene.target->setPalette(QPalette(Qt::blue));
        QColor drawn;
        if (paintFirst) {
            drawn = scene.centre();
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(scene.target->paints, before + 1);
            drawn = scene.centre();
        }
        QCOMPARE(scene.target->paints, before + 1);
        QCOMPARE(drawn.blue(), 255);
        QVERIFY2(qAbs(drawn.red() - 128) <= 2, qPrintable(drawn.name()));
    }

    // A layer that starts fully transparent draws its target only once it first shows: the
    // items of a staggered entrance are drawn one at a time, as each comes in.
    void aTransparentLayerWaitsToDrawItsTarget() {
        Scene scene;
        QVERIFY(QTest::qWaitForWindowExposed(&scene.parent));
        AnimationController controller(200);
        const int before = scene.target->paints;
        SnapshotLayer::play(scene.target, &controller, [](double value) {
            // Comes in over the second half of the run.
            return fade(std::clamp(2.0 * value - 1.0, 0.0, 1.0));
        });
        controller.forward();
        AnimationDriver::instance().advance(80);
        QCoreApplication::processEvents();
        QCOMPARE(scene.centre(), QColor(Qt::white));
        QCOMPARE(scene.target->paints, before);

        // Changed while still unseen: the first picture taken is already the new one.
        scene.target->setPalette(QPalette(Qt::blue));
        AnimationDriver::instance().advance(60);
        QCoreApplication::processEvents();
        QCOMPARE(scene.target->paints, before + 1);
        const QColor drawn = scene.centre();
        QVERIFY2(drawn.blue() == 255 && drawn.red() > 128, qPrintable(drawn.name()));
    }

    void aLeavingWidgetStaysHiddenForItsOwner() {
        Scene scene;
        AnimationController controller(180);
        controller.setValue(1.0);
        SnapshotLayer::play(scene.target, &controller, fade, /*hideAtZero=*/true);
        controller.reverse();
        AnimationDriver::instance().advance(180);
        flushDeletes();
        QVERIFY(!scene.target->isVisible());
        QVERIFY(scene.parent.findChildren<SnapshotLayer*>().isEmpty());
        // The layout space is given back once the animation is over.
        QVERIFY(!scene.target->sizePolicy().retainSizeWhenHidden());
    }

    void playingAgainReusesTheLayer() {
        Scene scene;
        AnimationController in(300);
        AnimationController out(100);
        SnapshotLayer* first = SnapshotLayer::play(scene.target, &in, fade);
        in.forward();
        AnimationDriver::instance().advance(150);
        out.setValue(0.5);
        SnapshotLayer* second = SnapshotLayer::play(scene.target, &out, fade, true);
        QCOMPARE(second, first);
        in.stop();
        out.reverse();
        AnimationDriver::instance().advance(100);
        flushDeletes();
        QVERIFY(!scene.target->isVisible());
    }

    void targetDeletedMidAnimationTakesTheLayerWithIt() {
        Scene scene;
        AnimationController controller(200);
        QPointer<SnapshotLayer> layer = SnapshotLayer::play(scene.target, &controller, fade);
        controller.forward();
        delete scene.target;
        flushDeletes();
        QVERIFY(!layer);
        AnimationDriver::instance().advance(200);
    }
};

VELLUTARA_TEST_MAIN(TestSnapshotAnimation)
#include "tst_snapshot_animation.moc"
