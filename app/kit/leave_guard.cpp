#include "kit/leave_guard.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

namespace vellutara::kit {

namespace {

QList<LeaveGuard*>& allGuards() {
    static QList<LeaveGuard*> guards;
    return guards;
}

QList<const SaveInFlight*>& allSaves() {
    static QList<const SaveInFlight*> saves;
    return saves;
}

// What a window shows while leaving it waits for its saves.
struct SaveWaitPlace {
    QPointer<QWidget> context;
    LeaveGuard::SaveWait wait;
};

QHash<const QWidget*, SaveWaitPlace>& saveWaitByWindow() {
    static QHash<const QWidget*, SaveWaitPlace> places;
    return places;
}

// The way of leaving that waits for the question on show in one window, and the part of the
// window it leaves (null: all of it).
struct Waiting {
    std::function<void()> proceed;
    QPointer<QWidget> area;
    bool wholeWindow = true;
    bool closingWindow = false;
};

bool liesWithin(const QWidget* widget, const QWidget* area) {
    return widget && (widget == area || area->isAncestorOf(widget));
}

bool holdsWithin(const LeaveGuard* guard, const QWidget* area) {
    return liesWithin(guard->holder(), area);
}

bool savingFor(const QWidget* window, const Waiting& waiting) {
    if (waiting.wholeWindow)
        return LeaveGuard::anySaving(window);
    return waiting.area && LeaveGuard::anySavingWithin(waiting.area);
}

// Until the saves the waiting way of leaving would cut short have ended, or the person chose.
QCoro::Task<SaveWaitEnd> waitForSaves(QPointer<QWidget> window, std::shared_ptr<Waiting> waiting) {
    const auto saving = [window, waiting] {
        return window && savingFor(window, *waiting);
    };
    const SaveWaitPlace place = saveWaitByWindow().value(window);
    if (place.context && place.wait) {
        QCoro::Task<SaveWaitEnd> shown =
            place.wait({.context = place.context, .saving = saving, .closingWindow = [waiting] {
                            return waiting->closingWindow;
                        }});
        co_return co_await std::move(shown);
    }
    while (saving()) {
        auto change = qCoro(&SavesInFlight::instance(), &SavesInFlight::changed);
        co_await std::move(change);
    }
    co_return SaveWaitEnd::ended;
}

QHash<const QWidget*, std::shared_ptr<Waiting>>& waitingByWindow() {
    static QHash<const QWidget*, std::shared_ptr<Waiting>> waiting;
    return waiting;
}

// The first guard of `window` (within `area` unless that is null) holding unsaved input that
// has not answered yet.
LeaveGuard* nextToAsk(const QWidget* window, const QWidget* area,
                      const QList<QPointer<LeaveGuard>>& answered) {
    for (LeaveGuard* guard : allGuards()) {
        if (guard->holder() && guard->holder()->window() == window &&
            (!area || holdsWithin(guard, area)) && guard->holdsUnsaved() &&
            !answered.contains(guard))
            return guard;
    }
    return nullptr;
}

QCoro::Task<> askInTurn(QPointer<QWidget> window, std::shared_ptr<Waiting> waiting,
                        std::function<QCoro::Task<bool>(LeaveGuard*)> ask) {
    QList<QPointer<LeaveGuard>> answered;
    bool leave = true;
    while (window) {
        // A part of the window that ended while it asked has nothing more to ask.
        if (!waiting->wholeWindow && !waiting->area)
            break;
        // A save under way ends first: leaving now would cut it short, and once it has ended
        // its form knows whether anything is left unsaved.
        if (savingFor(window, *waiting)) {
            QCoro::Task<SaveWaitEnd> waited = waitForSaves(window, waiting);
            const SaveWaitEnd end = co_await std::move(waited);
            if (end == SaveWaitEnd::stay)
                leave = false;
            if (end != SaveWaitEnd::ended)
                break;
            continue;
        }
        LeaveGuard* guard =
            nextToAsk(window, waiting->wholeWindow ? nullptr : waiting->area.data(), answered);
        if (!guard)
            break;
        answered.append(guard);
        QCoro::Task<bool> question = ask(guard);
        leave = co_await std::move(question);
        if (!leave)
            break;
    }
    if (window && waitingByWindow().value(window) == waiting)
        waitingByWindow().remove(window);
    if (window && leave && waiting->proceed)
        waiting->proceed();
}

void startAsking(QWidget* window, std::shared_ptr<Waiting> waiting,
                 std::function<QCoro::Task<bool>(LeaveGuard*)> ask) {
    waitingByWindow().insert(window, waiting);
    // A window that ends while it asks takes its waiting way out along: a later window at
    // the same address starts afresh.
    QObject::connect(window, &QObject::destroyed, [window, waiting] {
        if (waitingByWindow().value(window) == waiting)
            waitingByWindow().remove(window);
    });
    QCoro::Task<> asking = askInTurn(window, std::move(waiting), std::move(ask));
    Q_UNUSED(asking);
}

}  // namespace

SaveInFlight::SaveInFlight(QWidget* holder)
    : holder_(holder), window_(holder ? holder->window() : nullptr) {
    allSaves().append(this);
    Q_EMIT SavesInFlight::instance().changed();
}

SaveInFlight::~SaveInFlight() {
    allSaves().removeOne(this);
    Q_EMIT SavesInFlight::instance().changed();
}

QWidget* SaveInFlight::reportTo() const {
    if (holder_)
        return holder_;
    return window_ ? saveWaitByWindow().value(window_).context.data() : nullptr;
}

SavesInFlight& SavesInFlight::instance() {
    static SavesInFlight notifier;
    return notifier;
}

LeaveGuard::LeaveGuard(QWidget* holder, Hooks hooks)
    : QObject(holder), holder_(holder), hooks_(std::move(hooks)) {
    allGuards().append(this);
}

LeaveGuard::~LeaveGuard() {
    allGuards().removeOne(this);
}

QWidget* LeaveGuard::holder() const {
    return holder_;
}

bool LeaveGuard::holdsUnsaved() const {
    // A page on its way out (hidden before its deletion) has been left already.
    return holder_ && holder_->isVisible() && hooks_.unsaved && hooks_.unsaved();
}

bool LeaveGuard::anyUnsaved(const QWidget* window) {
    return window && nextToAsk(window, nullptr, {}) != nullptr;
}

bool LeaveGuard::anyUnsavedWithin(const QWidget* area) {
    return area && nextToAsk(area->window(), area, {}) != nullptr;
}

QList<LeaveGuard*> LeaveGuard::within(const QWidget* area) {
    QList<LeaveGuard*> found;
    if (!area)
        return found;
    for (LeaveGuard* guard : allGuards()) {
        if (holdsWithin(guard, area))
            found.append(guard);
    }
    return found;
}

bool LeaveGuard::anySaving(const QWidget* window) {
    const QList<const SaveInFlight*>& saves = allSaves();
    return window && std::any_of(saves.cbegin(), saves.cend(), [window](const SaveInFlight* save) {
               return save->window_ == window;
           });
}

bool LeaveGuard::anySavingWithin(const QWidget* area) {
    const QList<const SaveInFlight*>& saves = allSaves();
    return area && std::any_of(saves.cbegin(), saves.cend(), [area](const SaveInFlight* save) {
               return liesWithin(save->holder_, area);
           });
}

void LeaveGuard::setSaveWait(QWidget* window, QWidget* context, SaveWait wait) {
    saveWaitByWindow().insert(window, {context, std::move(wait)});
    QObject::connect(window, &QObject::destroyed, [window] { saveWaitByWindow().remove(window); });
}

void LeaveGuard::whenLeft(QWidget* window, std::function<void()> proceed) {
    whenLeftAs(window, std::move(proceed), false);
}

void LeaveGuard::whenWindowClosed(QWidget* window, std::function<void()> proceed) {
    whenLeftAs(window, std::move(proceed), true);
}

void LeaveGuard::whenLeftAs(QWidget* window, std::function<void()> proceed, bool closing) {
    if (const auto waiting = waitingByWindow().value(window)) {
        waiting->proceed = std::move(proceed);
        waiting->wholeWindow = true;
        waiting->closingWindow = closing;
        return;
    }
    if (!anyUnsaved(window) && !anySaving(window)) {
        proceed();
        return;
    }
    startAsking(window,
                std::make_shared<Waiting>(Waiting{std::move(proceed), nullptr, true, closing}),
                &askOne);
}

void LeaveGuard::whenLeftWithin(QWidget* area, std::function<void()> proceed) {
    // Nothing to lose here (a question's own close among them): at once, whatever else waits.
    if (!area || (!anyUnsavedWithin(area) && !anySavingWithin(area))) {
        proceed();
        return;
    }
    QWidget* window = area->window();
    if (const auto waiting = waitingByWindow().value(window)) {
        waiting->proceed = std::move(proceed);
        // The later way out is taken; it asks what either of the two leaves.
        waiting->closingWindow = false;
        if (!waiting->wholeWindow && waiting->area != area &&
            !(waiting->area && waiting->area->isAncestorOf(area)))
            waiting->wholeWindow = true;
        return;
    }
    startAsking(window, std::make_shared<Waiting>(Waiting{std::move(proceed), area, false}),
                &askOne);
}

QCoro::Task<bool> LeaveGuard::askOne(LeaveGuard* guard) {
    // The hooks go with the guard's page, which may end while the question is open.
    const std::function<QCoro::Task<bool>()> ask = guard->hooks_.ask;
    if (!ask)
        co_return true;
    QCoro::Task<bool> answer = ask();
    co_return co_await std::move(answer);
}

}  // namespace vellutara::kit
