/*
 * Drives the PDF printing plug-in along its three routes: rasterising to images through a job,
 * drawing on a given printer, and printing by way of the dialog. Documents are built in memory,
 * with page halves in known colours, so a few sampled pixels tell whether the right page came out
 * the right way up. Workers in a shared PDF pool do the reading and rendering, and results reach
 * the UI thread through its event loop. The tests therefore wait on signals or tasks, and drain
 * pool and queue before claiming that nothing more arrived.
 */
#include "hostile_pdfs.h"
#include "kit/pdf_pool.h"
#include "plugins/pdf_structure.h"
#include "plugins/printing_plugin.h"
#include "sample_pdf.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace vellutara;
using host::PrintingPlugin;
namespace hostile = test::hostile_pdf;

namespace {

// One page of the test document: its size in points, top half one colour, bottom half another,
// so a page drawn upside down or in the wrong pieces shows.
struct PageSpec {
    QSizeF points;
    QColor top;
    QColor bottom;
};

// Paints the given pages into a PDF held in memory, without margins, so the colours reach the page
// edges. The list must not be empty, because the first page's size is read before the loop.
QByteArray pagesPdf(const QList<PageSpec>& pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Constructing the painter below opens the first page, so its size has to be set beforehand.
    // Later pages likewise get their size before newPage().
    writer.setPageSize(QPageSize(pages.front().points, QPageSize::Point));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(QPageSize(pages[i].points, QPageSize::Point));
            writer.newPage();
        }
        // Read again for each page, because the size in device units changes with the page.
        const int width = writer.width();
        const int height = writer.height();
        painter.fillRect(0, 0, width, height / 2, pages[i].top);
        // The lower half takes the remainder, so an odd height leaves no bare row: a height of 5
        // splits into 2 and 3.
        painter.fillRect(0, height / 2, width, height - height / 2, pages[i].bottom);
    }
    // Ending the painting writes the closing part of the PDF; before this the bytes are not a
    // complete document.
    painter.end();
    return bytes;
}

// One page is wide and the other tall, and they have no colour in common, so swapped pages show in
// both size and colour.
const QList<PageSpec> kTwoPages = {
    {QSizeF(200, 100), Qt::red, Qt::yellow},
    {QSizeF(100, 300), Qt::blue, Qt::green},
};

// The tolerance absorbs small shifts from rendering and colour conversion. The test colours stay
// apart: red and yellow differ by 255 in green, far beyond 40.
bool nearColour(QColor actual, QColor expected) {
    return qAbs(actual.red() - expected.red()) < 40 &&
           qAbs(actual.green() - expected.green()) < 40 &&
           qAbs(actual.blue() - expected.blue()) < 40;
}

// Checks the two halves of a page image drawn from `spec`, within `area` of the image.
bool _showsPage(const QImage& image, const QRect& area, const PageSpec& spec) {
    // Samples the middle column at a quarter and three quarters of the height, well away from the
    // edges and the colour boundary. In an area 200 pixels tall these are rows 50 and 150.
    const int x = area.center().x();
    const QColor top = image.pixelColor(x, area.top() + area.height() / 4);
    const QColor bottom = image.pixelColor(x, area.top() + area.height() * 3 / 4);
    return nearColour(top, spec.top) && nearColour(bottom, spec.bottom);
}

QImage _renderOnWhite(QPdfDocument& document, int page, const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    // Parts of the page without paint may be transparent in the rendered image; the white ground
    // makes them look like paper, so margins can be compared with white.
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, document.render(page, size));
    return image;
}

// Lets every worker finish and every delivery it posted reach its receiver.
void _drain() {
    // The order matters: once the workers are done, their deliveries are already queued and the
    // next call hands them over. The other way round, a late delivery would stay in the queue
    // unseen.
    kit::pdfPool().waitForDone(test::kDefaultWaitMs);
    QCoreApplication::sendPostedEvents();
}

// Every PDF thread kept busy until free() (or the end of the scope), so work sent there waits.
class HeldPdfThreads {
public:
    // Starts one blocking task for each thread the pool may have. Each task reports through
    // started_ and then sleeps on release_.
    HeldPdfThreads() : threads_(kit::pdfPool().maxThreadCount()) {
        for (int i = 0; i < threads_; ++i) {
            kit::pdfPool().start([this] {
                started_.release();
                release_.acquire();
            });
        }
    }
    // The tasks use this object's semaphores, so they must have left before the members are
    // destroyed. It also frees the pool when a failed check returns early from a test.
    ~HeldPdfThreads() {
        free();
        kit::pdfPool().waitForDone(test::kDefaultWaitMs);
    }
    // True once all the tasks are running, false if that takes longer than the wait. It uses up
    // the started_ permits, so call it once, and before free(), which sets the count to zero.
    bool holding() { return started_.tryAcquire(threads_, test::kDefaultWaitMs); }
    void free() {
        // One permit for each blocked task. Zeroing the count afterwards makes a second call, such
        // as the destructor's, release nothing.
        release_.release(threads_);
        threads_ = 0;
    }

private:
    int threads_;
    QSemaphore started_;
    QSemaphore release_;
};

}  // namespace

// Each test makes its own plug-in and, for raster jobs, an owner object that becomes the job's
// parent and so decides how long the job lives.
class TestPrintingPlugin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rasterDeliversPagesInOrderAtTheResolution_data() {
        QTest::addColumn<QList<int>>("requested");
        QTest::addColumn<QList<int>>("delivered");
        // An empty request stands for the whole document, here pages 0 and 1.
        QTest::newRow("every page") << QList<int>{} << QList<int>{0, 1};
        QTest::newRow("reversed") << QList<int>{1, 0} << QList<int>{1, 0};
        QTest::newRow("second only") << QList<int>{1} << QList<int>{1};
    }

    void rasterDeliversPagesInOrderAtTheResolution() {
        QFETCH(QList<int>, requested);
        QFETCH(QList<int>, delivered);
        PrintingPlugin printing(nullptr);
        QObject owner;
        // A point is 1/72 inch, so 144 dpi doubles the numbers: the 200 by 100 point page becomes
        // 400 by 200 pixels.
        platform::RasterJob* job = printing.rasterise(pagesPdf(kTwoPages), 144, requested, &owner);
        QCOMPARE(job->parent(), &owner);

        QList<int> order;
        QList<QImage> images;
        bool finishedAfterPages = false;
        // Connecting after the job has started works because deliveries wait for this thread's
        // event loop, which first runs in waitUntil below.
        connect(job, &platform::RasterJob::pageReady, this, [&](int page, const QImage& image) {
            QVERIFY(QThread::currentThread() == qApp->thread());
            order << page;
            images << image;
        });
        // Compares the counts at the moment of the signal, so a finished that overtakes the last
        // page leaves the flag false.
        connect(job, &platform::RasterJob::finished, this,
                [&] { finishedAfterPages = order.size() == delivered.size(); });
        QSignalSpy failed(job, &platform::RasterJob::failed);
        QSignalSpy finished(job, &platform::RasterJob::finished);
        QVERIFY(test::waitUntil([&] { return finished.count() + failed.count() > 0; }));

        QCOMPARE(failed.count(), 0);
        QVERIFY(finishedAfterPages);
        QCOMPARE(order, delivered);
        // Indexed by page number, not by arrival: in the reversed row the first image is page 1
        // and must measure 200 by 600.
        const QSize expectedSizes[] = {QSize(400, 200), QSize(200, 600)};
        for (qsizetype i = 0; i < order.size(); ++i) {
            QCOMPARE(images[i].size(), expectedSizes[order[i]]);
            QVERIFY(_showsPage(images[i], images[i].rect(), kTwoPages[order[i]]));
            QVERIFY(!images[i].hasAlphaChannel());
        }
    }

    void rasterFailsWithAMessage_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("not a pdf")
            << QByteArrayLiteral("%PDF-1.4 garbage \x01\x02") << 96.0 << QList<int>{};
        QTest::newRow("empty") << QByteArray() << 96.0 << QList<int>{};
        // Page 0 exists and page 2 does not. The request fails as a whole, and page 0 is not
        // delivered first.
        QTest::newRow("no such page") << pagesPdf(kTwoPages) << 96.0 << QList<int>{0, 2};
        QTest::newRow("no resolution") << pagesPdf(kTwoPages) << 0.0 << QList<int>{};
    }

    void rasterFailsWithAMessage() {
        QFETCH(QByteArray, pdf);
        QFETCH(double, dpi);
        QFETCH(QList<int>, pages);
        PrintingPlugin printing(nullptr);
        QObject owner;
        platform::RasterJob* job = printing.rasterise(pdf, dpi, pages, &owner);
        QSignalSpy pageReady(job, &platform::RasterJob::pageReady);
        QSignalSpy finished(job, &platform::RasterJob::finished);
        QSignalSpy failed(job, &platform::RasterJob::failed);
        QVERIFY(test::waitUntil([&] { return failed.count() > 0; }));
        // Gives a late page, a finished or a second failure the chance to arrive before the counts
        // are checked.
        _drain();

        QCOMPARE(failed.count(), 1);
        QVERIFY(!failed.at(0).at(0).toString().isEmpty());
        QCOMPARE(pageReady.count(), 0);
        QCOMPARE(finished.count(), 0);
    }

    void rasterSaysWhyAnEncryptedDocumentIsNotShown_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("message");
        for (const auto& [name, cipher] : hostile::kCiphers) {
            // An empty password lets the document open, so the expected reason concerns its first
            // page, index 0, and not a password.
            QTest::addRow("a gigabyte behind an empty password, %s", name)
                << hostile::encryptedPageUnpackingTo(qint64(1) << 30, {}, cipher)
                << host::PdfStructure::pageMessage(0);
        }
        // With only 1024 bytes to unpack, size cannot be the reason for refusal here; the missing
        // password is.
        QTest::newRow("a password asked for")
            << hostile::encryptedPageUnpackingTo(1024, "segreto")
            << QStringLiteral(
                   "Il documento PDF è protetto da password; aprilo con un "
                   "programma che la chieda");
    }

    void rasterSaysWhyAnEncryptedDocumentIsNotShown() {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, message);
        PrintingPlugin printing(nullptr);
        QObject owner;
        platform::RasterJob* job = printing.rasterise(pdf, 96.0, {}, &owner);
        QSignalSpy pageReady(job, &platform::RasterJob::pageReady);
        QSignalSpy failed(job, &platform::RasterJob::failed);
        QVERIFY(test::waitUntil([&] { return failed.count() > 0; }));
        QCOMPARE(failed.at(0).at(0).toString(), message);
        QCOMPARE(pageReady.count(), 0);
    }

    // A document encrypted with an empty user password is drawn as it was before it was
    // encrypted, whatever the cipher: its drawing decrypted, not refused, not drawn as noise.
    void rasterDrawsADocumentEncryptedWithoutAPassword_data() {
        QTest::addColumn<QByteArray>("pdf");
        for (const auto& [name, cipher] : hostile::kCiphers)
            QTest::newRow(name) << hostile::encryptedColouredPage(cipher);
    }

    void rasterDrawsADocumentEncryptedWithoutAPassword() {
        QFETCH(QByteArray, pdf);
        PrintingPlugin printing(nullptr);
        QObject owner;
        platform::RasterJob* job = printing.rasterise(pdf, 72, {}, &owner);
        QSignalSpy pageReady(job, &platform::RasterJob::pageReady);
        QSignalSpy finished(job, &platform::RasterJob::finished);
        QSignalSpy failed(job, &platform::RasterJob::failed);
        QVERIFY(test::waitUntil([&] { return finished.count() + failed.count() > 0; }));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(pageReady.count(), 1);
        const QImage image = pageReady.at(0).at(1).value<QImage>();
        // At 72 dpi one point is one pixel.
        QCOMPARE(image.size(), QSize(200, 200));
        QVERIFY(_showsPage(image, image.rect(), {QSizeF(200, 200), Qt::red, Qt::yellow}));
    }

    // A document whose page tree is empty is read as a document of no pages, not as a fault.
    void anEmptyDocumentFinishesWithNoPages() {
        const QByteArray pdf = test::pdfWithoutPages();
        PrintingPlugin printing(nullptr);
        QObject owner;
        platform::RasterJob* job = printing.rasterise(pdf, 96, {}, &owner);
        QSignalSpy pageReady(job, &platform::RasterJob::pageReady);
        QSignalSpy finished(job, &platform::RasterJob::finished);
        QSignalSpy failed(job, &platform::RasterJob::failed);
        QVERIFY(test::waitUntil([&] { return finished.count() + failed.count() > 0; }));
        // Finishing without a single page counts as success for a raster job, while printing the
        // same document below reports a failure text.
        QCOMPARE(failed.count(), 0);
        QCOMPARE(pageReady.count(), 0);
        // Nothing to print: no dialog, and the person told so.
        const platform::PrintOutcome outcome =
            test::runTask(printing.printPdf(QStringLiteral("vuoto"), pdf));
        QVERIFY(!outcome.printed);
        QCOMPARE(outcome.failure, QStringLiteral("Il documento PDF non ha pagine da stampare"));
    }

    void cancelStopsDelivery() {
        QList<PageSpec> pages;
        for (int i = 0; i < 8; ++i) pages << PageSpec{QSizeF(300, 400), Qt::red, Qt::blue};
        PrintingPlugin printing(nullptr);
        QObject owner;
        platform::RasterJob* job = printing.rasterise(pagesPdf(pages), 150, {}, &owner);
        QSignalSpy pageReady(job, &platform::RasterJob::pageReady);
        QSignalSpy finished(job, &platform::RasterJob::finished);
        QSignalSpy failed(job, &platform::RasterJob::failed);
        // Cancels from within the first delivery, while the other seven pages may be rendering or
        // already queued. The spy was connected earlier, so it still counts that first page.
        connect(job, &platform::RasterJob::pageReady, job, &platform::RasterJob::cancel);

        QVERIFY(test::waitUntil([&] { return pageReady.count() > 0; }));
        // Pages rendered before the cancel get their chance to arrive here; neither they nor a
        // finished may come through.
        _drain();
        QCOMPARE(pageReady.count(), 1);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(failed.count(), 0);
    }

    void aJobThatGoesAwayStopsQuietly() {
        PrintingPlugin printing(nullptr);
        QObject receiver;
        int deliveries = 0;
        {
            // The job is a child of this owner and is deleted at the end of the block, perhaps
            // while a worker is still rendering. The receiver and the counter live on outside it
            // to notice a stray delivery.
            QObject owner;
            platform::RasterJob* job = printing.rasterise(pagesPdf(kTwoPages), 300, {}, &owner);
            connect(job, &platform::RasterJob::pageReady, &receiver, [&] { ++deliveries; });
            connect(job, &platform::RasterJob::finished, &receiver, [&] { ++deliveries; });
        }
        _drain();
        QCOMPARE(deliveries, 0);
    }

    void aPageTooLargeComesWithinThePixelCap_data() {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<double>("dpi");
        // A0 at 130 dpi is 26 million pixels; a 5 m square banner over 600 million.
        QTest::newRow("A0") << QSizeF(2384, 3370) << 130.0;
        // 14400 points are 200 inches, so 130 dpi asks for 26000 pixels a side, or 676 million in
        // all.
        QTest::newRow("banner") << QSizeF(14400, 14400) << 130.0;
        // Asks for 120000 by about 1667 pixels, roughly 200 million. With sides at 72 to 1, a
        // rounding error on the short side quickly spoils the shape.
        QTest::newRow("long strip") << QSizeF(14400, 200) << 600.0;
    }

    // The page keeps its shape and comes as large as the cap allows, not larger.
    void aPageTooLargeComesWithinThePixelCap() {
        QFETCH(QSizeF, points);
        QFETCH(double, dpi);
        const PageSpec spec{points, Qt::red, Qt::blue};
        PrintingPlugin printing(nullptr);
        QObject owner;
        platform::RasterJob* job = printing.rasterise(pagesPdf({spec}), dpi, {}, &owner);
        QSignalSpy pageReady(job, &platform::RasterJob::pageReady);
        QSignalSpy failed(job, &platform::RasterJob::failed);
        // These pages are far larger than the others, hence the longer wait.
        QVERIFY(test::waitUntil([&] { return pageReady.count() + failed.count() > 0; }, 20000));
        QCOMPARE(failed.count(), 0);

        const QImage image = pageReady.at(0).at(1).value<QImage>();
        // Widened before multiplying, so that the product cannot overflow an int.
        const qint64 pixels = qint64(image.width()) * image.height();
        QVERIFY2(pixels <= platform::Printing::kMaxPagePixels, qPrintable(QString::number(pixels)));
        // The lower bound catches a page reduced more than the cap demands; the 2 per cent leaves
        // room for rounding to whole pixels.
        QVERIFY2(pixels > platform::Printing::kMaxPagePixels * 0.98,
                 qPrintable(QString::number(pixels)));
        const double shape = points.width() / points.height();
        // Divides the image's ratio by the page's, so 1.0 means an unchanged shape and the 1 per
        // cent covers rounding.
        QVERIFY(qAbs(double(image.width()) / image.height() / shape - 1.0) < 0.01);
        QVERIFY(_showsPage(image, image.rect(), spec));
    }

    // A UI thread that does not come round for a while finds only a few rendered pages
    // waiting for it, not the whole document; the rest follow, in order, once it does.
    void aBusyUiThreadHoldsBackTheRendering() {
        QList<PageSpec> pages;
        for (int i = 0; i < 12; ++i) pages << PageSpec{QSizeF(300, 400), Qt::red, Qt::blue};
        PrintingPlugin printing(nullptr);
        QObject owner;
        platform::RasterJob* job = printing.rasterise(pagesPdf(pages), 72, {}, &owner);
        QList<int> order;
        connect(job, &platform::RasterJob::pageReady, this,
                [&](int page, const QImage&) { order << page; });
        QSignalSpy finished(job, &platform::RasterJob::finished);
        // Time enough to render every page many times over.
        QThread::msleep(1500);
        // Dispatches only the queued calls addressed to the application object, without running
        // the event loop, so the count below shows what had piled up during the sleep.
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        QVERIFY2(order.size() <= 4, qPrintable(QString::number(order.size())));
        QVERIFY(test::waitUntil([&] { return finished.count() > 0; }));
        // Pages held back must be late, not lost: all twelve arrive, in document order.
        QCOMPARE(order, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    }

    void printingDrawsEachPageIntoThePageRectangle_data() {
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<int>("toPage");
        QTest::addColumn<QList<int>>("printed");
        // Zero means that no range is set on the printer, so the whole document is printed.
        QTest::newRow("all pages") << 0 << 0 << QList<int>{0, 1};
        // Printer ranges count from 1 and page indexes from 0, so the range 2 to 2 prints index 1.
        QTest::newRow("second page") << 2 << 2 << QList<int>{1};
    }

    void printingDrawsEachPageIntoThePageRectangle() {
        QFETCH(int, fromPage);
        QFETCH(int, toPage);
        QFETCH(QList<int>, printed);
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("stampa.pdf"));
        {
            // 300 dpi makes each page several bands tall.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(output);
            printer.setResolution(300);
            printer.setPageSize(QPageSize(QPageSize::A4));
            if (fromPage > 0) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(fromPage, toPage);
            }
            const std::optional<QString> failure =
                PrintingPlugin::printDocument(printer, pagesPdf(kTwoPages));
            QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        }

        // The printer went away with the block above, so its output file is complete and can be
        // read back.
        QPdfDocument result;
        QCOMPARE(result.load(output), QPdfDocument::Error::None);
        QCOMPARE(result.pageCount(), int(printed.size()));
        for (int i = 0; i < result.pageCount(); ++i) {
            const QSizeF a4 = result.pagePointSize(i);
            // A4 is 210 by 297 mm, which makes 595.3 by 841.9 points; the sheet must keep that
            // size whatever the size of the page drawn on it.
            QVERIFY(qAbs(a4.width() - 595.3) < 1 && qAbs(a4.height() - 841.9) < 1);
            const QImage image = _renderOnWhite(result, i, (a4 * 2).toSize());
            const PageSpec& spec = kTwoPages[printed[i]];
            // The page keeps its proportions and sits in the middle of the sheet.
            const QSizeF fitted = spec.points.scaled(QSizeF(image.size()), Qt::KeepAspectRatio);
            // The expected area is cut to 90 per cent because the printer's margins make the drawn
            // page a little smaller than a fit to the whole sheet.
            QRect area(QPoint(0, 0), fitted.toSize() * 0.9);
            area.moveCenter(image.rect().center());
            QVERIFY(_showsPage(image, area, spec));
            // The sheet's corner stays white, which fails if the page is stretched over the whole
            // sheet.
            QVERIFY(nearColour(image.pixelColor(2, 2), Qt::white));
        }
    }

    void printingNothingWhenTheDocumentDoesNotLoad_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a pdf") << QByteArrayLiteral("non un pdf")
                                   << QStringLiteral("Il documento PDF non si può leggere");
        QTest::newRow("tree of itself")
            << hostile::selfChild() << host::PdfStructure::loopMessage();
        QTest::newRow("page of a gigabyte")
            << hostile::pageUnpackingTo(qint64(1) << 30) << host::PdfStructure::pageMessage(0);
    }

    // Nothing reaches the printer, not even a first blank sheet, and the reason is given.
    void printingNothingWhenTheDocumentDoesNotLoad() {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString output = dir.filePath(QStringLiteral("stampa.pdf"));
        printer.setOutputFileName(output);
        // A print that wrongly succeeds turns into empty text here, which matches none of the
        // expected messages.
        QCOMPARE(PrintingPlugin::printDocument(printer, pdf).value_or(QString()), message);
        // The printer may or may not create the file before the failure is known, so a missing
        // file and an empty one both pass.
        QVERIFY(!QFileInfo(output).exists() || QFileInfo(output).size() == 0);
    }

    void printDialogIsWindowModalAndCancelPrintsNothing() {
        QWidget window;
        auto* view = new QWidget(&window);
        window.show();
        PrintingPlugin printing(view);
        // The task is kept in a variable because it cannot complete until the dialog is closed,
        // and the test has to inspect the dialog in between.
        QCoro::Task<platform::PrintOutcome> printed =
            printing.printPdf(QStringLiteral("Fattura 12/2026"), pagesPdf(kTwoPages));

        // The dialog opens once the document has been read, off the UI thread.
        QVERIFY(test::waitUntil([&] { return window.findChild<QPrintDialog*>() != nullptr; }));
        auto* dialog = window.findChild<QPrintDialog*>();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->printer()->docName(), QStringLiteral("Fattura 12/2026"));
        QCOMPARE(dialog->printer()->pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(dialog->maxPage(), 2);
        dialog->reject();
        const platform::PrintOutcome outcome = test::runTask(std::move(printed));
        QVERIFY(!outcome.printed);
        // Cancelling is not an error: printed is false and the failure text is empty, whereas a
        // document that cannot be read comes with a message.
        QCOMPARE(outcome.failure, QString());
    }

    void aBrokenDocumentShowsNoDialog_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a pdf")
            << QByteArrayLiteral("no") << QStringLiteral("Il documento PDF non si può leggere");
        QTest::newRow("kids of each other")
            << hostile::mutualKids() << host::PdfStructure::loopMessage();
        QTest::newRow("tree 1025 deep")
            << hostile::deepTree(1025) << host::PdfStructure::depthMessage();
    }

    // No dialog, and the reason for the person instead.
    void aBrokenDocumentShowsNoDialog() {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, message);
        QWidget window;
        auto* view = new QWidget(&window);
        PrintingPlugin printing(view);
        const platform::PrintOutcome outcome =
            test::runTask(printing.printPdf(QStringLiteral("x"), pdf));
        QVERIFY(!outcome.printed);
        QCOMPARE(outcome.failure, message);
        // Looked up after the task has completed, so no dialog can still be on its way.
        QVERIFY(!window.findChild<QPrintDialog*>());
    }

    // The document is read on a PDF thread: with those all busy, the request waits and the
    // UI thread goes on; once they are free, the dialog opens.
    void printingReadsTheDocumentOffTheUiThread() {
        HeldPdfThreads held;
        // The request must not be made until all the threads are taken, or a free one could read
        // the document at once.
        QVERIFY(held.holding());
        QWidget window;
        auto* view = new QWidget(&window);
        window.show();
        PrintingPlugin printing(view);
        QCoro::Task<platform::PrintOutcome> printed =
            printing.printPdf(QStringLiteral("x"), pagesPdf(kTwoPages));
        // Lets the event loop run for a while. That no dialog has appeared afterwards shows the
        // request waiting for a PDF thread, and reaching the next line shows that the UI thread
        // was not blocked.
        test::settle();
        QVERIFY(!window.findChild<QPrintDialog*>());
        held.free();
        QVERIFY(test::waitUntil([&] { return window.findChild<QPrintDialog*>() != nullptr; }));
        // Rejecting the dialog lets the task complete, so nothing is printed and no real printer
        // is needed.
        window.findChild<QPrintDialog*>()->reject();
        QVERIFY(!test::runTask(std::move(printed)).printed);
    }
};

VELLUTARA_TEST_MAIN(TestPrintingPlugin)
#include "tst_printing_plugin.moc"
