/*
 * Checks how a Hoverable turns pointer movement, presses, hiding and live changes of its settings
 * into flags, a cursor, taps and an accessible state, and how mix blends two colours. The surface
 * tests put a Probe into a PointerWindow and send mouse events through the native window, so that
 * Qt itself picks the widget that receives them. The Probe's flags are refreshed only when the
 * surface paints, so paint() has to run between an event and a check on them. The surface's own
 * isHovered() and isPressed() are read directly, with no paint in between.
 */
#include "controls/hoverable.h"
#include "controls/mix.h"
#include "kit/animation_driver.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QSignalSpy>

using namespace vellutara;
using vellutara::test::clickThroughWindow;
using vellutara::test::inWindow;
using vellutara::test::pointerAway;
using vellutara::test::pointerOnto;
using vellutara::test::PointerWindow;

namespace {

// A 120 × 40 surface that remembers the flags its builder was last called with.
struct Probe {
    // Created in the constructor and handed to the window; the Probe does not delete it.
    Hoverable* surface;
    bool hovered = false;
    bool pressed = false;
    int taps = 0;

    // A missing cursor is passed on as nullopt, which leaves the choice of shape to the surface.
    Probe(PointerWindow& window, bool enabled, bool withTap,
          std::optional<Qt::CursorShape> cursor = std::nullopt) {
        // The builder and the tap capture this, so a Probe must stay at its address, neither
        // copied nor moved, and must be alive whenever its surface paints or is tapped.
        HoverableOptions options{.builder =
                                     [this](QPainter&, Hoverable&, bool hover, bool held) {
                                         hovered = hover;
                                         pressed = held;
                                     },
                                 .cursor = cursor,
                                 .enabled = enabled};
        // Without a tap, onTap stays empty instead of getting a function that does nothing: having
        // one at all is part of what makes a surface active.
        if (withTap)
            options.onTap = [this] {
                ++taps;
            };
        surface = window.add(new Hoverable(std::move(options)));
        surface->setFixedSize(120, 40);
        // Comes after the size is fixed, as the tests aim at points inside the 120 × 40 area.
        window.settle();
    }

    // The flags as the next paint draws them.
    void paint() {
        // repaint() calls the builder at once instead of queueing a paint, but does nothing on a
        // hidden widget, where the flags would keep their old values.
        surface->repaint();
        QCoreApplication::processEvents();
    }
};

// Takes a point in the widget's coordinates but sends the press to the native window, so a widget
// that lets the pointer through really passes it on. The window must have been shown, since
// windowHandle() is null until the native window exists.
void pressAt(QWidget* widget, QPoint point) {
    QTest::mousePress(widget->window()->windowHandle(), Qt::LeftButton, {},
                      inWindow(widget, point));
}
// Follows the same path as pressAt. Qt delivers the release to the widget that took the press, so
// the two belong together.
void releaseAt(QWidget* widget, QPoint point) {
    QTest::mouseRelease(widget->window()->windowHandle(), Qt::LeftButton, {},
                        inWindow(widget, point));
}

class TestHoverable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the builder is given: hover while enabled, press only while active (enabled and
    // with a tap); the pointer is tracked either way.
    void builderFlags_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withTap");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("active") << true << true << true << true;
        QTest::newRow("no tap") << true << false << true << false;
        QTest::newRow("disabled") << false << true << false << false;
    }
    // Goes through one hover, press, release and leave, with a paint after each step so that the
    // Probe holds what the builder was given last.
    void builderFlags() {
        QFETCH(bool, enabled);
        QFETCH(bool, withTap);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        PointerWindow window;
        QVERIFY(window.ready());
        Probe probe(window, enabled, withTap);
        // Moving away first makes the next move a real entry, wherever the pointer was before.
        pointerAway(&window.scope);
        pointerOnto(probe.surface);
        probe.paint();
        QVERIFY(probe.surface->isPointerInside());
        QCOMPARE(probe.hovered, hovered);
        pressAt(probe.surface, QPoint(10, 10));
        probe.paint();
        QCOMPARE(probe.pressed, pressed);
        releaseAt(probe.surface, QPoint(10, 10));
        probe.paint();
        QVERIFY(!probe.pressed);
        // A tap is expected exactly where the press was shown: one in the active row, none in the
        // other two.
        QCOMPARE(probe.taps, pressed ? 1 : 0);
        pointerAway(&window.scope);
        probe.paint();
        QVERIFY(!probe.hovered);
        QVERIFY(!probe.surface->isPointerInside());
    }

    void cursor_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withTap");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("shape");
        // Qt's cursor shapes start at 0 with ArrowCursor, so a negative number is free to mean
        // that no cursor is given.
        const int none = -1;
        QTest::newRow("active") << true << true << none << int(Qt::PointingHandCursor);
        QTest::newRow("no tap") << true << false << none << int(Qt::ArrowCursor);
        QTest::newRow("disabled") << false << true << none << int(Qt::ArrowCursor);
        QTest::newRow("given, active")
            << true << true << int(Qt::IBeamCursor) << int(Qt::IBeamCursor);
        // A given cursor holds even on a disabled surface, where the default would be the arrow.
        QTest::newRow("given, disabled")
            << false << true << int(Qt::SizeAllCursor) << int(Qt::SizeAllCursor);
    }
    void cursor() {
        QFETCH(bool, enabled);
        QFETCH(bool, withTap);
        QFETCH(int, given);
        QFETCH(int, shape);
        PointerWindow window;
        QVERIFY(window.ready());
        Probe probe(
            window, enabled, withTap,
            given < 0 ? std::nullopt : std::optional<Qt::CursorShape>(Qt::CursorShape(given)));
        QCOMPARE(int(probe.surface->cursor().shape()), shape);
    }

    // The cursor and the flags follow later changes of the settings.
    void settingsChangeLive() {
        PointerWindow window;
        QVERIFY(window.ready());
        // Starts enabled but without a tap, so the first change tested is the surface becoming
        // active.
        Probe probe(window, true, false);
        QCOMPARE(probe.surface->cursor().shape(), Qt::ArrowCursor);
        probe.surface->setOnTap([&] { ++probe.taps; });
        QCOMPARE(probe.surface->cursor().shape(), Qt::PointingHandCursor);
        pointerAway(&window.scope);
        pointerOnto(probe.surface);
        QVERIFY(probe.surface->isHovered());
        pressAt(probe.surface, QPoint(10, 10));
        QVERIFY(probe.surface->isPressed());
        // Disabled while held: no longer hovered nor pressed, and the release taps nothing.
        probe.surface->setInteractive(false);
        QVERIFY(!probe.surface->isHovered());
        QVERIFY(!probe.surface->isPressed());
        releaseAt(probe.surface, QPoint(10, 10));
        QCOMPARE(probe.taps, 0);
        QCOMPARE(probe.surface->cursor().shape(), Qt::ArrowCursor);
        // The pointer has not moved since the surface was disabled, so no new enter event arrives:
        // hover must come back from the position tracked meanwhile.
        probe.surface->setInteractive(true);
        QVERIFY(probe.surface->isHovered());
        clickThroughWindow(probe.surface);
        // One tap, from the full click just made; the press interrupted earlier adds nothing.
        QCOMPARE(probe.taps, 1);
    }

    // A tap is a left press and release on the surface; dragged off, it is cancelled. An
    // active surface keeps its presses; an inactive one lets them through to what is behind.
    void tapsAndPresses() {
        PointerWindow window;
        QVERIFY(window.ready());
        Probe probe(window, true, true);
        clickThroughWindow(probe.surface);
        QCOMPARE(probe.taps, 1);
        // The page behind counts the presses that reach it, so 0 shows that the active surface
        // kept this one.
        QCOMPARE(window.page->presses, 0);

        pressAt(probe.surface, QPoint(10, 10));
        // The surface is 40 high, so y = 70 lies 30 below its lower edge while the button is still
        // held.
        QTest::mouseMove(window.scope.windowHandle(), inWindow(probe.surface, QPoint(10, 70)));
        QVERIFY(!probe.surface->isPressed());
        // Back over the surface, the cancelled press stays cancelled.
        QTest::mouseMove(window.scope.windowHandle(), inWindow(probe.surface, QPoint(12, 10)));
        releaseAt(probe.surface, QPoint(12, 10));
        QCOMPARE(probe.taps, 1);

        // A right click must not tap, and its press goes through to the page even though the
        // surface is active.
        QTest::mouseClick(window.scope.windowHandle(), Qt::RightButton, {},
                          inWindow(probe.surface, QPoint(10, 10)));
        QCOMPARE(probe.taps, 1);

        Probe inactive(window, false, true);
        clickThroughWindow(inactive.surface);
        QCOMPARE(inactive.taps, 0);
        QCOMPARE(window.page->presses, 2);  // the right press and the inactive one
    }

    // Labels on the surface pass the pointer on to it: hovering them keeps the surface
    // hovered, clicking them taps it.
    void childrenBelongToTheSurface() {
        PointerWindow window;
        QVERIFY(window.ready());
        Probe probe(window, true, true);
        auto* label = new QLabel(QStringLiteral("Fattura 12"), probe.surface);
        // Covers only the middle of the 120 × 40 surface, x 20 to 99 and y 10 to 29, so the
        // surface also has bare area of its own around the label.
        label->setGeometry(20, 10, 80, 20);
        // A child added to a parent that is already visible stays hidden until it is shown.
        label->show();
        pointerAway(&window.scope);
        pointerOnto(probe.surface);
        pointerOnto(label);
        QVERIFY(probe.surface->isHovered());
        clickThroughWindow(label);
        QCOMPARE(probe.taps, 1);
    }

    // Hidden while hovered and held, the surface is neither any more.
    void hidingClearsTheFlags() {
        PointerWindow window;
        QVERIFY(window.ready());
        Probe probe(window, true, true);
        pointerAway(&window.scope);
        pointerOnto(probe.surface);
        pressAt(probe.surface, QPoint(10, 10));
        QVERIFY(probe.surface->isHovered() && probe.surface->isPressed());
        // Created once the surface is hovered, so it counts just the change caused by hiding,
        // which must be announced exactly once.
        QSignalSpy hoverChanges(probe.surface, &Hoverable::hoveredChanged);
        probe.surface->hide();
        QVERIFY(!probe.surface->isHovered());
        QVERIFY(!probe.surface->isPressed());
        QCOMPARE(hoverChanges.count(), 1);
        // The press began before the surface was hidden, and its release must not complete a tap.
        releaseAt(probe.surface, QPoint(10, 10));
        QCOMPARE(probe.taps, 0);
    }

    // Screen readers see a button they can press while it is active.
    void accessibleButton() {
        PointerWindow window;
        QVERIFY(window.ready());
        Probe probe(window, true, true);
        // The same interface is used again after the surface is disabled, so its state and actions
        // have to reflect the current settings.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(probe.surface);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QVERIFY(!accessible->state().disabled);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(probe.taps, 1);

        probe.surface->setInteractive(false);
        QVERIFY(accessible->state().disabled);
        QVERIFY(!accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        // Asks for the action although it is no longer listed: a client may still hold its name,
        // and the surface must ignore the request.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(probe.taps, 1);
    }

    // `mix`: channel by channel, alpha included, t clamped to 0..1, nearest byte.
    void mixColours_data() {
        QTest::addColumn<QColor>("from");
        QTest::addColumn<QColor>("to");
        QTest::addColumn<double>("t");
        QTest::addColumn<QRgb>("expected");
        const QColor black(Qt::black);
        const QColor white(Qt::white);
        QTest::newRow("start") << black << white << 0.0 << QRgb(0xFF000000);
        QTest::newRow("end") << black << white << 1.0 << QRgb(0xFFFFFFFF);
        // Half of 255 is 127.5, which goes up to 128, or 0x80.
        QTest::newRow("half, rounded up") << black << white << 0.5 << QRgb(0xFF808080);
        QTest::newRow("below 0 is the start") << black << white << -0.3 << QRgb(0xFF000000);
        QTest::newRow("above 1 is the end") << black << white << 1.7 << QRgb(0xFFFFFFFF);
        // Red goes from 47 to 47 + 0.1 × 208 = 67.8, so 68 or 0x44; green reaches 125.4, so 0x7D;
        // blue reaches 110.1, so 0x6E.
        QTest::newRow("towards white by 0.1")
            << QColor::fromRgba(0xFF2F6F5E) << white << 0.1 << QRgb(0xFF447D6E);
        // Alpha is 0.25 × 255 = 63.75, so 0x40, and the colours are 191.25, so 0xBF. The
        // transparent white counts in full: the channels are not weighted by alpha.
        QTest::newRow("alpha too") << QColor::fromRgba(0x00FFFFFF) << QColor::fromRgba(0xFF000000)
                                   << 0.25 << QRgb(0x40BFBFBF);
        // Alpha falls from 255 to 159.75, so 0xA0; red rises from 16 to 184, green falls from 224
        // to 80 and blue from 128 to 80.
        QTest::newRow("each channel its own way")
            << QColor::fromRgba(0xFF10E080) << QColor::fromRgba(0x80F02040) << 0.75
            << QRgb(0xA0B85050);
    }
    void mixColours() {
        QFETCH(QColor, from);
        QFETCH(QColor, to);
        QFETCH(double, t);
        QFETCH(QRgb, expected);
        const QColor mixed = mix(from, to, t);
        // QColor keeps 16 bits per channel, so comparing the #AARRGGBB texts checks the nearest
        // byte and ignores finer differences; a failure also prints readable values.
        QCOMPARE(mixed.name(QColor::HexArgb), QColor::fromRgba(expected).name(QColor::HexArgb));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestHoverable)
#include "tst_hoverable.moc"
