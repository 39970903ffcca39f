// The drawing switches of "VN_X", read once per process: this suite runs with all four of
// this layer's letters set, each checked on what it turns off.

#include "core/aurora.h"
#include "core/glass.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "shots.h"
#include "suite_main.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <memory>

using namespace vellutara;

using vellutara::test::Backdrop;

namespace {

// Gives the expected colour by letting QPainter blend the layers, bottom one first, onto a single
// premultiplied pixel, so the expectation is rounded by the same blending as painted widgets.
QColor layersOver(QColor base, std::initializer_list<QColor> layers) {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(base);
    QPainter painter(&pixel);
    for (const QColor& layer : layers) painter.fillRect(0, 0, 1, 1, layer);
    painter.end();
    return pixel.pixelColor(0, 0);
}

// Alpha is not compared. The tolerance is inclusive and applies to each channel: with 2, a red of
// 100 matches 98 to 102.
bool channelsNear(QColor actual, QColor expected, int tolerance = 2) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// How much of pixel (x, y) the outline covers, from 8 × 8 samples.
double outlineCoverage(const QPainterPath& path, int x, int y) {
    // Samples sit at the centres of an 8 × 8 grid, the first at 1/16 of a pixel. Each hit adds 1,
    // so the result moves in steps of 1/64: 48 hits give 0.75.
    int inside = 0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j)
            inside += path.contains(QPointF(x + (i + 0.5) / 8, y + (j + 0.5) / 8));
    }
    return inside / 64.0;
}

}  // namespace

// The four switches act together in every test here, so a check on one letter has to allow for
// what the other three turn off.
class TestGlassFlags : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the other slots, so both variables are in place before a widget is
    // built and the flags get fixed by the first read below.
    void initTestCase() {
        qputenv("VN_TEST", "1");
        qputenv("VN_X", "xrsha");
        QCOMPARE(kPerfFlags(), QStringLiteral("xrsha"));
        qputenv("VN_X", "");
        QCOMPARE(kPerfFlags(), QStringLiteral("xrsha"));  // kept as first read
        for (const char letter : {'r', 's', 'h', 'a'}) QVERIFY(perfFlag(letter));
        // Letters absent from the string stay off, and case counts: r is set, R is not.
        for (const char letter : {'n', 'c', 'R'}) QVERIFY(!perfFlag(letter));
    }

    // s: no shadow; h: no highlight, the first row is edge over fill.
    void noShadowNorHighlight() {
        const VTokens& tokens = VTokens::light();
        VThemeScope scope(tokens);
        auto* backdrop = new Backdrop(Qt::white);
        scope.setChild(backdrop);
        scope.resize(400, 320);
        auto* surface = new GlassSurface(
            nullptr, {.radius = 24, .fill = QColor(Qt::black), .shadows = {floatingShadow()}},
            backdrop);
        surface->setGeometry(50, 50, 300, 200);
        scope.show();
        const QImage image = scope.grab().toImage();
        // The surface ends at y = 250, so this point is 12 px below it, where a floating shadow
        // would darken the white.
        QCOMPARE(image.pixelColor(200, 262), QColor(Qt::white));
        QVERIFY(channelsNear(image.pixelColor(200, 50), layersOver(Qt::black, {tokens.glassEdge})));
    }

    // r: the outline is a rounded rectangle with circular corners, and the fill follows it.
    void roundedRectangleShape() {
        VTokens tokens = VTokens::light();
        // With an invisible edge, and the highlight already off through h, only the fill decides a
        // pixel's darkness.
        tokens.glassEdge = Qt::transparent;
        VThemeScope scope(tokens);
        auto* backdrop = new Backdrop(Qt::white);
        scope.setChild(backdrop);
        scope.resize(400, 320);
        auto* surface =
            new GlassSurface(nullptr, {.radius = 60, .fill = QColor(Qt::black)}, backdrop);
        surface->setGeometry(50, 50, 300, 200);
        scope.show();
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(0, 0, 300, 200), 60, 60);
        QCOMPARE(surface->shape(), rounded);
        // The grab starts at the surface's own corner, so image and outline share coordinates. Its
        // 90 px span the 60 px radius plus 30 px of each straight side.
        const QImage corner = scope.grab(QRect(50, 50, 90, 90)).toImage();
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 90; ++x) {
                // Black on white makes darkness equal coverage: a red of 0.25 means 0.75 covered.
                // The 0.15 margin absorbs the difference between antialiasing and 64 samples.
                const double darkness = 1.0 - corner.pixelColor(x, y).redF();
                QVERIFY2(std::abs(darkness - outlineCoverage(rounded, x, y)) < 0.15,
                         qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            }
        }
    }

    // a: the background colour alone, and nothing is ever rendered.
    void auroraSwitch() {
        kit::AnimationDriver::instance().setManualClock(true);
        const VTokens& tokens = VTokens::darkTokens();
        VThemeScope scope(tokens);
        auto* aurora = new AuroraBackground;
        scope.setChild(aurora);
        scope.resize(300, 200);
        scope.show();
        QCoreApplication::processEvents();
        scope.resize(320, 220);
        // Delivers pending events, so the zero count below also covers the resize, not just the
        // first show and the clock step.
        QCoreApplication::processEvents();
        kit::AnimationDriver::instance().advance(1000);
        QCOMPARE(aurora->renderCount(), 0);
        QVERIFY(!aurora->hasImage());
        const QImage image = aurora->grab().toImage();
        // The last point is the far corner of the 320 × 220 size, so the area gained by resizing
        // is checked too.
        for (const QPoint point : {QPoint(0, 0), QPoint(100, 60), QPoint(319, 219)})
            QCOMPARE(image.pixelColor(point), tokens.background);
    }
};

VELLUTARA_TEST_MAIN(TestGlassFlags)
#include "tst_glass_flags.moc"
