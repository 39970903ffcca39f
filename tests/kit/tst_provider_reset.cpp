// Resetting tagged providers: like invalidating them, and asynchronous ones stop showing their
// last data at once, so data of a previous user or company never stays on show.

#include "kit/providers.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

#include <coroutine>

using namespace vellutara::kit;
using vellutara::test::runTask;

namespace {

// A request the test answers by hand, so it decides when computations finish.
struct ManualAnswer {
    std::optional<int> value;
    std::coroutine_handle<> waiting;

    void answer(int result) {
        value = result;
        if (waiting)
            std::exchange(waiting, {}).resume();
    }
};

struct ManualAnswerAwaiter {
    ManualAnswer& pending;
    bool await_ready() const { return pending.value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { pending.waiting = handle; }
    int await_resume() const { return *pending.value; }
};

QCoro::Task<int> awaitManualAnswer(std::shared_ptr<ManualAnswer> pending) {
    co_return co_await ManualAnswerAwaiter{*pending};
}

struct ManualRequests {
    std::vector<std::shared_ptr<ManualAnswer>> started;
    QCoro::Task<int> start() {
        started.push_back(std::make_shared<ManualAnswer>());
        return awaitManualAnswer(started.back());
    }
};

void processQueuedEvents() {
    QCoreApplication::processEvents();
}

const QString kSession = QStringLiteral("sessione");

class TestProviderReset : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A watcher that reads its provider when told of a change (as a drive chip of the top bar
    // does) may do so while the reset is being announced: it reads loading, and nothing throws.
    void aWatcherMayReadWhileTheResetIsAnnounced() {
        // An exception in a listener is only logged: any warning fails the case.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        ManualRequests quotas;
        FutureProvider<int> quota([&](Ref) { return quotas.start(); }, {.tags = {kSession}});
        ProviderContainer container;
        std::vector<AsyncValue<int>> read;
        ProviderSubscription<AsyncValue<int>> watch;
        watch = container.watch(quota, [&] { read.push_back(watch.read()); });
        quotas.started.at(0)->answer(12);
        QCOMPARE(watch.read().value(), std::optional<int>(12));

        read.clear();
        container.resetTagged(kSession);
        QVERIFY(!read.empty());
        for (const AsyncValue<int>& each : read) {
            QVERIFY(each.isLoading());
            QVERIFY(!each.hasValue());
        }
        QCOMPARE(quotas.started.size(), size_t(2));
        quotas.started.at(1)->answer(3);
        QCOMPARE(read.back().value(), std::optional<int>(3));
    }

    void watchedDataIsDroppedAtOnceAndALateAnswerStaysOut() {
        ManualRequests clients;
        ManualRequests theme;
        FutureProvider<int> clientList([&](Ref) { return clients.start(); }, {.tags = {kSession}});
        FutureProvider<int> palette([&](Ref) { return theme.start(); });
        ProviderContainer container;
        std::vector<AsyncValue<int>> seen;
        auto clientWatch = container.listen(
            clientList, [&](const auto&, const AsyncValue<int>& next) { seen.push_back(next); });
        auto paletteWatch = container.watch(palette, [] {});
        clients.started.at(0)->answer(41);
        theme.started.at(0)->answer(7);
        QCOMPARE(clientWatch.read().value(), std::optional<int>(41));

        seen.clear();
        container.resetTagged(kSession);
        // Before any recomputation: the watcher already sees loading without the old list.
        QCOMPARE(seen.size(), size_t(1));
        QVERIFY(seen.back().isLoading());
        QVERIFY(!seen.back().hasValue());
        QCOMPARE(paletteWatch.read().value(), std::optional<int>(7));

        processQueuedEvents();
        QCOMPARE(clients.started.size(), size_t(2));
        QCOMPARE(theme.started.size(), size_t(1));
        // Reset again while the new request runs: its answer belongs to the old session.
        container.resetTagged(kSession);
        processQueuedEvents();
        QCOMPARE(clients.started.size(), size_t(3));
        clients.started.at(1)->answer(99);
        QVERIFY(!clientWatch.read().hasValue());
        clients.started.at(2)->answer(42);
        QCOMPARE(clientWatch.read().value(), std::optional<int>(42));
        QVERIFY(!clientWatch.read().isLoading());
    }

    void keptValuesAndChildScopesAreResetToo() {
        ManualRequests credits;
        ManualRequests quotas;
        FutureProvider<int> credit([&](Ref) { return credits.start(); },
                                   {.keepAlive = true, .tags = {kSession}});
        FutureProvider<int> quota([](Ref) -> QCoro::Task<int> { co_return 5; },
                                  {.tags = {kSession}});
        ProviderContainer root;
        ProviderContainer child(root, {quota.overrideWith([&](Ref) { return quotas.start(); })});
        QCoro::Task<int> firstCredit = root.future(credit);
        credits.started.at(0)->answer(101);
        QCOMPARE(runTask(std::move(firstCredit)), 101);
        auto childWatch = child.watch(quota, [] {});
        quotas.started.at(0)->answer(6);
        QCOMPARE(childWatch.read().value(), std::optional<int>(6));

        root.resetTagged(kSession);
        // Read at once, each recomputes from nothing: loading, with no old value beside it.
        QVERIFY(!childWatch.read().hasValue());
        QCOMPARE(quotas.started.size(), size_t(2));
        QVERIFY(!root.read(credit).hasValue());
        QCOMPARE(credits.started.size(), size_t(2));
        credits.started.at(1)->answer(102);
        QCOMPARE(root.read(credit).value(), std::optional<int>(102));
    }

    void failuresOfThePreviousSessionAreDroppedToo() {
        FutureProvider<int> denied(
            [](Ref) -> QCoro::Task<int> {
                throw std::runtime_error("Non hai accesso a questa azienda.");
                co_return 0;
            },
            {.tags = {kSession}});
        ProviderContainer container;
        std::vector<AsyncValue<int>> seen;
        auto watch = container.listen(
            denied, [&](const auto&, const AsyncValue<int>& next) { seen.push_back(next); });
        QVERIFY(watch.read().hasError());
        container.resetTagged(kSession);
        QCOMPARE(seen.size(), size_t(1));
        QVERIFY(seen.back().isLoading());
        QVERIFY(!seen.back().hasError());
    }
};

}  // namespace

VELLUTARA_TEST_GUILESS_MAIN(TestProviderReset)
#include "tst_provider_reset.moc"
