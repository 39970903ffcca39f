/*
 * Checks the aurora background at two levels: the plain functions that give its geometry, blur
 * fall-off and picture size, and the widget that draws it. Widget tests go through
 * makeAuroraScene, wait until a picture exists, then read grabbed pixels or render counters;
 * expectedAt supplies colours to compare with, worked out from auroraGeometry and auroraFalloff.
 * The animation clock and GlassCache are shared by all the tests, so init puts both back to a
 * known state first, and the tests that count renderings depend on that.
 */
#include "core/aurora.h"
#include "core/glass_cache.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <memory>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::waitUntil;

Q_DECLARE_METATYPE(QSizeF)

namespace {

// The scene never deletes aurora: makeAuroraScene hands it to scope through setChild, so use the
// pointer only while scope is alive. The member order matters too, since the braces in
// makeAuroraScene fill the two by position.
struct AuroraScene {
    std::unique_ptr<VThemeScope> scope;
    AuroraBackground* aurora;
};

// Shown and laid out; the first rendering is then due after the current frame.
AuroraScene makeAuroraScene(const VTokens& tokens, QSize size) {
    AuroraScene scene{std::make_unique<VThemeScope>(tokens), new AuroraBackground};
    scene.scope->setChild(scene.aurora);
    scene.scope->resize(size);
    scene.scope->show();
    // No events have run at this point, so hasImage() is still false for the caller;
    // backgroundShowsBeforeTheFirstRendering depends on that, and the other tests wait for the
    // picture themselves.
    return scene;
}

void resizeTo(AuroraScene& scene, QSize size) {
    scene.scope->resize(size);
    // Runs events so that the new size reaches the aurora inside the scope; the comparison then
    // shows that the resize really arrived before a test starts counting time from it.
    QCoreApplication::processEvents();
    QCOMPARE(scene.aurora->size(), size);
}

// The aurora worked out pixel by pixel from the description: each blob's disc, its colour's
// alpha scaled by the fall-off (linear between the 29 stops), composed in blob order over
// the background; the picture is drawn stretched 12 px past every edge.
QColor expectedAt(QPointF pixel, QSizeF size, const VTokens& tokens) {
    // Undoes the stretch: on a widget 800 wide the picture covers 824 px starting at -12, so the
    // first pixel's centre, 0.5, comes from 12.5 * 800 / 824 = 12.14, while the middle, 400, maps
    // to itself.
    const QPointF point((pixel.x() + 12) * size.width() / (size.width() + 24),
                        (pixel.y() + 12) * size.height() / (size.height() + 24));
    const AuroraGeometry geometry = auroraGeometry(size);
    const auto strength = auroraFalloff(geometry.diameter / 2.0, geometry.discRadius);
    double r = tokens.background.redF();
    double g = tokens.background.greenF();
    double b = tokens.background.blueF();
    for (int blob = 0; blob < 4; ++blob) {
        const QPointF delta = point - geometry.centres[std::size_t(blob)];
        const double distance = std::hypot(delta.x(), delta.y());
        // A blob adds nothing from its disc's rim outwards. Skipping here also keeps t within the
        // stops, which the lookups below need.
        if (distance >= geometry.discRadius)
            continue;
        const double t = distance / geometry.discRadius * (kAuroraStops - 1);
        // With 29 stops t runs from 0 towards 28: at 0.55 of the radius it is 15.4, so the
        // strength lies 40% of the way from stop 15 to stop 16. The min on j + 1 keeps the second
        // lookup inside the array should rounding bring t up to 28.
        const int j = int(t);
        const double s =
            strength[std::size_t(j)] +
            (strength[std::size_t(std::min(j + 1, kAuroraStops - 1))] - strength[std::size_t(j)]) *
                (t - j);
        const QColor& color = tokens.aurora[blob];
        const double alpha = color.alphaF() * s;
        // Source-over blending on unpremultiplied channels. Each blob is laid over the result of
        // those before it, so another loop order would give another colour.
        r = color.redF() * alpha + r * (1 - alpha);
        g = color.greenF() * alpha + g * (1 - alpha);
        b = color.blueF() * alpha + b * (1 - alpha);
    }
    return QColor::fromRgbF(float(r), float(g), float(b));
}

bool nearRgb(QColor actual, QColor expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QString rgbName(QColor color) {
    return color.name();
}

class TestAurora : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row. The manual clock lets tests step to an exact
    // millisecond; the cache is switched on again because some tests turn it off; clearing it and
    // its counters lets tests compare auroraRenders with absolute numbers.
    void init() {
        AnimationDriver::instance().setManualClock(true);
        GlassCache::setEnabled(true);
        GlassCache::clear();
        GlassCache::resetStats();
    }

    void geometry_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("diameter");
        QTest::addColumn<double>("discRadius");
        QTest::addColumn<QPointF>("first");
        QTest::addColumn<QPointF>("fourth");
        // The diameter is 0.65 of the width, 195 here, and the disc radius is half of that plus
        // 420. The first corner is (-0.12 w, -0.18 h); the fourth is (0.88 w - diameter, 1.12 h -
        // diameter), so 264 - 195 = 69 and 672 - 195 = 477.
        QTest::newRow("width 300")
            << QSizeF(300, 600) << 195.0 << 517.5 << QPointF(-36, -108) << QPointF(69, 477);
        QTest::newRow("desktop window")
            << QSizeF(1440, 900) << 936.0 << 888.0 << QPointF(-172.8, -162) << QPointF(331.2, 72);
        // 0.65 of the width would be 6500, but the diameter stops at 1000. The radius, 500 + 420,
        // and the fourth corner, 8800 - 1000 = 7800, must follow the capped value.
        QTest::newRow("10000 wide, capped")
            << QSizeF(10000, 800) << 1000.0 << 920.0 << QPointF(-1200, -144) << QPointF(7800, -104);
    }
    void geometry() {
        QFETCH(QSizeF, size);
        QFETCH(double, diameter);
        QFETCH(double, discRadius);
        QFETCH(QPointF, first);
        QFETCH(QPointF, fourth);
        const AuroraGeometry g = auroraGeometry(size);
        QCOMPARE(g.diameter, diameter);
        QCOMPARE(g.discRadius, discRadius);
        QCOMPARE(g.corners[0], first);
        QCOMPARE(g.corners[3], fourth);
        const double w = size.width();
        const double h = size.height();
        // The other two corners are checked by formula: the second is placed from the right edge
        // and the third from the bottom, so the diameter comes off x in one and off y in the
        // other.
        QCOMPARE(g.corners[1], QPointF(1.18 * w - diameter, 0.08 * h));
        QCOMPARE(g.corners[2], QPointF(0.18 * w, 1.22 * h - diameter));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(g.centres[i], g.corners[i] + QPointF(diameter / 2, diameter / 2));
    }

    void erfcMatchesTheLibrary() {
        for (double x = -4.0; x <= 4.0; x += 0.05) {
            const double expected = std::erfc(x);
            // The tolerance is relative. erfc(4) is about 1.5e-8, so a fixed tolerance of 1.2e-7
            // would accept even zero there.
            QVERIFY2(std::abs(auroraErfc(x) - expected) <= 1.2e-7 * expected,
                     qPrintable(QString::number(x)));
        }
    }

    // A disc of radius c blurred with sigma 140, cut at R: about full inside the disc, one
    // half at its rim, falling towards nothing at R.
    void falloffIsABlurredDisc() {
        const double c = 468.0;  // the desktop window
        const double radius = 420.0 + c;
        const auto strength = auroraFalloff(c, radius);
        for (int j = 0; j < kAuroraStops; ++j) {
            // The stops split the radius into 28 equal steps, here 888 / 28 = 31.7 px. Half of
            // erfc(d / (sigma * sqrt 2)) is a straight edge blurred by a Gaussian, d being the
            // distance past the edge, so it gives exactly 0.5 at d = 0.
            const double distance = radius * j / 28.0;
            QVERIFY(std::abs(strength[j] - 0.5 * std::erfc((distance - c) / (140 * M_SQRT2))) <
                    1e-6);
            if (j > 0)
                QVERIFY(strength[j] < strength[j - 1]);
        }
        // The centre lies 468 / 140 = 3.3 sigma inside the rim and the last stop 3 sigma outside
        // it, where the blur still leaves about 0.00135; hence limits close to one and zero, not
        // equal to them.
        QVERIFY(strength[0] > 0.999);
        QVERIFY(strength[28] < 0.002);
    }

    void imageIsAnEighthWithinLimits_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSize>("image");
        // 1440 / 8 is exactly 180, while 900 / 8 = 112.5 goes up to 113.
        QTest::newRow("desktop window") << QSizeF(1440, 900) << QSize(180, 113);
        QTest::newRow("odd rounds up") << QSizeF(301, 599) << QSize(38, 75);
        // An eighth would be 5000, so the width is held at 4000; the height keeps its own eighth,
        // and the proportions are not preserved.
        QTest::newRow("40000 wide, capped") << QSizeF(40000, 800) << QSize(4000, 100);
        // Neither side may fall to zero, however small the background is.
        QTest::newRow("tiny") << QSizeF(0.5, 1) << QSize(1, 1);
    }
    void imageIsAnEighthWithinLimits() {
        QFETCH(QSizeF, size);
        QFETCH(QSize, image);
        QCOMPARE(auroraImageSize(size), image);
    }

    // The drawn aurora against the one worked out from the description, in both themes, at a
    // small and a full window's size, with the cache on (blurred once) and off (blurred at each
    // paint).
    void drawnPicture_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light") << false << true << QSize(800, 600);
        QTest::newRow("dark") << true << true << QSize(800, 600);
        QTest::newRow("light, cache off") << false << false << QSize(800, 600);
        QTest::newRow("dark, desktop window") << true << true << QSize(1440, 900);
        QTest::newRow("light, narrow") << false << true << QSize(320, 640);
    }
    void drawnPicture() {
        QFETCH(bool, dark);
        QFETCH(bool, cached);
        QFETCH(QSize, size);
        // Has to come before the scene is made, so that its first rendering already runs with the
        // cache in the wanted state.
        GlassCache::setEnabled(cached);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        AuroraScene scene = makeAuroraScene(tokens, size);
        QVERIFY(waitUntil([&] { return scene.aurora->hasImage(); }));
        const QImage image = scene.aurora->grab().toImage();
        // Fractions of the size, so that the same spots are probed in every row; at 800 by 600 the
        // last pair lands on the bottom right pixel, (799, 599).
        for (const QPointF at : {QPointF(0.075, 0.067), QPointF(0.2, 0.25), QPointF(0.5, 0.5),
                                 QPointF(0.875, 0.2), QPointF(0.8, 0.867), QPointF(0.112, 0.967),
                                 QPointF(0.0, 0.0), QPointF(0.999, 0.999)}) {
            const QPoint point(int(at.x() * size.width()), int(at.y() * size.height()));
            // The half added to each coordinate moves from the pixel's corner to its centre, the
            // point whose colour a pixel stands for.
            const QColor expected = expectedAt(QPointF(point) + QPointF(0.5, 0.5), size, tokens);
            QVERIFY2(nearRgb(image.pixelColor(point), expected, 3),
                     qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                    .arg(point.x())
                                    .arg(point.y())
                                    .arg(rgbName(image.pixelColor(point)), rgbName(expected))));
        }
    }

    // A repaint of part of the background (a hover, a caret) gives the pixels the whole picture
    // has there, whatever part it is: the picture stays stretched over the whole background,
    // never over the part. (Sampling a clipped span may round a level apart.)
    void partialRepaintsMatchTheWhole() {
        const QSize size(900, 600);
        AuroraScene scene = makeAuroraScene(VTokens::light(), size);
        QVERIFY(waitUntil([&] { return scene.aurora->hasImage(); }));
        const QImage whole = scene.aurora->grab().toImage();
        // A corner, a patch inside at odd offsets, a patch ending exactly at the far corner (850 +
        // 50, 570 + 30), and a single row across the full width.
        for (const QRect part : {QRect(0, 0, 37, 23), QRect(301, 157, 211, 99),
                                 QRect(850, 570, 50, 30), QRect(0, 300, 900, 1)}) {
            const QImage piece = scene.aurora->grab(part).toImage();
            // Matching sizes mean one image pixel per logical pixel, which the loops rely on:
            // pixel (0, 0) of the third piece is compared with (850, 570) of the whole.
            QCOMPARE(piece.size(), part.size());
            for (int y = 0; y < part.height(); ++y) {
                for (int x = 0; x < part.width(); ++x) {
                    const QColor expected = whole.pixelColor(part.topLeft() + QPoint(x, y));
                    QVERIFY2(
                        nearRgb(piece.pixelColor(x, y), expected, 1),
                        qPrintable(QStringLiteral("(%1, %2) of %3, %4: %5, expected %6")
                                       .arg(x)
                                       .arg(y)
                                       .arg(part.x())
                                       .arg(part.y())
                                       .arg(rgbName(piece.pixelColor(x, y)), rgbName(expected))));
                }
            }
        }
    }

    void backgroundShowsBeforeTheFirstRendering() {
        const VTokens& tokens = VTokens::light();
        AuroraScene scene = makeAuroraScene(tokens, {300, 200});
        QVERIFY(!scene.aurora->hasImage());
        const QImage before = scene.aurora->grab().toImage();
        for (const QPoint point : {QPoint(0, 0), QPoint(150, 100), QPoint(299, 199)})
            QCOMPARE(before.pixelColor(point), tokens.background);
        QVERIFY(waitUntil([&] { return scene.aurora->hasImage(); }));
        // Only the middle is probed again, to show that a picture has replaced the plain colour;
        // drawnPicture checks the colours themselves.
        QVERIFY(scene.aurora->grab().toImage().pixelColor(150, 100) != tokens.background);
        QCOMPARE(scene.aurora->renderedSize(), QSize(300, 200));
    }

    // Resizing renders nothing until 260 ms (on the animation clock) after the last change;
    // meanwhile the last picture is stretched over the new size.
    void resizesAreDebounced() {
        AuroraScene scene = makeAuroraScene(VTokens::light(), {400, 300});
        QVERIFY(waitUntil([&] { return scene.aurora->hasImage(); }));
        // The clock has not been advanced yet, so the first rendering does not wait for the resize
        // delay.
        QCOMPARE(scene.aurora->renderCount(), 1);
        auto& driver = AnimationDriver::instance();

        // The pauses of 200 and 200 ms add up to more than 260, so a delay counted from the first
        // resize would render before the third; each resize has to start the wait again.
        resizeTo(scene, {500, 300});
        driver.advance(200);
        resizeTo(scene, {600, 320});
        driver.advance(200);
        resizeTo(scene, {640, 360});
        driver.advance(259);
        QCOMPARE(scene.aurora->renderCount(), 1);
        QCOMPARE(scene.aurora->renderedSize(), QSize(400, 300));
        const QImage stretched = scene.aurora->grab().toImage();
        // This point lies outside the 400 by 300 that was rendered, so a picture drawn without
        // stretching would leave the background colour here.
        QVERIFY(stretched.pixelColor(600, 340) != VTokens::light().background);

        driver.advance(1);
        QCOMPARE(scene.aurora->renderCount(), 2);
        QCOMPARE(scene.aurora->renderedSize(), QSize(640, 360));
        // A long further wait shows that the delay fires once for a burst of resizes and does not
        // repeat.
        driver.advance(1000);
        QCOMPARE(scene.aurora->renderCount(), 2);
        // Back to the size last rendered, the pending rendering finds its picture cached.
        const int drawn = GlassCache::stats().auroraRenders;
        resizeTo(scene, {600, 320});
        resizeTo(scene, {640, 360});
        driver.advance(1000);
        QCOMPARE(scene.aurora->renderCount(), 3);
        QCOMPARE(GlassCache::stats().auroraRenders, drawn);
    }

    // New aurora colours render once, after the current frame; other token changes none.
    void paletteChangeRendersOnce() {
        const VTokens& base = VTokens::light();
        AuroraScene scene = makeAuroraScene(base, {400, 300});
        QVERIFY(waitUntil([&] { return scene.aurora->hasImage(); }));
        QCOMPARE(scene.aurora->renderCount(), 1);

        const PaletteDef* ambra = kPalettes.find(u"ambra");
        QVERIFY(ambra);
        const VTokens recoloured = base.withPalette(ambra->light);
        // Without a difference in the aurora colours the rendering expected below would have no
        // cause.
        QVERIFY(recoloured.aurora != base.aurora);
        scene.scope->setTokens(recoloured);
        // Setting the tokens must not render on the spot; the work waits for the event loop, which
        // runs on the next line.
        QCOMPARE(scene.aurora->renderCount(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(scene.aurora->renderCount(), 2);

        VTokensChanges changes;
        changes.primary = QColor(10, 20, 30);
        scene.scope->setTokens(recoloured.copyWith(changes));
        QCoreApplication::processEvents();
        // Goes well past the 260 ms resize delay, so a rendering that was merely postponed would
        // be counted too.
        AnimationDriver::instance().advance(1000);
        QCOMPARE(scene.aurora->renderCount(), 2);
    }

    // One picture per size and colours, however many backgrounds show it; new colours draw a
    // new one, colours seen before come back from the cache.
    void picturesAreCachedBySizeAndColours() {
        AuroraScene first = makeAuroraScene(VTokens::light(), {500, 300});
        AuroraScene second = makeAuroraScene(VTokens::light(), {500, 300});
        QVERIFY(waitUntil([&] { return first.aurora->hasImage() && second.aurora->hasImage(); }));
        QCOMPARE(GlassCache::stats().auroraRenders, 1);

        // Only the first scope changes, so the dark picture is the second one drawn and the light
        // one stays in the cache.
        first.scope->setTokens(VTokens::darkTokens());
        QVERIFY(waitUntil([&] { return first.aurora->renderCount() == 2; }));
        QCOMPARE(GlassCache::stats().auroraRenders, 2);
        first.scope->setTokens(VTokens::light());
        QVERIFY(waitUntil([&] { return first.aurora->renderCount() == 3; }));
        QCOMPARE(GlassCache::stats().auroraRenders, 2);

        // With the cache off, the light picture at 500 by 300 is drawn again although it was
        // already made, and that drawing is still counted.
        GlassCache::setEnabled(false);
        AuroraScene third = makeAuroraScene(VTokens::light(), {500, 300});
        QVERIFY(waitUntil([&] { return third.aurora->hasImage(); }));
        QCOMPARE(GlassCache::stats().auroraRenders, 3);
    }

    void childFillsTheBackground() {
        auto* child = new QWidget;
        VThemeScope scope(VTokens::light());
        auto* aurora = new AuroraBackground(child);
        scope.setChild(aurora);
        scope.resize(320, 240);
        scope.show();
        // Delivers the pending layout work, without which the child would not have its final
        // geometry yet.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(child->geometry(), QRect(0, 0, 320, 240));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestAurora)
#include "tst_aurora.moc"
