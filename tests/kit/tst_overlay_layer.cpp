/*
 * Drives a window's overlay layer through real widgets and synthesized input, then checks what a
 * user would notice: stacking, painted pixels, clicks, focus and geometry. A test builds its own
 * page window, waits for it to become active, inserts entries through the layer and watches them
 * with signal spies. Time stands still between explicit advances of the shared animation driver,
 * so a closing entry can be examined halfway. Removal shows at once in the layer, while the entry
 * object is deleted later, so deferred deletes are flushed before a guarded pointer is expected to
 * be null.
 */
#include "kit/overlay_layer.h"
#include "suite_main.h"

#include "kit/animation_driver.h"
#include "kit/scoped_value.h"
#include "kit/snapshot_animation.h"
#include "test_wait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara::kit;
using vellutara::test::flushDeletes;
using vellutara::test::waitUntil;

namespace {

// A value type private to these tests, for ScopedValue. The name tells which provider a lookup
// ended at.
struct OverlayTheme {
    QString name;
};

// A window with a page: a text field, a button, and a button at the bottom right that
// popovers anchor to.
struct PageWindow {
    // Owns the widgets below as its children, so the raw pointers are valid just as long as the
    // window, or until a test deletes one of them itself.
    QWidget window;
    QLineEdit* field;
    QPushButton* button;
    // Sits between the window and the anchor so that tests can move or hide the anchor's parent
    // without touching the anchor.
    QWidget* corner;
    QPushButton* anchor;

    PageWindow() {
        window.resize(480, 360);
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        button = new QPushButton(QStringLiteral("Sotto"), &window);
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addStretch();
        corner = new QWidget(&window);
        auto* row = new QHBoxLayout(corner);
        row->addStretch();
        anchor = new QPushButton(QStringLiteral("Apri"), corner);
        row->addWidget(anchor);
        layout->addWidget(corner);
        window.show();
        window.activateWindow();
    }
    // Activation is asynchronous: the constructor merely asks for it. Tests check this before
    // relying on keyboard focus, because widgets in an inactive window don't become the
    // application's focus widget.
    bool ready() { return QTest::qWaitForWindowActive(&window); }
    OverlayLayer* layer() { return OverlayLayer::of(&window); }
};

// Through the window, as a real click: the press is hit-tested, unlike QTest's default of
// sending the event straight to the widget.
void clickThroughWindow(QWidget* target, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* window = target->window();
    // The event goes to the native window handle, so the target's window must already be shown.
    // The target's centre is mapped to window coordinates, and whatever lies topmost there
    // receives the click, which may be an overlay entry instead of the target.
    QTest::mouseClick(window->windowHandle(), button, {},
                      target->mapTo(window, target->rect().center()));
}

// The background fill is needed because a plain child QWidget doesn't paint its palette colour by
// itself, and the pixel checks look for that colour. The result has no parent: callers insert it
// into a layer or set a parent themselves.
QWidget* box(const QColor& colour, QSize size = {120, 80}) {
    auto* widget = new QWidget;
    widget->setAutoFillBackground(true);
    widget->setPalette(QPalette(colour));
    widget->resize(size);
    return widget;
}

// A dialog-like content with two buttons (and a disabled one Tab must skip).
struct DialogContent {
    // Must stay the first member: initializers run in declaration order and the buttons take this
    // widget as their parent. The struct deletes nothing; tests hand the widget to insert().
    QWidget* widget = new QWidget;
    QPushButton* first = new QPushButton(QStringLiteral("Annulla"), widget);
    QPushButton* disabled = new QPushButton(QStringLiteral("Spento"), widget);
    QPushButton* second = new QPushButton(QStringLiteral("Conferma"), widget);
    DialogContent() {
        auto* layout = new QHBoxLayout(widget);
        layout->addWidget(first);
        layout->addWidget(disabled);
        layout->addWidget(second);
        disabled->setEnabled(false);
    }
};

// Captures the rectangle by value, so the function can outlive the caller's variables. It ignores
// its input, which means entries placed this way stay put when the anchor or window changes.
OverlayPlacement fixedAt(QRect rect) {
    return [rect](const OverlayPlacementInput&) {
        return rect;
    };
}

// Covers the target with a 4 pixel margin on all sides: a 100 × 30 target at (10, 20) gives a 108
// × 38 rectangle at (6, 16). The position is read once, here, so the target must already be laid
// out.
OverlayOptions over(QWidget* target) {
    OverlayOptions options;
    options.placement = fixedAt(
        QRect(target->mapTo(target->window(), QPoint(-4, -4)), target->size() + QSize(8, 8)));
    return options;
}

QColor pixelAt(QWidget& window, QPoint point) {
    return window.grab().toImage().pixelColor(point);
}

// Qt Test runs the private slots as test functions. A slot ending in _data fills the table for the
// slot of the same name, which then runs once per row.
class TestOverlayLayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. With the manual clock an exit animation
    // progresses only through advance(), so no test depends on real time.
    void init() { AnimationDriver::instance().setManualClock(true); }

    void entriesStackInOrderWithToastsAlwaysOnTop() {
        PageWindow page;
        QVERIFY(page.ready());
        OverlayLayer* layer = page.layer();
        // All five entries share this rectangle, so the colour at its centre tells which one is on
        // top.
        const QRect spot(100, 100, 120, 80);
        auto insert = [&](OverlayKind kind, const QColor& colour) {
            OverlayOptions options;
            options.placement = fixedAt(spot);
            return layer->insert(kind, box(colour), options);
        };
        const QPoint probe = spot.center();

        OverlayEntry* popover = insert(OverlayKind::Popover, Qt::blue);
        OverlayEntry* toast = insert(OverlayKind::Toast, Qt::red);
        OverlayEntry* dialog = insert(OverlayKind::Dialog, Qt::green);
        OverlayEntry* menu = insert(OverlayKind::Popover, Qt::yellow);
        OverlayEntry* lastToast = insert(OverlayKind::Toast, Qt::magenta);

        using Order = QList<OverlayEntry*>;
        // The list runs from bottom to top. The first toast was inserted second, yet it comes
        // after the dialog and the menu: toasts form a group of their own above the rest, and
        // insertion order holds within either group.
        QCOMPARE(layer->entries(), (Order{popover, dialog, menu, toast, lastToast}));
        QCOMPARE(pixelAt(page.window, probe), QColor(Qt::magenta));

        // Raising works within a group: the popover passes the dialog and the menu but stays below
        // both toasts.
        popover->bringToFront();
        QCOMPARE(layer->entries(), (Order{dialog, menu, popover, toast, lastToast}));
        toast->bringToFront();
        QCOMPARE(layer->entries(), (Order{dialog, menu, popover, lastToast, toast}));
        QCOMPARE(pixelAt(page.window, probe), QColor(Qt::red));

        // With both toasts gone the blue popover is on top, because it was raised above the dialog
        // and the menu earlier. No delete has to be flushed for the picture to change.
        toast->remove();
        lastToast->remove();
        QCOMPARE(pixelAt(page.window, probe), QColor(Qt::blue));

        // A page widget added or raised after the layer does not cover the entries.
        auto* late = box(Qt::black, page.window.size());
        // As large as the window, so it would hide the probe point if raise() put it above the
        // layer.
        late->setParent(&page.window);
        late->show();
        late->raise();
        QCOMPARE(pixelAt(page.window, probe), QColor(Qt::blue));
    }

    void aDialogPaintsItsBarrierAtItsOpacity() {
        PageWindow page;
        QVERIFY(page.ready());
        // A known white page makes the blended barrier colour predictable.
        page.window.setAutoFillBackground(true);
        page.window.setPalette(QPalette(Qt::white));
        OverlayOptions options;
        options.barrierColor = QColor(0, 0, 0, 200);
        // No placement is given, so the checks count on the default one covering the window's
        // centre and leaving the bottom left corner to the barrier.
        OverlayEntry* dialog =
            page.layer()->insert(OverlayKind::Dialog, box(Qt::green, {100, 60}), options);
        const QPoint outside(5, page.window.height() - 5);
        const QPoint centre = page.window.rect().center();

        QCOMPARE(pixelAt(page.window, centre), QColor(Qt::green));
        QCOMPARE(pixelAt(page.window, outside).red(), 55);  // 255 × (1 − 200/255)
        dialog->setBarrierOpacity(0.5);
        // The opacity scales the colour's own alpha: 200 × 0.5 = 100, and 255 × (1 − 100/255) =
        // 155. The tolerance of 1 allows for rounding in the blend.
        QVERIFY(qAbs(pixelAt(page.window, outside).red() - 155) <= 1);
        dialog->setBarrierOpacity(0.0);
        QCOMPARE(pixelAt(page.window, outside), QColor(Qt::white));
    }

    void aLayerWithoutInputEntriesLetsThePageWork_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("pageGetsTheClick");
        // "none" matches no branch in the test, so the layer stays empty.
        QTest::newRow("no entry") << "none" << true;
        QTest::newRow("tooltip over the button") << "tooltip" << true;
        QTest::newRow("popover elsewhere") << "popover elsewhere" << true;
        QTest::newRow("popover over the button") << "popover over" << false;
        QTest::newRow("closing dialog") << "closing dialog" << true;
    }
    void aLayerWithoutInputEntriesLetsThePageWork() {
        QFETCH(QString, entry);
        QFETCH(bool, pageGetsTheClick);
        PageWindow page;
        QVERIFY(page.ready());
        OverlayLayer* layer = page.layer();
        AnimationController exit(180);
        if (entry == "tooltip") {
            OverlayOptions options = over(page.button);
            // The entry covers the whole button, so the click can reach the page only if the layer
            // lets it through.
            options.acceptsInput = false;
            layer->insert(OverlayKind::Popover, box(Qt::darkGray), options);
        } else if (entry == "popover elsewhere") {
            OverlayOptions options;
            options.placement = fixedAt(QRect(0, 300, 100, 40));
            layer->insert(OverlayKind::Popover, box(Qt::darkGray), options);
        } else if (entry == "popover over") {
            layer->insert(OverlayKind::Popover, box(Qt::darkGray), over(page.button));
        } else if (entry == "closing dialog") {
            // The value 1.0 is the shown end of the animation. The clock isn't advanced, so the
            // dialog remains in the layer as a closing entry, and that state alone must free the
            // page.
            exit.setValue(1.0);
            layer->insert(OverlayKind::Dialog, box(Qt::darkGray))->removeAfter(&exit);
        }

        QSignalSpy clicked(page.button, &QPushButton::clicked);
        clickThroughWindow(page.button);
        QCOMPARE(clicked.count(), pageGetsTheClick ? 1 : 0);

        // Keyboard focus of the page is untouched: Tab goes from the field to the button.
        page.field->setFocus();
        // Checked in all rows, also where the popover swallowed the click: covering the button
        // stops the pointer but must not take the button out of the Tab order.
        QTest::keyClick(page.field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), page.button);
    }

    void aDialogBlocksPointerAndKeyboardBelowIt() {
        PageWindow page;
        QVERIFY(page.ready());
        OverlayLayer* layer = page.layer();
        page.field->setFocus();
        int shortcuts = 0;
        // A QShortcut's default context is its whole window, so without the dialog Ctrl+S would
        // fire wherever the focus is in that window.
        auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), page.button);
        connect(save, &QShortcut::activated, [&] { ++shortcuts; });

        // A popover opened before the dialog lies below its barrier.
        auto* lower = new QPushButton(QStringLiteral("Menu"));
        OverlayOptions lowerOptions;
        lowerOptions.placement = fixedAt(QRect(300, 10, 100, 30));
        layer->insert(OverlayKind::Popover, lower, lowerOptions);

        DialogContent dialog;
        OverlayOptions options;
        options.barrierColor = QColor(0, 0, 0, 128);
        OverlayEntry* entry = layer->insert(OverlayKind::Dialog, dialog.widget, options);
        QSignalSpy barrierPresses(entry, &OverlayEntry::outsidePressed);
        QCOMPARE(layer->activeModal(), entry);
        // Inserting the dialog must take the focus away at once, or typing would go on into the
        // field.
        QVERIFY(!page.field->hasFocus());

        QSignalSpy pageClicks(page.button, &QPushButton::clicked);
        QSignalSpy lowerClicks(lower, &QPushButton::clicked);
        clickThroughWindow(page.button);
        clickThroughWindow(lower);
        // Skips hit-testing, so a barrier that merely lies on top wouldn't stop it. Input
        // addressed to widgets below has to be held back as well.
        QTest::mouseClick(page.button, Qt::LeftButton);  // straight to the widget
        QCOMPARE(pageClicks.count(), 0);
        QCOMPARE(lowerClicks.count(), 0);
        // Two, not three: the clicks through the window landed on the barrier, while the one sent
        // straight to the button didn't touch it.
        QCOMPARE(barrierPresses.count(), 2);

        QTest::keyClicks(page.field, QStringLiteral("abc"));
        QVERIFY(page.field->text().isEmpty());
        page.field->setFocus();  // code below the dialog asking for focus
        QVERIFY(entry->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == entry);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(shortcuts, 0);

        // Tab and Backtab go round the dialog's enabled buttons and never leave it.
        QSignalSpy dialogClicks(dialog.first, &QPushButton::clicked);
        clickThroughWindow(dialog.first);
        QCOMPARE(dialogClicks.count(), 1);
        dialog.first->setFocus();
        QList<QWidget*> visited;
        // Four steps from the first button go round twice, which shows the wrap from last to first
        // as well as the skipped disabled button.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QCOMPARE(visited,
                 (QList<QWidget*>{dialog.second, dialog.first, dialog.second, dialog.first}));
        // The loop ended on the first button, so going backwards has to wrap to the last one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), dialog.second);

        // Entries above the barrier stay usable: a menu opened from the dialog, a toast.
        auto* menuItem = new QPushButton(QStringLiteral("Voce"));
        OverlayOptions menuOptions;
        // The same rectangle as the popover under the barrier. The click must reach this menu, and
        // the lower button's count must still be 0 at the end.
        menuOptions.placement = fixedAt(QRect(300, 10, 100, 30));
        layer->insert(OverlayKind::Popover, menuItem, menuOptions);
        auto* toastAction = new QPushButton(QStringLiteral("Annulla"));
        OverlayOptions toastOptions;
        toastOptions.placement = fixedAt(QRect(340, 300, 120, 40));
        layer->insert(OverlayKind::Toast, toastAction, toastOptions);
        QSignalSpy menuClicks(menuItem, &QPushButton::clicked);
        QSignalSpy toastClicks(toastAction, &QPushButton::clicked);
        clickThroughWindow(menuItem);
        clickThroughWindow(toastAction);
        QCOMPARE(menuClicks.count(), 1);
        QCOMPARE(toastClicks.count(), 1);
        QCOMPARE(lowerClicks.count(), 0);
    }

    void removingADialogRestoresInputAndFocus_data() {
        QTest::addColumn<bool>("animated");
        QTest::newRow("at once") << false;
        QTest::newRow("after its exit animation") << true;
    }
    void removingADialogRestoresInputAndFocus() {
        QFETCH(bool, animated);
        PageWindow page;
        QVERIFY(page.ready());
        OverlayLayer* layer = page.layer();
        page.field->setFocus();

        DialogContent first;
        QPointer<OverlayEntry> outer = layer->insert(OverlayKind::Dialog, first.widget);
        // Gives the outer dialog a focus of its own to return to, distinct from the field that the
        // page had focused.
        first.second->setFocus();
        DialogContent second;
        QPointer<OverlayEntry> inner = layer->insert(OverlayKind::Dialog, second.widget);
        QSignalSpy innerRemoved(inner.data(), &OverlayEntry::removed);
        QCOMPARE(layer->activeModal(), inner.data());

        AnimationController exit(180);
        if (animated) {
            // The order matters: the animation starts at its shown end, the snapshot and the
            // removal are attached to it, and only then does it run backwards.
            exit.setValue(1.0);
            SnapshotLayer::play(
                second.widget, &exit,
                [](double value) {
                    // At value 1 the frame is at rest, with 1.0 as second number and no offset. At
                    // 0.5 these are 0.9825 and 6 pixels down, at 0 they are 0.965 and 12.
                    return SnapshotFrame{value, 0.965 + 0.035 * value, {0, (1 - value) * 12}, {}};
                },
                /*hideAtZero=*/true);
            inner->removeAfter(&exit);
            exit.reverse();
            // Leaving: still there and drawn, but the barrier has gone to the dialog below.
            QVERIFY(inner->isVisible());
            QVERIFY(inner->isClosing());
            QCOMPARE(innerRemoved.count(), 0);
        } else {
            inner->remove();
        }
        // Holds for both rows: the outer dialog gets modality and focus back when the inner one
        // starts to close, not when its animation ends.
        QCOMPARE(layer->activeModal(), outer.data());
        QCOMPARE(QApplication::focusWidget(), first.second);
        QSignalSpy firstClicks(first.first, &QPushButton::clicked);
        clickThroughWindow(first.first);
        QCOMPARE(firstClicks.count(), 1);

        // Finishes the 180 ms exit in the animated row. In the other row the signal came with
        // remove(), so both must count exactly one.
        AnimationDriver::instance().advance(180);
        QCOMPARE(innerRemoved.count(), 1);
        flushDeletes();
        QVERIFY(!inner);

        // Focus unwinds in steps: closing the inner dialog gave it to the outer one's button,
        // closing the outer one gives it to the field focused before either. The empty layer hides
        // itself.
        outer->remove();
        QVERIFY(!layer->activeModal());
        QVERIFY(!layer->isVisible());
        QCOMPARE(QApplication::focusWidget(), page.field);
        QSignalSpy pageClicks(page.button, &QPushButton::clicked);
        clickThroughWindow(page.button);
        QTest::keyClicks(page.field, QStringLiteral("ok"));
        QCOMPARE(pageClicks.count(), 1);
        QCOMPARE(page.field->text(), QStringLiteral("ok"));
    }

    void anOutsidePressClosesAPopoverAndStillReachesTheButtonBelow() {
        PageWindow page;
        QVERIFY(page.ready());
        OverlayLayer* layer = page.layer();
        auto* item = new QPushButton(QStringLiteral("Voce"));
        OverlayOptions options;
        options.anchor = page.anchor;
        options.watchOutsidePress = true;
        options.placement = fixedAt(QRect(200, 60, 120, 40));
        QPointer<OverlayEntry> popover = layer->insert(OverlayKind::Popover, item, options);
        QSignalSpy outside(popover.data(), &OverlayEntry::outsidePressed);

        // Presses on the popover itself or on its anchor are not outside.
        QSignalSpy itemClicks(item, &QPushButton::clicked);
        clickThroughWindow(item);
        clickThroughWindow(page.anchor);
        QCOMPARE(itemClicks.count(), 1);
        QCOMPARE(outside.count(), 0);

        // A right press outside counts too; the popover's owner decides to close.
        clickThroughWindow(page.corner, Qt::RightButton);
        QCOMPARE(outside.count(), 1);

        // The entry is removed from inside its own signal, so its deletion has to wait until the
        // emission is over. Until this connection is made, outside presses are reported and the
        // popover stays open.
        connect(popover.data(), &OverlayEntry::outsidePressed, popover.data(),
                &OverlayEntry::remove);
        QSignalSpy pageClicks(page.button, &QPushButton::clicked);
        clickThroughWindow(page.button);
        // One right press before and one left press now. Unlike a dialog's barrier, the popover
        // doesn't consume the press, so one click both closes it and activates the button.
        QCOMPARE(outside.count(), 2);
        QCOMPARE(pageClicks.count(), 1);
        flushDeletes();
        QVERIFY(!popover);
        QVERIFY(!layer->isVisible());
    }

    void anEntryKeepsTheScopedValuesOfItsOpener() {
        PageWindow page;
        QVERIFY(page.ready());
        ScopedValue<OverlayTheme>::provide(&page.window, {"light"});
        // The anchor lies inside the corner, so a lookup from it finds this value before the
        // window's.
        ScopedValue<OverlayTheme>::provide(page.corner, {"corner"});
        OverlayLayer* layer = page.layer();

        auto* content = new QWidget;
        auto* inner = new QWidget(content);
        int notified = 0;
        ScopedValue<OverlayTheme>::watch(inner, [&] { ++notified; });
        OverlayOptions options;
        options.anchor = page.anchor;  // the opener when none is given
        layer->insert(OverlayKind::Popover, content, options);
        QCOMPARE(ScopedValue<OverlayTheme>::of(inner).name, QStringLiteral("corner"));

        // Both providers change after the insertion. The entry must keep the value it got when
        // opened, and its watcher must stay silent throughout, including during the insertion.
        ScopedValue<OverlayTheme>::provide(page.corner, {"corner, later"});
        ScopedValue<OverlayTheme>::provide(&page.window, {"dark"});
        QCOMPARE(ScopedValue<OverlayTheme>::of(inner).name, QStringLiteral("corner"));
        QCOMPARE(notified, 0);

        // With no opener the entry reads the window's values, live.
        auto* plain = new QWidget;
        layer->insert(OverlayKind::Toast, plain);
        QCOMPARE(ScopedValue<OverlayTheme>::of(plain).name, QStringLiteral("dark"));
    }

    void anAnchoredEntryFollowsItsAnchor() {
        PageWindow page;
        QVERIFY(page.ready());
        OverlayLayer* layer = page.layer();
        auto* content = new QLabel(QStringLiteral("Menu"));
        OverlayOptions options;
        options.anchor = page.anchor;
        options.placement = [](const OverlayPlacementInput& input) {
            // The surface's bottom-right corner 6 pixels above the anchor's top-right.
            return QRect(QPoint(input.anchor.right() - input.contentSize.width() + 1,
                                input.anchor.top() - 6 - input.contentSize.height()),
                         input.contentSize);
        };
        OverlayEntry* entry = layer->insert(OverlayKind::Popover, content, options);
        // QRect's right() and bottom() name the last pixel inside, so a gap of 6 shows up as a
        // difference of 7. With the anchor's top at 320 and a content height of 20, the content
        // starts at 320 − 6 − 20 = 294 and its bottom is 313.
        auto anchoredCorrectly = [&] {
            const QRect anchor = entry->anchorRect();
            return anchor ==
                       QRect(page.anchor->mapTo(&page.window, QPoint()), page.anchor->size()) &&
                   content->geometry().bottomRight() == anchor.topRight() - QPoint(0, 7);
        };
        QVERIFY(anchoredCorrectly());

        const QPoint before = content->pos();
        page.window.resize(640, 500);
        QVERIFY(waitUntil([&] { return page.window.size() == QSize(640, 500); }));
        QCOMPARE(layer->geometry(), page.window.rect());
        // Makes sure the resize really moved the anchor; otherwise the next check could pass with
        // an entry that follows nothing.
        QVERIFY(content->pos() != before);
        QVERIFY(anchoredCorrectly());

        // The anchor's position within its parent doesn't change, so it gets no move event of its
        // own. The entry has to notice the parent's move, and without waiting for the event loop.
        page.corner->move(page.corner->pos() - QPoint(0, 50));  // a parent moves
        QVERIFY(anchoredCorrectly());

        content->setText(QStringLiteral("Un menu molto più largo"));  // new size hint
        // A changed size hint reaches the layer through a posted layout request, hence the wait.
        QVERIFY(waitUntil([&] { return content->width() == content->sizeHint().width(); }));
        QVERIFY(anchoredCorrectly());
    }

    void anAnchoredEntryGoesWithItsAnchor_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("anchor hidden") << "hide anchor";
        QTest::newRow("anchor's parent hidden") << "hide parent";
        QTest::newRow("anchor destroyed") << "delete anchor";
    }
    void anAnchoredEntryGoesWithItsAnchor() {
        QFETCH(QString, what);
        PageWindow page;
        QVERIFY(page.ready());
        OverlayOptions options;
        options.anchor = page.anchor;
        QPointer<OverlayEntry> entry =
            page.layer()->insert(OverlayKind::Popover, box(Qt::blue), options);
        QSignalSpy removed(entry.data(), &OverlayEntry::removed);
        if (what == "hide anchor")
            page.anchor->hide();
        if (what == "hide parent")
            page.corner->hide();
        // The window's child list drops the deleted button by itself, but the pointer in the page
        // struct dangles from here on.
        if (what == "delete anchor")
            delete page.anchor;
        // Removal is expected within the hide or delete call itself, and just once; the entry
        // object goes with the flush below.
        QCOMPARE(removed.count(), 1);
        flushDeletes();
        QVERIFY(!entry);
        QVERIFY(page.layer()->entries().isEmpty());
    }

    void closingTheWindowWithEntriesOpenIsSafe() {
        // Held by pointer so the window can be destroyed in the middle of the test, before the
        // animation declared below.
        auto page = std::make_unique<PageWindow>();
        QVERIFY(page->ready());
        OverlayLayer* layer = page->layer();
        OverlayOptions anchored;
        anchored.anchor = page->anchor;
        anchored.watchOutsidePress = true;
        QPointer<OverlayEntry> popover =
            layer->insert(OverlayKind::Popover, box(Qt::blue), anchored);
        AnimationController exit(180);
        exit.setValue(1.0);
        // Leaves a removal pending on the animation when the window goes, next to an active
        // dialog, a watching popover and a toast.
        layer->insert(OverlayKind::Dialog, box(Qt::green))->removeAfter(&exit);
        DialogContent dialog;
        layer->insert(OverlayKind::Dialog, dialog.widget);
        layer->insert(OverlayKind::Toast, box(Qt::red));
        page.reset();
        flushDeletes();
        QVERIFY(!popover);
        // The animation outlives the entry it was to remove, so running it to its end must not
        // reach for the destroyed dialog.
        exit.reverse();
        AnimationDriver::instance().advance(180);
        // The application's input goes on undisturbed.
        QWidget other;
        auto* button = new QPushButton(QStringLiteral("Ok"), &other);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QSignalSpy clicked(button, &QPushButton::clicked);
        clickThroughWindow(button);
        QCOMPARE(clicked.count(), 1);
    }
};

}  // namespace

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file, not in a
// header.
VELLUTARA_TEST_MAIN(TestOverlayLayer)
#include "tst_overlay_layer.moc"
