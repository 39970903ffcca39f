/*
 * Checks that a box shadow painted from a mask cut into nine pieces looks the same as one painted
 * from the whole mask, and that cutting saves memory. Each row is painted twice through _painted,
 * with one ShadowCache per way of keeping masks, and the two images are compared channel by
 * channel. The byte counts of the caches then tell whether the mask was really cut.
 */
#include "core/box_shadow.h"
#include "suite_main.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace vellutara;

// Lets BoxShadow be a column of the data table below; the macro has to stand outside any
// namespace, hence the qualified name.
Q_DECLARE_METATYPE(vellutara::BoxShadow)

namespace {

QImage _painted(const QSize& size, double ratio, const QPointF& shift, const QRectF& rect,
                double radius, const BoxShadow& shadow, ShadowCorners corners, ShadowCache& cache) {
    // The image holds size * ratio real pixels, and with the ratio set on it the painter goes on
    // working in logical units: 660 by 460 at ratio 2 becomes 1320 by 920.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents, which would spoil the comparison wherever the shadow
    // does not reach.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(shift);
    paintBoxShadow(painter, rect, radius, shadow, corners, cache);
    return image;
}

}  // namespace

class TestBoxShadow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void slicedMasksPaintTheWholeOnes_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("radius");
        QTest::addColumn<BoxShadow>("shadow");
        QTest::addColumn<bool>("squircle");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<bool>("cut");

        const QColor ink = QColor::fromRgba(0x29000000);
        QTest::newRow("pdf page") << QRectF(14, 20, 772, 1092) << 0.0
                                  << BoxShadow{ink, QPointF(0, 2), 10, 0} << false << 1.0
                                  << QPointF() << true;
        // With the shift the left edge falls on 30.5 + 3.5 = 34 and the top on 17.25 + 0.25 =
        // 17.5, so one axis meets the pixel grid and the other does not.
        QTest::newRow("card between pixels")
            << QRectF(30.5, 17.25, 600.5, 400.75) << 24.0
            << BoxShadow{QColor(15, 23, 42, 60), QPointF(0, 24), 48, -12} << true << 1.0
            << QPointF(3.5, 0.25) << true;
        QTest::newRow("dialog at twice the pixels")
            << QRectF(40, 40, 500, 300) << 16.0
            << BoxShadow{QColor(0, 0, 0, 90), QPointF(0, 8), 30, 0} << true << 2.0
            << QPointF(0.75, 1.5) << true;
        // The height is twice the radius, so the sides have no straight part and only the width
        // can be shortened.
        QTest::newRow("pill, cut across only")
            << QRectF(20, 20, 400, 36) << 18.0 << BoxShadow{ink, QPointF(0, 3), 12, 0} << false
            << 1.0 << QPointF() << true;
        QTest::newRow("button, too small to cut")
            << QRectF(20, 20, 90, 36) << 18.0 << BoxShadow{ink, QPointF(0, 3), 12, 0} << false
            << 1.0 << QPointF() << false;
    }

    // A long shape's shadow is blurred for the shape with its straight sides shortened and drawn
    // in nine pieces: the pixels of the whole mask (to a step in 255), at any position and pixel
    // ratio, for a fraction of the memory.
    void slicedMasksPaintTheWholeOnes() {
        QFETCH(QRectF, rect);
        QFETCH(double, radius);
        QFETCH(BoxShadow, shadow);
        QFETCH(bool, squircle);
        QFETCH(double, ratio);
        QFETCH(QPointF, shift);
        QFETCH(bool, cut);
        const ShadowCorners corners = squircle ? ShadowCorners::Squircle : ShadowCorners::Round;
        const QSize size(int(std::ceil(rect.right())) + 120, int(std::ceil(rect.bottom())) + 120);

        // Separate caches keep the second painting from reusing the first one's mask, and make
        // each bytes() the cost of a single shadow.
        ShadowCache sliced(4);
        ShadowCache whole(4, ShadowCache::kSharedBytes, ShadowCache::Masks::Whole);
        const QImage fromPieces =
            _painted(size, ratio, shift, rect, radius, shadow, corners, sliced);
        const QImage fromWhole = _painted(size, ratio, shift, rect, radius, shadow, corners, whole);

        // Qt rounds the stretched pieces' alpha its own way: a step of 255 at most.
        int furthest = 0;
        for (int y = 0; y < fromWhole.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(fromPieces.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(fromWhole.constScanLine(y));
            for (int x = 0; x < fromWhole.width(); ++x) {
                furthest = std::max({furthest, std::abs(qAlpha(a[x]) - qAlpha(b[x])),
                                     std::abs(qRed(a[x]) - qRed(b[x])),
                                     std::abs(qGreen(a[x]) - qGreen(b[x])),
                                     std::abs(qBlue(a[x]) - qBlue(b[x]))});
            }
        }
        QVERIFY2(furthest <= 1, qPrintable(QString::number(furthest)));
        // Two blank images would match perfectly, so a pixel 6 units below the shape must carry
        // some shadow.
        QVERIFY(qAlpha(fromWhole.pixel(fromWhole.width() / 2, int((rect.bottom() + 6) * ratio))) >
                0);
        // A cut mask has to take less than half the bytes; a shape too small to cut must cost
        // exactly as much as the whole mask.
        if (cut)
            QVERIFY2(sliced.bytes() * 2 < whole.bytes(),
                     qPrintable(QStringLiteral("%1 / %2").arg(sliced.bytes()).arg(whole.bytes())));
        else
            QCOMPARE(sliced.bytes(), whole.bytes());
    }
};

VELLUTARA_TEST_MAIN(TestBoxShadow)
#include "tst_box_shadow.moc"
