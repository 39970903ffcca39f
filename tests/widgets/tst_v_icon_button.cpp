/*
 * Drives an icon button through a window and reads back its size, state, tooltip and grabbed
 * pixels. The animation clock is set to manual before each test, so tints and tooltips move only
 * when a test advances time. A test that wants a settled value places the pointer, advances by a
 * spring's duration or the tooltip's delay, and then reads. Where a test reads without advancing,
 * it checks that the change needs no animation.
 */
#include "controls/v_icon_button.h"
#include "controls/v_tooltip.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/springs.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <nlohmann/json.hpp>

#include <QAccessible>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::kit::OverlayLayer;
using vellutara::test::clickThroughWindow;
using vellutara::test::inWindow;
using vellutara::test::pointerAway;
using vellutara::test::pointerOnto;
using vellutara::test::PointerWindow;

namespace {

// Compares the three colour channels and leaves alpha out, so a faint tint can be matched with its
// solid token. The margin has to cover premultiplied rounding: at alpha 20 one stored step is
// worth about 255 / 20 = 13, so a channel can come back some 6 off.
bool nearGlyphColour(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 10 && std::abs(a.green() - b.green()) < 10 &&
           std::abs(a.blue() - b.blue()) < 10;
}

struct IconButtonWindow : PointerWindow {
    using PointerWindow::PointerWindow;
    // The returned pointer is for looking only: the window is handed the new button and no test
    // deletes it.
    VIconButton* add(VIconButtonOptions options) {
        return PointerWindow::add(new VIconButton(std::move(options)));
    }
};

class TestVIconButton : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs none of the tests when this check fails, so no pixel is read without the
    // bundled fonts.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Qt Test calls this before every test and again before every data row.
    void init() { AnimationDriver::instance().setManualClock(true); }

    void sideOnDesktopAndPhone_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("size");
        QTest::addColumn<int>("side");
        QTest::newRow("desktop 30") << 800 << 30.0 << 30;
        QTest::newRow("desktop 20") << 800 << 20.0 << 20;
        // On the phone width the side is the larger of the size and 40: 30 and 36 both give 40,
        // while 44 stays 44.
        QTest::newRow("phone 30") << 599 << 30.0 << 40;
        QTest::newRow("phone 36") << 599 << 36.0 << 40;
        QTest::newRow("phone 44") << 599 << 44.0 << 44;
    }
    void sideOnDesktopAndPhone() {
        QFETCH(int, width);
        QFETCH(double, size);
        QFETCH(int, side);
        IconButtonWindow window(width);
        QVERIFY(window.ready());
        VIconButton* button =
            window.add({.icon = lucide::kMinus, .onPressed = [] {}, .size = size});
        QCOMPARE(button->size(), QSize(side, side));
    }

    // The side changes live when the window crosses the breakpoint.
    void sideFollowsTheWindow() {
        IconButtonWindow window(800);
        QVERIFY(window.ready());
        VIconButton* button = window.add({.icon = lucide::kMinus, .onPressed = [] {}, .size = 30});
        QVERIFY(window.resizeTo(599));
        QCOMPARE(button->size(), QSize(40, 40));
        // One pixel decides: 599 is still the phone form, 600 already the desktop one.
        QVERIFY(window.resizeTo(600));
        QCOMPARE(button->size(), QSize(30, 30));
    }

    // Without an action it is faded and takes no press, but still tints under the pointer
    // and shows its tooltip, below it.
    void withoutActionStillTintsAndShowsItsTip() {
        IconButtonWindow window;
        QVERIFY(window.ready());
        VIconButton* button =
            window.add({.icon = lucide::kMinus, .tooltip = QStringLiteral("Riduci"), .size = 30});
        QCOMPARE(button->drawOpacity(), VIconButton::kDisabledOpacity);
        QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
        // The press goes through the window, not straight to the button, so the page below can
        // receive what the button does not take.
        clickThroughWindow(button);
        QVERIFY(!button->isPressed());
        QCOMPARE(window.page->presses, 1);

        // Moving away first makes the next move a fresh entry, which starts the tint and the
        // tooltip's delay together.
        pointerAway(&window.scope);
        pointerOnto(button);
        // One advance serves both checks: by the time the tooltip is due, the hover tint has
        // reached its full value.
        AnimationDriver::instance().advance(VTooltip::kShowDelayMs);
        QCOMPARE(button->hoverValue(), 1.0);
        QVERIFY(button->tooltip());
        QVERIFY(button->tooltip()->options().below);
        QCOMPARE(button->tooltip()->state(), VTooltip::State::Shown);
        QCOMPARE(OverlayLayer::of(&window.scope)->entries().size(), 1);

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Riduci"));
        QVERIFY(accessible->state().disabled);

        // Given an action, it presses; without a tooltip it has none.
        int presses = 0;
        // The action is replaced on the live button, and opacity and cursor are read with no time
        // advanced, so both must change at once.
        button->setOnPressed([&] { ++presses; });
        QCOMPARE(button->drawOpacity(), 1.0);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        clickThroughWindow(button);
        QCOMPARE(presses, 1);
        button->setTooltip(QString());
        QVERIFY(!button->tooltip());
    }

    // Held down it is drawn smaller at once (no spring), unlike VButton.
    void pressShrinksAtOnce() {
        IconButtonWindow window;
        QVERIFY(window.ready());
        VIconButton* button = window.add({.icon = lucide::kMinus, .onPressed = [] {}, .size = 30});
        pointerAway(&window.scope);
        pointerOnto(button);
        // The tint must be fully in before the edge is sampled, or a bare top row would say
        // nothing about the press.
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        // The hover tint reaches the circle's top; pressed, the top row is bare.
        const QPoint edge(button->width() / 2, 0);
        // Grabs the button alone, so the alpha is that of its own drawing and not of the page
        // behind.
        const auto alphaAtEdge = [&] {
            return button->grab().toImage().pixelColor(edge).alpha();
        };
        QVERIFY(alphaAtEdge() > 0);
        const QPoint centre = inWindow(button, button->rect().center());
        QTest::mousePress(window.scope.windowHandle(), Qt::LeftButton, {}, centre);
        QVERIFY(button->isPressed());
        // No time is advanced between press and grab, nor between release and the next grab; a
        // shrink run by a spring would still show the tint here.
        QCOMPARE(alphaAtEdge(), 0);
        QTest::mouseRelease(window.scope.windowHandle(), Qt::LeftButton, {}, centre);
        QVERIFY(alphaAtEdge() > 0);
    }

    // The tint: white or black at 8% for a plain button, the danger colour at 12% for a
    // destructive one; the icon in the given colour, else the danger or text colour.
    void tintAndIconColour_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("destructive");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("light destructive") << false << true;
        QTest::newRow("dark destructive") << true << true;
    }
    void tintAndIconColour() {
        QFETCH(bool, dark);
        QFETCH(bool, destructive);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        IconButtonWindow window(800, tokens);
        QVERIFY(window.ready());
        VIconButton* button = window.add(
            {.icon = lucide::kMinus, .onPressed = [] {}, .size = 30, .destructive = destructive});
        pointerAway(&window.scope);
        pointerOnto(button);
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        // Grabbed alone: the tint near the circle's edge, away from the glyph.
        const QColor tint = button->grab().toImage().pixelColor(QPoint(button->width() / 2, 3));
        const QColor expected =
            destructive ? tokens.destructive : (dark ? QColor(Qt::white) : QColor(Qt::black));
        // The alpha tells the two strengths apart: 0.08 * 255 = 20.4 rounds to 20, 0.12 * 255 =
        // 30.6 rounds to 31.
        QCOMPARE(tint.alpha(), qRound((destructive ? 0.12 : 0.08) * 255));
        // Kept premultiplied at a low alpha, the channels come back a few steps off.
        QVERIFY2(nearGlyphColour(tint, expected), qPrintable(tint.name() + u' ' + expected.name()));

        // The glyph's ink is in the icon colour (read with the tint gone).
        pointerAway(&window.scope);
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        // Finds the most opaque pixel of the grab. The glyph's smoothed edges have a lower alpha,
        // so the strongest pixel is the one nearest to the pure icon colour.
        const auto inkColour = [&] {
            const QImage image = button->grab().toImage();
            QColor strongest(0, 0, 0, 0);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() > strongest.alpha())
                        strongest = pixel;
                }
            }
            return strongest;
        };
        const QColor ink = inkColour();
        const QColor iconColour = destructive ? tokens.destructive : tokens.foreground;
        QVERIFY2(nearGlyphColour(ink, iconColour),
                 qPrintable(ink.name() + u' ' + iconColour.name()));
        // The colour is given as a function of the tokens. It wins over the danger colour too,
        // since the destructive rows also expect `primary` here, and it shows in the very next
        // grab.
        button->setColor([](const VTokens& v) { return v.primary; });
        const QColor given = inkColour();
        QVERIFY2(nearGlyphColour(given, tokens.primary), qPrintable(given.name()));
    }

    void neverOfferedToTheAssistant() {
        IconButtonWindow window;
        QVERIFY(window.ready());
        VIconButton* button = window.add(
            {.icon = lucide::kMinus, .onPressed = [] {}, .tooltip = QStringLiteral("Riduci")});
        // Compares by address, so the check holds whatever else is registered; the snapshot must
        // then be empty as well, although the button has an action and a tooltip.
        for (const UiFieldEntry* entry : UiFields::entries()) QVERIFY(entry->context != button);
        QVERIFY(!UiFields::snapshot());
    }
};

}  // namespace

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included after it, at
// the end.
VELLUTARA_TEST_MAIN(TestVIconButton)
#include "tst_v_icon_button.moc"
