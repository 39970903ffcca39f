#include "controls/brand_icon_tile.h"
#include "core/theme.h"
#include "shots.h"
#include "suite_main.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace vellutara;

namespace {

// A logo three times wider than tall in three bands: covering a circle shows only the middle.
QImage bandedLogo() {
    QImage logo(90, 30, QImage::Format_ARGB32);
    QPainter painter(&logo);
    painter.fillRect(0, 0, 30, 30, Qt::blue);
    painter.fillRect(30, 0, 30, 30, Qt::red);
    painter.fillRect(60, 0, 30, 30, Qt::green);
    return logo;
}

// The tile alone on a transparent image, without a window background behind it.
QImage render(BrandIconTile& tile) {
    QImage image(tile.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    tile.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool sameRgba(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QString hexArgb(const QColor& colour) {
    return colour.name(QColor::HexArgb);
}

class TestBrandIconTile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Corners of 0.32 × S, a circle of 0.7 × S in the middle, the logo inside its 2-pixel
    // ring, in a widget of S rounded up.
    void geometryFollowsTheSize_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("circle");
        QTest::addColumn<int>("side");
        QTest::newRow("16") << 16.0 << 5.12 << 11.2 << 16;
        QTest::newRow("31.5") << 31.5 << 10.08 << 22.05 << 32;
        QTest::newRow("32") << 32.0 << 10.24 << 22.4 << 32;
        QTest::newRow("46, the update overlay") << 46.0 << 14.72 << 32.2 << 46;
        QTest::newRow("64") << 64.0 << 20.48 << 44.8 << 64;
        QTest::newRow("128") << 128.0 << 40.96 << 89.6 << 128;
    }
    void geometryFollowsTheSize() {
        QFETCH(double, size);
        QFETCH(double, radius);
        QFETCH(double, circle);
        QFETCH(int, side);
        const BrandIconTile::Geometry g = BrandIconTile::geometryFor(size);
        QCOMPARE(g.tile, QRectF(0, 0, size, size));
        QCOMPARE(g.cornerRadius, radius);
        QCOMPARE(g.circle.width(), circle);
        QCOMPARE(g.circle.height(), circle);
        QCOMPARE(g.circle.center(), QPointF(size / 2, size / 2));
        QCOMPARE(g.logo.width(), circle - 4);
        QCOMPARE(g.logo.center(), g.circle.center());

        BrandIconTile tile(16);
        tile.setTileSize(size);
        QCOMPARE(tile.size(), QSize(side, side));
        QCOMPARE(tile.sizeHint(), QSize(side, side));
        QCOMPARE(tile.tileSize(), size);
    }

    // The white tile with its dark hairline and round corners; the logo covers the circle,
    // cut from its middle and clipped round.
    void drawsTheTileAndTheLogo() {
        BrandIconTile tile(64);
        tile.setLogo(bandedLogo());
        const QImage image = render(tile);
        const QColor white(255, 255, 255);
        const QColor hairline(51, 51, 51);  // 0xCC000000 over the white tile
        const QList<QPair<QPoint, QColor>> expected{
            {{0, 0}, QColor(0, 0, 0, 0)},  // outside the round corner
            {{32, 0}, hairline},
            {{0, 32}, hairline},
            {{63, 32}, hairline},
            {{32, 3}, white},
            {{32, 32}, QColor(Qt::red)},
            {{13, 32}, QColor(Qt::red)},  // the middle band reaches across the circle
            {{50, 32}, QColor(Qt::red)},
            {{16, 16}, white},  // in the logo's square, outside its circle
            {{12, 12}, white},
        };
        for (const auto& [point, colour] : expected) {
            QVERIFY2(sameRgba(image.pixelColor(point), colour),
                     qPrintable(QStringLiteral("(%1, %2) is %3")
                                    .arg(point.x())
                                    .arg(point.y())
                                    .arg(hexArgb(image.pixelColor(point)))));
        }
        // Only the middle band: neither blue nor green anywhere.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const bool outerBand =
                    pixel.blue() - pixel.red() > 60 || pixel.green() - pixel.red() > 60;
                QVERIFY2(
                    !outerBand,
                    qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(hexArgb(pixel))));
            }
        }
    }

    void screenReadersReadTheName() {
        BrandIconTile tile(40);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&tile);
        QCOMPARE(face->role(), QAccessible::Graphic);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Vellutara"));
    }

    // Tiles of 16, 32, 64 and 128 on both themes' page colours, as bundled and with a stand-in
    // logo in the slot; saved for a look when VELLUTARA_SHOTS names a folder.
    void tilesForALook() {
        const QList<double> sizes{16, 32, 64, 128};
        const QList<VTokens> themes{VTokens::light(), VTokens::darkTokens()};
        QImage sheet(4 * 148, 4 * 148, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&sheet);
        for (int line = 0; line < 4; ++line) {
            const VTokens& tokens = themes[line / 2];
            painter.fillRect(QRect(0, line * 148, sheet.width(), 148), tokens.background);
            for (int column = 0; column < sizes.size(); ++column) {
                BrandIconTile tile(sizes[column]);
                if (line % 2)
                    tile.setLogo(bandedLogo());
                const QImage image = render(tile);
                const QPoint middle(image.width() / 2, image.height() / 2);
                if (line % 2) {
                    QCOMPARE(image.pixelColor(middle), QColor(Qt::red));
                } else {
                    // The bundled logo fills the slot: the white tile does not show through.
                    QVERIFY(image.pixelColor(middle) != QColor(Qt::white));
                }
                const QPoint at(column * 148 + (148 - image.width()) / 2,
                                line * 148 + (148 - image.height()) / 2);
                painter.drawImage(at, image);
            }
        }
        painter.end();
        QVERIFY(test::saveShot(sheet, QStringLiteral("brand_icon_tile.png")));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestBrandIconTile)
#include "tst_brand_icon_tile.moc"
