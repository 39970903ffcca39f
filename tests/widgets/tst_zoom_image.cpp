#include "controls/hoverable.h"
#include "controls/tone_text.h"
#include "controls/v_icon_button.h"
#include "controls/v_spinner.h"
#include "controls/zoom_controls.h"
#include "controls/zoom_image.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QAccessible>
#include <QBuffer>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <array>
#include <cmath>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

constexpr int kImageWidth = 600;
constexpr int kImageHeight = 400;
const QPointF kCentre(kImageWidth / 2.0, kImageHeight / 2.0);

const QColor kTopLeft(220, 40, 40);
const QColor kTopRight(40, 180, 60);
const QColor kBottomLeft(40, 60, 220);
const QColor kBottomRight(230, 200, 30);

// A picture in four coloured quadrants, encoded as PNG.
QByteArray quadrants(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, kTopLeft);
    painter.fillRect(w, 0, size.width() - w, h, kTopRight);
    painter.fillRect(0, h, w, size.height() - h, kBottomLeft);
    painter.fillRect(w, h, size.width() - w, size.height() - h, kBottomRight);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One colour edge to edge, as a hostile file would be: a huge picture in a few kilobytes.
QByteArray flatPng(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kTopLeft);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

QTransform zoomed(double scale, double dx, double dy) {
    return QTransform(scale, 0, 0, scale, dx, dy);
}

bool approx(double a, double b, double tolerance = 1e-6) {
    return std::abs(a - b) <= tolerance;
}

bool approx(QPointF a, QPointF b, double tolerance = 1e-6) {
    return approx(a.x(), b.x(), tolerance) && approx(a.y(), b.y(), tolerance);
}

bool approx(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

// A shown window holding only the image, 600 × 400, over a 1200 × 800 picture that fills it
// exactly: unzoomed, view and picture coordinates differ by a factor of 2.
struct Viewer {
    VThemeScope scope;
    ZoomImage* image;

    explicit Viewer(const VTokens& tokens = VTokens::light()) : scope(tokens) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        image = new ZoomImage(quadrants({1200, 800}));
        column->addWidget(image);
        scope.setChild(page);
        scope.resize(kImageWidth, kImageHeight);
        scope.show();
        scope.activateWindow();
    }

    bool ready() {
        return QTest::qWaitForWindowActive(&scope) && test::waitUntil([&] {
                   return image->viewportSize() == QSize(kImageWidth, kImageHeight);
               }) &&
               decoded();
    }

    // Until the picture's decoding in the background has ended, shown or not.
    bool decoded() {
        return test::waitUntil([&] { return image->showing() != ZoomImage::Showing::decoding; },
                               20000) &&
               (QCoreApplication::processEvents(), true);
    }

    // The words said in the picture's place, when shown.
    QStringList said() const {
        QStringList texts;
        for (const ToneText* text : image->findChildren<ToneText*>()) {
            if (text->isVisibleTo(image))
                texts << QAccessible::queryAccessibleInterface(const_cast<ToneText*>(text))
                             ->text(QAccessible::Name);
        }
        return texts;
    }

    QWindow* window() { return scope.windowHandle(); }
    ZoomControls* controls() { return image->controls(); }
    QString percent() { return controls()->percentBox()->accessibleName(); }

    void click(QWidget* widget) { test::clickThroughWindow(widget); }

    void drag(QPoint from, QList<QPoint> through, int stepMs = 0) {
        QTest::mousePress(window(), Qt::LeftButton, {}, from);
        for (const QPoint& point : through) {
            AnimationDriver::instance().advance(stepMs);
            QTest::mouseMove(window(), point);
        }
        QTest::mouseRelease(window(), Qt::LeftButton, {},
                            through.isEmpty() ? from : through.last());
    }

    void wheel(QPointF at, QPoint angle, QPoint pixels = {},
               Qt::ScrollPhase phase = Qt::NoScrollPhase,
               const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
        QWheelEvent event(at, scope.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          phase, false, Qt::MouseEventNotSynthesized, device);
        QCoreApplication::sendEvent(window(), &event);
    }

    void pinch(QPointF at, Qt::NativeGestureType type, double value = 0.0) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  scope.mapToGlobal(at), value, QPointF());
        QCoreApplication::sendEvent(window(), &event);
    }

    QColor pixel(QPoint at) { return image->grab().toImage().pixelColor(at); }
};

class TestZoomImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() {
        AnimationDriver::instance().setManualClock(true);
        AnimationDriver::instance().setReduceMotion(false);
    }

    // "Ingrandisci" multiplies by 1.4 up to 800 % and no further; "Riduci" comes back down the
    // same way and lands on 100 % with the picture centred again.
    void buttonsStepThroughTheScales() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        QCOMPARE(viewer.percent(), QStringLiteral("100%"));
        const QStringList up{"140%", "196%", "274%", "384%", "538%", "753%", "800%", "800%"};
        for (const QString& expected : up) {
            viewer.click(viewer.controls()->zoomInButton());
            QCOMPARE(viewer.percent(), expected);
        }
        QCOMPARE(viewer.image->zoom(), 8.0);
        const QStringList down{"571%", "408%", "292%", "208%", "149%", "106%", "100%", "100%"};
        for (const QString& expected : down) {
            viewer.click(viewer.controls()->zoomOutButton());
            QCOMPARE(viewer.percent(), expected);
        }
        QVERIFY(viewer.image->matrix().isIdentity());
    }

    // Button zoom scales about the middle of the view after the current pan: the picture
    // point in the middle stays there, however far the picture was dragged.
    void buttonsKeepTheCentreInPlace() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.click(viewer.controls()->zoomInButton());
        viewer.click(viewer.controls()->zoomInButton());
        viewer.drag(QPoint(300, 200), {QPoint(380, 150)});
        QVERIFY(!viewer.image->matrix().isIdentity());
        const QPointF middle = viewer.image->toScene(kCentre);
        QVERIFY(!approx(middle, kCentre, 1.0));

        viewer.click(viewer.controls()->zoomInButton());
        QCOMPARE(viewer.percent(), QStringLiteral("274%"));
        QVERIFY(approx(viewer.image->toScene(kCentre), middle, 1e-6));
        viewer.click(viewer.controls()->zoomOutButton());
        viewer.click(viewer.controls()->zoomOutButton());
        QCOMPARE(viewer.percent(), QStringLiteral("140%"));
        QVERIFY(approx(viewer.image->toScene(kCentre), middle, 1e-6));
    }

    // Back to 100 % is always the identity: no pan is left over, from zooming out just above
    // 100 % or from a tap on the percentage at any zoom and pan.
    void backToFullViewDropsThePan_data() {
        QTest::addColumn<QTransform>("start");
        QTest::addColumn<bool>("reset");
        QTest::newRow("Riduci at 120 %") << zoomed(1.2, -80, -20) << false;
        QTest::newRow("Riduci at 140 %") << zoomed(1.4, -200, -10) << false;
        QTest::newRow("tap at 196 %") << zoomed(1.96, -300, -150) << true;
        QTest::newRow("tap at 800 %, far corner") << zoomed(8, -4200, -2800) << true;
        QTest::newRow("tap at 100 % off centre") << zoomed(1, 30, 0) << true;
    }
    void backToFullViewDropsThePan() {
        QFETCH(QTransform, start);
        QFETCH(bool, reset);
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.image->setMatrix(start);
        viewer.click(reset ? static_cast<QWidget*>(viewer.controls()->percentBox())
                           : viewer.controls()->zoomOutButton());
        QVERIFY(viewer.image->matrix().isIdentity());
        QCOMPARE(viewer.image->pictureRect(), QRectF(0, 0, kImageWidth, kImageHeight));
        QCOMPARE(viewer.percent(), QStringLiteral("100%"));
    }

    // A mouse wheel zooms by e^(-Δy / 200) about the pointer (a notch is 50 pixels of Δy),
    // keeping the picture point under it; between 100 % and 800 % and within the picture.
    void wheelZoomsAboutThePointer_data() {
        QTest::addColumn<QTransform>("start");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("notches");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("pointKept");
        const double notch = std::exp(ZoomImage::kWheelNotchPixels / ZoomImage::kScaleFactor);
        QTest::newRow("up, middle") << QTransform() << kCentre << 1 << notch << true;
        QTest::newRow("up, near a corner") << QTransform() << QPointF(90, 70) << 1 << notch << true;
        QTest::newRow("up twice, zoomed and panned")
            << zoomed(2, -500, -100) << QPointF(420, 120) << 2 << 2 * notch * notch << true;
        QTest::newRow("down, zoomed")
            << zoomed(3, -600, -400) << kCentre << -1 << 3 / notch << true;
        QTest::newRow("down at 100 %") << QTransform() << kCentre << -1 << 1.0 << true;
        QTest::newRow("far up stops at 800 %")
            << QTransform() << QPointF(200, 300) << 20 << 8.0 << true;
        // Zooming out about a point near the left edge while the view shows the right edge
        // would leave the view: the picture is held against its edge instead.
        QTest::newRow("down, pinned to the edge")
            << zoomed(2, -600, -200) << QPointF(30, 200) << -2 << 2 / notch / notch << false;
    }
    void wheelZoomsAboutThePointer() {
        QFETCH(QTransform, start);
        QFETCH(QPointF, at);
        QFETCH(int, notches);
        QFETCH(double, zoom);
        QFETCH(bool, pointKept);
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.image->setMatrix(start);
        const QPointF under = viewer.image->toScene(at);
        for (int step = 0; step < std::abs(notches); ++step)
            viewer.wheel(at, QPoint(0, notches > 0 ? 120 : -120));
        QVERIFY2(approx(viewer.image->zoom(), zoom, 1e-9),
                 qPrintable(QString::number(viewer.image->zoom())));
        QCOMPARE(viewer.percent(), ZoomControls::percentText(zoom));
        if (pointKept)
            QVERIFY(approx(viewer.image->toScene(at), under, 1e-6));
        // The picture covers the whole view whatever happened.
        const QRectF picture = viewer.image->pictureRect();
        QVERIFY(picture.left() <= 1e-9 && picture.top() <= 1e-9);
        QVERIFY(picture.right() >= kImageWidth - 1e-9 && picture.bottom() >= kImageHeight - 1e-9);
    }

    // A sideways wheel, or a wheel over the pill, zooms nothing; over the pill's shadow it
    // reaches the picture.
    void wheelOnlyOverThePicture() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.wheel(kCentre, QPoint(120, 0));
        QVERIFY(viewer.image->matrix().isIdentity());
        ZoomControls* controls = viewer.controls();
        const QRect pill = controls->geometry();
        viewer.wheel(QPointF(pill.left() + 2, pill.center().y()), QPoint(0, 120));
        QVERIFY(viewer.image->matrix().isIdentity());
        viewer.wheel(QPointF(pill.left() - 4, pill.center().y()), QPoint(0, 120));
        QVERIFY(viewer.image->zoom() > 1.2);
    }

    // Two fingers scrolling on a trackpad pan (by the scrolled pixels, within the picture)
    // rather than zoom; at 100 % there is nowhere to go.
    void trackpadScrollPans_data() {
        QTest::addColumn<QTransform>("start");
        QTest::addColumn<QPoint>("pixels");
        QTest::addColumn<bool>("byDevice");
        QTest::addColumn<QTransform>("end");
        QTest::newRow("scroll phase")
            << zoomed(2, -300, -200) << QPoint(30, -20) << false << zoomed(2, -270, -220);
        QTest::newRow("touchpad device")
            << zoomed(2, -300, -200) << QPoint(-45, 12) << true << zoomed(2, -345, -188);
        QTest::newRow("held at the edges")
            << zoomed(2, -300, -200) << QPoint(900, -900) << false << zoomed(2, 0, -400);
        QTest::newRow("at 100 %") << QTransform() << QPoint(40, 40) << false << QTransform();
    }
    void trackpadScrollPans() {
        QFETCH(QTransform, start);
        QFETCH(QPoint, pixels);
        QFETCH(bool, byDevice);
        QFETCH(QTransform, end);
        const QPointingDevice touchpad(
            QStringLiteral("touchpad"), 91, QInputDevice::DeviceType::TouchPad,
            QPointingDevice::PointerType::Finger,
            QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 2, 0);
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.image->setMatrix(start);
        if (byDevice) {
            viewer.wheel(kCentre, pixels * 2, pixels, Qt::NoScrollPhase, &touchpad);
        } else {
            viewer.wheel(kCentre, pixels * 2, pixels, Qt::ScrollUpdate);
        }
        QCOMPARE(viewer.image->matrix(), end);
    }

    // A trackpad pinch scales about the fingers, between 100 % and 800 %; pinching in below
    // 100 % stops there with the picture centred.
    void pinchScalesWithinLimits() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        const QPointF fingers(150, 100);
        const QPointF under = viewer.image->toScene(fingers);
        viewer.pinch(fingers, Qt::BeginNativeGesture);
        viewer.pinch(fingers, Qt::ZoomNativeGesture, 0.25);
        viewer.pinch(fingers, Qt::ZoomNativeGesture, 0.2);
        QVERIFY(approx(viewer.image->zoom(), 1.5));
        QVERIFY(approx(viewer.image->toScene(fingers), under));
        QCOMPARE(viewer.percent(), QStringLiteral("150%"));

        viewer.pinch(fingers, Qt::ZoomNativeGesture, -0.5);
        viewer.pinch(fingers, Qt::ZoomNativeGesture, -0.5);
        QVERIFY(viewer.image->matrix().isIdentity());
        QCOMPARE(viewer.percent(), QStringLiteral("100%"));

        viewer.pinch(fingers, Qt::ZoomNativeGesture, 20.0);
        QCOMPARE(viewer.image->zoom(), 8.0);
        viewer.pinch(fingers, Qt::EndNativeGesture);
    }

    // Dragging moves the picture with the pointer, and stops at the picture's edges; at 100 %
    // and with other buttons it moves nothing.
    void dragPansWithinThePicture_data() {
        QTest::addColumn<QTransform>("start");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QTransform>("end");
        QTest::newRow("inside") << zoomed(2, -300, -200) << Qt::LeftButton << QPoint(-100, -50)
                                << zoomed(2, -400, -250);
        QTest::newRow("past the edge")
            << zoomed(2, -300, -200) << Qt::LeftButton << QPoint(350, 260) << zoomed(2, 0, 0);
        QTest::newRow("at 100 %") << QTransform() << Qt::LeftButton << QPoint(120, 60)
                                  << QTransform();
        QTest::newRow("right button") << zoomed(2, -300, -200) << Qt::RightButton
                                      << QPoint(-100, -50) << zoomed(2, -300, -200);
    }
    void dragPansWithinThePicture() {
        QFETCH(QTransform, start);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, by);
        QFETCH(QTransform, end);
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.image->setMatrix(start);
        const QPoint from(100, 80);
        QTest::mousePress(viewer.window(), button, {}, from);
        QTest::mouseMove(viewer.window(), from + by / 2);
        QTest::mouseMove(viewer.window(), from + by);
        QTest::mouseRelease(viewer.window(), button, {}, from + by);
        QCOMPARE(viewer.image->matrix(), end);
        QVERIFY(!viewer.image->isFlinging());
    }

    // Dragged back after running into an edge, the picture follows at once: the pointer's
    // way past the edge is not owed.
    void dragBackFromTheEdgeFollowsAtOnce() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.image->setMatrix(zoomed(2, -300, -200));
        viewer.drag(QPoint(10, 200), {QPoint(590, 200), QPoint(570, 200)});
        QCOMPARE(viewer.image->matrix(), zoomed(2, -20, -200));
    }

    // Let go while moving, the picture glides on in the same direction, slowing down on the
    // animation clock, and comes to rest after |v| / |ln 0.0000135| pixels; a pointer that
    // stood still before letting go, or a new press, leaves it where it is.
    void releasedDragGlides() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.image->setMatrix(zoomed(4, -900, -600));
        // 100 pixels left in 80 ms: 1250 pixels a second.
        viewer.drag(QPoint(300, 200),
                    {QPoint(280, 200), QPoint(260, 200), QPoint(240, 200), QPoint(220, 200),
                     QPoint(200, 200)},
                    16);
        QCOMPARE(viewer.image->matrix(), zoomed(4, -1000, -600));
        QVERIFY(viewer.image->isFlinging());
        const double travel = -1250.0 / std::abs(std::log(0.0000135));
        AnimationDriver::instance().advance(96);
        const double partway = viewer.image->matrix().dx() + 1000.0;
        QVERIFY2(partway < 0.0 && partway > travel, qPrintable(QString::number(partway)));
        AnimationDriver::instance().advance(400);
        QVERIFY(!viewer.image->isFlinging());
        QVERIFY2(approx(viewer.image->matrix().dx(), -1000.0 + travel, 0.01),
                 qPrintable(QString::number(viewer.image->matrix().dx())));
        QCOMPARE(viewer.image->matrix().dy(), -600.0);

        // Stood still for 60 ms before letting go: no glide.
        viewer.image->setMatrix(zoomed(4, -900, -600));
        QTest::mousePress(viewer.window(), Qt::LeftButton, {}, QPoint(300, 200));
        for (int x = 280; x >= 200; x -= 20) {
            AnimationDriver::instance().advance(16);
            QTest::mouseMove(viewer.window(), QPoint(x, 200));
        }
        AnimationDriver::instance().advance(60);
        QTest::mouseRelease(viewer.window(), Qt::LeftButton, {}, QPoint(200, 200));
        QVERIFY(!viewer.image->isFlinging());

        // A press catches a gliding picture.
        viewer.image->setMatrix(zoomed(4, -900, -600));
        viewer.drag(QPoint(300, 200), {QPoint(250, 200), QPoint(200, 200)}, 16);
        QVERIFY(viewer.image->isFlinging());
        AnimationDriver::instance().advance(32);
        QTest::mousePress(viewer.window(), Qt::LeftButton, {}, QPoint(200, 200));
        QVERIFY(!viewer.image->isFlinging());
        const QTransform caught = viewer.image->matrix();
        AnimationDriver::instance().advance(400);
        QCOMPARE(viewer.image->matrix(), caught);
        QTest::mouseRelease(viewer.window(), Qt::LeftButton, {}, QPoint(200, 200));
    }

    // The glide stops at the picture's edge, and with reduced motion it ends at once.
    void glideHeldAtTheEdgeAndReducedMotion() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.image->setMatrix(zoomed(2, -560, -200));
        viewer.drag(QPoint(300, 200), {QPoint(260, 200), QPoint(220, 200)}, 16);
        AnimationDriver::instance().advance(600);
        QCOMPARE(viewer.image->matrix(), zoomed(2, -600, -200));

        AnimationDriver::instance().setReduceMotion(true);
        viewer.image->setMatrix(zoomed(4, -900, -600));
        viewer.drag(QPoint(300, 200), {QPoint(280, 200), QPoint(260, 200)}, 16);
        AnimationDriver::instance().advance(16);
        QVERIFY(!viewer.image->isFlinging());
        QVERIFY(viewer.image->matrix().dx() < -940.0 - 1.0);
    }

    // The pill sits 10 from the right and bottom edges. Presses on the pill itself never drag
    // the picture; its shadow's margin lets them through.
    void controlsSitInTheCornerAndOnlyThePillTakesPresses() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        ZoomControls* controls = viewer.controls();
        const QRect pill = controls->geometry();
        QCOMPARE(pill.right() + 1, kImageWidth - 10);
        QCOMPARE(pill.bottom() + 1, kImageHeight - 10);
        QCOMPARE(pill.size(), QSize(4 + 32 + 46 + 32 + 4, 3 + 32 + 3));

        viewer.image->setMatrix(zoomed(2, -300, -200));
        viewer.drag(QPoint(pill.left() + 2, pill.center().y()),
                    {QPoint(pill.left() - 60, pill.center().y())});
        QCOMPARE(viewer.image->matrix(), zoomed(2, -300, -200));
        viewer.drag(QPoint(pill.left() - 4, pill.center().y()),
                    {QPoint(pill.left() - 64, pill.center().y())});
        QCOMPARE(viewer.image->matrix(), zoomed(2, -360, -200));
    }

    // What is drawn follows the matrix: at 200 % panned to the top left, the view shows the
    // picture's top-left quadrant only; dragged to the bottom right, its bottom-right one.
    void paintsThroughTheMatrix() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        QVERIFY(approx(viewer.pixel({150, 100}), kTopLeft));
        QVERIFY(approx(viewer.pixel({450, 100}), kTopRight));
        QVERIFY(approx(viewer.pixel({150, 300}), kBottomLeft));
        QVERIFY(approx(viewer.pixel({450, 300}), kBottomRight));

        viewer.image->setMatrix(zoomed(2, 0, 0));
        for (const QPoint at : {QPoint(5, 5), QPoint(290, 190), QPoint(300, 100)})
            QVERIFY(approx(viewer.pixel(at), kTopLeft));
        viewer.drag(QPoint(301, 201), {QPoint(1, 1)});
        viewer.drag(QPoint(301, 201), {QPoint(1, 1)});
        QCOMPARE(viewer.image->matrix(), zoomed(2, -600, -400));
        for (const QPoint at : {QPoint(20, 20), QPoint(310, 210), QPoint(400, 150)})
            QVERIFY(approx(viewer.pixel(at), kBottomRight));
    }

    // A smaller picture is laid out at its own size in the middle; new bytes keep the zoom
    // and pan, and bytes that are no picture show nothing and break nothing.
    void newBytesKeepTheView() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.image->setMatrix(zoomed(2, -100, -50));
        viewer.image->setBytes(quadrants({300, 200}));
        QVERIFY(viewer.decoded());
        QCOMPARE(viewer.image->matrix(), zoomed(2, -100, -50));
        QCOMPARE(viewer.image->pictureRect(), QRectF(200, 150, 600, 400));
        QVERIFY(approx(viewer.pixel({250, 200}), kTopLeft));

        viewer.image->setBytes(QByteArray("not a picture"));
        QVERIFY(viewer.decoded());
        QVERIFY(viewer.image->picture().isNull());
        QVERIFY(viewer.image->pictureRect().isEmpty());
        const QImage shown = viewer.image->grab().toImage();
        QVERIFY(!approx(shown.pixelColor(250, 200), kTopLeft));
        viewer.click(viewer.controls()->zoomInButton());
        QCOMPARE(viewer.percent(), QStringLiteral("280%"));
    }

    // The bytes are decoded off the UI thread, with the spinner meanwhile: a hostile PNG of
    // 5600 × 5600 in 120 kB is shown once decoded; a picture past the allocation limit, bytes
    // that are no picture, or a drawing, say so and why in the picture's place, to a screen
    // reader as well.
    void decodedInTheBackground_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("shown");  // empty when it cannot be shown
        QTest::addColumn<QString>("said");
        const QString unreadable =
            QStringLiteral("Impossibile mostrare l’immagine: il file non è un’immagine leggibile.");
        QTest::newRow("5600 x 5600 in 120 kB")
            << flatPng({5600, 5600}) << QSize(5600, 5600) << QString();
        QTest::newRow("past the limit")
            << flatPng({6000, 6000}) << QSize()
            << QStringLiteral("Impossibile mostrare l’immagine: è troppo grande.");
        QTest::newRow("no picture") << QByteArray("PNG? no") << QSize() << unreadable;
        QTest::newRow("cut short") << quadrants({1200, 800}).first(400) << QSize() << unreadable;
        QTest::newRow("drawing")
            << QByteArray(
                   "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='400'>"
                   "<rect width='600' height='400' fill='red'/></svg>")
            << QSize()
            << QStringLiteral(
                   "Impossibile mostrare l’immagine: il file contiene un disegno SVG, non una "
                   "foto.");
    }
    void decodedInTheBackground() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, shown);
        QFETCH(QString, said);
        QVERIFY(bytes.size() < 200 * 1024);
        Viewer viewer;
        QVERIFY(viewer.ready());
        viewer.image->setBytes(bytes);
        // setBytes has returned without decoding anything.
        QCOMPARE(viewer.image->showing(), ZoomImage::Showing::decoding);
        QVERIFY(viewer.image->picture().isNull());
        auto* spinner = viewer.image->findChild<VSpinner*>();
        QVERIFY(spinner && spinner->isVisibleTo(viewer.image));
        QCOMPARE(spinner->accessibleName(), QStringLiteral("Caricamento"));

        QVERIFY(viewer.decoded());
        QVERIFY(!spinner->isVisibleTo(viewer.image));
        if (shown.isValid()) {
            QCOMPARE(viewer.image->showing(), ZoomImage::Showing::picture);
            QCOMPARE(viewer.image->picture().size(), shown);
            QVERIFY(viewer.said().isEmpty());
            QVERIFY(approx(viewer.pixel({300, 200}), kTopLeft));
        } else {
            QCOMPARE(viewer.image->showing(), ZoomImage::Showing::unshowable);
            QCOMPARE(viewer.said(), QStringList{said});
        }
    }

    // The pill on its own keeps no zoom: its parts call back, and it shows what it is given.
    void controlsOnlyCallBack() {
        test::PointerWindow window;
        QVERIFY(window.ready());
        int in = 0;
        int out = 0;
        int reset = 0;
        auto* controls = window.add(new ZoomControls({.zoom = 1.5,
                                                      .onIn = [&] { ++in; },
                                                      .onOut = [&] { ++out; },
                                                      .onReset =
                                                          [&] {
                                                              ++reset;
                                                          }}));
        test::clickThroughWindow(controls->zoomInButton());
        test::clickThroughWindow(controls->zoomOutButton());
        // Anywhere on the percentage's box, not only on its text.
        test::clickThroughWindow(controls->percentBox(), QPoint(2, 2));
        QCOMPARE((std::array{in, out, reset}), (std::array{1, 1, 1}));
        QCOMPARE(controls->zoom(), 1.5);
        QCOMPARE(controls->percentBox()->accessibleName(), QStringLiteral("150%"));
        controls->setZoom(2.5);
        QCOMPARE(controls->percentBox()->accessibleName(), QStringLiteral("250%"));
    }

    // Screen readers hear the picture as a graphic and the pill's parts by their names.
    void accessibleParts() {
        Viewer viewer;
        QVERIFY(viewer.ready());
        QCOMPARE(QAccessible::queryAccessibleInterface(viewer.image)->role(), QAccessible::Graphic);
        ZoomControls* controls = viewer.controls();
        QCOMPARE(controls->zoomOutButton()->accessibleName(), QStringLiteral("Riduci"));
        QCOMPARE(controls->zoomInButton()->accessibleName(), QStringLiteral("Ingrandisci"));
        QCOMPARE(QAccessible::queryAccessibleInterface(controls->percentBox())->role(),
                 QAccessible::Button);
        viewer.image->setMatrix(zoomed(3, -600, -400));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(controls->percentBox())->text(QAccessible::Name),
            QStringLiteral("300%"));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestZoomImage)
#include "tst_zoom_image.moc"
