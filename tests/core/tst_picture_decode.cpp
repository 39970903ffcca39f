// The bounded decoding of pictures from outside: the kind told by the content, vector drawings
// refused or judged by what they would cost to draw, sizes checked before decoding, the scaled
// and cropped reads, and a decode stopped by its cancel flag or its time.

#include "core/picture_decode.h"
#include "hostile_pictures.h"
#include "suite_main.h"

#include <QBuffer>
#include <QTest>

#include <limits>

using namespace vellutara;
using test::heavyDrawing;
using test::plainPng;

Q_DECLARE_METATYPE(PictureRefusal)
Q_DECLARE_METATYPE(PictureLimits)

namespace {

QByteArray svgDocument(const QByteArray& body, const QByteArray& size = "width='40' height='40'") {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " +
           size + ">" + body + "</svg>";
}

// Ten <use>s of the level below at each of `levels` levels over one rectangle: 10^levels
// rectangles drawn from a few hundred bytes.
QByteArray nestedUseLevels(int levels) {
    QByteArray defs = "<g id='l0'><rect width='4' height='4'/></g>";
    for (int level = 1; level <= levels; ++level) {
        defs += "<g id='l" + QByteArray::number(level) + "'>";
        for (int copy = 0; copy < 10; ++copy)
            defs += "<use xlink:href='#l" + QByteArray::number(level - 1) + "'/>";
        defs += "</g>";
    }
    return svgDocument("<defs>" + defs + "</defs><use href='#l" + QByteArray::number(levels) +
                       "'/>");
}

QByteArray encodedJpeg(QSize size, QColor colour = QColor(30, 90, 160)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

class TestPictureDecode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What a drawing draws, counted without drawing it (its elements, and what each <use>
    // repeats once more, a use of itself included); -1: refused uncounted.
    void drawnElements_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<qint64>("counted");
        QTest::newRow("three shapes") << svgDocument("<rect/><g><circle/></g>") << qint64(4);
        QTest::newRow("a use repeats what it names")
            << svgDocument("<g id='a'><rect/><rect/></g><use href='#a'/><use xlink:href='#a'/>")
            << qint64(6 + 2 * 3);
        QTest::newRow("uses nested 4 deep") << nestedUseLevels(4) << qint64(-1);
        QTest::newRow("a use of itself stops")
            << svgDocument("<g id='a'><use href='#a'/></g>") << qint64(3 + 2);
        QTest::newRow("a use of nothing") << svgDocument("<use href='#none'/>") << qint64(2);
        QTest::newRow("a picture inside")
            << svgDocument("<image href='/etc/passwd'/>") << qint64(-1);
        QTest::newRow("not well formed") << QByteArray("<svg><rect></svg>") << qint64(-1);
        QTest::newRow("nested 300 deep")
            << svgDocument(QByteArray("<g>").repeated(300) + QByteArray("</g>").repeated(300))
            << qint64(-1);
        QTest::newRow("the heavy drawing") << heavyDrawing() << qint64(-1);
    }
    void drawnElements() {
        QFETCH(QByteArray, document);
        QFETCH(qint64, counted);
        QCOMPARE(svgDrawnElements(document, 1000).value_or(-1), counted);
    }

    // Each input and limit, and what comes out: the picture's size, or why there is none.
    void decode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PictureLimits>("limits");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<PictureRefusal>("refusal");
        const PictureLimits viewer;
        PictureLimits logo{.fitWithin = QSize(200, 50), .allowVector = true};
        PictureLimits thumbnail{.maxSide = 2048, .fitWithin = QSize(40, 40), .cropSquare = true};
        const QByteArray small =
            svgDocument("<rect width='40' height='40' fill='red'/>", "width='400' height='100'");
        QTest::newRow("photo") << plainPng({300, 200}, Qt::blue) << viewer << QSize(300, 200)
                               << PictureRefusal::none;
        QTest::newRow("jpeg fitted on read")
            << encodedJpeg({1600, 1200}) << logo << QSize(66, 50) << PictureRefusal::none;
        QTest::newRow("thumbnail cropped square")
            << plainPng({120, 60}, Qt::blue) << thumbnail << QSize(40, 40) << PictureRefusal::none;
        QTest::newRow("thumbnail side past the limit")
            << plainPng({2049, 8}, Qt::blue) << thumbnail << QSize() << PictureRefusal::tooLarge;
        QTest::newRow("drawing where a photo is expected")
            << small << viewer << QSize() << PictureRefusal::vector;
        QTest::newRow("drawing as a logo, fitted")
            << small << logo << QSize(200, 50) << PictureRefusal::none;
        // Drawn small, a drawing costs little however many its strokes; at its own size the
        // same strokes would take a minute.
        QTest::newRow("heavy drawing at a logo's size")
            << heavyDrawing() << logo << QSize(66, 50) << PictureRefusal::none;
        QTest::newRow("heavy drawing at its own size")
            << heavyDrawing() << PictureLimits{.allowVector = true} << QSize()
            << PictureRefusal::tooComplex;
        QTest::newRow("uses nested 6 deep as a logo")
            << nestedUseLevels(6) << logo << QSize() << PictureRefusal::tooComplex;
        QTest::newRow("compressed drawing") << QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8)
                                            << logo << QSize() << PictureRefusal::vector;
        QTest::newRow("claims 100 000 x 100 000")
            << test::pngClaiming({100000, 100000}) << viewer << QSize() << PictureRefusal::tooLarge;
        QTest::newRow("claims 100 000 x 100 000, fitted")
            << test::pngClaiming({100000, 100000}) << logo << QSize() << PictureRefusal::tooLarge;
        QTest::newRow("a format no place of the App shows")
            << QByteArray("/* XPM */\nstatic char* x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};")
            << viewer << QSize() << PictureRefusal::unreadable;
        QTest::newRow("cut short") << plainPng({1200, 800}, Qt::blue).first(60) << viewer << QSize()
                                   << PictureRefusal::unreadable;
        QTest::newRow("nothing") << QByteArray() << viewer << QSize() << PictureRefusal::unreadable;
    }
    void decode() {
        QFETCH(QByteArray, bytes);
        QFETCH(PictureLimits, limits);
        QFETCH(QSize, size);
        QFETCH(PictureRefusal, refusal);
        const DecodedPicture decoded = decodePicture(bytes, limits);
        QCOMPARE(decoded.refusal, refusal);
        QCOMPARE(decoded.image.isNull() ? QSize() : decoded.image.size(), size);
    }

    // A decode whose flag is set, or whose time is up, gives nothing and is counted as
    // abandoned; the same bytes decode without either.
    void stopped_data() {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<PictureRefusal>("refusal");
        QTest::newRow("cancelled") << true << 5000 << PictureRefusal::cancelled;
        QTest::newRow("out of time") << false << 0 << PictureRefusal::tooSlow;
        QTest::newRow("neither") << false << 5000 << PictureRefusal::none;
    }
    void stopped() {
        QFETCH(bool, cancelled);
        QFETCH(int, timeoutMs);
        QFETCH(PictureRefusal, refusal);
        const std::atomic_bool cancel(cancelled);
        const int before = abandonedPictureDecodes();
        const DecodedPicture decoded =
            decodePicture(encodedJpeg({800, 600}), {.timeoutMs = timeoutMs}, &cancel);
        QCOMPARE(decoded.refusal, refusal);
        QCOMPARE(decoded.image.isNull(), refusal != PictureRefusal::none);
        QCOMPARE(abandonedPictureDecodes() - before, refusal == PictureRefusal::none ? 0 : 1);
    }

    // A progressive JPEG's scans are kept as far as the work allowed, the first always; a
    // baseline JPEG has one, and other bytes none.
    void jpegScansCut_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("maxBlocks");
        QTest::addColumn<int>("extraScans");
        QTest::addColumn<int>("kept");
        // 512 × 512 blocks a scan.
        const qint64 scan = 512 * 512;
        QTest::newRow("empty scans past the work allowed")
            << test::progressiveJpegWithEmptyScans(4096, 300) << 30 * scan << 300 << 30;
        QTest::newRow("within the work allowed")
            << test::progressiveJpegWithEmptyScans(4096, 10) << 30 * scan << 10 << -1;
        QTest::newRow("less allowed than one scan")
            << test::progressiveJpegWithEmptyScans(4096, 10) << qint64(1) << 10 << 1;
        QTest::newRow("baseline") << encodedJpeg({800, 600}) << qint64(1) << 0 << 1;
        QTest::newRow("not a JPEG") << plainPng({30, 20}, Qt::blue) << qint64(1) << -1 << 0;
    }
    void jpegScansCut() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, maxBlocks);
        QFETCH(int, extraScans);
        QFETCH(int, kept);
        const int written = trimPicture(test::progressiveJpegWithEmptyScans(64, 0), 1).scans;
        const PictureTrim trim = trimPicture(bytes, maxBlocks);
        // A baseline JPEG has one scan; the writer's progressive ones have `written`.
        const int scans = extraScans < 0 ? 0 : extraScans == 0 ? 1 : written + extraScans;
        QCOMPARE(trim.scans, scans);
        QCOMPARE(trim.keptScans, kept < 0 ? scans : kept);
        QCOMPARE(trim.bytes.isEmpty(), trim.keptScans == trim.scans);
        if (!trim.bytes.isEmpty()) {
            // What is kept reads as a JPEG of the scans kept, ended where the decoder stops.
            QVERIFY(trim.bytes.endsWith("\xFF\xD9"));
            QCOMPARE(trimPicture(trim.bytes, std::numeric_limits<qint64>::max()).scans,
                     trim.keptScans);
        }
    }

    // Texts the App never shows, which Qt's decoders keep at a cost growing far past their
    // bytes (a hundred packed PNG texts of 8 MB took minutes and gigabytes, libjpeg adds each
    // comment at the end of a list it walks), are left out before decoding, and the picture
    // decodes.
    void textsLeftOut_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<QColor>("colour");
        const QColor red(220, 30, 30);
        QTest::newRow("PNG, 100 packed texts of 1 MB each")
            << test::pngWithPackedTexts(plainPng({16, 16}, red), 100, 1 << 20) << 100 << red;
        QTest::newRow("PNG without texts") << plainPng({16, 16}, red) << 0 << red;
        QTest::newRow("JPEG, 100 000 empty comments")
            << test::jpegWithComments(encodedJpeg({16, 16}, red), 100000) << 100000 + 1 - 32 << red;
        QTest::newRow("JPEG, a few comments")
            << test::jpegWithComments(encodedJpeg({16, 16}, red), 8) << 0 << red;
    }
    void textsLeftOut() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, dropped);
        QFETCH(QColor, colour);
        const PictureTrim trim = trimPicture(bytes, PictureLimits().maxScanBlocks);
        QCOMPARE(trim.droppedTexts, dropped);
        QCOMPARE(trim.bytes.isEmpty(), dropped == 0);
        const DecodedPicture decoded = decodePicture(bytes, {});
        QCOMPARE(decoded.refusal, PictureRefusal::none);
        const QColor centre = decoded.image.pixelColor(8, 8);
        QVERIFY2(std::abs(centre.red() - colour.red()) < 8 &&
                     std::abs(centre.green() - colour.green()) < 8,
                 qPrintable(centre.name()));
    }

    // Thousands of empty scans over a large progressive picture, some 300 kB that would take
    // a decoder seconds per thousand, show as the picture their first scans draw, within the
    // time a viewer gives; with every scan decoded the same bytes run out of that time.
    void progressiveJpegOfEmptyScansShown() {
        const QByteArray bytes = test::progressiveJpegWithEmptyScans(4096, 6000, 90);
        const DecodedPicture decoded = decodePicture(bytes, {.fitWithin = QSize(700, 700)});
        QCOMPARE(decoded.refusal, PictureRefusal::none);
        QCOMPARE(decoded.image.size(), QSize(700, 700));
        QVERIFY2(std::abs(qGray(decoded.image.pixel(350, 350)) - 90) <= 2,
                 qPrintable(QString::number(qGray(decoded.image.pixel(350, 350)))));
        const DecodedPicture whole = decodePicture(
            bytes, {.fitWithin = QSize(700, 700), .timeoutMs = 200, .maxScanBlocks = 1LL << 50});
        QCOMPARE(whole.refusal, PictureRefusal::tooSlow);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestPictureDecode)
#include "tst_picture_decode.moc"
