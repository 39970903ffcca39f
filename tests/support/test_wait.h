#pragma once

// Running the event loop in tests until something has happened, with a bounded wait, instead
// of sleeping.

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vellutara::test {

// A wait ends as soon as what it waits for has happened, so the bound only costs time when a
// test fails; it is wide because a loaded machine (a whole run shares its cores with many
// suites) can take several seconds over a few requests and repaints that take milliseconds alone.
inline constexpr int kDefaultWaitMs = 15000;

// Runs the event loop until `done` answers true (true) or `timeoutMs` has passed (false).
bool waitUntil(const std::function<bool()>& done, int timeoutMs = kDefaultWaitMs);

// What is queued gets its turn, `turns` times over: posted events, then what was deleted later,
// then whatever else is due. With `clockMs`, the manual animation clock first moves on that
// much in each turn, so entries and fades started by one turn run in the next.
void settle(int clockMs = 0, int turns = 4);

// Only the widgets deleted later go; nothing else queued runs. For tests of what a step leaves
// behind before the event loop has had its turn.
void flushDeletes();

class WaitTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the event loop until the task has finished and gives its result, or rethrows what it
// threw. Throws WaitTimeout when it has not finished within `timeoutMs`.
template <class T>
T runTask(QCoro::Task<T> task, int timeoutMs = kDefaultWaitMs) {
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    };
    auto state = std::make_shared<State>();
    // The coroutine keeps its own reference to the state, so it may outlive a timed-out wait.
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
            } else {
                s->value.emplace(co_await std::move(inner));
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
    };
    QCoro::Task<> running = runner(std::move(task), state);
    if (!waitUntil([&] { return state->done; }, timeoutMs)) {
        throw WaitTimeout("the task did not finish within " + std::to_string(timeoutMs) + " ms");
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) {
        return std::move(*state->value);
    }
}

}  // namespace vellutara::test
