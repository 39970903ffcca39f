#include "core/app_fonts.h"
#include "core/springs.h"
#include "core/theme.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "pointer_window.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/window_title_strip.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::FakePlatform;
using vellutara::test::FakeWindowControl;
using vellutara::test::inWindow;

namespace {

// The strip across the top of a shown window over the page colour, with the fake window
// control it talks to.
struct StripWindow {
    explicit StripWindow(int width = 900, const VTokens& tokens = VTokens::light())
        : scope(tokens) {
        auto* page = new test::Backdrop;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        strip = new WindowTitleStrip;
        column->addWidget(strip);
        column->addStretch(1);
        scope.setChild(page);
        scope.resize(width, 200);
        scope.show();
        scope.activateWindow();
    }

    bool ready() {
        if (!QTest::qWaitForWindowActive(&scope))
            return false;
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        return true;
    }

    FakeWindowControl& window() { return *platform.windowControl; }
    QWindow* handle() { return scope.windowHandle(); }

    // Published before the strip is made, as the host does before the App starts.
    FakePlatform platform;
    VThemeScope scope;
    WindowTitleStrip* strip = nullptr;
};

// A point of the strip: on the name, on the empty end of the drag area, in the button slot
// off the buttons, on the caption button, on the close button.
enum class Spot { Name, DragEnd, SlotGap, Cap, CloseButton };

QPoint spotIn(WindowTitleStrip* strip, Spot spot) {
    switch (spot) {
        case Spot::Name:
            return inWindow(strip->dragArea(), QPoint(40, 17));
        case Spot::DragEnd:
            return inWindow(strip->dragArea(), QPoint(strip->dragArea()->width() - 3, 17));
        case Spot::SlotGap:
            return inWindow(strip, QPoint(WindowTitleStrip::kButtonSlotWidth - 3, 17));
        case Spot::Cap:
            return inWindow(strip->cap(), strip->cap()->rect().center());
        case Spot::CloseButton:
            return inWindow(strip->closeButton(), strip->closeButton()->rect().center());
    }
    return {};
}

// What the window shows at a point of `widget`, page and all.
QColor shownAt(QWidget* widget, QPoint point) {
    QWidget* window = widget->window();
    return window->grab().toImage().pixelColor(widget->mapTo(window, point));
}

QString nameRead(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

QAccessible::Role accessibleRole(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->role();
}

// `mixedAt` drawn at `alpha` on `under`, as the page shows it.
QColor mixedAt(const QColor& under, const QColor& colour, double alpha) {
    const auto channel = [alpha](int a, int b) {
        return int(std::lround(a + (b - a) * alpha));
    };
    return QColor(channel(under.red(), colour.red()), channel(under.green(), colour.green()),
                  channel(under.blue(), colour.blue()));
}

bool closeTo(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

Q_DECLARE_METATYPE(Spot)

namespace {

class TestWindowTitleStrip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // 34 high at any width: the button slot, the drag area taking what is left, and the
    // caption button at the right end.
    void layoutAtDesktopAndPhoneWidths_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << 1440;
        QTest::newRow("phone") << 402;
    }
    void layoutAtDesktopAndPhoneWidths() {
        QFETCH(int, width);
        StripWindow window(width);
        QVERIFY(window.ready());
        WindowTitleStrip* strip = window.strip;

        QCOMPARE(strip->geometry(), QRect(0, 0, width, 34));
        QCOMPARE(strip->cap()->geometry(), QRect(width - 46, 0, 46, 34));
        QCOMPARE(strip->dragArea()->geometry(), QRect(78, 0, width - 78 - 46, 34));
        for (WindowButton* button :
             {strip->closeButton(), strip->minimizeButton(), strip->maximizeButton()}) {
            const QRect inStrip(button->mapTo(strip, QPoint(0, 0)), button->size());
            QVERIFY(QRect(0, 0, 78, 34).contains(inStrip));
        }
        // Close, minimise, maximise, left to right, as a system title bar has them.
        QVERIFY(strip->closeButton()->x() < strip->minimizeButton()->x());
        QVERIFY(strip->minimizeButton()->x() < strip->maximizeButton()->x());
    }

    // The caption button: a window 768 wide or wider (maximised or not) goes to the phone
    // size, a narrower one to the desktop size; the position is never touched.
    void capSwitchesPhoneAndDesktopSize_data() {
        QTest::addColumn<QSize>("start");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QSize>("end");
        QTest::addColumn<QStringList>("calls");
        const QStringList toPhone{QStringLiteral("setSize 402x860")};
        const QStringList toDesktop{QStringLiteral("setSize 1440x900")};
        QTest::newRow("768 wide") << QSize(768, 700) << false << QSize(402, 860) << toPhone;
        QTest::newRow("1440 wide") << QSize(1440, 900) << false << QSize(402, 860) << toPhone;
        QTest::newRow("maximised")
            << QSize(1920, 1050) << true << QSize(402, 860)
            << QStringList{QStringLiteral("unmaximize"), QStringLiteral("setSize 402x860")};
        QTest::newRow("767 wide") << QSize(767, 900) << false << QSize(1440, 900) << toDesktop;
        QTest::newRow("phone size") << QSize(402, 860) << false << QSize(1440, 900) << toDesktop;
    }
    void capSwitchesPhoneAndDesktopSize() {
        QFETCH(QSize, start);
        QFETCH(bool, maximized);
        QFETCH(QSize, end);
        QFETCH(QStringList, calls);
        StripWindow window;
        QVERIFY(window.ready());
        window.window().currentSize = start;
        window.window().maximizedState = maximized;

        QTest::mouseClick(window.handle(), Qt::LeftButton, {}, spotIn(window.strip, Spot::Cap));
        QVERIFY(test::waitUntil([&] { return window.window().currentSize == end; }));
        QCOMPARE(window.window().calls, calls);
        QVERIFY(!window.window().maximizedState);
        QVERIFY(!window.window().centred);
        QCOMPARE(window.window().dragCount, 0);
    }

    void twoTapsGoToPhoneAndBack() {
        StripWindow window;
        QVERIFY(window.ready());
        window.window().currentSize = QSize(1440, 900);
        const QPoint cap = spotIn(window.strip, Spot::Cap);

        QTest::mouseClick(window.handle(), Qt::LeftButton, {}, cap);
        QVERIFY(test::waitUntil([&] { return window.window().currentSize == QSize(402, 860); }));
        QTest::mouseClick(window.handle(), Qt::LeftButton, {}, cap);
        QVERIFY(test::waitUntil([&] { return window.window().currentSize == QSize(1440, 900); }));
        QCOMPARE(window.window().calls, (QStringList{QStringLiteral("setSize 402x860"),
                                                     QStringLiteral("setSize 1440x900")}));
    }

    // Where the restore lands later, as with a real window manager, the phone size is set
    // only after it: set before, the restore would put the old size back.
    void phoneSizeWaitsForTheRestore() {
        StripWindow window;
        QVERIFY(window.ready());
        FakeWindowControl& control = window.window();
        control.currentSize = QSize(1920, 1050);
        control.maximizedState = true;
        control.deferStateChanges = true;
        std::optional<bool> maximizedWhenResized;
        connect(&control, &FakeWindowControl::resized, this,
                [&] { maximizedWhenResized = control.maximizedState; });

        QTest::mouseClick(window.handle(), Qt::LeftButton, {}, spotIn(window.strip, Spot::Cap));
        QCOMPARE(control.calls, QStringList{QStringLiteral("unmaximize")});
        QVERIFY(test::waitUntil([&] { return control.currentSize == QSize(402, 860); }));
        QCOMPARE(maximizedWhenResized, std::optional<bool>(false));
        QCOMPARE(control.calls,
                 (QStringList{QStringLiteral("unmaximize"), QStringLiteral("setSize 402x860")}));
    }

    // A double click on the name maximises a normal window and restores a maximised one; a
    // single click does neither. The maximise button says which it will do.
    void doubleClickMaximisesAndRestores() {
        StripWindow window;
        QVERIFY(window.ready());
        FakeWindowControl& control = window.window();
        const QPoint name = spotIn(window.strip, Spot::Name);
        WindowButton* maximize = window.strip->maximizeButton();
        QCOMPARE(nameRead(maximize), QStringLiteral("Ingrandisci"));

        QTest::mouseClick(window.handle(), Qt::LeftButton, {}, name);
        QVERIFY(control.calls.isEmpty());

        QTest::mouseDClick(window.handle(), Qt::LeftButton, {}, name);
        QVERIFY(control.maximizedState);
        QCOMPARE(control.calls, QStringList{QStringLiteral("maximize")});
        QVERIFY(maximize->windowMaximized());
        QCOMPARE(nameRead(maximize), QStringLiteral("Ripristina"));

        QTest::mouseDClick(window.handle(), Qt::LeftButton, {}, name);
        QVERIFY(!control.maximizedState);
        QCOMPARE(control.calls,
                 (QStringList{QStringLiteral("maximize"), QStringLiteral("unmaximize")}));
        QCOMPARE(nameRead(maximize), QStringLiteral("Ingrandisci"));
        QCOMPARE(control.dragCount, 0);
    }

    // A press that moves on the logo and name or the empty drag area hands the window to the
    // system's move, once; on the button slot or the caption button it moves nothing, and a
    // press that does not move is no drag.
    void pressAndMoveStartsTheDrag_data() {
        QTest::addColumn<Spot>("spot");
        QTest::addColumn<int>("moveBy");
        QTest::addColumn<int>("drags");
        QTest::newRow("name") << Spot::Name << 30 << 1;
        QTest::newRow("empty drag area") << Spot::DragEnd << -30 << 1;
        QTest::newRow("just past the slop") << Spot::Name << WindowTitleStrip::kDragSlop << 1;
        QTest::newRow("name, no move") << Spot::Name << 0 << 0;
        QTest::newRow("button slot") << Spot::SlotGap << 30 << 0;
        QTest::newRow("close button") << Spot::CloseButton << 30 << 0;
        QTest::newRow("caption button") << Spot::Cap << -30 << 0;
    }
    void pressAndMoveStartsTheDrag() {
        QFETCH(Spot, spot);
        QFETCH(int, moveBy);
        QFETCH(int, drags);
        StripWindow window;
        QVERIFY(window.ready());
        const QPoint start = spotIn(window.strip, spot);

        QTest::mousePress(window.handle(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 3; ++step)
            QTest::mouseMove(window.handle(), start + QPoint(moveBy * step / 3, 0));
        QTest::mouseRelease(window.handle(), Qt::LeftButton, {}, start + QPoint(moveBy, 0));

        QCOMPARE(window.window().dragCount, drags);
        // Dragged off, the buttons take no tap either.
        QVERIFY(window.window().calls.isEmpty());
    }

    // Close, minimise and maximise go to the window control; the maximise button also follows
    // the window when something else maximises or restores it.
    void windowButtonsCallTheChannel() {
        StripWindow window;
        QVERIFY(window.ready());
        FakeWindowControl& control = window.window();
        WindowTitleStrip* strip = window.strip;

        test::clickThroughWindow(strip->minimizeButton());
        QVERIFY(control.minimizedState);
        test::clickThroughWindow(strip->maximizeButton());
        QVERIFY(control.maximizedState);
        QCOMPARE(nameRead(strip->maximizeButton()), QStringLiteral("Ripristina"));
        test::clickThroughWindow(strip->maximizeButton());
        QVERIFY(!control.maximizedState);
        test::clickThroughWindow(strip->closeButton());
        QCOMPARE(control.closeCount, 1);
        QCOMPARE(control.calls,
                 (QStringList{QStringLiteral("minimize"), QStringLiteral("maximize"),
                              QStringLiteral("unmaximize"), QStringLiteral("close")}));

        control.maximize();
        QCOMPARE(nameRead(strip->maximizeButton()), QStringLiteral("Ripristina"));
        control.unmaximize();
        QCOMPARE(nameRead(strip->maximizeButton()), QStringLiteral("Ingrandisci"));
        QCOMPARE(control.dragCount, 0);
    }

    // A strip made while the window is already maximised offers to restore it.
    void maximiseButtonStartsFromTheWindowsState() {
        FakePlatform platform;
        platform.windowControl->maximizedState = true;
        VThemeScope scope(VTokens::light());
        auto* strip = new WindowTitleStrip;
        scope.setChild(strip);
        QVERIFY(strip->maximizeButton()->windowMaximized());
        QCOMPARE(nameRead(strip->maximizeButton()), QStringLiteral("Ripristina"));
    }

    // Screen readers hear what each part is: three named buttons, the caption button, and the
    // title bar by the application's name.
    void screenReadersHearEveryPart() {
        StripWindow window;
        QVERIFY(window.ready());
        WindowTitleStrip* strip = window.strip;
        const QList<std::pair<QWidget*, QString>> buttons{
            {strip->closeButton(), QStringLiteral("Chiudi")},
            {strip->minimizeButton(), QStringLiteral("Riduci a icona")},
            {strip->maximizeButton(), QStringLiteral("Ingrandisci")},
            {strip->cap(), QStringLiteral("Anteprima telefono")}};
        for (const auto& [widget, name] : buttons) {
            QCOMPARE(accessibleRole(widget), QAccessible::Button);
            QCOMPARE(nameRead(widget), name);
        }
        QCOMPARE(accessibleRole(strip->dragArea()), QAccessible::TitleBar);
        QCOMPARE(nameRead(strip->dragArea()), QStringLiteral("Vellutara"));
    }

    // The caption button's tint fades in over 90 ms while the pointer is over it and out when
    // it leaves; the pointer keeps the arrow. Drawn: foreground at 0.1 over the page.
    void capTintFadesWithThePointer() {
        StripWindow window;
        QVERIFY(window.ready());
        Cap* cap = window.strip->cap();
        const VTokens& tokens = VTokens::light();
        const QPoint corner(2, 2);
        const auto shown = [&] {
            return shownAt(cap, corner);
        };
        QCOMPARE(cap->cursor().shape(), Qt::ArrowCursor);
        test::pointerAway(&window.scope);
        QVERIFY(!cap->isHovered());
        QVERIFY(closeTo(shown(), tokens.background));

        test::pointerOnto(cap);
        QVERIFY(cap->isHovered());
        AnimationDriver::instance().advance(48);
        QVERIFY(cap->hoverValue() > 0.3 && cap->hoverValue() < 0.7);
        AnimationDriver::instance().advance(48);
        QCOMPARE(cap->hoverValue(), 1.0);
        QVERIFY(closeTo(shown(), mixedAt(tokens.background, tokens.foreground, 0.1)));

        test::pointerAway(&window.scope);
        QVERIFY(!cap->isHovered());
        AnimationDriver::instance().advance(96);
        QCOMPARE(cap->hoverValue(), 0.0);
        QVERIFY(closeTo(shown(), tokens.background));
    }

    // The window buttons show their glyphs while the pointer is anywhere over the slot; the
    // close disc lights in the destructive colour under the pointer.
    void windowButtonsLightUnderThePointer() {
        StripWindow window;
        QVERIFY(window.ready());
        WindowButton* close = window.strip->closeButton();
        WindowButton* minimize = window.strip->minimizeButton();
        const VTokens& tokens = VTokens::light();
        const QPoint centre = close->rect().center();
        // Every glyph crosses the disc's centre.
        const auto centrePixel = [](WindowButton* button) {
            return shownAt(button, button->rect().center());
        };
        test::pointerAway(&window.scope);
        const QColor restMinimize = centrePixel(minimize);
        QVERIFY(
            closeTo(shownAt(close, centre), mixedAt(tokens.background, tokens.foreground, 0.16)));

        test::pointerOnto(close);
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        const QPoint offGlyph = centre + QPoint(0, 5);
        QVERIFY(closeTo(shownAt(close, offGlyph), tokens.destructive, 8));
        // The neighbour's disc stays at rest but its glyph shows.
        QVERIFY(!closeTo(centrePixel(minimize), restMinimize, 20));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestWindowTitleStrip)
#include "tst_window_title_strip.moc"
