/*
 * Opens popovers over a small real window and checks where the surface lands, how it animates in
 * and out, what closes it, and how menu rows inside it take keys, pointer and screen readers. A
 * stage supplies the window, the page and the anchor; a popover state is given that anchor and a
 * function that builds the content. Input is sent to the window, so it meets the overlay before
 * the page, as a user's would. Time is manual: geometry, focus and the open flag are read straight
 * after a call, while motion and the removal of a closed surface need the clock advanced.
 */
#include "controls/input_colours.h"
#include "controls/v_button.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "manual_clock.h"
#include "pixel_colours.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::kit::OverlayLayer;
using vellutara::test::advanceClock;
using vellutara::test::blendOver;
using vellutara::test::colourDistance;

namespace {

// A content of a fixed natural size (its margins added, as a layout would).
class SizedContent : public QWidget {
public:
    explicit SizedContent(QSize natural) : natural_(natural) {}
    // There is no layout to count the margins, so they are added here: with 6 on each side, 100 x
    // 100 is reported as 112 x 112.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        return natural_ + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    QSize natural_;
};

// A window of a given size whose page (at the window's origin) holds an anchor at a given
// place, outside any layout, so the table can put it anywhere.
struct AnchorStage {
    VThemeScope scope;
    test::PointerPage* page = new test::PointerPage;
    // Child of the page, which deletes it. It is made before the window is shown, so it becomes
    // visible with it; a popover does not open on a hidden anchor.
    QWidget* anchor;

    AnchorStage(QSize window, QRect anchorRect, const VTokens& tokens = VTokens::light())
        : scope(tokens) {
        scope.setChild(page);
        anchor = new QWidget(page);
        anchor->setGeometry(anchorRect);
        scope.resize(window);
        scope.show();
        scope.activateWindow();
    }

    // Has to succeed before a test sends keys or looks at the focus, since only an active window
    // has a focus widget.
    bool ready() { return QTest::qWaitForWindowActive(&scope); }

    // Gives a widget's rectangle in window coordinates, the ones used by the placement table and
    // by click(). mapTo needs the scope to be an ancestor of the widget, which holds for the
    // surface because it is shown inside the window.
    QRect inWindow(const QWidget* widget) const {
        return QRect(widget->mapTo(&scope, QPoint()), widget->size());
    }

    // Sent to the native window, so Qt finds the receiver by position and the overlay gets its
    // say. The handle exists only once the window has been shown.
    void click(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(scope.windowHandle(), button, {}, point);
    }

    void key(Qt::Key key) { QTest::keyClick(scope.windowHandle(), key); }
};

// A menu of five rows: two active items around one without an action, a separator and a
// destructive item; `chosen` records the taps.
QWidget* menuContent(QStringList& chosen, std::function<void()> close) {
    // The list in `chosen` is held by reference and must outlive the rows. The label and the close
    // function are copied into each action, as the locals here are gone by the time a row is
    // tapped.
    auto* items = new QWidget;
    auto* column = new QVBoxLayout(items);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An inactive row is left without onTap, and that alone is what makes the arrow keys pass over
    // it.
    const auto item = [&](const QString& label, bool active, bool destructive = false) {
        VMenuItemOptions options{.label = label, .destructive = destructive};
        if (active) {
            // Closes first and records afterwards. The captures are still there after close(),
            // because a closed surface stays until its leaving time has run.
            options.onTap = [&chosen, label, close] {
                close();
                chosen << label;
            };
        }
        auto* row = new VMenuItem(std::move(options));
        // Lets a test find a row by its label with findChild.
        row->setObjectName(label);
        column->addWidget(row);
        return row;
    };
    item(QStringLiteral("Apri"), true);
    item(QStringLiteral("Bloccato"), false);
    item(QStringLiteral("Clona"), true);
    column->addWidget(new VMenuSeparator);
    item(QStringLiteral("Elimina"), true, true);
    return items;
}

// Null when nothing has the focus or when it is on something other than a menu row, such as the
// surface itself just after opening.
VMenuItem* focusedItem() {
    return qobject_cast<VMenuItem*>(QApplication::focusWidget());
}

// An empty label stands for "no row focused", so a comparison fails cleanly instead of reading
// through null. Once a label has matched, focusedItem() can be used without a check.
QString focusedLabel() {
    VMenuItem* item = focusedItem();
    return item ? item->options().label : QString();
}

}  // namespace

// The macro specialises a Qt template and must stand outside any other namespace, so the unnamed
// one is closed here and opened again below. It lets the test table carry these two types.
Q_DECLARE_METATYPE(PopSide)
Q_DECLARE_METATYPE(PopAlign)

namespace {

class TestVPopover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Runs before every data row too, so no row depends on real time.
    void init() { AnimationDriver::instance().setManualClock(true); }

    // Where the surface lands for a side, an alignment, the room around the anchor and the
    // window's width: flipping above when the room below is short and larger above, the
    // height cap of the side taken (or maxHeight) held between 120 and 4000, the phone form
    // across a narrow window, and no sideways move past the window's edge. Padding 6.
    void placement_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<PopSide>("side");
        QTest::addColumn<PopAlign>("align");
        QTest::addColumn<double>("width");      // < 0: none
        QTest::addColumn<double>("maxHeight");  // < 0: none
        QTest::addColumn<bool>("matchAnchor");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QRect>("surface");
        QTest::addColumn<bool>("above");
        QTest::addColumn<bool>("phone");

        const QSize pc(800, 600);
        const QRect high(100, 100, 120, 36);
        const QSize few(100, 100);  // 112 high with the padding
        const QSize tall(100, 6000);
        const auto B = PopSide::bottom;
        const auto T = PopSide::top;
        const auto R = PopSide::right;
        const auto S = PopAlign::start;
        const auto E = PopAlign::end;
        // Below, the surface starts 6 under the anchor: 100 + 36 + 6 = 142. Its height is 100 + 12
        // of padding = 112.
        QTest::newRow("below start") << pc << high << B << S << 200.0 << -1.0 << false << few
                                     << QRect(100, 142, 200, 112) << false << false;
        // Aligned at the end, the right edges meet: 100 + 120 - 200 = 20.
        QTest::newRow("below end") << pc << high << B << E << 200.0 << -1.0 << false << few
                                   << QRect(20, 142, 200, 112) << false << false;
        // Bottom 240 above the window's bottom: room below 224.
        const QRect low(100, 324, 120, 36);
        // The room below is 600 - 360 - 16 = 224 and above 324 - 16 = 308. It flips although 112
        // would fit below, so the choice depends on the room and not on the content. The top is
        // then 324 - 6 - 112 = 206.
        QTest::newRow("flips above: top 324") << pc << low << B << S << 200.0 << -1.0 << false
                                              << few << QRect(100, 206, 200, 112) << true << false;
        // The room below is again 500 - 260 - 16 = 224, but above there is only 224 - 16 = 208, so
        // flipping would gain nothing.
        QTest::newRow("stays below: top 224")
            << QSize(800, 500) << QRect(100, 224, 120, 36) << B << S << 200.0 << -1.0 << false
            << few << QRect(100, 266, 200, 112) << false << false;
        // The content is far too tall, so the height is the whole room above, 308, and the top is
        // 324 - 6 - 308 = 10.
        QTest::newRow("cap: room above") << pc << low << B << S << 200.0 << -1.0 << false << tall
                                         << QRect(100, 10, 200, 308) << true << false;
        QTest::newRow("cap: smaller maxHeight")
            << pc << low << B << S << 200.0 << 200.0 << false << tall << QRect(100, 118, 200, 200)
            << true << false;
        // On this side maxHeight can only lower the cap: 900 still gives the 308 of room.
        QTest::newRow("cap: larger maxHeight") << pc << low << B << S << 200.0 << 900.0 << false
                                               << tall << QRect(100, 10, 200, 308) << true << false;
        QTest::newRow("cap: room below")
            << QSize(800, 500) << QRect(100, 224, 120, 36) << B << S << 200.0 << -1.0 << false
            << tall << QRect(100, 266, 200, 224) << false << false;
        // The room above is 40 - 16 = 24, raised to the least cap of 120. The surface then begins
        // outside the window, at 40 - 6 - 120 = -86, and is not pushed back in.
        QTest::newRow("top without room: cap at least 120")
            << pc << QRect(100, 40, 120, 36) << T << S << 200.0 << -1.0 << false << tall
            << QRect(100, -86, 200, 120) << true << false;
        QTest::newRow("top end") << pc << QRect(300, 300, 120, 36) << T << E << 200.0 << -1.0
                                 << false << few << QRect(220, 182, 200, 112) << true << false;
        QTest::newRow("right start") << pc << high << R << S << 200.0 << -1.0 << false << few
                                     << QRect(226, 100, 200, 112) << false << false;
        // Beside the anchor the alignment is vertical: the bottoms meet, 136 - 112 = 24, and the
        // left is 220 + 6 = 226.
        QTest::newRow("right end") << pc << high << R << E << 200.0 << -1.0 << false << few
                                   << QRect(226, 24, 200, 112) << false << false;
        // The cap is 600 - 16 = 584 wherever the anchor stands, so from 100 the surface may run
        // past the window's bottom.
        QTest::newRow("right: cap window - 16")
            << pc << high << R << S << 200.0 << -1.0 << false << tall << QRect(226, 100, 200, 584)
            << false << false;
        // Here a given maxHeight replaces the window's cap instead of being held under it: 5000 is
        // cut to 4000, not to 584.
        QTest::newRow("right: cap at most 4000")
            << pc << high << R << S << 200.0 << 5000.0 << false << tall
            << QRect(226, 100, 200, 4000) << false << false;
        // The phone form ignores the anchor's left and leaves 12 on each side: 390 - 24 = 366. It
        // still starts under the anchor, at 142, and ends at 142 + 362 = 504, which is 96 above
        // the window's bottom.
        QTest::newRow("phone form: 300 wide on 390")
            << QSize(390, 600) << QRect(40, 100, 120, 36) << B << S << 300.0 << -1.0 << false
            << tall << QRect(12, 142, 366, 362) << false << true;
        QTest::newRow("phone form ignores the alignment")
            << QSize(390, 600) << QRect(200, 100, 120, 36) << B << E << 320.0 << -1.0 << false
            << few << QRect(12, 142, 366, 112) << false << true;
        // A narrow window is not enough: at 260 wide the surface keeps its width and stays at the
        // anchor's left.
        QTest::newRow("260 wide on 390 stays tied")
            << QSize(390, 600) << QRect(40, 100, 120, 36) << B << S << 260.0 << -1.0 << false << few
            << QRect(40, 142, 260, 112) << false << false;
        QTest::newRow("top on 390 stays tied")
            << QSize(390, 600) << QRect(40, 300, 120, 36) << T << S << 300.0 << -1.0 << false << few
            << QRect(40, 182, 300, 112) << true << false;
        // The right edge is at 620 + 300 = 920 in a window of 800, and the left stays on the
        // anchor.
        QTest::newRow("runs past the right edge")
            << pc << QRect(620, 100, 80, 36) << B << S << 300.0 << -1.0 << false << few
            << QRect(620, 142, 300, 112) << false << false;
        // With no width given, 60 + 12 = 72 is raised to 140; the height, 40 + 12 = 52, has no
        // such minimum.
        QTest::newRow("own width at least 140")
            << pc << high << B << S << -1.0 << -1.0 << false << QSize(60, 40)
            << QRect(100, 142, 140, 52) << false << false;
        QTest::newRow("own width with padding")
            << pc << high << B << S << -1.0 << -1.0 << false << QSize(300, 40)
            << QRect(100, 142, 312, 52) << false << false;
        // Matching the anchor wins over the given width: 220, not 300.
        QTest::newRow("anchor's width")
            << pc << QRect(100, 100, 220, 36) << B << S << 300.0 << -1.0 << true << few
            << QRect(100, 142, 220, 112) << false << false;
    }
    void placement() {
        QFETCH(QSize, window);
        QFETCH(QRect, anchor);
        QFETCH(PopSide, side);
        QFETCH(PopAlign, align);
        QFETCH(double, width);
        QFETCH(double, maxHeight);
        QFETCH(bool, matchAnchor);
        QFETCH(QSize, content);
        QFETCH(QRect, surface);
        QFETCH(bool, above);
        QFETCH(bool, phone);

        AnchorStage stage(window, anchor);
        QVERIFY(stage.ready());
        // The table's numbers are absolute, so they hold only if the window really got the size
        // that was asked for.
        QCOMPARE(stage.scope.size(), window);
        VPopoverOptions options{.side = side, .align = align, .matchAnchorWidth = matchAnchor};
        // A negative number in the table leaves the option unset, which is not the same as setting
        // it to that number.
        if (width >= 0)
            options.width = width;
        if (maxHeight >= 0)
            options.maxHeight = maxHeight;
        VPopoverState state(
            stage.anchor, [content](auto) { return new SizedContent(content); }, options);
        state.open();
        QVERIFY(state.isOpen());
        QCOMPARE(state.opensAbove(), above);
        QCOMPARE(state.isPhoneForm(), phone);
        // Read with no time advanced: the surface has its final rectangle from the moment it
        // opens, and only its drawing is animated.
        QCOMPARE(stage.inWindow(state.surface()), surface);

        // Tied to the anchor, the surface follows it; the phone form stays where it opened.
        stage.anchor->move(anchor.topLeft() + QPoint(10, 20));
        // The move is followed within the same call, and the size is kept: a surface capped at 308
        // stays 308 high although the anchor now has 20 more pixels above it.
        const QRect moved = phone ? surface : surface.translated(10, 20);
        QCOMPARE(stage.inWindow(state.surface()), moved);
    }

    // The surface grows in with the bouncy spring (passing full size), shrinks back with the
    // snappy one when closed, and goes 160 ms after closing starts; the whole time it is drawn
    // through its opening value.
    void opensAndClosesOnTheClock() {
        AnchorStage stage({600, 400}, {40, 40, 120, 36});
        QVERIFY(stage.ready());
        VPopoverState state(stage.anchor,
                            [](auto) {
                                return new SizedContent({200, 150});
                            },
                            {.width = 240});
        QSignalSpy changes(&state, &VPopoverState::openChanged);
        state.open();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QWidget* surface = state.surface();
        // The content paints nothing, so the middle of the surface shows its bare fill.
        const QPoint middle = stage.inWindow(surface).center();
        const QColor page = VTokens::light().background;

        // Not drawn yet at the first frame.
        QVERIFY2(colourDistance(stage.scope.grab().toImage().pixelColor(middle), page) < 6,
                 "drawn before its spring moved");
        double highest = 0.0;
        // Samples the motion every 16 ms, because going past 1.0 is brief and cannot be seen in
        // the settled value.
        for (int elapsed = 0; elapsed < VSpring::bouncy.duration(); elapsed += 16) {
            advanceClock(16);
            highest = std::max(highest, state.motionValue());
        }
        advanceClock(32);
        QVERIFY2(highest > 1.0, qPrintable(QString::number(highest)));
        QCOMPARE(state.motionValue(), 1.0);
        // The expected colour is the popover's fill laid over the page's background, since the
        // page shows through it.
        const QColor fill = blendOver(QColor::fromRgba(fixed::kPopoverFillLight), page);
        const QColor drawn = stage.scope.grab().toImage().pixelColor(middle);
        QVERIFY2(colourDistance(drawn, fill) < 8, qPrintable(drawn.name() + u' ' + fill.name()));

        state.close();
        // Two things happen at different times: the flag and the signal change at once, while the
        // entry stays in the overlay, marked as closing, until its time is up.
        QVERIFY(!state.isOpen());
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
        QVERIFY(state.entry() && state.entry()->isClosing());
        advanceClock(96);
        QVERIFY(state.entry());
        const double midway = state.motionValue();
        QVERIFY2(midway > 0.0 && midway < 1.0, qPrintable(QString::number(midway)));
        // 96 + 80 = 176 ms in all, just past the 160 ms the surface is given to leave.
        advanceClock(80);
        QCoreApplication::processEvents();
        QVERIFY(!state.entry());
        QVERIFY(!state.surface());
        // Closing again does nothing; a popover closes only once.
        state.close();
        QCOMPARE(changes.size(), 2);
    }

    // Opening again while the last surface is still leaving takes that one away at once.
    void reopeningWhileClosingReplacesTheSurface() {
        AnchorStage stage({600, 400}, {40, 40, 120, 36});
        QVERIFY(stage.ready());
        VPopoverState state(stage.anchor, [](auto) { return new SizedContent({200, 100}); });
        state.open();
        advanceClock(VSpring::bouncy.duration());
        state.close();
        // Guarded pointer: it turns null when the widget is deleted, which is how the removal is
        // seen below.
        QPointer<QWidget> leaving = state.entry();
        // The entry is still there but the state already counts as closed, so toggle() opens.
        state.toggle();
        QVERIFY(state.isOpen());
        // deleteLater() waits for the event loop; this carries out the pending deletions now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!leaving);
        // Goes well past the time at which the first surface was due to leave, so a timer left
        // over from it would show up by closing the new one.
        advanceClock(VPopoverState::kCloseDelayMs * 2);
        QVERIFY(state.isOpen());
        QCOMPARE(OverlayLayer::of(&stage.scope)->entries().size(), 1);
    }

    // A press anywhere outside closes the popover, with either button, and still reaches what
    // lies below; a press on the surface does neither; a press on the anchor toggles it closed.
    void outsidePressesClose_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("primary") << Qt::LeftButton;
        QTest::newRow("secondary") << Qt::RightButton;
    }
    void outsidePressesClose() {
        QFETCH(Qt::MouseButton, button);
        // The stage's own anchor is given no size, as the popover brings its own button.
        AnchorStage stage({600, 400}, {0, 0, 0, 0});
        QVERIFY(stage.ready());
        int toggles = 0;
        // The first function builds the anchor and is given the state to toggle; the second builds
        // the content.
        auto* popover = new VPopover(
            [&](VPopoverState& state) {
                return new VButton({.onPressed =
                                        [&] {
                                            ++toggles;
                                            state.toggle();
                                        },
                                    .label = QStringLiteral("Azioni"),
                                    .variant = VVariant::outline});
            },
            [](auto) {
                return new SizedContent({200, 120});
            },
            {.width = 220});
        popover->setParent(stage.page);
        popover->move(40, 40);
        // A child added to a parent that is already visible stays hidden until it is shown itself.
        popover->show();
        VPopoverState& state = popover->state();

        stage.click(stage.inWindow(popover->anchor()).center());
        QVERIFY(state.isOpen());
        QCOMPARE(toggles, 1);
        advanceClock(VSpring::bouncy.duration());

        // Counted from here, so that the press that opened the popover plays no part.
        const int pagePresses = stage.page->presses;
        stage.click(stage.inWindow(state.surface()).center(), button);
        QVERIFY(state.isOpen());
        QCOMPARE(stage.page->presses, pagePresses);

        // The surface is 220 wide from about 40, so 500 across is well outside it. The one press
        // must both close the popover and add one to the page's count.
        stage.click({500, 300}, button);
        QVERIFY(!state.isOpen());
        QCOMPARE(stage.page->presses, pagePresses + 1);
        advanceClock(VPopoverState::kCloseDelayMs);
        QVERIFY(!state.entry());

        // Open again and press the anchor: the one press closes it and opens nothing.
        stage.click(stage.inWindow(popover->anchor()).center());
        QVERIFY(state.isOpen());
        // The anchor must not count as outside: the press would close the popover and the button's
        // toggle would then open it again.
        stage.click(stage.inWindow(popover->anchor()).center());
        QVERIFY(!state.isOpen());
        // One run of the handler for each press on the anchor: open, open again, close.
        QCOMPARE(toggles, 3);
    }

    // The arrows go round the items that have an action, from the first down or the last up;
    // Enter runs the one under the focus; Escape closes and gives the focus back.
    void menuKeyboard() {
        AnchorStage stage({600, 400}, {40, 100, 120, 36});
        QVERIFY(stage.ready());
        auto* field = new QLineEdit(stage.page);
        field->setGeometry(300, 20, 200, 30);
        field->show();
        // Gives the focus a known owner before opening, so its return can be checked after
        // closing.
        field->setFocus();
        QStringList chosen;
        VPopoverState state(
            stage.anchor, [&](std::function<void()> close) { return menuContent(chosen, close); });

        state.open();
        // The surface itself takes the focus first, with no row chosen, so the first arrow decides
        // at which end to start.
        QVERIFY(state.surface()->hasFocus());
        stage.key(Qt::Key_Down);
        QCOMPARE(focusedLabel(), QStringLiteral("Apri"));
        QVERIFY(focusedItem()->isHighlighted());
        stage.key(Qt::Key_Down);
        // Passes over the row without an action; the next step passes over the separator, and the
        // one after goes from the last row to the first.
        QCOMPARE(focusedLabel(), QStringLiteral("Clona"));
        stage.key(Qt::Key_Down);
        QCOMPARE(focusedLabel(), QStringLiteral("Elimina"));
        stage.key(Qt::Key_Down);
        QCOMPARE(focusedLabel(), QStringLiteral("Apri"));
        stage.key(Qt::Key_Up);
        QCOMPARE(focusedLabel(), QStringLiteral("Elimina"));
        stage.key(Qt::Key_Up);
        QCOMPARE(focusedLabel(), QStringLiteral("Clona"));
        stage.key(Qt::Key_Return);
        QCOMPARE(chosen, QStringList{QStringLiteral("Clona")});
        QVERIFY(!state.isOpen());
        // The focus is back at once, while the surface is still leaving.
        QVERIFY(field->hasFocus());

        // Up first starts from the last item; Escape closes and runs nothing.
        state.open();
        // This opening follows the last closing with no time between them, and the earlier choice
        // of row is forgotten.
        stage.key(Qt::Key_Up);
        QCOMPARE(focusedLabel(), QStringLiteral("Elimina"));
        stage.key(Qt::Key_Escape);
        QVERIFY(!state.isOpen());
        QVERIFY(field->hasFocus());
        QCOMPARE(chosen.size(), 1);
    }

    // The pointer resting on an item takes the highlight from the keyboard's item.
    void pointerTakesTheHighlight() {
        AnchorStage stage({600, 400}, {40, 100, 120, 36});
        QVERIFY(stage.ready());
        QStringList chosen;
        VPopoverState state(
            stage.anchor, [&](std::function<void()> close) { return menuContent(chosen, close); });
        state.open();
        advanceClock(VSpring::bouncy.duration());
        stage.key(Qt::Key_Down);
        auto* apri = state.surface()->findChild<VMenuItem*>(QStringLiteral("Apri"));
        auto* clona = state.surface()->findChild<VMenuItem*>(QStringLiteral("Clona"));
        QVERIFY(apri->isHighlighted());
        QTest::mouseMove(stage.scope.windowHandle(), stage.inWindow(clona).center());
        // The flag moves to the new row at once; the drawn highlight follows with the snappy
        // spring and is full after its duration.
        QVERIFY(clona->isHighlighted());
        QVERIFY(!apri->isHighlighted());
        advanceClock(VSpring::snappy.duration());
        QCOMPARE(clona->highlightValue(), 1.0);
        // Leaving drops the highlight at once, before its spring has moved.
        QTest::mouseMove(stage.scope.windowHandle(), {590, 390});
        QCOMPARE(clona->highlightValue(), 0.0);

        stage.click(stage.inWindow(clona).center());
        QCOMPARE(chosen, QStringList{QStringLiteral("Clona")});
    }

    // Pieces of a menu: a checkable item keeps its check column whether selected or not, so
    // labels line up; the separator's line reaches 4 pixels into the padding on both sides.
    void menuPieces() {
        AnchorStage stage({600, 400}, {40, 40, 120, 36});
        QVERIFY(stage.ready());
        // These are filled in by the function that builds the content, so they are read only after
        // open().
        VMenuItem* checked = nullptr;
        VMenuItem* unchecked = nullptr;
        VMenuItem* plain = nullptr;
        VMenuSeparator* separator = nullptr;
        VPopoverState state(
            stage.anchor,
            [&](auto) {
                auto* items = new QWidget;
                auto* column = new QVBoxLayout(items);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(0);
                column->addWidget(new VMenuLabel(QStringLiteral("Modello")));
                checked = new VMenuItem(
                    {.label = QStringLiteral("Uno"), .selected = true, .checkable = true});
                unchecked = new VMenuItem({.label = QStringLiteral("Due"), .checkable = true});
                separator = new VMenuSeparator;
                plain = new VMenuItem({.label = QStringLiteral("Tre"), .icon = lucide::kCheck});
                column->addWidget(checked);
                column->addWidget(unchecked);
                column->addWidget(separator);
                column->addWidget(plain);
                return items;
            },
            {.width = 240, .padding = QMargins(12, 12, 12, 12)});
        state.open();
        advanceClock(VSpring::bouncy.duration());
        // The selected and the unselected row start their labels at the same place, after the
        // row's padding and the check column; the plain row has its icon and a gap there instead.
        QCOMPARE(checked->labelLeft(), unchecked->labelLeft());
        QCOMPARE(checked->labelLeft(), VMenuItem::kPaddingX + VMenuItem::kCheckColumn);
        QCOMPARE(plain->labelLeft(),
                 VMenuItem::kPaddingX + VMenuItem::kIconSize + VMenuItem::kIconGap);
        // The surface's 240 less 12 of padding on each side gives 216.
        QCOMPARE(checked->width(), 240 - 24);

        // Pixels: the line in `border` over the surface's fill from 8 to 232 across (padding
        // 12 less 4), and nothing at 6 or 234.
        const QImage shot = stage.scope.grab().toImage();
        const QRect box = stage.inWindow(state.surface());
        const int lineY = separator->mapTo(&stage.scope, QPoint(0, VMenuSeparator::kReach)).y();
        // The fill is taken from the same picture, two pixels above the line, so the comparison
        // does not depend on what lies behind the surface.
        const QColor fill = shot.pixelColor(box.left() + 100, lineY - 2);
        const auto at = [&](int x) {
            return shot.pixelColor(box.left() + x, lineY);
        };
        // The samples stand just inside the line's ends at 8 and 232, then just outside them, so a
        // line that is too short fails here and one that is too long fails below.
        QVERIFY2(colourDistance(at(9), fill) > 10, qPrintable(at(9).name() + u' ' + fill.name()));
        QVERIFY2(colourDistance(at(230), fill) > 10, qPrintable(at(230).name()));
        QVERIFY2(colourDistance(at(6), fill) < 4, qPrintable(at(6).name() + u' ' + fill.name()));
        QVERIFY2(colourDistance(at(234), fill) < 4, qPrintable(at(234).name()));
    }

    // The surface goes with its anchor: hidden or destroyed, the anchor takes it away and its
    // state learns that it is closed; a state destroyed while open leaves nothing behind.
    void goesWithTheAnchorAndTheState() {
        AnchorStage stage({600, 400}, {40, 40, 120, 36});
        QVERIFY(stage.ready());
        // Made on the heap so that the test can delete it while its popover is open.
        auto* state = new VPopoverState(stage.anchor, [](auto) {
            return new SizedContent({100, 50});
        });
        QSignalSpy changes(state, &VPopoverState::openChanged);
        state->open();
        stage.anchor->hide();
        QVERIFY(!state->isOpen());
        // Unlike close(), hiding the anchor leaves no time for an animation: the entry is gone
        // with the clock standing still.
        QVERIFY(!state->entry());
        QCOMPARE(changes.size(), 2);

        stage.anchor->show();
        // The same state can be opened again once its anchor is visible.
        state->open();
        QPointer<QWidget> entry = state->entry();
        delete state;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!entry);
        // Looks at the overlay itself as well, so an entry that was deleted but still listed would
        // be noticed.
        QVERIFY(OverlayLayer::of(&stage.scope)->entries().isEmpty());

        // A hidden anchor opens nothing.
        VPopoverState again(stage.anchor, [](auto) { return new SizedContent({100, 50}); });
        // The anchor was visible when the state was made; what counts is whether it is visible
        // when open() is called.
        stage.anchor->hide();
        again.open();
        QVERIFY(!again.isOpen());
    }

    // Menu items are menu items to screen readers, checkable ones with their state.
    void screenReaders() {
        // The window is never shown: roles, names and states can be read without it.
        VThemeScope scope(VTokens::light());
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        auto* item = new VMenuItem({.label = QStringLiteral("Scuro"),
                                    .onTap = [] {},
                                    .selected = true,
                                    .checkable = true});
        auto* label = new VMenuLabel(QStringLiteral("Modello"));
        auto* separator = new VMenuSeparator;
        layout->addWidget(item);
        layout->addWidget(label);
        layout->addWidget(separator);
        scope.setChild(column);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(item);
        QVERIFY(access);
        QCOMPARE(access->role(), QAccessible::MenuItem);
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("Scuro"));
        QVERIFY(access->state().checkable && access->state().checked);
        item->setSelected(false);
        // Asks the interface obtained before the change, so the state must be read from the row
        // each time and not kept from the first query.
        QVERIFY(!access->state().checked);
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->role(), QAccessible::StaticText);
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name),
                 QStringLiteral("Modello"));
        QCOMPARE(QAccessible::queryAccessibleInterface(separator)->role(), QAccessible::Separator);
    }
};

}  // namespace

// As the test class lives in this .cpp, its moc output is included below it.
VELLUTARA_TEST_MAIN(TestVPopover)
#include "tst_v_popover.moc"
