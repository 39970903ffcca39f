/*
 * Checks how provider containers nest and how widgets reach them. A container takes overrides and
 * falls back to its parent for the rest; a ProviderScope ties a container to a widget, and a
 * lookup climbs from a widget to the nearest scope, or goes through the opener or anchor of an
 * overlay entry. The later cases cover lifetimes: a watch ends with its widget, and a parent
 * container may close before its child. Cases that wait for a recomputation or a late disposal
 * turn the event loop before comparing.
 */
#include "kit/overlay_layer.h"
#include "kit/provider_scope.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <stdexcept>

using namespace vellutara::kit;
using vellutara::test::runTask;

namespace {

class ScopedCounter : public Notifier<int> {
public:
    // Lets a case change the state through container.notifier(), which sets off the watch
    // callbacks.
    void set(int value) { setState(value); }

protected:
    int build() override { return 0; }
};

// What a test puts in place of the real notifier.
class FakeCounter : public ScopedCounter {
protected:
    // 99 differs from the 0 of the base, so a read shows which notifier was built.
    int build() override { return 99; }
};

// A widget that shows a provider's value and keeps its watch as a member.
class CounterLabel : public QWidget {
public:
    CounterLabel(const NotifierProvider<ScopedCounter>& counter, int* repaints, QWidget* parent)
        : QWidget(parent), repaints_(repaints) {
        // The lookup starts at this widget, so the parent must already sit under a scope when the
        // label is constructed; of() throws std::logic_error otherwise.
        watch_ = ProviderScope::of(this).watch(counter, [this] { ++*repaints_; });
    }
    int shown() const { return watch_.read(); }

private:
    int* repaints_;
    // Its callback captures this, so the watch has to end with the label; as a member it is
    // destroyed before the QWidget base.
    ProviderSubscription<int> watch_;
};

void turnEventLoop() {
    QCoreApplication::processEvents();
}

class TestProviderScope : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anOverrideReplacesAProviderInItsScopeOnly() {
        Provider<QString> apiClient([](Ref) { return QStringLiteral("reale"); });
        int listBuilds = 0;
        Provider<QString> clienti([&](Ref ref) {
            ++listBuilds;
            return ref.watch(apiClient) + QStringLiteral(" clienti");
        });
        // The start-up override: every provider of the root sees the one client.
        ProviderContainer root({apiClient.overrideWithValue(QStringLiteral("unico"))});
        // Overriding apiClient here doesn't change clienti: the child has no override for that
        // one, so it is still computed in the root from "unico". A scope that wants its own list
        // has to override clienti too.
        ProviderContainer child(root, {apiClient.overrideWithValue(QStringLiteral("finto"))});

        QCOMPARE(root.read(clienti), QStringLiteral("unico clienti"));
        QCOMPARE(child.read(apiClient), QStringLiteral("finto"));
        QCOMPARE(root.read(apiClient), QStringLiteral("unico"));
        // Not overridden in the child: the parent's provider, computed once for both.
        QCOMPARE(child.read(clienti), QStringLiteral("unico clienti"));
        QCOMPARE(listBuilds, 1);
        QCOMPARE(child.parent(), &root);
    }

    void overridesOfEveryKind() {
        FutureProvider<int> remote([](Ref) -> QCoro::Task<int> { co_return 1; });
        FutureProviderFamily<QString, QString> moduleUi(
            [](Ref, QString module) -> QCoro::Task<QString> {
                co_return QStringLiteral("vero ") + module;
            });
        NotifierProvider<ScopedCounter> counter;

        // Overrides just one member of the family: fatture gives "una", while cantieri still runs
        // the original builder.
        ProviderContainer root({
            remote.overrideWith([](Ref) -> QCoro::Task<int> { co_return 2; }),
            moduleUi(QStringLiteral("fatture")).overrideWithValue(QStringLiteral("una")),
        });
        // Overrides the whole family, so the builder gets the module as its argument: cantieri
        // becomes "finto cantieri" in the child.
        ProviderContainer child(
            root, {moduleUi.overrideWith([](Ref, QString module) -> QCoro::Task<QString> {
                       co_return QStringLiteral("finto ") + module;
                   }),
                   counter.overrideWith([] { return std::make_unique<FakeCounter>(); })});

        QCOMPARE(runTask(root.future(remote)), 2);
        QCOMPARE(runTask(root.future(moduleUi(QStringLiteral("fatture")))), QStringLiteral("una"));
        QCOMPARE(runTask(root.future(moduleUi(QStringLiteral("cantieri")))),
                 QStringLiteral("vero cantieri"));
        QCOMPARE(runTask(child.future(moduleUi(QStringLiteral("cantieri")))),
                 QStringLiteral("finto cantieri"));
        QCOMPARE(child.read(counter), 99);
        QVERIFY(dynamic_cast<FakeCounter*>(&child.notifier(counter)));
        QCOMPARE(root.read(counter), 0);

        // Two overrides of one provider in the same list leave no clear winner, so the constructor
        // throws.
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error,
            ProviderContainer({remote.overrideWithValue(3), remote.overrideWithValue(4)}));
    }

    void taggedProvidersAreInvalidatedInEveryScope() {
        const QString session = QStringLiteral("sessione");
        std::map<QString, int> builds;
        auto counted = [&](const char* name) {
            // The name is copied, since the parameter is gone once counted returns, while builds
            // refers to the map of the case. The pre-increment makes the first build yield 1 and
            // the next 2.
            return [&builds, name](Ref) {
                return ++builds[QString::fromLatin1(name)];
            };
        };
        Provider<int> notifications(counted("notifiche"), {.tags = {session}});
        Provider<int> company(counted("azienda"), {.keepAlive = true, .tags = {session}});
        Provider<int> theme(counted("tema"));
        ProviderContainer root;
        // The child counts under its own key, so its 2 can't come from the root's rebuild.
        ProviderContainer child(root, {notifications.overrideWith(counted("notifiche figlio"))});

        auto rootWatch = root.watch(notifications, [] {});
        auto childWatch = child.watch(notifications, [] {});
        auto themeWatch = root.watch(theme, [] {});
        // Builds company once with no watcher; keepAlive holds the value, so the invalidation has
        // something to mark stale.
        root.read(company);

        // Called on the root, yet it reaches the child's override as well. The theme has no tag
        // and stays at 1.
        root.invalidateTagged(session);
        turnEventLoop();
        QCOMPARE(rootWatch.read(), 2);
        QCOMPARE(childWatch.read(), 2);
        QCOMPARE(themeWatch.read(), 1);
        QCOMPARE(builds[QStringLiteral("azienda")], 1);  // unwatched: stale until read
        QCOMPARE(root.read(company), 2);
    }

    void aWidgetFindsTheNearestScope() {
        QWidget window;
        ProviderScope* rootScope = ProviderScope::installRoot(&window);
        auto* page = new QWidget(&window);
        auto* field = new QWidget(page);
        auto* dialog = new QWidget(&window);
        // The new container takes the nearest scope above the dialog as its parent, so a root has
        // to exist first; the orphan below shows the refusal.
        ProviderScope* dialogScope = ProviderScope::installChild(dialog, {});
        auto* button = new QWidget(dialog);

        QCOMPARE(&ProviderScope::of(field), &rootScope->container());
        QCOMPARE(&ProviderScope::of(&window), &rootScope->container());
        QCOMPARE(&ProviderScope::of(button), &dialogScope->container());
        QCOMPARE(dialogScope->container().parent(), &rootScope->container());

        QWidget orphan;
        QCOMPARE(ProviderScope::find(&orphan), nullptr);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ProviderScope::of(&orphan));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ProviderScope::installChild(&orphan, {}));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ProviderScope::installRoot(&window));
    }

    // As in the host program: the scope sits on the window's central view, while the overlay
    // layer is a child of the window itself. What an entry shows finds its opener's scope, and
    // the window's parents again once that scope has gone.
    void anOverlayEntryFindsItsOpenersScope() {
        QWidget window;
        auto* central = new QWidget(&window);
        ProviderScope* scope = ProviderScope::installRoot(central);
        auto* opener = new QWidget(central);
        auto* content = new QWidget;
        OverlayLayer::of(&window)->insert(OverlayKind::Dialog, content, {.opener = opener});
        // The content shares the window but isn't below the central view, so climbing its parents
        // alone couldn't reach the scope; the opener has to provide the link.
        QVERIFY(content->window() == &window && !central->isAncestorOf(content));
        QCOMPARE(ProviderScope::find(content), &scope->container());
        QCOMPARE(ProviderScope::above(content), scope);

        // A popover anchored inside the view, without an opener, finds it through its anchor.
        auto* popover = new QWidget;
        OverlayLayer::of(&window)->insert(OverlayKind::Popover, popover, {.anchor = opener});
        QCOMPARE(ProviderScope::find(popover), &scope->container());

        // Opened from outside any scope, there is none to find.
        auto* outside = new QWidget(&window);
        auto* lost = new QWidget;
        // The opener hangs from the window, which has no scope of its own at this point; the
        // existing scope sits on its sibling, the central view.
        OverlayLayer::of(&window)->insert(OverlayKind::Dialog, lost, {.opener = outside});
        QCOMPARE(ProviderScope::find(lost), nullptr);

        // The link follows the scope's life: once it has gone, the window's own scope answers.
        delete scope;
        ProviderScope* windowScope = ProviderScope::installRoot(&window);
        QCOMPARE(ProviderScope::find(content), &windowScope->container());
    }

    void aWatchEndsWithItsWidget() {
        int disposals = 0;
        NotifierProvider<ScopedCounter> counter([&] {
            struct Tracked : ScopedCounter {
                int* disposals;
                explicit Tracked(int* count) : disposals(count) {}
                ~Tracked() override { ++*disposals; }
            };
            return std::make_unique<Tracked>(&disposals);
        });
        QWidget window;
        ProviderScope* scope = ProviderScope::installRoot(&window);
        ProviderContainer& container = scope->container();
        int repaints = 0;
        auto* label = new CounterLabel(counter, &repaints, &window);

        // The callback comes without a turn of the event loop: the value goes from 0 to 4 and
        // repaints is 1 at once.
        container.notifier(counter).set(4);
        QCOMPARE(repaints, 1);
        QCOMPARE(label->shown(), 4);

        delete label;
        container.notifier(counter).set(5);  // nobody to call back
        QCOMPARE(repaints, 1);
        turnEventLoop();
        QCOMPARE(disposals, 1);  // the widget was its last watcher
    }

    void closingAScopeFirstLeavesItsChildrenInert() {
        NotifierProvider<ScopedCounter> counter;
        int disposals = 0;
        Provider<int> derived([&](Ref ref) {
            ref.onDispose([&] { ++disposals; });
            return ref.watch(counter) + 1;
        });
        auto root = std::make_unique<ProviderContainer>();
        // This scope overrides derived but not counter, so the child's value hangs on state in the
        // root: 0 + 2 gives 2.
        ProviderContainer child(*root, {derived.overrideWith([&](Ref ref) {
            ref.onDispose([&] { ++disposals; });
            return ref.watch(counter) + 2;
        })});
        auto watch = child.watch(derived, [] {});
        QCOMPARE(watch.read(), 2);

        // Closes the parent while the child is still alive. The one disposal is that of the
        // child's override, as the root's own derived was never read.
        root.reset();
        QCOMPARE(disposals, 1);
        QVERIFY(!watch.active());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, watch.read());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, child.read(counter));
        QCOMPARE(child.parent(), nullptr);
    }

    // A window torn down with scopes and watching widgets inside, whatever the order in which
    // Qt deletes its children.
    void aWindowTearsDownWithItsScopes() {
        int disposals = 0;
        int repaints = 0;
        NotifierProvider<ScopedCounter> counter;
        Provider<int> derived([&](Ref ref) {
            ref.onDispose([&] { ++disposals; });
            return ref.watch(counter);
        });
        // Held by pointer so the window can go before the watch below, which then has to report
        // itself inactive.
        auto window = std::make_unique<QWidget>();
        ProviderScope::installRoot(window.get());
        auto* panel = new QWidget(window.get());
        ProviderScope::installChild(panel, {});
        new CounterLabel(counter, &repaints, panel);
        auto watch = ProviderScope::of(panel).watch(derived, [] {});
        window.reset();
        QCOMPARE(disposals, 1);
        QVERIFY(!watch.active());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestProviderScope)
#include "tst_provider_scope.moc"
