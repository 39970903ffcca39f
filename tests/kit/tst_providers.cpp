/*
 * Checks how a ProviderContainer computes, shares, refreshes and releases provider values, with
 * the event loop advanced by hand. A test builds its providers from lambdas that count
 * computations and disposals, takes watchers or listeners on them, then changes a source,
 * invalidates it or closes a watcher. Releases and the recomputation of watched values wait for
 * the next turn, so a check before nextTurn() and one after it mean different things. Asynchronous
 * providers wait on a Requests entry, and answering that entry resumes the computation inside the
 * call. Callbacks capture the test's locals by reference, so those locals are declared ahead of
 * the watchers that use them.
 */
#include "kit/providers.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <coroutine>
#include <stdexcept>

using namespace vellutara::kit;
using vellutara::test::runTask;
using vellutara::test::waitUntil;

namespace {

// A request the test answers by hand, so it decides when (and in which order) computations
// finish. The answer resumes the awaiting computation at once, like a reply's handler.
struct Pending {
    // Value and error both start empty, which means unanswered. An answer given before anyone
    // waits is kept here, and await_ready() then finds it.
    std::optional<int> value;
    std::exception_ptr error;
    // Holds the one coroutine suspended on this request, and is null before the wait and after the
    // answer. A second waiter would overwrite the first.
    std::coroutine_handle<> waiting;

    void answer(int result) {
        // The result is stored before the resume, because await_resume() reads it inside that
        // call. The exchange empties the handle first, so code run by the resumed coroutine can't
        // resume the same handle again.
        value = result;
        if (waiting)
            std::exchange(waiting, {}).resume();
    }
    void fail(const char* message) {
        // The message travels as a std::runtime_error, which await_resume() rethrows in the
        // waiting computation, so a provider sees it as an exception from its own co_await.
        error = std::make_exception_ptr(std::runtime_error(message));
        if (waiting)
            std::exchange(waiting, {}).resume();
    }
};

struct PendingAwaiter {
    Pending& pending;
    // True for a request already answered or failed. The coroutine then goes on without
    // suspending, and no handle is stored.
    bool await_ready() const { return pending.value || pending.error; }
    void await_suspend(std::coroutine_handle<> handle) { pending.waiting = handle; }
    int await_resume() const {
        // The error is looked at first, since a failed request has no value. Past this check the
        // value is set, because the coroutine gets here only after answer() or fail(), or when
        // await_ready() was true.
        if (pending.error)
            std::rethrow_exception(pending.error);
        return *pending.value;
    }
};

// The pointer is taken by value, so the coroutine frame owns a share of the request and the
// reference inside the awaiter stays valid while suspended. A reference to the vector's element
// would dangle once a later push_back reallocates.
QCoro::Task<int> awaitAnswer(std::shared_ptr<Pending> pending) {
    co_return co_await PendingAwaiter{*pending};
}

struct Requests {
    // One entry for each call of start(), in order, so started[n] belongs to the computation begun
    // n-th from zero and the size tells how many were begun. Entries stay after their answer,
    // which lets a test answer an outdated one late.
    std::vector<std::shared_ptr<Pending>> started;
    QCoro::Task<int> start() {
        // The entry is added in the call itself, before the task exists, so a test can index it as
        // soon as the provider has been computed.
        started.push_back(std::make_shared<Pending>());
        return awaitAnswer(started.back());
    }
};

// Opens the notifier's state setters to the tests. State starts at 0 from build(), and builds
// counts the calls of build() on this instance, so it keeps growing when the same instance is
// built again.
class Counter : public Notifier<int> {
public:
    int builds = 0;
    void set(int value) { setState(value); }
    bool setIfChanged(int value) { return setStateIfChanged(value); }

protected:
    int build() override {
        ++builds;
        return 0;
    }
};

void nextTurn() {
    // Handles what is already pending and returns without waiting for more. Something that needs
    // real time or several turns goes through waitUntil() instead.
    QCoreApplication::processEvents();
}

// Suspends a computation until the event loop has turned once.
QCoro::Task<> yieldToEventLoop() {
    // Even a sleep of zero milliseconds goes through a timer, so the awaiting coroutine really
    // suspends and comes back from the event loop, not from within the caller.
    return QCoro::sleepFor(std::chrono::milliseconds(0));
}

class TestProviders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Release and keep-alive ----

    void releasedOnTheTurnAfterTheLastWatcherLeaves() {
        int builds = 0;
        // The QPointer turns null when the timer is deleted, and the deletion sits in onDispose,
        // so it shows whether the computed value is still alive. The timer itself is not started.
        QPointer<QTimer> timer;
        Provider<int> ticking([&](Ref ref) {
            auto* refresh = new QTimer;
            timer = refresh;
            ref.onDispose([refresh] { delete refresh; });
            return ++builds;
        });
        ProviderContainer container;

        auto first = container.watch(ticking, [] {});
        auto second = container.watch(ticking, [] {});
        first.close();
        nextTurn();
        QVERIFY(timer);  // another watcher remains

        // Dropped and taken again in the same turn: the value survives.
        second.close();
        // The value still counts one computation here, which the read below confirms: had closing
        // released it at once, this watch would have computed it again and given 2.
        second = container.watch(ticking, [] {});
        nextTurn();
        QVERIFY(timer);
        QCOMPARE(second.read(), 1);

        second.close();
        QVERIFY(timer);  // decided on the next turn, not at once
        nextTurn();
        QVERIFY(!timer);
        QCOMPARE(container.read(ticking), 2);  // computed afresh
        nextTurn();                            // read without watching: released again
        QVERIFY(!timer);
    }

    // The two ways to keep a value are tried apart: the option is fixed when the provider is
    // declared, while Ref::keepAlive is asked for during the computation. Released rows expect one
    // disposal and a second computation, the kept ones none and the first value.
    void keptAliveProvidersSurviveWithoutWatchers_data() {
        QTest::addColumn<bool>("keptAtDeclaration");
        QTest::addColumn<bool>("keptByRef");
        QTest::addColumn<bool>("released");
        QTest::newRow("auto-released") << false << false << true;
        QTest::newRow("kept at declaration") << true << false << false;
        QTest::newRow("kept by Ref::keepAlive") << false << true << false;
    }
    void keptAliveProvidersSurviveWithoutWatchers() {
        QFETCH(bool, keptAtDeclaration);
        QFETCH(bool, keptByRef);
        QFETCH(bool, released);
        int builds = 0;
        int disposals = 0;
        Provider<int> value(
            [&](Ref ref) {
                if (keptByRef)
                    ref.keepAlive();
                ref.onDispose([&] { ++disposals; });
                return ++builds;
            },
            {.keepAlive = keptAtDeclaration});
        ProviderContainer container;
        {
            // The block ends the watch while the container lives on, so the turn that follows
            // finds the value with no watcher.
            auto watcher = container.watch(value, [] {});
        }
        nextTurn();
        QCOMPARE(disposals, released ? 1 : 0);
        QCOMPARE(container.read(value), released ? 2 : 1);
    }

    void aProviderWatchedByAnotherIsNotReleased() {
        int sourceDisposals = 0;
        Provider<int> source([&](Ref ref) {
            ref.onDispose([&] { ++sourceDisposals; });
            return 20;
        });
        // The source has no watcher in the container itself; the dependency recorded by ref.watch
        // is what holds it. One turn after the close is enough for both to go, not one turn for
        // each link.
        Provider<int> derived([&](Ref ref) { return ref.watch(source) + 1; });
        ProviderContainer container;
        auto watcher = container.watch(derived, [] {});
        nextTurn();
        QCOMPARE(sourceDisposals, 0);
        watcher.close();
        nextTurn();  // the dependent goes, and with it what only it watched
        QCOMPARE(sourceDisposals, 1);
    }

    // ---- Invalidation ----

    void invalidateWhileWatchedRecomputesOnceOnTheNextTurn() {
        int builds = 0;
        int disposals = 0;
        Provider<int> value([&](Ref ref) {
            ref.onDispose([&] { ++disposals; });
            return ++builds;
        });
        ProviderContainer container;
        int notified = 0;
        auto watcher = container.watch(value, [&] { ++notified; });

        // Three invalidations in one turn make a single recomputation: builds stays 1 until the
        // turn and is then 2, with the first value disposed once. The callback isn't run for the
        // value present when the watch began, so notified is 1 and not 2.
        container.invalidate(value);
        container.invalidate(value);
        container.invalidate(value);
        QCOMPARE(builds, 1);
        nextTurn();
        QCOMPARE(builds, 2);
        QCOMPARE(disposals, 1);
        QCOMPARE(notified, 1);
        QCOMPARE(watcher.read(), 2);
    }

    void invalidateWhileUnwatchedRecomputesAtTheNextRead() {
        int builds = 0;
        // Kept alive so that only the invalidation can explain a second computation. Without it
        // the unwatched value would be released on the turn, and the next read would compute again
        // anyway.
        Provider<int> value([&](Ref) { return ++builds; }, {.keepAlive = true});
        ProviderContainer container;
        QCOMPARE(container.read(value), 1);
        container.invalidate(value);
        nextTurn();
        QCOMPARE(builds, 1);  // stale, not recomputed for nobody
        QCOMPARE(container.read(value), 2);
        // A read between the invalidation and the next turn gets the new value too.
        container.invalidate(value);
        QCOMPARE(container.read(value), 3);
    }

    // The self-refresh of the shared server state: a one-shot timer started with each
    // computation invalidates it; the timer ends with the value.
    void aRefreshTimerRecomputesWhileWatchedAndOnlyMarksStaleOtherwise() {
        Requests requests;
        QPointer<QTimer> timer;
        FutureProvider<int> summary(
            [&](Ref ref) -> QCoro::Task<int> {
                auto* refresh = new QTimer;
                refresh->setSingleShot(true);
                // The lambda holds its own copy of the Ref, so it still reaches its computation
                // after the provider's function has returned. The connection ends when the timer
                // is deleted.
                QObject::connect(refresh, &QTimer::timeout, [ref] { ref.invalidateSelf(); });
                refresh->start(15000);
                ref.onDispose([refresh] { delete refresh; });
                timer = refresh;
                // The timer is set up, tied to the value and published before the wait, so the
                // test can get at it while the request is still unanswered.
                co_return co_await requests.start();
            },
            {.keepAlive = true});
        ProviderContainer container;
        auto watcher = container.watch(summary, [] {});
        requests.started[0]->answer(1);

        QPointer<QTimer> firstTimer = timer;
        // Starting the same timer again with 0 replaces the 15 second interval, and it stays
        // single-shot. The old timer must then be gone and a new one running, since each
        // computation makes its own.
        firstTimer->start(0);  // the period is over
        QVERIFY(waitUntil([&] { return requests.started.size() == 2; }));
        QVERIFY(!firstTimer);
        QVERIFY(timer && timer->isActive());
        requests.started[1]->answer(2);

        watcher.close();
        QPointer<QTimer> secondTimer = timer;
        secondTimer->start(0);
        // The timeout still disposes of the value's timer with nobody watching, yet no third
        // request starts. It takes the read below to begin one, which shows as loading with the
        // previous 2 still in place.
        QVERIFY(waitUntil([&] { return !secondTimer; }));
        nextTurn();
        QCOMPARE(requests.started.size(), size_t(2));  // kept, unwatched: only stale

        const AsyncValue<int> reread = container.read(summary);
        QCOMPARE(requests.started.size(), size_t(3));
        QVERIFY(reread.isLoading());
        QCOMPARE(reread.value(), std::optional<int>(2));
        requests.started[2]->answer(3);
    }

    // ---- Asynchronous values ----

    void aRefreshKeepsThePreviousDataAndAFailureKeepsItToo() {
        Requests requests;
        FutureProvider<int> list([&](Ref) { return requests.start(); });
        ProviderContainer container;
        std::vector<AsyncValue<int>> seen;
        // The listener hears changes, not the loading state present when it began. The five
        // entries are 7, loading with 7, the failure with 7, loading with 7 and the error cleared,
        // then 8. Answers are heard during the call to answer() or fail(), while restarts need a
        // turn.
        auto listener = container.listen(
            list, [&](const auto&, const AsyncValue<int>& next) { seen.push_back(next); });
        QVERIFY(container.read(list).isLoading());
        QVERIFY(!container.read(list).hasValue());

        requests.started[0]->answer(7);
        container.invalidate(list);
        nextTurn();
        requests.started[1]->fail("Servizio non raggiungibile.");
        container.invalidate(list);
        nextTurn();
        requests.started[2]->answer(8);

        QCOMPARE(seen.size(), size_t(5));
        QVERIFY(!seen[0].isLoading() && seen[0].value() == 7);
        QVERIFY(seen[1].isLoading() && seen[1].value() == 7);
        QVERIFY(!seen[2].isLoading() && seen[2].hasError() && seen[2].value() == 7);
        QCOMPARE(seen[2].errorMessage(), QStringLiteral("Servizio non raggiungibile."));
        // The older data is still readable through value(), but requireValue() throws the failure
        // instead of handing back data that is out of date.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, seen[2].requireValue());
        QVERIFY(seen[3].isLoading() && !seen[3].hasError() && seen[3].value() == 7);
        QVERIFY(!seen[4].isLoading() && !seen[4].hasError() && seen[4].value() == 8);
    }

    void aResultForADiscardedComputationIsDropped() {
        Requests requests;
        FutureProvider<int> list([&](Ref) { return requests.start(); });
        ProviderContainer container;
        auto watcher = container.watch(list, [] {});
        container.invalidate(list);
        nextTurn();
        QCOMPARE(requests.started.size(), size_t(2));

        // The first computation is still suspended on this request and does run to its end. Its
        // result belongs to a replaced computation, so the watcher must stay loading without a
        // value until the second request gives 2.
        requests.started[0]->answer(1);  // arrives late: dropped
        QVERIFY(watcher.read().isLoading());
        QVERIFY(!watcher.read().hasValue());
        requests.started[1]->answer(2);
        QCOMPARE(watcher.read().value(), std::optional<int>(2));
    }

    // A timer's refresh leaves a computation still running to its end, where an
    // invalidation would drop it for a new one; a settled value, data or failure, is computed
    // again as by an invalidation.
    void aRefreshLeavesARunningComputationToEnd() {
        Requests requests;
        FutureProvider<int> list([&](Ref) { return requests.start(); });
        ProviderContainer container;
        auto watcher = container.watch(list, [] {});
        container.refresh(list);
        nextTurn();
        // No second request means the refresh left the first one running. An invalidation at this
        // point would have made the count 2.
        QCOMPARE(requests.started.size(), size_t(1));
        requests.started[0]->answer(1);
        QCOMPARE(watcher.read().value(), std::optional<int>(1));

        container.refresh(list);
        nextTurn();
        QCOMPARE(requests.started.size(), size_t(2));
        requests.started[1]->fail("Il server non risponde: riprova tra poco.");
        QVERIFY(watcher.read().hasError());
        container.refresh(list);
        nextTurn();
        QCOMPARE(requests.started.size(), size_t(3));
        QVERIFY(watcher.read().isLoading());
        requests.started[2]->answer(2);
        QCOMPARE(watcher.read().value(), std::optional<int>(2));
    }

    void aResultArrivingAfterReleaseOrTeardownIsDropped() {
        Requests requests;
        int notified = 0;
        FutureProvider<int> list([&](Ref) { return requests.start(); });
        auto container = std::make_unique<ProviderContainer>();
        {
            auto watcher = container->watch(list, [&] { ++notified; });
        }
        nextTurn();  // released while its request runs
        requests.started[0]->answer(1);
        QCOMPARE(notified, 0);

        // This watch begins a second computation, with started[1], because the first went with the
        // release. It is still running when the container is destroyed.
        auto watcher = container->watch(list, [&] { ++notified; });
        QCoro::Task<int> waiting = container->future(list);
        // The watcher and the task outlive the container here. The watcher must turn inactive, the
        // wait must end with a std::logic_error instead of hanging, and the later answer must not
        // reach the callback.
        container.reset();
        QVERIFY(!watcher.active());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, runTask(std::move(waiting)));
        requests.started[1]->answer(2);
        QCOMPARE(notified, 0);
    }

    // A provider that first waits for another one (a quota waits for its account id).
    void waitingOnAnotherProviderComputesOnceAndFollowsItsRestarts() {
        Requests accounts;
        int quotaBuilds = 0;
        FutureProvider<int> accountId([&](Ref) { return accounts.start(); });
        FutureProvider<std::optional<int>> quota([&](Ref ref) -> QCoro::Task<std::optional<int>> {
            ++quotaBuilds;
            // Watching the future ties this computation to the account's restarts and not to its
            // arriving data. With id 4 the same computation goes on to 400, while invalidating the
            // account drops it and begins another.
            const int id = co_await ref.watchFuture(accountId);
            if (id == 0)
                co_return std::nullopt;
            co_return id * 100;
        });
        ProviderContainer container;
        auto watcher = container.watch(quota, [] {});
        QVERIFY(watcher.read().isLoading());

        accounts.started[0]->answer(4);
        nextTurn();
        QCOMPARE(*watcher.read().value(), std::optional<int>(400));
        QCOMPARE(quotaBuilds, 1);  // the account's data arriving is not a restart

        container.invalidate(accountId);
        nextTurn();
        QCOMPARE(quotaBuilds, 2);
        QVERIFY(watcher.read().isLoading());
        accounts.started[1]->answer(0);
        nextTurn();
        const AsyncValue<std::optional<int>> noAccount = watcher.read();
        // The value is present but holds an empty optional: the outer one says that data exists,
        // the inner one that there is no account. Testing hasValue() alone would not tell the two
        // apart.
        QVERIFY(noAccount.hasValue() && !noAccount.isLoading());
        QCOMPARE(*noAccount.value(), std::optional<int>());
        QCOMPARE(quotaBuilds, 2);
    }

    void waitingOnAFailedProviderFailsToo() {
        FutureProvider<int> accountId(
            [](Ref) -> QCoro::Task<int> { throw std::runtime_error("Nessun account."); });
        FutureProvider<int> quota(
            [&](Ref ref) -> QCoro::Task<int> { co_return co_await ref.watchFuture(accountId); });
        ProviderContainer container;
        // Neither provider suspends, so the failure has passed through both by the time read()
        // returns, with no turn in between.
        const AsyncValue<int> value = container.read(quota);
        QVERIFY(value.hasError());
        QCOMPARE(value.errorMessage(), QStringLiteral("Nessun account."));
    }

    void theContainerWaitsForAValueAndKeepsTheProviderMeanwhile() {
        Requests requests;
        int disposals = 0;
        FutureProvider<int> list([&](Ref ref) {
            ref.onDispose([&] { ++disposals; });
            return requests.start();
        });
        ProviderContainer container;
        // Queued before runTask(), whose event loop fires it. The request exists by then because
        // future() starts the computation, and it is the waiting future alone that keeps the
        // provider from being released.
        QTimer::singleShot(0, [&] {
            QCOMPARE(disposals, 0);  // a turn has passed with nobody watching
            requests.started[0]->answer(5);
        });
        QCOMPARE(runTask(container.future(list)), 5);
        QCOMPARE(requests.started.size(), size_t(1));
    }

    // A watcher that cannot take the data (its records do not read) makes it the failure of
    // the computation for every watcher, keeping no data; the next computation is shown again.
    // A synchronous value keeps its value, the exception only logged.
    void aWatcherThatCannotTakeTheDataTurnsItIntoTheFailure() {
        Requests requests;
        FutureProvider<int> list([&](Ref) { return requests.start(); });
        ProviderContainer container;
        std::vector<AsyncValue<int>> seen;
        auto other = container.watch(list, [] {});
        auto picky = container.listen(
            list, [&](const std::optional<AsyncValue<int>>&, const AsyncValue<int>& next) {
                seen.push_back(next);
                // The check of hasValue() also covers the second call, where the failure arrives
                // without data: the callback then returns normally and does not throw on its own
                // error.
                if (next.hasValue() && *next.value() < 0)
                    throw std::runtime_error("valore illeggibile");
            });
        requests.started[0]->answer(-1);
        QVERIFY(other.read().hasError() && !other.read().hasValue());
        QVERIFY(!other.read().isLoading());
        QCOMPARE(other.read().errorMessage(), QStringLiteral("valore illeggibile"));
        QCOMPARE(seen.size(), size_t(2));  // the data, then the failure it turned into
        container.invalidate(list);
        nextTurn();
        requests.started[1]->answer(4);
        QCOMPARE(other.read().value(), std::optional<int>(4));
        QVERIFY(!other.read().hasError());

        NotifierProvider<Counter> counter;
        auto throwing = container.listen(counter, [](const std::optional<int>&, const int&) {
            throw std::runtime_error("non mostrabile");
        });
        // The exception from the callback must not come out of set(), or the test would end here.
        // The state is 3 all the same.
        container.notifier(counter).set(3);
        QCOMPARE(container.read(counter), 3);
    }

    // ---- Dependencies ----

    void aChainRecomputesAndNotifiesOncePerChange() {
        NotifierProvider<Counter> source;
        int doubledBuilds = 0;
        Provider<int> doubled([&](Ref ref) {
            ++doubledBuilds;
            return ref.watch(source) * 2;
        });
        Provider<int> plusOne([&](Ref ref) { return ref.watch(doubled) + 1; });
        ProviderContainer container;
        std::vector<std::pair<std::optional<int>, int>> changes;
        auto listener =
            container.listen(plusOne, [&](const std::optional<int>& previous, const int& next) {
                changes.push_back({previous, next});
            });

        // The chain starts at 0, 0 and 1. Both changes fall in one turn, so doubled goes straight
        // to 12 and plusOne to 13; the 11 that 5 would give is not seen, and the listener gets the
        // single change from 1 to 13.
        container.notifier(source).set(5);
        container.notifier(source).set(6);
        nextTurn();
        QCOMPARE(doubledBuilds, 2);  // once for the first value, once for the turn's changes
        QCOMPARE(changes, (std::vector<std::pair<std::optional<int>, int>>{{1, 13}}));
        // A read right after a change sees it, before the turn ends.
        container.notifier(source).set(10);
        QCOMPARE(container.read(plusOne), 21);
    }

    void readDoesNotSubscribeAndAnEqualValueStopsThePropagation() {
        NotifierProvider<Counter> source;
        int readerBuilds = 0;
        int parityBuilds = 0;
        Provider<int> reader([&](Ref ref) {
            ++readerBuilds;
            return ref.read(source);
        });
        Provider<bool> even([&](Ref ref) { return ref.watch(source) % 2 == 0; });
        Provider<QString> parity([&](Ref ref) {
            ++parityBuilds;
            return ref.watch(even) ? QStringLiteral("pari") : QStringLiteral("dispari");
        });
        ProviderContainer container;
        int evenNotified = 0;
        auto readerWatch = container.watch(reader, [] {});
        auto evenWatch = container.watch(even, [&] { ++evenNotified; });
        auto parityWatch = container.watch(parity, [] {});

        // The source goes 0, 2, 4 over two turns. The even provider yields true each time, so
        // neither its watcher nor parity is disturbed, and reader stays at one build because
        // ref.read records no dependency. Only 5 turns it false.
        container.notifier(source).set(2);
        nextTurn();
        container.notifier(source).set(4);
        nextTurn();
        QCOMPARE(readerBuilds, 1);
        QCOMPARE(evenNotified, 0);
        QCOMPARE(parityBuilds, 1);

        container.notifier(source).set(5);
        nextTurn();
        QCOMPARE(evenNotified, 1);
        QCOMPARE(parityWatch.read(), QStringLiteral("dispari"));
    }

    // ---- Listen and notifiers ----

    void listenGivesPreviousAndNextUntilClosed() {
        NotifierProvider<Counter> counter;
        ProviderContainer container;
        std::vector<std::pair<std::optional<int>, int>> changes;
        auto listener =
            container.listen(counter, [&](const std::optional<int>& previous, const int& next) {
                changes.push_back({previous, next});
            });
        // A notifier's own changes are delivered inside set(), one by one: the two calls give 0 to
        // 1 and 1 to 2, not a merged 0 to 2 as a derived provider would show at the end of the
        // turn.
        container.notifier(counter).set(1);
        container.notifier(counter).set(2);
        listener.close();
        container.notifier(counter).set(3);
        QCOMPARE(changes, (std::vector<std::pair<std::optional<int>, int>>{{0, 1}, {1, 2}}));
    }

    void aListenTiedToAProviderEndsWithItsValue() {
        // Kept alive so that the session and its state don't depend on the router, which is
        // released before the last set().
        NotifierProvider<Counter> session({.keepAlive = true});
        std::vector<int> heard;
        Provider<int> router([&](Ref ref) {
            ref.listen(session, [&](const auto&, const int& next) { heard.push_back(next); });
            return 0;
        });
        ProviderContainer container;
        auto watcher = container.watch(router, [] {});
        container.notifier(session).set(1);
        container.invalidate(router);
        nextTurn();  // recomputed: the old subscription ended, a new one began
        container.notifier(session).set(2);
        watcher.close();
        nextTurn();  // released
        container.notifier(session).set(3);
        // A single 2 shows that the recomputation replaced the subscription; with the old one
        // still open it would be heard twice. The 3 is missing because the release ended the last
        // one.
        QCOMPARE(heard, (std::vector<int>{1, 2}));
    }

    void setStateIfChangedSkipsEqualValues_data() {
        QTest::addColumn<bool>("ifChanged");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("notifications");
        // Counter starts at 0, so 0 is the equal value. The plain setter notifies even then, while
        // setStateIfChanged stays silent and returns false.
        QTest::newRow("setState, equal") << false << 0 << 1;
        QTest::newRow("setState, different") << false << 1 << 1;
        QTest::newRow("setStateIfChanged, equal") << true << 0 << 0;
        QTest::newRow("setStateIfChanged, different") << true << 1 << 1;
    }
    void setStateIfChangedSkipsEqualValues() {
        QFETCH(bool, ifChanged);
        QFETCH(int, value);
        QFETCH(int, notifications);
        NotifierProvider<Counter> counter;
        ProviderContainer container;
        int notified = 0;
        auto watcher = container.watch(counter, [&] { ++notified; });
        Counter& notifier = container.notifier(counter);
        if (ifChanged) {
            QCOMPARE(notifier.setIfChanged(value), notifications == 1);
        } else {
            notifier.set(value);
        }
        QCOMPARE(notified, notifications);
        QCOMPARE(notifier.state(), value);
    }

    void aNotifierIsBuiltOnceAndRebuiltWhenInvalidated() {
        NotifierProvider<Counter> counter({.keepAlive = true});
        ProviderContainer container;
        Counter& notifier = container.notifier(counter);
        notifier.set(9);
        QCOMPARE(&container.notifier(counter), &notifier);
        QCOMPARE(notifier.builds, 1);
        container.invalidate(counter);
        // Building again discards the 9 and goes back to the 0 that build() returns. References to
        // the notifier remain valid, since the instance is reused and its builds counter goes on
        // to 2.
        QCOMPARE(container.read(counter), 0);
        QCOMPARE(&container.notifier(counter), &notifier);  // same instance, built again
        QCOMPARE(notifier.builds, 2);
    }

    // ---- Families ----

    void familyMembersAreIndependent() {
        std::map<int, int> builds;
        // The text is the key, then how often that key was computed, so "1/2" is the second
        // computation of member 1. Counting by key reveals a member recomputed on behalf of
        // another.
        ProviderFamily<int, QString> month(
            [&](Ref, int key) { return QStringLiteral("%1/%2").arg(key).arg(++builds[key]); });
        ProviderContainer container;
        auto january = container.watch(month(1), [] {});
        auto february = container.watch(month(2), [] {});
        QCOMPARE(january.read(), QStringLiteral("1/1"));
        QCOMPARE(container.read(month(1)), QStringLiteral("1/1"));  // equal key, same member

        container.invalidate(month(1));
        nextTurn();
        QCOMPARE(january.read(), QStringLiteral("1/2"));
        QCOMPARE(february.read(), QStringLiteral("2/1"));

        container.invalidate(month);  // every member
        nextTurn();
        QCOMPARE(january.read(), QStringLiteral("1/3"));
        QCOMPARE(february.read(), QStringLiteral("2/2"));

        february.close();
        nextTurn();
        QCOMPARE(january.read(), QStringLiteral("1/3"));
        // February was released after its watcher closed, so this read is its third computation.
        // January is still watched and stays at its third.
        QCOMPARE(container.read(month(2)), QStringLiteral("2/3"));
    }

    void anAsynchronousFamilyWithAnOptionalKey() {
        FutureProviderFamily<std::optional<int>, QString> sites(
            [](Ref, std::optional<int> client) -> QCoro::Task<QString> {
                co_return client ? QStringLiteral("cliente %1").arg(*client)
                                 : QStringLiteral("tutti");
            });
        ProviderContainer container;
        // The empty optional is a key like the others, with a member of its own. The coroutine
        // ends without suspending, so the data is there on the first read.
        QCOMPARE(*container.read(sites(std::nullopt)).value(), QStringLiteral("tutti"));
        QCOMPARE(*container.read(sites(7)).value(), QStringLiteral("cliente 7"));
    }

    // ---- Errors ----

    void aSynchronousErrorIsRethrownToReadersAndDependents() {
        NotifierProvider<Counter> input;
        Provider<int> parsed([&](Ref ref) {
            // The input is watched before the throw, so the failed computation still depends on
            // it. That is how setting 4 later recomputes parsed, and total recovers to 5.
            const int value = ref.watch(input);
            if (value < 0)
                throw std::invalid_argument("negativo");
            return value;
        });
        Provider<int> total([&](Ref ref) { return ref.watch(parsed) + 1; });
        ProviderContainer container;
        int notified = 0;
        auto watcher = container.watch(total, [&] { ++notified; });

        container.notifier(input).set(-1);
        nextTurn();  // recomputed inside the event loop: the error stays in the providers
        QCOMPARE(notified, 1);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, watcher.read());
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, container.read(parsed));

        container.notifier(input).set(4);
        nextTurn();
        QCOMPARE(watcher.read(), 5);
    }

    void anAsynchronousErrorBecomesTheValuesError_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("before the first await") << 0 << QStringLiteral("subito");
        QTest::newRow("after an await") << 1 << QStringLiteral("dopo");
        QTest::newRow("not a std::exception")
            << 2 << QStringLiteral("Si è verificato un errore imprevisto.");
    }
    void anAsynchronousErrorBecomesTheValuesError() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        // The co_await below makes this a coroutine, so even the throw of kind 0 ends up in the
        // task and not in the caller. Kind 2 throws an int, which carries no message, and the
        // general text stands in for it.
        FutureProvider<int> failing([kind](Ref) -> QCoro::Task<int> {
            if (kind == 0)
                throw std::runtime_error("subito");
            co_await yieldToEventLoop();
            if (kind == 1)
                throw std::runtime_error("dopo");
            throw 42;
        });
        ProviderContainer container;
        auto watcher = container.watch(failing, [] {});
        QVERIFY(waitUntil([&] { return !watcher.read().isLoading(); }));
        QVERIFY(watcher.read().hasError());
        QCOMPARE(watcher.read().errorMessage(), message);
        // Awaiting the provider rethrows the same error.
        try {
            runTask(container.future(failing));
            QFAIL("the future did not fail");
        } catch (...) {
            QCOMPARE(errorMessageOf(std::current_exception()), message);
        }
    }

    void misuseIsReportedToTheCaller() {
        ProviderContainer container;
        // A provider that watches itself.
        std::function<int(Ref)> selfish;
        // The function goes through selfish because the lambda has to name the provider being
        // declared. selfish is filled in before the first read, which is when the provider calls
        // it.
        Provider<int> loop([&](Ref ref) { return selfish(ref); });
        selfish = [&](Ref ref) {
            return ref.watch(loop);
        };
        QVERIFY_THROWS_EXCEPTION(std::logic_error, container.read(loop));

        // A notifier that sets its state while building it.
        class Eager : public Notifier<int> {
        protected:
            int build() override {
                // The state doesn't exist until build() returns, so setting it from inside is
                // refused with a std::logic_error that reaches the reader.
                setState(1);
                return 0;
            }
        };
        NotifierProvider<Eager> eager;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, container.read(eager));

        // A Ref kept past the value it was given for.
        Ref kept;
        Provider<int> keeper([&](Ref ref) {
            kept = ref;
            return 0;
        });
        container.read(keeper);
        QVERIFY(kept.mounted());
        // Nobody watches keeper, and its Ref is unmounted inside this call, without a turn.
        container.invalidate(keeper);
        QVERIFY(!kept.mounted());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, kept.watch(eager));
        bool ranAtOnce = false;
        // With no value left to tie the callback to, it runs immediately. Cleanup registered late
        // through an old Ref is thus still carried out and not lost.
        kept.onDispose([&] { ranAtOnce = true; });
        QVERIFY(ranAtOnce);
    }
};

}  // namespace

// The class with Q_OBJECT is declared in a source file, so its moc output is included right below,
// where the full class is already known.
VELLUTARA_TEST_MAIN(TestProviders)
#include "tst_providers.moc"
