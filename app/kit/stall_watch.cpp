/*
 * Times the outermost event deliveries on the application's own thread and remembers the slow
 * ones. notify() notes what is being delivered, lets QApplication handle it and passes the elapsed
 * time to keep(), which updates one process-wide WatchState. The StallWatch functions switch that
 * state on and off and read its records. The state has no lock, and notify() turns other threads
 * away before touching it, so start(), stop() and the readers belong on the application's thread
 * too.
 */
#include "kit/stall_watch.h"

#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <QThread>

#include <chrono>
#include <utility>

namespace vellutara::kit {

namespace {

constexpr std::size_t kKeptStalls = 1000;

struct WatchState {
    bool on = false;
    double thresholdMs = 0.0;
    std::optional<Stall> longest;
    std::optional<Stall> longestOfStretch;
    std::vector<Stall> stalls;
};

WatchState& state() {
    static WatchState watch;
    return watch;
}

// What is cheap to take before the delivery: the receiver may be gone after it.
struct Delivery {
    // Class names are bare pointers into the meta-objects, which outlive the receiver for compiled
    // classes; the object name belongs to the receiver, so it is copied.
    const char* className;
    QString objectName;
    const char* parentClassName;
    QEvent::Type type;
};

QString eventTypeName(QEvent::Type type) {
    static const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    // A type without an enumerator has no key and falls back to its number: 1001 gives "evento
    // 1001".
    if (const char* name = types.valueToKey(int(type)))
        return QString::fromLatin1(name);
    return QStringLiteral("evento %1").arg(int(type));
}

QString describeDelivery(const Delivery& delivery) {
    QString what = eventTypeName(delivery.type) + QStringLiteral(" to ") +
                   QString::fromLatin1(delivery.className);
    if (!delivery.objectName.isEmpty())
        what += QStringLiteral(" '") + delivery.objectName + QLatin1Char('\'');
    if (delivery.parentClassName)
        what += QStringLiteral(" (in ") + QString::fromLatin1(delivery.parentClassName) +
                QLatin1Char(')');
    return what;
}

Delivery deliveryOf(const QObject* receiver, const QEvent* event) {
    const QObject* parent = receiver ? receiver->parent() : nullptr;
    return {receiver ? receiver->metaObject()->className() : "nothing",
            receiver ? receiver->objectName() : QString(),
            parent ? parent->metaObject()->className() : nullptr, event->type()};
}

void keep(double ms, const Delivery& delivery) {
    WatchState& watch = state();
    // The three records are independent: with a threshold of 50, a first task of 12 ms becomes
    // both longest values but stays out of the list. A tie keeps the earlier task, and a full list
    // does not stop the longest values from moving.
    const bool longest = !watch.longest || ms > watch.longest->ms;
    const bool longestOfStretch = !watch.longestOfStretch || ms > watch.longestOfStretch->ms;
    const bool over = ms >= watch.thresholdMs && watch.stalls.size() < kKeptStalls;
    if (!longest && !longestOfStretch && !over)
        return;
    const Stall stall{ms, describeDelivery(delivery)};
    if (longest)
        watch.longest = stall;
    if (longestOfStretch)
        watch.longestOfStretch = stall;
    if (over)
        watch.stalls.push_back(stall);
}

}  // namespace

QString Stall::summary() const {
    return QString::number(ms, 'f', 1) + QStringLiteral(" ms: ") + what;
}

void StallWatch::start(double thresholdMs) {
    WatchState& watch = state();
    watch = WatchState{};
    watch.on = true;
    watch.thresholdMs = thresholdMs;
}

void StallWatch::stop() {
    // Only the switch changes, so the records stay readable until the next start().
    state().on = false;
}

bool StallWatch::isOn() {
    return state().on;
}

std::optional<double> StallWatch::thresholdFromEnvironment() {
    if (qEnvironmentVariable("VN_TEST") != QLatin1String("1"))
        return std::nullopt;
    bool ok = false;
    const double ms = qEnvironmentVariable("VN_STALL_MS").toDouble(&ok);
    // Zero is accepted and puts each timed task over the threshold until the list is full.
    if (!ok || ms < 0.0)
        return std::nullopt;
    return ms;
}

std::optional<Stall> StallWatch::longest() {
    return state().longest;
}

std::optional<Stall> StallWatch::takeLongest() {
    return std::exchange(state().longestOfStretch, std::nullopt);
}

std::vector<Stall> StallWatch::stalls() {
    return state().stalls;
}

QString StallWatch::describe(const QObject* receiver, const QEvent* event) {
    return describeDelivery(deliveryOf(receiver, event));
}

WatchedApplication::WatchedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool WatchedApplication::notify(QObject* receiver, QEvent* event) {
    // Other threads (the network's, a pool's, an in-process service's) deliver their own
    // events through here too, at the same time: they are not the UI thread's tasks, and
    // counting them into its depth would hide the UI thread's tasks from the watch.
    if (QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    // Only the outermost delivery is a task of the loop: what it sends on the way is part of it.
    struct Depth {
        int& depth;
        // A handler that sends another event re-enters at depth 2, where nothing is timed; the
        // destructor brings the depth back on each way out, exceptions included.
        explicit Depth(int& value) : depth(++value) {}
        ~Depth() { --depth; }
    } nested(depth_);
    if (depth_ > 1 || !state().on)
        return QApplication::notify(receiver, event);
    const Delivery delivery = deliveryOf(receiver, event);
    const auto began = std::chrono::steady_clock::now();
    const bool handled = QApplication::notify(receiver, event);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
    // The handler itself may have called stop(); that last task is then not recorded.
    if (state().on)
        keep(took.count(), delivery);
    return handled;
}

}  // namespace vellutara::kit
