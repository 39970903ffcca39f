/*
 * Paints a scanned invoice in memory, encodes it as JPEG and puts those bytes through a real zoom
 * viewer in a shown window, once per theme. The encoded page goes to a small board that fixes the
 * window size and margins, and the pixel and position checks rely on those numbers. The test grabs
 * the window at fit, sends clicks and a drag through the window, then grabs it again. Animation
 * runs on a manual clock shared by the whole process, so the test has to advance it before the
 * second grab.
 */
#include "controls/fixed_colours.h"
#include "controls/hoverable.h"
#include "controls/v_icon_button.h"
#include "controls/zoom_controls.h"
#include "controls/zoom_image.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "pixel_colours.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::colourDistance;

namespace {

// An A4 page scanned at 150 dpi (1240 × 1754): an invoice on slightly warm paper, as JPEG.
QByteArray scannedInvoice() {
    QImage page(1240, 1754, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the paper colour has to cover it before anything
    // is drawn.
    page.fill(QColor(247, 245, 239));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(38, 38, 44);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(44);
    font.setWeight(QFont::Bold);
    // The painter keeps its own copy of the font, so every later change to font needs another
    // setFont before it shows.
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QPoint(110, 180), QStringLiteral("EDILNOVA S.R.L."));
    font.setPixelSize(22);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.drawText(QPoint(110, 224), QStringLiteral("Via dei Cantieri 14 · 20100 Milano"));
    painter.drawText(QPoint(110, 256), QStringLiteral("P. IVA 01234567890"));
    font.setPixelSize(30);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.drawText(QPoint(760, 180), QStringLiteral("Fattura n. 128/2024"));
    font.setPixelSize(22);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.drawText(QPoint(760, 220), QStringLiteral("Data: 14/03/2024"));
    painter.drawText(QPoint(760, 330), QStringLiteral("Spett.le Rossi Costruzioni"));
    painter.drawText(QPoint(760, 362), QStringLiteral("Corso Italia 8, Torino"));

    const QStringList items{QStringLiteral("Demolizione tramezzi interni"),
                            QStringLiteral("Massetto sabbia e cemento"),
                            QStringLiteral("Posa piastrelle gres 60×60"),
                            QStringLiteral("Impianto elettrico cucina"),
                            QStringLiteral("Tinteggiatura pareti e soffitti"),
                            QStringLiteral("Smaltimento macerie")};
    // Paired with items by index, so both lists need the same length. The six amounts add up to
    // the 12.230,00 printed as the total.
    const QStringList amounts{"1.850,00", "2.420,00", "3.960,00", "2.180,00", "1.340,00", "480,00"};
    const int top = 470;
    painter.fillRect(110, top, 1020, 52, QColor(226, 224, 216));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.drawText(QPoint(130, top + 34), QStringLiteral("Descrizione"));
    painter.drawText(QPoint(960, top + 34), QStringLiteral("Importo €"));
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(QPen(QColor(190, 188, 180), 1.5));
    for (int row = 0; row < items.size(); ++row) {
        // Rows start below the 52 pixel header band: row 0 has y = 470 + 52 = 522, its text
        // baseline at 558 and its rule at 578. The total's position repeats this sum with a fixed
        // 6, so a change in the number of rows has to be made there too.
        const int y = top + 52 + row * 56;
        painter.drawLine(110, y + 56, 1130, y + 56);
    }
    painter.setPen(ink);
    for (int row = 0; row < items.size(); ++row) {
        const int y = top + 52 + row * 56;
        painter.drawText(QPoint(130, y + 36), items[row]);
        painter.drawText(QPoint(960, y + 36), amounts[row]);
    }
    font.setWeight(QFont::Bold);
    font.setPixelSize(28);
    painter.setFont(font);
    painter.drawText(QPoint(700, top + 52 + 6 * 56 + 80), QStringLiteral("Totale € 12.230,00"));
    font.setWeight(QFont::Normal);
    font.setPixelSize(19);
    painter.setFont(font);
    painter.setPen(QColor(90, 90, 96));
    for (int line = 0; line < 9; ++line) {
        painter.drawText(QPoint(110, 1300 + line * 34),
                         QStringLiteral("Pagamento a 30 giorni data fattura mediante bonifico "
                                        "bancario sul conto indicato in calce."));
    }
    // A round stamp, a little tilted, as scans of signed copies have.
    painter.translate(930, 1560);
    // Rotating after the translate turns the stamp about its own centre, which is now the origin.
    // The transform stays on the painter, so anything drawn in page coordinates must come before
    // it.
    painter.rotate(-12);
    painter.setPen(QPen(QColor(40, 70, 160, 170), 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), 110, 110);
    painter.drawEllipse(QPointF(0, 0), 88, 88);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.drawText(QRectF(-80, -16, 160, 32), Qt::AlignCenter, QStringLiteral("PAGATO"));
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "JPG", 85);
    return bytes;
}

// The viewer's area: a muted panel the picture lies on, as a file viewer frames it.
class Well : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        // The temporary painter is destroyed at the end of this statement, which ends painting
        // inside the paint event. The colour is looked up at each paint and is the same muted
        // token the test blends the pill against.
        QPainter(this).fillRect(rect(), VThemeScope::of(this).muted);
    }
};

// Owns the scope by value, so the window goes away with the board. The image pointer is only
// borrowed: the layout makes the viewer a child of the well.
struct ZoomBoard {
    VThemeScope scope;
    ZoomImage* image;

    explicit ZoomBoard(const VTokens& tokens, const QByteArray& bytes) : scope(tokens) {
        auto* page = new test::Backdrop;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(24, 24, 24, 24);
        auto* well = new Well;
        auto* inside = new QVBoxLayout(well);
        inside->setContentsMargins(0, 0, 0, 0);
        image = new ZoomImage(bytes);
        inside->addWidget(image);
        column->addWidget(well);
        scope.setChild(page);
        // The pill checks repeat this size. Less the 24 pixel margins, the viewer gets 852 × 592.
        scope.resize(900, 640);
        scope.show();
        scope.activateWindow();
    }
};

class TestZoomImageShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // Set before any viewer exists, so that grabs don't depend on how fast the machine runs.
        AnimationDriver::instance().setManualClock(true);
    }

    // A scanned invoice at fit, then zoomed in with the pill and dragged to its header, light
    // and dark; saved for a look when VELLUTARA_SHOTS names a folder. Checked: the pill lies
    // in its corner in its fill over the page, and the zoomed view shows the header's ink.
    void scannedPage_data() {
        // The column's name and type must match the QFETCH in scannedPage.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void scannedPage() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        ZoomBoard board(tokens, scannedInvoice());
        QVERIFY(QTest::qWaitForWindowActive(&board.scope));
        // The bytes were only handed over in the constructor, so wait for the picture to be
        // showing before any geometry or pixel is read.
        QVERIFY(
            test::waitUntil([&] { return board.image->showing() == ZoomImage::Showing::picture; }));
        QCoreApplication::processEvents();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");

        ZoomImage* image = board.image;
        ZoomControls* controls = image->controls();
        const QImage fit = board.scope.grab().toImage();
        VERIFY_SHOT(test::blankFault(fit, test::placeIn(image, &board.scope)));
        QVERIFY(test::saveShot(fit, QStringLiteral("zoom-image-fit-%1.png").arg(theme)));
        const QRect pill(controls->mapTo(&board.scope, QPoint(0, 0)), controls->size());
        // QRect::right() is left + width - 1, hence the + 1. The pill's edge must be at 866, 10
        // pixels inside the viewer; the bottom edge is likewise at 606.
        QCOMPARE(pill.right() + 1, 900 - 24 - 10);
        QCOMPARE(pill.bottom() + 1, 640 - 24 - 10);
        // Between the minus button and the percentage's text: the pill's own fill over the well.
        const QColor fill = fit.pixelColor(pill.left() + 38, pill.top() + 6);
        const QColor expected = fixed::zoomPillFill(dark);
        const QColor well = tokens.muted;
        const double alpha = expected.alphaF();
        // The pill's fill is translucent, so the grab holds a mix: with alpha 0.8, a channel of
        // 255 over 240 gives 252. At fit the height is the limit, leaving the page about 418 of
        // the 852 pixels wide, so bare well lies beside it. The tolerance below absorbs the
        // truncation to int.
        const QColor blended(int(expected.red() * alpha + well.red() * (1 - alpha)),
                             int(expected.green() * alpha + well.green() * (1 - alpha)),
                             int(expected.blue() * alpha + well.blue() * (1 - alpha)));
        QVERIFY2(colourDistance(fill, blended) < 24,
                 qPrintable(fill.name() + u' ' + blended.name()));

        // Clicks go to the window, not to the button, so they land only if the button is really on
        // top there. The position is mapped afresh for each press, in case the pill's layout
        // shifts as the percentage changes.
        for (int press = 0; press < 3; ++press)
            QTest::mouseClick(board.scope.windowHandle(), Qt::LeftButton, {},
                              controls->zoomInButton()->mapTo(&board.scope, QPoint(16, 16)));
        // Read before the clock is advanced, so the name must already give the zoom being headed
        // for.
        QCOMPARE(controls->percentBox()->accessibleName(), QStringLiteral("274%"));
        // Dragged right and down, to the page's header.
        const QPoint grab = image->mapTo(&board.scope, QPoint(image->width() / 2 - 56, 16));
        // The drag runs from x 370 to 482 in the viewer, centred on 426, and from y 16 to 576 of
        // 592, so the pointer stays inside throughout.
        QTest::mousePress(board.scope.windowHandle(), Qt::LeftButton, {}, grab);
        QTest::mouseMove(board.scope.windowHandle(), grab + QPoint(56, 280));
        QTest::mouseMove(board.scope.windowHandle(), grab + QPoint(112, 560));
        QTest::mouseRelease(board.scope.windowHandle(), Qt::LeftButton, {},
                            grab + QPoint(112, 560));
        // Moves the manual clock on after the clicks and the drag, so the grab shows their result.
        AnimationDriver::instance().advance(600);
        const QImage zoomed = board.scope.grab().toImage();
        QVERIFY(test::saveShot(zoomed, QStringLiteral("zoom-image-zoomed-%1.png").arg(theme)));
        // The view now shows the page's top left: the company name's ink is in it.
        int inked = 0;
        const QRect view(image->mapTo(&board.scope, QPoint(0, 0)), image->size());
        // Samples every third pixel of the upper half, about 28,000 points, and needs more than
        // 200 dark ones. The ink has a lightness of 41 and the paper 243, so a limit of 90
        // separates them despite JPEG noise and smoothed edges.
        for (int y = view.top(); y < view.top() + view.height() / 2; y += 3) {
            for (int x = view.left(); x < view.right(); x += 3)
                inked += zoomed.pixelColor(x, y).lightness() < 90;
        }
        QVERIFY2(inked > 200, qPrintable(QString::number(inked)));
    }
};

}  // namespace

// The test class with Q_OBJECT is defined in this source file, so the moc output has to be
// included after it.
VELLUTARA_TEST_MAIN(TestZoomImageShots)
#include "tst_zoom_image_shots.moc"
