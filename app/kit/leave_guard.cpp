#include "kit/leave_guard.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>

namespace vellutara::kit {

namespace {

QList<LeaveGuard*>& allGuards() {
    static QList<LeaveGuard*> guards;
    return guards;
}

// The way of leaving that waits for the question on show in one window.
struct Waiting {
    std::function<void()> proceed;
};

QHash<const QWidget*, std::shared_ptr<Waiting>>& waitingByWindow() {
    static QHash<const QWidget*, std::shared_ptr<Waiting>> waiting;
    return waiting;
}

// The first guard of `window` holding unsaved input that has not answered yet.
LeaveGuard* nextToAsk(const QWidget* window, const QList<QPointer<LeaveGuard>>& answered) {
    for (LeaveGuard* guard : allGuards()) {
        if (guard->holder() && guard->holder()->window() == window && guard->holdsUnsaved() &&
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
        LeaveGuard* guard = nextToAsk(window, answered);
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

}  // namespace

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
    return window && nextToAsk(window, {}) != nullptr;
}

void LeaveGuard::whenLeft(QWidget* window, std::function<void()> proceed) {
    if (const auto waiting = waitingByWindow().value(window)) {
        waiting->proceed = std::move(proceed);
        return;
    }
    if (!anyUnsaved(window)) {
        proceed();
        return;
    }
    auto waiting = std::make_shared<Waiting>(Waiting{std::move(proceed)});
    waitingByWindow().insert(window, waiting);
    // A window that ends while it asks takes its waiting way out along: a later window at
    // the same address starts afresh.
    QObject::connect(window, &QObject::destroyed, [window, waiting] {
        if (waitingByWindow().value(window) == waiting)
            waitingByWindow().remove(window);
    });
    QCoro::Task<> asking = askInTurn(window, waiting, [](LeaveGuard* guard) -> QCoro::Task<bool> {
        // The hooks go with the guard's page, which may end while the question is open.
        const std::function<QCoro::Task<bool>()> ask = guard->hooks_.ask;
        if (!ask)
            co_return true;
        QCoro::Task<bool> answer = ask();
        co_return co_await std::move(answer);
    });
    Q_UNUSED(asking);
}

}  // namespace vellutara::kit
