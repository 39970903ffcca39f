#include "core/glass.h"
#include "core/glass_cache.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "shots.h"
#include "suite_main.h"

#include <QPainter>
#include <QTest>

#include <memory>

using namespace vellutara;

using vellutara::test::Backdrop;

namespace {

struct GlassScene {
    std::unique_ptr<VThemeScope> scope;
    Backdrop* backdrop;
};

GlassScene makeGlassScene(const VTokens& tokens, QColor backdrop, QSize size) {
    GlassScene scene{std::make_unique<VThemeScope>(tokens), new Backdrop(backdrop)};
    scene.scope->setChild(scene.backdrop);
    scene.scope->resize(size);
    scene.scope->show();
    return scene;
}

// Layers over an opaque colour, composed the way the painter composes them.
QColor composedOver(QColor base, std::initializer_list<QColor> layers) {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(base);
    QPainter painter(&pixel);
    for (const QColor& layer : layers) painter.fillRect(0, 0, 1, 1, layer);
    painter.end();
    return pixel.pixelColor(0, 0);
}

QColor whiteAt(double alpha) {
    QColor white(Qt::white);
    white.setAlphaF(float(alpha));
    return white;
}

bool colourNear(QColor actual, QColor expected, int tolerance = 2) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QString argbName(QColor color) {
    return color.name(QColor::HexArgb);
}

int lightness(QColor color) {
    return color.red() + color.green() + color.blue();
}

// How much of pixel (x, y) the outline covers, from 8 × 8 samples.
double pixelCoverage(const QPainterPath& path, int x, int y) {
    int inside = 0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j)
            inside += path.contains(QPointF(x + (i + 0.5) / 8, y + (j + 0.5) / 8));
    }
    return inside / 64.0;
}

class TestGlass : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Without "VN_TEST" set to "1" the drawing switches stay off, whatever "VN_X" says,
        // and once read they stay as read.
        qunsetenv("VN_TEST");
        qputenv("VN_X", "rsha");
        QCOMPARE(kPerfFlags(), QString());
        qputenv("VN_TEST", "1");
        QCOMPARE(kPerfFlags(), QString());
        for (const char letter : {'r', 's', 'h', 'a'}) QVERIFY(!perfFlag(letter));
        qunsetenv("VN_TEST");
        qunsetenv("VN_X");
    }

    void init() {
        GlassCache::setEnabled(true);
        GlassCache::clear();
        GlassCache::resetStats();
    }

    // The fill, the 1.5 px edge and the white inner highlight, sampled in the middle of the
    // top side (edge and highlight both cover the first pixel row) and inside.
    void surfaceFillEdgeAndHighlight_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("highlightAlpha");
        const QColor none;
        QTest::newRow("light, default") << false << none << 0.4 << 0.12 << 0.26;
        QTest::newRow("dark, default") << true << none << 0.4 << 0.12 << 0.26;
        QTest::newRow("light, no highlight") << false << none << 0.0 << 0.0 << 0.0;
        QTest::newRow("one strength") << true << none << 0.3 << 0.0 << 0.15;
        QTest::newRow("negative strengths") << false << none << -0.2 << -0.1 << 0.0;
        QTest::newRow("own fill") << false << QColor::fromRgba(0x80204060) << 0.4 << 0.12 << 0.26;
    }
    void surfaceFillEdgeAndHighlight() {
        QFETCH(bool, dark);
        QFETCH(QColor, fill);
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(double, highlightAlpha);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        GlassScene scene = makeGlassScene(tokens, tokens.background, {240, 160});
        GlassStyle style{.radius = 22, .highlightTop = top, .highlightBottom = bottom};
        if (fill.isValid())
            style.fill = fill;
        auto* surface = new GlassSurface(nullptr, style, scene.backdrop);
        surface->setGeometry(20, 20, 200, 120);
        surface->show();

        const QImage image = scene.scope->grab().toImage();
        const QColor body = composedOver(tokens.background, {fill.isValid() ? fill : tokens.card});
        QVERIFY2(colourNear(image.pixelColor(120, 80), body),
                 qPrintable(argbName(image.pixelColor(120, 80))));
        const QColor edge = composedOver(body, {tokens.glassEdge, whiteAt(highlightAlpha)});
        QVERIFY2(colourNear(image.pixelColor(120, 20), edge),
                 qPrintable(argbName(image.pixelColor(120, 20)) + " != " + argbName(edge)));
        // Outside the shape's corner: nothing of the surface.
        QCOMPARE(image.pixelColor(20, 20), tokens.background);
    }

    // A large surface is drawn from its corners and straight runs: the pixels are those of
    // its outline filled and edged whole, at either pixel ratio, for any colour and radius.
    void slicedBodyIsTheWholeOutline_data() {
        QTest::addColumn<double>("radius");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("dpr");
        QTest::addColumn<QColor>("fill");
        const QColor card = VTokens::light().card;
        const QColor dark = VTokens::darkTokens().card;
        QTest::newRow("card") << 22.0 << QSize(370, 180) << 1 << card;
        QTest::newRow("dark card, ratio 2") << 22.0 << QSize(370, 180) << 2 << dark;
        QTest::newRow("fractional radius") << 16.5 << QSize(91, 77) << 1 << card;
        QTest::newRow("square corners") << 0.0 << QSize(40, 30) << 1 << card;
        QTest::newRow("just large enough") << 10.0 << QSize(31, 31) << 2 << QColor(0x80204060);
        QTest::newRow("opaque fill") << 26.0 << QSize(1144, 98) << 1 << QColor(Qt::white);
    }
    void slicedBodyIsTheWholeOutline() {
        QFETCH(double, radius);
        QFETCH(QSize, size);
        QFETCH(int, dpr);
        QFETCH(QColor, fill);
        const QColor edge = VTokens::light().glassEdge;
        const auto canvas = [&] {
            QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            return image;
        };
        QImage whole = canvas();
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF bounds(QPointF(0, 0), size);
            painter.fillPath(squircle(bounds, radius), fill);
            painter.strokePath(squircle(bounds.adjusted(0.75, 0.75, -0.75, -0.75),
                                        std::max(radius - 0.75, 0.0)),
                               QPen(edge, 1.5));
        }
        QImage sliced = canvas();
        {
            QPainter painter(&sliced);
            QVERIFY(paintGlassSliced(painter, size, radius, fill, edge));
        }
        int worst = 0;
        QPoint where;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = whole.pixel(x, y);
                const QRgb b = sliced.pixel(x, y);
                const int diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                           std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                if (diff > worst) {
                    worst = diff;
                    where = QPoint(x, y);
                }
            }
        }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("off by %1 at %2,%3")
                                            .arg(worst)
                                            .arg(where.x())
                                            .arg(where.y())));
    }

    // Where the pieces cannot make the outline, nothing is drawn and the caller draws it whole.
    void slicedBodyDeclines_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("cacheOn");
        QTest::newRow("too small for straight runs") << QSize(40, 200) << 1.0 << true;
        QTest::newRow("fractional ratio") << QSize(300, 200) << 1.5 << true;
        QTest::newRow("cache switched off") << QSize(300, 200) << 1.0 << false;
    }
    void slicedBodyDeclines() {
        QFETCH(QSize, size);
        QFETCH(double, ratio);
        QFETCH(bool, cacheOn);
        GlassCache::setEnabled(cacheOn);
        QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QVERIFY(!paintGlassSliced(painter, size, 22.0, Qt::white, Qt::black));
        painter.end();
        QCOMPARE(image.pixel(image.width() / 2, image.height() / 2), 0u);
        GlassCache::setEnabled(true);
    }

    // The highlight is drawn in front of the child, the fill behind it.
    void highlightIsInFrontOfTheChild() {
        const VTokens& tokens = VTokens::light();
        GlassScene scene = makeGlassScene(tokens, tokens.background, {240, 160});
        auto* child = new Backdrop(QColor(Qt::black));
        auto* surface = new GlassSurface(child, {.radius = 8}, scene.backdrop);
        surface->setGeometry(20, 20, 200, 120);
        surface->show();
        // A child added later still lies below the highlight.
        auto* late = new Backdrop(QColor(Qt::black));
        late->setParent(surface);
        late->setGeometry(0, 100, 200, 20);
        late->show();

        const QImage image = scene.scope->grab().toImage();
        QCOMPARE(image.pixelColor(120, 80), QColor(Qt::black));
        const QColor lit = composedOver(QColor(Qt::black), {whiteAt(0.26)});
        QVERIFY2(colourNear(image.pixelColor(120, 20), lit),
                 qPrintable(argbName(image.pixelColor(120, 20))));
        QVERIFY2(colourNear(image.pixelColor(120, 139), lit),
                 qPrintable(argbName(image.pixelColor(120, 139))));
    }

    // Without switch r the outline is the superellipse, and the fill follows it: every pixel
    // of a corner is as dark as the outline covers it (edge and highlight made invisible).
    void shapeIsTheSuperellipse() {
        VTokens tokens = VTokens::light();
        tokens.glassEdge = Qt::transparent;
        GlassScene scene = makeGlassScene(tokens, Qt::white, {400, 320});
        auto* surface = new GlassSurface(
            nullptr,
            {.radius = 60, .fill = QColor(Qt::black), .highlightTop = 0, .highlightBottom = 0},
            scene.backdrop);
        surface->setGeometry(50, 50, 300, 200);
        surface->show();
        QCOMPARE(surface->shape(), squircle(QRectF(0, 0, 300, 200), 60));
        const QImage corner = scene.scope->grab(QRect(50, 50, 90, 90)).toImage();
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 90; ++x) {
                const double darkness = 1.0 - corner.pixelColor(x, y).redF();
                QVERIFY2(std::abs(darkness - pixelCoverage(surface->shape(), x, y)) < 0.15,
                         qPrintable(QStringLiteral("%1, %2: %3").arg(x).arg(y).arg(darkness)));
            }
        }
    }

    void paddingPlacesTheChild() {
        GlassScene scene = makeGlassScene(VTokens::light(), Qt::white, {300, 200});
        auto* child = new QWidget;
        auto* surface =
            new GlassSurface(child, {.radius = 16, .padding = {10, 24, 6, 12}}, scene.backdrop);
        surface->setGeometry(0, 0, 200, 100);
        surface->show();
        QCOMPARE(child->geometry(), QRect(10, 24, 184, 64));
    }

    // VGlass is a plain surface: the given radius, no padding, no shadows, default highlight.
    void plainGlass() {
        auto* child = new QWidget;
        VGlass glass(20, child);
        QCOMPARE(glass.style(), (GlassStyle{.radius = 20}));
        QCOMPARE(glass.child(), child);
    }

    // A floating shadow lies outside the surface, mostly below it (offset 24 down), and
    // leaves the surface's own colour untouched.
    void shadowLiesOutsideAndBelow() {
        GlassScene scene = makeGlassScene(VTokens::light(), Qt::white, {400, 420});
        auto* surface = new GlassSurface(
            nullptr,
            {.radius = 26, .shadows = {floatingShadow()}, .highlightTop = 0, .highlightBottom = 0},
            scene.backdrop);
        surface->setGeometry(100, 100, 200, 150);
        surface->show();
        auto* plain = new GlassSurface(
            nullptr, {.radius = 26, .highlightTop = 0, .highlightBottom = 0}, scene.backdrop);
        plain->setGeometry(0, 300, 60, 60);
        plain->show();

        const QImage image = scene.scope->grab().toImage();
        const QColor below = image.pixelColor(200, 250 + 12);
        const QColor above = image.pixelColor(200, 100 - 12);
        const QColor white(Qt::white);
        QVERIFY2(lightness(below) < lightness(white) - 60, qPrintable(argbName(below)));
        QVERIFY2(lightness(above) > lightness(below) + 40, qPrintable(argbName(above)));
        // Beyond the blur's reach: the backdrop as it is.
        QCOMPARE(image.pixelColor(5, 5), white);
        // Inside, the same colour as a surface without shadow.
        QVERIFY(colourNear(image.pixelColor(200, 175), image.pixelColor(30, 330), 1));
    }

    // A shadow's corner radius is the surface's plus its spread, and never below 0: seen on
    // hard shadows (no blur) that reach out below their surfaces.
    void shadowCornerFollowsTheSpread() {
        GlassScene scene = makeGlassScene(VTokens::light(), Qt::white, {600, 400});
        const auto hardShadow = [](double dy, double spread) {
            return BoxShadow{QColor(Qt::black), QPointF(0, dy), 0, spread};
        };
        // Radius 26, spread -12: corner radius 14. The shadow's bottom-left vertex is at
        // (112, 278); a point 6.5 px in along the diagonal is inside a corner of 14, outside
        // one of 26.
        auto* fourteen = new GlassSurface(nullptr, {.radius = 26, .shadows = {hardShadow(40, -12)}},
                                          scene.backdrop);
        fourteen->setGeometry(100, 100, 200, 150);
        // Spread -40 is more than the radius: square corners. Bottom-left vertex (390, 270).
        auto* square = new GlassSurface(nullptr, {.radius = 26, .shadows = {hardShadow(60, -40)}},
                                        scene.backdrop);
        square->setGeometry(350, 100, 200, 150);
        fourteen->show();
        square->show();

        const QImage image = scene.scope->grab().toImage();
        const QColor black(Qt::black);
        QVERIFY2(colourNear(image.pixelColor(118, 271), black, 8),
                 qPrintable(argbName(image.pixelColor(118, 271))));
        QVERIFY2(colourNear(image.pixelColor(390, 269), black, 8),
                 qPrintable(argbName(image.pixelColor(390, 269))));
        // Just outside each vertex: the backdrop.
        QVERIFY(colourNear(image.pixelColor(113, 277), QColor(Qt::white), 8));
        QCOMPARE(image.pixelColor(389, 270), QColor(Qt::white));
    }

    // The same size, radius and shadows render once for any number of surfaces and paints;
    // another size or colour renders again; with the cache off every paint renders.
    void shadowImagesAreCached() {
        GlassScene scene = makeGlassScene(VTokens::light(), Qt::white, {600, 400});
        const GlassStyle style{.radius = 24, .shadows = {floatingShadow()}};
        auto* first = new GlassSurface(nullptr, style, scene.backdrop);
        auto* second = new GlassSurface(nullptr, style, scene.backdrop);
        first->setGeometry(40, 40, 200, 120);
        second->setGeometry(300, 40, 200, 120);
        first->show();
        second->show();
        scene.scope->grab();
        scene.scope->grab();
        QCOMPARE(GlassCache::stats().shadowRenders, 1);
        QCOMPARE(GlassCache::count(GlassCache::Kind::Shadow), 1);

        second->resize(220, 120);
        scene.scope->grab();
        QCOMPARE(GlassCache::stats().shadowRenders, 2);

        GlassStyle red = style;
        red.shadows[0].color = QColor(255, 0, 0, 64);
        first->setStyle(red);
        scene.scope->grab();
        QCOMPARE(GlassCache::stats().shadowRenders, 3);
        first->setStyle(style);  // back to a size and colour already drawn
        scene.scope->grab();
        QCOMPARE(GlassCache::stats().shadowRenders, 3);

        GlassCache::setEnabled(false);
        scene.scope->grab();
        scene.scope->grab();
        QCOMPARE(GlassCache::stats().shadowRenders, 3 + 4);
    }

    void shadowCacheIsBounded() {
        GlassScene scene = makeGlassScene(VTokens::light(), Qt::white, {1200, 900});
        auto* surface = new GlassSurface(nullptr, {.radius = 24, .shadows = {floatingShadow()}},
                                         scene.backdrop);
        surface->show();
        // Twenty sizes, each image larger than its surface (600 × 500 × 4 bytes): more than
        // the limit holds, so the oldest go.
        for (int step = 0; step < 20; ++step) {
            surface->setGeometry(100, 100, 600 + step, 500);
            scene.scope->grab();
        }
        QCOMPARE(GlassCache::stats().shadowRenders, 20);
        const qsizetype kept = GlassCache::count(GlassCache::Kind::Shadow);
        QVERIFY(kept >= 1 && kept < 20);
        QVERIFY2(kept * 600 * 500 * 4 <= GlassCache::limitBytes(GlassCache::Kind::Shadow),
                 qPrintable(QString::number(kept)));
    }

    // The shadow goes where its surface goes: moved, hidden, shown, restyled, reparented
    // and deleted.
    void shadowFollowsItsSurface() {
        GlassScene scene = makeGlassScene(VTokens::light(), Qt::white, {700, 400});
        auto* surface = new GlassSurface(nullptr, {.radius = 20, .shadows = {floatingShadow()}},
                                         scene.backdrop);
        surface->setGeometry(40, 40, 200, 120);
        surface->show();
        const auto shadowBelow = [&](QPoint surfaceAt) {
            const QImage image = scene.scope->grab().toImage();
            return lightness(image.pixelColor(surfaceAt + QPoint(100, 132))) < 3 * 255 - 60;
        };
        QVERIFY(shadowBelow({40, 40}));

        surface->move(400, 100);
        QVERIFY(shadowBelow({400, 100}));
        QVERIFY(!shadowBelow({40, 40}));
        surface->hide();
        QVERIFY(!shadowBelow({400, 100}));
        surface->show();
        QVERIFY(shadowBelow({400, 100}));

        // Into another parent, placed at the same spot of the window.
        auto* panel = new QWidget(scene.backdrop);
        panel->setGeometry(300, 0, 400, 400);
        panel->show();
        surface->setParent(panel);
        surface->move(100, 100);
        surface->show();
        QVERIFY(shadowBelow({400, 100}));

        surface->setStyle({.radius = 20});
        QVERIFY(!shadowBelow({400, 100}));
        surface->setStyle({.radius = 20, .shadows = {floatingShadow()}});
        QVERIFY(shadowBelow({400, 100}));
        delete surface;
        QVERIFY(!shadowBelow({400, 100}));
        QCOMPARE(panel->children().size(), 0);
    }

    // A floating surface holding another widget with shadows (an avatar in a dialog): both
    // shadows are drawn, each around its own widget.
    void shadowsNest() {
        GlassScene scene = makeGlassScene(VTokens::light(), Qt::white, {500, 400});
        auto* holder = new QWidget;
        const BoxShadow hard{QColor(Qt::black), QPointF(0, 10), 0, 0};
        auto* inner = new GlassSurface(
            nullptr, {.radius = 10, .fill = QColor(Qt::white), .shadows = {hard}}, holder);
        inner->setGeometry(40, 40, 60, 40);
        auto* outer = new GlassSurface(
            holder, {.radius = 26, .fill = QColor(Qt::white), .shadows = {floatingShadow()}},
            scene.backdrop);
        outer->setGeometry(100, 60, 300, 200);
        outer->show();
        const QImage image = scene.scope->grab().toImage();
        QVERIFY(lightness(image.pixelColor(250, 260 + 12)) < 3 * 255 - 60);
        QCOMPARE(image.pixelColor(100 + 70, 60 + 80 + 5), QColor(Qt::black));
        QCOMPARE(GlassCache::stats().shadowRenders, 2);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestGlass)
#include "tst_glass.moc"
