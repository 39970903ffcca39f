/*
 * Blurs small synthetic images with gaussianBlur and checks the pixels against figures worked out
 * from the Gaussian curve. A step measures the width of the blur, a square in the middle the mass
 * it keeps, and flat images the two edge modes; premultiplied colour and a sigma of zero follow.
 * The helpers read one byte per pixel, so they suit Alpha8 images, while the colour cases go
 * through QImage::pixel.
 */
#include "core/image_blur.h"
#include "suite_main.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using vellutara::BlurEdges;
using vellutara::gaussianBlur;

namespace {

// Where a falling profile crosses `level` (0..255), between samples.
double crossing(const QImage& image, int row, double level) {
    // The first pair of samples that straddles the level is interpolated linearly. Samples 255 at
    // x 399 and 0 at x 400 cross 127.5 at 399 + 127.5 / 255 = 399.5. The divisor cannot be zero,
    // since a >= level > b.
    const uchar* line = image.constScanLine(row);
    for (int x = 1; x < image.width(); ++x) {
        const double a = line[x - 1];
        const double b = line[x];
        if (a >= level && b < level)
            return (x - 1) + (a - level) / (a - b);
    }
    return -1.0;
}

qint64 alphaSum(const QImage& image) {
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        // Stops at the width, because a scan line may carry padding bytes after it.
        for (int x = 0; x < image.width(); ++x) sum += line[x];
    }
    return sum;
}

}  // namespace

class TestImageBlur : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A blurred step falls from 84.13% to 15.87% over two sigmas, around the step, for the
    // exact kernel (narrow) and the three boxes (wide) alike.
    void stepSpreadsOverTwoSigmas_data() {
        QTest::addColumn<double>("sigma");
        for (const double sigma : {1.5, 2.5, 6.0, 30.0, 60.0})
            QTest::addRow("sigma %g", sigma) << sigma;
    }
    void stepSpreadsOverTwoSigmas() {
        QFETCH(double, sigma);
        QImage image(800, 4, QImage::Format_Alpha8);
        image.fill(0);
        for (int y = 0; y < image.height(); ++y) std::fill_n(image.scanLine(y), 400, uchar(255));
        gaussianBlur(image, sigma, BlurEdges::Clamp);

        const double high = crossing(image, 2, 255 * 0.8413);
        const double middle = crossing(image, 2, 255 * 0.5);
        const double low = crossing(image, 2, 255 * 0.1587);
        // Allows 8% of the spread plus half a pixel: 0.74 around 3 for sigma 1.5, 10.1 around 120
        // for sigma 60.
        QVERIFY2(std::abs((low - high) - 2 * sigma) <= 0.08 * 2 * sigma + 0.5,
                 qPrintable(QString::number(low - high)));
        // The step lies between samples 399 and 400, so its middle must stay at 399.5.
        QVERIFY2(std::abs(middle - 399.5) <= 0.75, qPrintable(QString::number(middle)));
        // Rows are blurred alike (the vertical pass of a uniform column changes nothing).
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(image.constScanLine(0)), 800),
                 QByteArray(reinterpret_cast<const char*>(image.constScanLine(3)), 800));
    }

    void contentAwayFromTheEdgesKeepsItsMass() {
        QImage image(240, 240, QImage::Format_Alpha8);
        image.fill(0);
        // The square sums to 40 * 40 * 200 = 320000 and may drift by 3200. It lies 100 pixels from
        // the borders, over eight sigmas, so almost nothing can fall off the image.
        for (int y = 100; y < 140; ++y) std::fill_n(image.scanLine(y) + 100, 40, uchar(200));
        const qint64 before = alphaSum(image);
        gaussianBlur(image, 12.0, BlurEdges::Transparent);
        QVERIFY(std::abs(alphaSum(image) - before) <= before / 100);
        QVERIFY(image.constScanLine(120)[120] < 200);  // it did spread
        QVERIFY(image.constScanLine(120)[85] > 10);
    }

    // Clamped, a uniform image stays uniform; transparent, its border fades to half and its
    // corners to a quarter.
    void edgeRules() {
        // QImage::fill and pixel use the stored value in this format, so the colour is
        // premultiplied here and compares directly.
        const QRgb color = qPremultiply(qRgba(40, 80, 160, 200));
        QImage clamped(60, 40, QImage::Format_ARGB32_Premultiplied);
        clamped.fill(color);
        QImage faded = clamped;
        gaussianBlur(clamped, 5.0, BlurEdges::Clamp);
        gaussianBlur(faded, 5.0, BlurEdges::Transparent);
        for (const QPoint point : {QPoint(0, 0), QPoint(30, 0), QPoint(59, 39), QPoint(30, 20)})
            QCOMPARE(clamped.pixel(point), color);
        QCOMPARE(faded.pixel(30, 20), color);
        // A border pixel's centre lies half a pixel inside, 0.1 sigma, so it keeps 54% of its
        // alpha: 108 here, and 58 in the corner where both directions fade.
        QVERIFY2(std::abs(qAlpha(faded.pixel(30, 0)) - 200 * 0.54) <= 8,
                 qPrintable(QString::number(qAlpha(faded.pixel(30, 0)))));
        QVERIFY(std::abs(qAlpha(faded.pixel(0, 0)) - 200 * 0.54 * 0.54) <= 8);
    }

    // Channels are blurred apart, yet every pixel stays valid premultiplied colour.
    void resultStaysPremultiplied() {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        QRandomGenerator random(7);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const int alpha = int(random.bounded(256));
                image.setPixel(
                    x, y,
                    qPremultiply(qRgba(int(random.bounded(256)), int(random.bounded(256)),
                                       int(random.bounded(256)), alpha)));
            }
        }
        gaussianBlur(image, 3.0, BlurEdges::Transparent);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const QRgb pixel = image.pixel(x, y);
                QVERIFY(qRed(pixel) <= qAlpha(pixel) && qGreen(pixel) <= qAlpha(pixel) &&
                        qBlue(pixel) <= qAlpha(pixel));
            }
        }
    }

    void zeroSigmaChangesNothing() {
        QImage image(8, 8, QImage::Format_Alpha8);
        image.fill(0);
        // A lone opaque pixel would show the slightest spread.
        image.scanLine(4)[4] = 255;
        const QImage before = image;
        gaussianBlur(image, 0.0, BlurEdges::Transparent);
        QCOMPARE(image, before);
    }
};

VELLUTARA_TEST_MAIN(TestImageBlur)
#include "tst_image_blur.moc"
