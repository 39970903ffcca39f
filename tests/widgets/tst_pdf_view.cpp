#include "widgets/pdf_view.h"

#include "controls/hoverable.h"
#include "controls/tone_text.h"
#include "controls/v_icon_button.h"
#include "controls/v_spinner.h"
#include "controls/zoom_controls.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/background_pool.h"
#include "kit/platform_channels.h"
#include "plugins/printing_plugin.h"
#include "shots.h"
#include "test_wait.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace vellutara;

namespace {

// The host's own rasteriser, published where the App looks for it.
struct RealPrinting {
    platform::PluginRegistry registry;
    RealPrinting() {
        host::PrintingPlugin::registerWith(registry.registrarFor(QStringLiteral("printing")));
        platform::PluginRegistry::setCurrent(&registry);
    }
    ~RealPrinting() {
        kit::backgroundPool().waitForDone(test::kDefaultWaitMs);
        platform::PluginRegistry::setCurrent(nullptr);
    }
};

// A document of plain pages, each of its own size, numbered in large print.
QByteArray _pdf(const QList<QPageSize>& sizes) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(sizes.front());
    QPainter painter(&writer);
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(sizes[i]);
            writer.newPage();
        }
        painter.fillRect(0, 0, writer.width(), writer.height() / 8, QColor(40, 70, 160));
        QFont font(QStringLiteral("Arimo"));
        font.setPixelSize(writer.height() / 10);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignCenter,
                         QString::number(i + 1));
    }
    painter.end();
    return bytes;
}

QByteArray _a4Pages(int count) {
    return _pdf(QList<QPageSize>(count, QPageSize(QPageSize::A4)));
}

// A well-formed document whose page tree is empty.
QByteArray _noPages() {
    QByteArray pdf = "%PDF-1.4\n";
    const qsizetype catalog = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const qsizetype tree = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 3\n0000000000 65535 f \n";
    pdf += QByteArray::number(catalog).rightJustified(10, '0') + " 00000 n \n";
    pdf += QByteArray::number(tree).rightJustified(10, '0') + " 00000 n \n";
    pdf +=
        "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The view alone in a window of `size`, with the light tokens above it.
struct Window {
    VThemeScope scope{VTokens::light()};
    QPointer<PdfView> view;

    Window(const QByteArray& pdf, QSize size) {
        view = new PdfView(pdf);
        scope.setChild(view);
        scope.resize(size);
        scope.show();
    }

    bool loaded() const {
        return test::waitUntil([this] { return !view->isLoading(); }, 20000);
    }
    QScrollBar* across() const { return view->pageArea()->horizontalScrollBar(); }
    QScrollBar* down() const { return view->pageArea()->verticalScrollBar(); }
};

void _click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void _ctrlWheel(QWidget* target, int angle) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

// Every page holding its image lies within one viewport's height of the viewport.
QString _farPageHeld(const Window& window) {
    const double height = window.view->pageArea()->viewport()->height();
    const double top = window.down()->value() - height;
    const double bottom = window.down()->value() + 2 * height;
    for (int i = 0; i < window.view->pageCount(); ++i) {
        const QRectF page = window.view->pageRect(i);
        if (window.view->holdsImage(i) && (page.bottom() < top || page.top() > bottom))
            return QStringLiteral("page %1 holds its image far from the view").arg(i + 1);
    }
    return {};
}

}  // namespace

class TestPdfView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        kit::AnimationDriver::instance().setManualClock(true);
    }

    // A spinner until the first page; then the pages, in the document's order (each as tall
    // as its own shape gives), and loading ends.
    void pagesArriveInOrderAndLoadingEnds() {
        RealPrinting printing;
        const QList<QPageSize> sizes = {QPageSize(QPageSize::A4),
                                        QPageSize(QSizeF(297, 210), QPageSize::Millimeter),
                                        QPageSize(QPageSize::A5), QPageSize(QPageSize::A6)};
        Window window(_pdf(sizes), QSize(700, 900));
        QVERIFY(window.view->isLoading());
        auto* spinner = window.view->findChild<VSpinner*>();
        QVERIFY(spinner && spinner->isVisible());
        QCOMPARE(spinner->diameter(), PdfView::kSpinnerSize);
        QVERIFY(!window.view->pageArea());

        QList<int> counts;
        QVERIFY(test::waitUntil([&] {
            if (counts.isEmpty() || counts.back() != window.view->pageCount())
                counts << window.view->pageCount();
            return !window.view->isLoading();
        }));
        QVERIFY(!spinner->isVisible());
        QVERIFY(!window.view->errorText());
        QCOMPARE(window.view->pageCount(), 4);
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
        QVERIFY2(counts.size() > 2, "the pages should appear while the rest still render");

        const double width = 700 - 2 * PdfView::kGap;
        const double heights[] = {width * 297 / 210, width * 210 / 297, width * 210 / 148,
                                  width * 148 / 105};
        double top = PdfView::kGap;
        for (int i = 0; i < 4; ++i) {
            const QRectF page = window.view->pageRect(i);
            QCOMPARE(page.width(), width);
            QVERIFY2(qAbs(page.height() / heights[i] - 1.0) < 0.01, qPrintable(QString::number(i)));
            QCOMPARE(page.top(), top);
            top = page.bottom() + PdfView::kGap;
        }
        QAbstractScrollArea* area = window.view->pageArea();
        QVERIFY(area);
        QCOMPARE(area->accessibleName(), QStringLiteral("Documento PDF"));
        QCOMPARE(window.down()->maximum(), int(std::ceil(top)) - 900);
        QStringList pagesInView;
        for (QWidget* child : area->viewport()->findChildren<QWidget*>())
            pagesInView << child->accessibleName();
        pagesInView.sort();
        QCOMPARE(pagesInView, (QStringList{"Pagina 1"}));
    }

    void failuresReplaceThePages_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("withRasteriser");
        QTest::addColumn<bool>("fails");
        QTest::newRow("not a pdf")
            << QByteArrayLiteral("PK\x03\x04 non un documento") << true << true;
        QTest::newRow("empty bytes") << QByteArray() << true << true;
        QTest::newRow("no rasteriser") << _a4Pages(1) << false << true;
        QTest::newRow("no pages") << _noPages() << true << false;
    }

    // A failure shows "Anteprima non disponibile: " and the failure in the danger colour, and
    // nothing else; a document without pages ends in an empty area with the zoom at 100%.
    void failuresReplaceThePages() {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, withRasteriser);
        QFETCH(bool, fails);
        std::optional<RealPrinting> printing;
        if (withRasteriser)
            printing.emplace();
        Window window(pdf, QSize(600, 500));
        QVERIFY(window.loaded());
        QCOMPARE(window.view->pageCount(), 0);
        auto* text = window.view->findChild<ToneText*>();
        if (fails) {
            QVERIFY(window.view->errorText());
            QVERIFY(!window.view->errorText()->isEmpty());
            QVERIFY(text && text->isVisible());
            QCOMPARE(text->text(),
                     QStringLiteral("Anteprima non disponibile: ") + *window.view->errorText());
            QCOMPARE(text->inkColor(), VTokens::light().destructive);
            QVERIFY(!window.view->pageArea());
            QVERIFY(!window.view->controls()->isVisible());
        } else {
            QVERIFY(!window.view->errorText());
            QVERIFY(!text);
            QVERIFY(window.view->pageArea());
            QVERIFY(window.view->controls()->isVisible());
            QCOMPARE(window.view->controls()->percentBox()->accessibleName(),
                     QStringLiteral("100%"));
        }
        QVERIFY(!window.view->findChild<VSpinner*>()->isVisible());
    }

    void zoomStaysWithinItsRange_data() {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<double>("zoom");
        QTest::newRow("one step in") << QStringList{"in"} << 1.25;
        QTest::newRow("out at 1 stays") << QStringList{"out"} << 1.0;
        QTest::newRow("in at 4 stays") << QStringList(8, "in") << 4.0;
        QTest::newRow("in and back out") << QStringList{"in", "in", "out"} << 1.25;
        QTest::newRow("percentage resets") << QStringList{"in", "in", "reset"} << 1.0;
        QTest::newRow("ctrl wheel up") << QStringList{"wheel up"} << 1.12;
        QTest::newRow("ctrl wheel down") << QStringList{"in", "wheel down"} << 1.25 / 1.12;
        QTest::newRow("ctrl wheel at 4") << QStringList(14, "wheel up") << 4.0;
    }

    // The zoom changes through the pill and Ctrl+wheel, always within 1 to 4, and the pill
    // shows it as a percentage.
    void zoomStaysWithinItsRange() {
        QFETCH(QStringList, actions);
        QFETCH(double, zoom);
        RealPrinting printing;
        Window window(_a4Pages(2), QSize(800, 700));
        QVERIFY(window.loaded());
        ZoomControls* controls = window.view->controls();
        for (const QString& action : actions) {
            if (action == u"in")
                _click(controls->zoomInButton());
            else if (action == u"out")
                _click(controls->zoomOutButton());
            else if (action == u"reset")
                _click(controls->percentBox());
            else
                _ctrlWheel(window.view->pageArea()->viewport(), action == u"wheel up" ? 120 : -120);
        }
        QVERIFY2(qAbs(window.view->zoom() - zoom) < 1e-9,
                 qPrintable(QString::number(window.view->zoom())));
        QCOMPARE(controls->percentBox()->accessibleName(), ZoomControls::percentText(zoom));
        QVERIFY(qAbs(window.view->pageRect(0).width() - 772 * zoom) < 1e-6);
    }

    // A wide window: the pages stop at 820 and sit in the middle; at 2× they are 1640 wide and
    // the content scrolls sideways. A narrow one leaves 14 on each side.
    void pagesKeepTheirWidthAndCentre() {
        RealPrinting printing;
        Window window(_a4Pages(3), QSize(1400, 800));
        QVERIFY(window.loaded());
        QRectF page = window.view->pageRect(0);
        QCOMPARE(page.width(), 820.0);
        QCOMPARE(page.left(), (1400 - 820) / 2.0);
        QCOMPARE(window.across()->maximum(), 0);

        // Two fingers moved twice as far apart: exactly 2×.
        QPointingDevice* screen = QTest::createTouchDevice();
        const QPoint middle(700, 400);
        QTest::touchEvent(window.view->pageArea()->viewport(), screen)
            .press(0, middle - QPoint(50, 0))
            .press(1, middle + QPoint(50, 0));
        QTest::touchEvent(window.view->pageArea()->viewport(), screen)
            .move(0, middle - QPoint(100, 0))
            .move(1, middle + QPoint(100, 0));
        QTest::touchEvent(window.view->pageArea()->viewport(), screen)
            .release(0, middle)
            .release(1, middle);
        QCOMPARE(window.view->zoom(), 2.0);
        page = window.view->pageRect(0);
        QCOMPARE(page.width(), 1640.0);
        QCOMPARE(window.view->contentWidth(), 1640.0 + 28);
        QCOMPARE(window.across()->maximum(), 1640 + 28 - 1400);
        QCOMPARE(page.left(), 14.0);

        window.scope.resize(400, 800);
        QCoreApplication::processEvents();
        _click(window.view->controls()->percentBox());
        QCOMPARE(window.view->pageRect(0).width(), 400.0 - 28);
        QCOMPARE(window.view->pageRect(0).left(), 14.0);
    }

    // Destroyed while a long document renders: the rasteriser stops, and nothing it had on
    // its way reaches the view.
    void destroyedWhileRendering() {
        RealPrinting printing;
        Window window(_a4Pages(60), QSize(600, 800));
        QVERIFY(test::waitUntil([&] { return window.view->pageCount() > 0; }));
        QVERIFY(window.view->isLoading());
        delete window.view;
        // Without the event loop turning, a worker still delivering would wait for it for
        // ever: it ends because it was told to stop.
        QVERIFY(kit::backgroundPool().waitForDone(10000));
        test::settle();
        QVERIFY(!window.view);
    }

    // Scrolling through a long document keeps only the images of the pages near the view;
    // a page that comes back is rendered again.
    void onlyPagesNearTheViewHoldImages() {
        RealPrinting printing;
        Window window(_a4Pages(40), QSize(600, 700));
        int mostHeld = 0;
        QVERIFY(test::waitUntil(
            [&] {
                mostHeld = std::max(mostHeld, window.view->heldImageCount());
                return !window.view->isLoading();
            },
            30000));
        QCOMPARE(window.view->pageCount(), 40);
        // 572 × 809 pages in a 700 high view: the page in view, and those within 700 above or
        // below it.
        QVERIFY2(mostHeld <= 3, qPrintable(QString::number(mostHeld)));
        QVERIFY(window.view->holdsImage(0));

        for (int value = 0; value < window.down()->maximum(); value += 350) {
            window.down()->setValue(value);
            QVERIFY(test::waitUntil([&] {
                const int top = int(window.down()->value());
                for (int i = 0; i < 40; ++i) {
                    const QRectF page = window.view->pageRect(i);
                    if (page.bottom() >= top && page.top() <= top + 700 &&
                        !window.view->holdsImage(i))
                        return false;
                }
                return true;
            }));
            mostHeld = std::max(mostHeld, window.view->heldImageCount());
            VERIFY_SHOT(_farPageHeld(window));
        }
        window.down()->setValue(window.down()->maximum());
        QVERIFY(test::waitUntil([&] { return window.view->holdsImage(39); }));
        QVERIFY2(mostHeld <= 4, qPrintable(QString::number(mostHeld)));
        QVERIFY(!window.view->holdsImage(0));

        window.down()->setValue(0);
        QVERIFY(test::waitUntil([&] { return window.view->holdsImage(0); }));
        QVERIFY(!window.view->holdsImage(39));
        VERIFY_SHOT(_farPageHeld(window));
        // Rendered again, it is the first page: the top band of the document's first page.
        const QImage shown = window.view->pageArea()->viewport()->grab().toImage();
        const QRectF first = window.view->pageRect(0);
        const QColor band = shown.pixelColor(int(first.center().x()), int(first.top() + 20));
        QVERIFY2(band.blue() > 120 && band.red() < 90, qPrintable(band.name()));
    }

    // One finger scrolls the column at 1×; zoomed in it pans both ways, and the column does
    // not scroll by itself as well. Two fingers pinch; a third does nothing.
    void touchPansWhenZoomedAndScrollsOtherwise() {
        RealPrinting printing;
        Window window(_a4Pages(6), QSize(800, 700));
        QVERIFY(window.loaded());
        QWidget* viewport = window.view->pageArea()->viewport();
        QPointingDevice* screen = QTest::createTouchDevice();
        const QPoint start(400, 500);

        QTest::touchEvent(viewport, screen).press(0, start);
        QVERIFY(!window.view->isPanning());
        QTest::touchEvent(viewport, screen).move(0, start + QPoint(-60, -100));
        QCOMPARE(window.down()->value(), 100);
        QCOMPARE(window.across()->value(), 0);
        QTest::touchEvent(viewport, screen).release(0, start + QPoint(-60, -100));

        _click(window.view->controls()->zoomInButton());
        _click(window.view->controls()->zoomInButton());
        const QPoint across(window.across()->value(), window.down()->value());
        QTest::touchEvent(viewport, screen).press(0, start);
        QVERIFY(window.view->isPanning());
        QTest::touchEvent(viewport, screen).move(0, start + QPoint(-60, -80));
        QCOMPARE(window.across()->value(), across.x() + 60);
        QCOMPARE(window.down()->value(), across.y() + 80);
        // Past the left edge the pan stops at 0.
        QTest::touchEvent(viewport, screen).move(0, start + QPoint(2000, -80));
        QCOMPARE(window.across()->value(), 0);
        QTest::touchEvent(viewport, screen).release(0, start + QPoint(2000, -80));
        QVERIFY(!window.view->isPanning());

        // Two fingers 100 apart, then 150: the zoom grows by half.
        const double before = window.view->zoom();
        QTest::touchEvent(viewport, screen).press(0, start).press(1, start + QPoint(100, 0));
        QTest::touchEvent(viewport, screen).stationary(0).move(1, start + QPoint(150, 0));
        QVERIFY(qAbs(window.view->zoom() - before * 1.5) < 1e-9);
        // A third finger: neither pan nor zoom.
        const QPoint scrolled(window.across()->value(), window.down()->value());
        QTest::touchEvent(viewport, screen)
            .stationary(0)
            .stationary(1)
            .press(2, start + QPoint(0, 100));
        QTest::touchEvent(viewport, screen)
            .move(0, start + QPoint(-40, -40))
            .move(1, start + QPoint(300, 0))
            .move(2, start + QPoint(0, 300));
        QVERIFY(qAbs(window.view->zoom() - before * 1.5) < 1e-9);
        QCOMPARE(QPoint(window.across()->value(), window.down()->value()), scrolled);
        QTest::touchEvent(viewport, screen).release(0, start).release(1, start).release(2, start);
        QVERIFY(!window.view->isPanning());
    }
};

QTEST_MAIN(TestPdfView)
#include "tst_pdf_view.moc"
