// The PDF view over a 200-page document of text and tables (an A4 bill of quantities), with
// the host's rasteriser at 130 dpi, in a window of 1100 × 800:
// - firstPageShown: from the view being given the bytes to the first page painted with its
//   image (manual time, one view per iteration);
// - scrollThroughDocument: the resident memory (/proc/self/statm) after the view has shown
//   pages 20, 100 and 200, scrolling one screen at a time; it should not grow with the pages.

#include "core/theme.h"
#include "kit/pdf_pool.h"
#include "kit/platform_channels.h"
#include "kit/process_memory.h"
#include "plugins/printing_plugin.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "widgets/pdf_view.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace vellutara;

namespace {

// Both benchmarks draw on one generated PDF, built once per process and kept in memory. Each first
// makes a Host, so that the printing plugin is registered before a view exists, then places a
// PdfView in a theme scope and turns the event loop until the view holds the images it needs. Host
// is declared ahead of the scope and so outlives it. The first benchmark replaces the view on each
// iteration; the second keeps one view and scrolls it down to the last mark.
constexpr int kPages = 200;
const QSize kWindow(1100, 800);

// Coordinates are device pixels: A4 at 300 dpi is about 2480 × 3508, and with no margins they
// count from the paper's corner. Both fonts are sized in pixels for the same reason.
QByteArray billOfQuantities() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    // The page size, margins and resolution are set before the painter begins, so that the first
    // page already has them.
    QPainter painter(&writer);
    QFont title(QStringLiteral("Arimo"));
    title.setPixelSize(50);
    title.setBold(true);
    QFont body(QStringLiteral("Arimo"));
    body.setPixelSize(36);
    for (int page = 0; page < kPages; ++page) {
        // Beginning the painter opens the first page, so a break is needed only from the second
        // on; one more would leave a blank page at the front.
        if (page > 0)
            writer.newPage();
        painter.setFont(title);
        painter.drawText(QPointF(210, 260),
                         QStringLiteral("Computo metrico · Capitolo %1").arg(page / 10 + 1));
        painter.setFont(body);
        painter.drawText(QPointF(2000, 260),
                         QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(kPages));
        for (int row = 0; row < 32; ++row) {
            // The baseline of the row's text. The last row, 31, falls at 420 + 31 × 95 = 3365 and
            // its line ends at 3398, still on the page.
            const double y = 420 + row * 95;
            if (row % 2 == 0)
                painter.fillRect(QRectF(210, y - 62, 2060, 95), QColor(238, 241, 240));
            painter.drawText(QPointF(230, y),
                             QStringLiteral("%1.%2  Massetto sabbia e cemento, spess. 5 cm, "
                                            "compresa staggiatura")
                                 .arg(page + 1)
                                 .arg(row + 1));
            painter.drawText(QPointF(1650, y), QStringLiteral("m²  %1,00").arg(20 + row));
            painter.drawText(QPointF(2000, y), QStringLiteral("€ %1,50").arg(row * 37 + page));
        }
    }
    // Ending the painter writes the rest of the PDF into the buffer, so the bytes are complete
    // before they are returned.
    painter.end();
    return bytes;
}

// The static is filled on the first call, so later calls cost nothing and the reference stays good
// for the whole process.
const QByteArray& document() {
    static const QByteArray bytes = billOfQuantities();
    return bytes;
}

// The second field of statm counts resident pages: 25600 pages of 4096 bytes give 100 MB. A file
// that can't be opened, or has too few fields, gives -1.
double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024)
                             : -1;
}

// The destructor clears the current registry, which would otherwise point at a member that is
// gone.
struct Host {
    platform::PluginRegistry registry;
    Host() {
        host::PrintingPlugin::registerWith(registry.registrarFor(QStringLiteral("printing")));
        platform::PluginRegistry::setCurrent(&registry);
    }
    ~Host() { platform::PluginRegistry::setCurrent(nullptr); }
};

void firstPageShown(benchmark::State& state) {
    Host host;
    const QByteArray& bytes = document();
    VThemeScope scope(VTokens::light());
    scope.resize(kWindow);
    scope.show();
    // The window is up and its first events are handled before any timing, so the samples hold the
    // view's work and not the window's.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* view = new PdfView(bytes);
        scope.setChild(view);
        while (!view->holdsImage(0)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // repaint() paints at once instead of queueing an update, so the sample includes drawing
        // the image.
        view->pageArea()->viewport()->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The sample is already taken. Removing the view, waiting for the pool and delivering what
        // it posted keeps this iteration's leftovers out of the next one's time.
        scope.setChild(nullptr);
        kit::pdfPool().waitForDone();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(firstPageShown)
    ->UseManualTime()
    ->Iterations(bench::runs(20))
    ->Unit(benchmark::kMillisecond);

void scrollThroughDocument(benchmark::State& state) {
    Host host;
    const QByteArray& bytes = document();
    for (auto _ : state) {
        // Read after document() has run, so the PDF's own bytes are part of this baseline.
        const double before = residentMegabytes();
        VThemeScope scope(VTokens::light());
        auto* view = new PdfView(bytes);
        scope.setChild(view);
        scope.resize(kWindow);
        scope.show();
        while (view->pageCount() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QScrollBar* down = view->pageArea()->verticalScrollBar();
        const int screen = view->pageArea()->viewport()->height();
        int mostHeld = 0;
        int next = 0;
        const int marks[] = {20, 100, 200};
        std::size_t mark = 0;
        while (mark < std::size(marks)) {
            // The column grows as pages arrive: wait for the screen below to be there.
            while (down->value() + screen > down->maximum() && view->isLoading() &&
                   down->maximum() < next + screen)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // Stops at the scroll bar's maximum, where the bottom of the view meets the end of the
            // column.
            next = std::min(down->value() + screen, down->maximum());
            down->setValue(next);
            // Shown: every page in view has its image, painted.
            const auto shown = [&] {
                // A page is in view when its rectangle overlaps the span from next to next +
                // screen; one that only touches an edge counts too.
                for (int i = 0; i < view->pageCount(); ++i) {
                    const QRectF page = view->pageRect(i);
                    if (page.bottom() >= next && page.top() <= next + screen &&
                        !view->holdsImage(i))
                        return false;
                }
                return true;
            };
            while (!shown()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            view->pageArea()->viewport()->repaint();
            mostHeld = std::max(mostHeld, view->heldImageCount());
            const QRectF last = view->pageRect(marks[mark] - 1);
            // Marks count pages from one and pageRect from zero, so mark 20 looks at index 19. It
            // is reached once that page's top edge is no lower than the bottom of the view.
            if (view->pageCount() >= marks[mark] && last.top() <= next + screen) {
                const QString page = QString::number(marks[mark]);
                state.counters[QStringLiteral("rss_mb_page_%1").arg(page).toStdString()] =
                    residentMegabytes();
                // What is in use, without the memory the C library keeps for its next
                // allocations.
                kit::releaseFreedMemory();
                state.counters[QStringLiteral("rss_mb_in_use_page_%1").arg(page).toStdString()] =
                    residentMegabytes();
                ++mark;
            }
            // At the end of a fully loaded document no further mark can be reached, and without
            // this the loop would never finish. The counters of the marks left over are then
            // absent.
            if (!view->isLoading() && next >= down->maximum() && mark < std::size(marks))
                break;
        }
        state.counters["rss_mb_before_view"] = before;
        state.counters["pages"] = view->pageCount();
        state.counters["pdf_mb"] = bytes.size() / (1024.0 * 1024.0);
        state.counters["most_images_held"] = mostHeld;
        state.counters["images_held_at_end"] = view->heldImageCount();
        // The pool goes idle while the view and its scope still exist; both go out of use only
        // after this.
        kit::pdfPool().waitForDone();
    }
}
BENCHMARK(scrollThroughDocument)->Iterations(bench::runs(1))->Unit(benchmark::kSecond);

}  // namespace

// The document needs fonts, and so an application object, which main doesn't make itself; that is
// why it is built in a callback.
int main(int argc, char** argv) {
    return bench::runBenchmarks(
        argc, argv, {.offscreen = true, .fonts = true, .manualClock = true, .before = [] {
                         document();
                         return std::optional<int>();
                     }});
}
