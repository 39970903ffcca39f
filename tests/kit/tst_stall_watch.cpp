// The stall watch: which tasks of the UI thread it keeps, what it says of them, and that what
// a task sends on its way belongs to that task.

#include "kit/stall_watch.h"
#include "watched_main.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace vellutara;
using kit::StallWatch;

namespace {

void busyFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
    }
}

// Runs `work` as one posted task and lets the loop deliver it.
void runAsTask(QObject* receiver, std::function<void()> work) {
    QMetaObject::invokeMethod(receiver, std::move(work), Qt::QueuedConnection);
    QCoreApplication::processEvents();
}

class Nested : public QObject {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            busyFor(40);
        return QObject::event(event);
    }
};

class TestStallWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsTasksOverTheThresholdAndTheLongest() {
        QObject receiver;
        receiver.setObjectName(QStringLiteral("ricevente"));
        StallWatch::start(30.0);
        runAsTask(&receiver, [] { busyFor(5); });
        runAsTask(&receiver, [] { busyFor(45); });
        runAsTask(&receiver, [] { busyFor(35); });
        const std::vector<kit::Stall> stalls = StallWatch::stalls();
        QCOMPARE(stalls.size(), std::size_t(2));
        // Kept in the order they ran. Which of the two took longer is not asserted: on a loaded
        // machine the shorter task can be descheduled past the longer one.
        QVERIFY(stalls[0].ms >= 45.0 && stalls[1].ms >= 35.0);
        QCOMPARE(stalls[0].what, QStringLiteral("MetaCall to QObject 'ricevente'"));
        QVERIFY(StallWatch::longest() &&
                StallWatch::longest()->ms == std::max(stalls[0].ms, stalls[1].ms));
        QVERIFY(
            StallWatch::longest()->summary().endsWith(QStringLiteral(" ms: ") + stalls[0].what));

        // A new start forgets; a stretch's longest is handed out once.
        StallWatch::start(30.0);
        QVERIFY(StallWatch::stalls().empty() && !StallWatch::longest());
        runAsTask(&receiver, [] { busyFor(2); });
        QVERIFY(StallWatch::takeLongest());
        QVERIFY(!StallWatch::takeLongest());
        QVERIFY(StallWatch::longest());
    }

    // What a task sends on its way (a layout, a paint, a nested event) is part of it: one task
    // of the whole length, not a second one.
    void countsNestedDeliveriesAsPartOfTheirTask() {
        QObject outer;
        Nested inner;
        inner.setObjectName(QStringLiteral("interno"));
        StallWatch::start(30.0);
        runAsTask(&outer, [&inner] {
            QEvent nested(QEvent::User);
            QCoreApplication::sendEvent(&inner, &nested);
            busyFor(10);
        });
        const std::vector<kit::Stall> stalls = StallWatch::stalls();
        QCOMPARE(stalls.size(), std::size_t(1));
        QVERIFY(stalls[0].ms >= 50.0);
        QVERIFY(stalls[0].what.startsWith(QStringLiteral("MetaCall to QObject")));
    }

    // Other threads deliver their own events at the same moments (the network's, an
    // in-process service's): they are not the UI thread's tasks and must not hide them.
    void timesTheUiThreadWhileAnotherThreadDelivers() {
        QThread worker;
        QTimer ticking;
        ticking.setInterval(0);
        QObject::connect(&ticking, &QTimer::timeout, [] { QThread::usleep(300); });
        ticking.moveToThread(&worker);
        worker.start();
        QMetaObject::invokeMethod(&ticking, qOverload<>(&QTimer::start), Qt::QueuedConnection);
        QObject receiver;
        StallWatch::start(30.0);
        for (int task = 0; task < 20; ++task) runAsTask(&receiver, [] { busyFor(35); });
        QMetaObject::invokeMethod(&ticking, &QTimer::stop, Qt::BlockingQueuedConnection);
        worker.quit();
        QVERIFY(worker.wait(5000));
        QCOMPARE(StallWatch::stalls().size(), std::size_t(20));
    }

    void saysWhatATimerOrALayoutWas() {
        QWidget parent;
        QTimer timer(&parent);
        timer.setObjectName(QStringLiteral("attesa"));
        const QEvent layout(QEvent::LayoutRequest);
        QTimerEvent tick(1);
        QCOMPARE(StallWatch::describe(&timer, &tick),
                 QStringLiteral("Timer to QTimer 'attesa' (in QWidget)"));
        QCOMPARE(StallWatch::describe(&parent, &layout),
                 QStringLiteral("LayoutRequest to QWidget"));
    }

    void keepsNothingWhileOff() {
        QObject receiver;
        StallWatch::start(10.0);
        StallWatch::stop();
        runAsTask(&receiver, [] { busyFor(20); });
        QVERIFY(StallWatch::stalls().empty() && !StallWatch::longest());
    }
};

}  // namespace

VELLUTARA_WATCHED_TEST_MAIN(TestStallWatch, "stall watch suite")
#include "tst_stall_watch.moc"
