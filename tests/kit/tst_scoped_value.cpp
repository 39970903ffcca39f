/*
 * Tests values that a widget provides, by type, to itself and the widgets below it. A lookup
 * climbs the parents to the nearest provider of that type and stops at a window's edge; a watcher
 * is called when the value its widget would read changes. The tests build a small widget tree,
 * provide, replace or clear values in it, and compare what the leaves read and which callbacks
 * ran. Snapshots carry the values seen at one widget over to another tree.
 */
#include "kit/scoped_value.h"
#include "suite_main.h"

#include <QTest>
#include <QWidget>

using namespace vellutara::kit;

namespace {

// The equality lets provide() recognise a value that is the same as before and leave the watchers
// alone.
struct Theme {
    QString name;
    bool operator==(const Theme&) const = default;
};

// Has no operator==, so provide() must also compile for types that cannot be compared.
struct Density {
    int rowHeight = 0;
};

// root ─ panel ─ leaf
//      └ side
struct Tree {
    // Declared first because the members below take it, or a child of it, as parent while they are
    // initialised. It owns them all, so the plain pointers need no delete.
    QWidget root;
    QWidget* panel = new QWidget(&root);
    QWidget* leaf = new QWidget(panel);
    QWidget* side = new QWidget(&root);
};

QString themeOf(const QWidget* widget) {
    const Theme* theme = ScopedValue<Theme>::find(widget);
    return theme ? theme->name : QStringLiteral("<none>");
}

class TestScopedValue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookupFindsTheNearestProviderOfItsType() {
        Tree tree;
        ScopedValue<Theme>::provide(&tree.root, {"light"});
        ScopedValue<Theme>::provide(tree.panel, {"panel"});
        ScopedValue<Density>::provide(&tree.root, {40});

        QCOMPARE(themeOf(tree.leaf), "panel");
        QCOMPARE(themeOf(tree.panel), "panel");  // a provider reads its own value
        QCOMPARE(themeOf(tree.side), "light");
        // Types do not shadow each other: the panel provides no density.
        QCOMPARE(ScopedValue<Density>::of(tree.leaf).rowHeight, 40);

        // With the panel's own value gone, the leaf's lookup climbs on to the root.
        ScopedValue<Theme>::clear(tree.panel);
        QCOMPARE(themeOf(tree.leaf), "light");
    }

    void lookupWithoutProviderFindsNothing() {
        Tree tree;
        ScopedValue<Theme>::provide(&tree.root, {"light"});
        QWidget stranger;
        QVERIFY(!ScopedValue<Theme>::find(&stranger));
        // of() demands a provider and throws where find() returns null.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ScopedValue<Theme>::of(&stranger));
        QVERIFY(!ScopedValue<Density>::find(tree.leaf));

        // Another window stops the walk, even with a parent that provides.
        QWidget window(&tree.root, Qt::Window);
        QVERIFY(!ScopedValue<Theme>::find(&window));
    }

    void changesReachOnlyTheDependantsThatReadThatProvider() {
        Tree tree;
        ScopedValue<Theme>::provide(&tree.root, {"light"});
        ScopedValue<Theme>::provide(tree.panel, {"panel"});
        QStringList calls;
        // The callbacks look the theme up again, so the recorded text also shows that the new
        // value is already in place when they run.
        ScopedValue<Theme>::watch(tree.leaf, [&] { calls << "leaf:" + themeOf(tree.leaf); });
        ScopedValue<Theme>::watch(tree.side, [&] { calls << "side:" + themeOf(tree.side); });

        // The leaf reads the panel's theme, which hides the root's, so the side widget alone is
        // told.
        ScopedValue<Theme>::provide(&tree.root, {"dark"});
        QCOMPARE(calls, QStringList{"side:dark"});

        calls.clear();
        ScopedValue<Theme>::provide(tree.panel, {"panel"});  // equal: nothing changes
        ScopedValue<Density>::provide(tree.panel, {32});     // another type
        QVERIFY(calls.isEmpty());

        // The leaf now falls back to the root and reads "dark", the change it was not told of
        // earlier.
        ScopedValue<Theme>::clear(tree.panel);
        QCOMPARE(calls, QStringList{"leaf:dark"});

        calls.clear();
        // The leaf's nearest provider moves from the root to the panel. The side widget is not
        // below the panel and hears nothing.
        ScopedValue<Theme>::provide(tree.panel, {"again"});  // a new scope in the middle
        QCOMPARE(calls, QStringList{"leaf:again"});
    }

    void watchingAgainReplacesAndEndsWithTheDependant() {
        Tree tree;
        ScopedValue<Theme>::provide(&tree.root, {"light"});
        int first = 0;
        int second = 0;
        ScopedValue<Theme>::watch(tree.leaf, [&] { ++first; });
        // A widget holds one callback per type: this one takes the place of the first.
        ScopedValue<Theme>::watch(tree.leaf, [&] { ++second; });
        ScopedValue<Theme>::provide(&tree.root, {"dark"});
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);

        // Deleting the leaf also takes it out of its parent, so the tree does not delete it a
        // second time.
        delete tree.leaf;
        ScopedValue<Theme>::provide(&tree.root, {"light"});
        QCOMPARE(second, 1);
    }

    void aCallbackMayDeleteAnotherDependant() {
        Tree tree;
        ScopedValue<Theme>::provide(&tree.root, {"light"});
        auto* other = new QWidget(&tree.root);
        bool deleted = false;
        bool calledAfterDeletion = false;
        ScopedValue<Theme>::watch(tree.leaf, [&] {
            delete other;
            deleted = true;
        });
        // Works whichever callback runs first: if this one does, `deleted` is still false; it
        // records true only when called after the deletion.
        ScopedValue<Theme>::watch(other, [&] { calledAfterDeletion = deleted; });
        ScopedValue<Theme>::provide(&tree.root, {"dark"});
        QVERIFY(deleted);
        QVERIFY(!calledAfterDeletion);
    }

    void aSnapshotKeepsWhatItsOriginSawWhenTheProvidersChange() {
        Tree tree;
        ScopedValue<Theme>::provide(&tree.root, {"light"});
        ScopedValue<Theme>::provide(tree.panel, {"panel"});
        ScopedValue<Density>::provide(&tree.root, {40});

        QWidget elsewhere;
        auto* inside = new QWidget(&elsewhere);
        ScopeSnapshot::capture(tree.leaf).provideTo(&elsewhere);
        int notified = 0;
        // Watched after provideTo(), so that handing over the copies is not counted.
        ScopedValue<Theme>::watch(inside, [&] { ++notified; });

        QCOMPARE(themeOf(inside), "panel");
        QCOMPARE(ScopedValue<Density>::of(inside).rowHeight, 40);

        ScopedValue<Theme>::provide(tree.panel, {"changed"});
        ScopedValue<Density>::provide(&tree.root, {28});
        QCOMPARE(themeOf(inside), "panel");
        QCOMPARE(ScopedValue<Density>::of(inside).rowHeight, 40);
        QCOMPARE(notified, 0);

        // The copy is the snapshot holder's own: changing it there tells its dependants.
        ScopedValue<Theme>::provide(&elsewhere, {"own"});
        QCOMPARE(notified, 1);
        QCOMPARE(themeOf(tree.leaf), "changed");

        // No provider is in reach of a lone widget, so there is nothing to capture.
        QWidget bare;
        QVERIFY(ScopeSnapshot::capture(&bare).isEmpty());
    }

    void aDestroyedProviderIsForgotten() {
        // On the heap, so that the provider can be destroyed in the middle of the test; its child
        // goes with it.
        auto* root = new QWidget;
        ScopedValue<Theme>::provide(root, {"light"});
        auto* child = new QWidget(root);
        QCOMPARE(themeOf(child), "light");
        delete root;
        // A new widget may reuse the address; it must not inherit the old value.
        QWidget fresh;
        QVERIFY(!ScopedValue<Theme>::find(&fresh));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestScopedValue)
#include "tst_scoped_value.moc"
