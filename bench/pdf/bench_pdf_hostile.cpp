// The file viewer panel opening hostile PDFs as they arrive from a drive or a mail, with the
// host's own rasteriser: a page tree that is its own child, two nodes each the other's child, a
// tree 1 025 levels deep, and one page whose drawing unpacks to a gigabyte from a megabyte, as
// it is and encrypted behind an empty password (RC4, AES-128 and AES-256).
// For each: the time until the panel shows its outcome (given up after 20 s), the longest
// UI-thread task meanwhile and the peak resident memory; then, opened again and closed as soon
// as its preview starts, how long PDF work goes on after the close (given up after 20 s).
//
// And the large document that must still open: 50 000 pages in some 200 MB, with the time to
// its first page shown (--benchmark_filter=large).

#include "core/app_fonts.h"
#include "core/theme.h"
#include "hostile_pdfs.h"
#include "kit/pdf_pool.h"
#include "kit/platform_channels.h"
#include "kit/stall_watch.h"
#include "plugins/printing_plugin.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "support/opening_watch.h"
#include "widgets/file_viewer_panel.h"
#include "widgets/pdf_view.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace vellutara;
namespace hostile = test::hostile_pdf;

namespace {

constexpr int kGiveUpMs = 20'000;

// Where the rasteriser runs the PDF library.
QThreadPool& pdfWork() {
    return kit::pdfPool();
}

struct Host {
    platform::PluginRegistry registry;
    Host() {
        host::PrintingPlugin::registerWith(registry.registrarFor(QStringLiteral("printing")));
        platform::PluginRegistry::setCurrent(&registry);
    }
    ~Host() { platform::PluginRegistry::setCurrent(nullptr); }
};

struct Window {
    VThemeScope scope{VTokens::light()};
    QVBoxLayout* column;

    Window() {
        auto* page = new QWidget;
        scope.setChild(page);
        column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        scope.resize(1280, 800);
        scope.show();
        QCoreApplication::processEvents();
    }
};

QCoro::Task<QByteArray> bytesAtOnce(QByteArray bytes) {
    co_return bytes;
}

QCoro::Task<QByteArray> noPdf() {
    throw std::runtime_error("no conversion in the benchmark");
    co_return {};
}

FileViewerPanel* panelOf(const QByteArray& bytes) {
    return new FileViewerPanel([bytes] { return bytesAtOnce(bytes); }, QStringLiteral("Ostile.pdf"),
                               [] { return noPdf(); });
}

// The view of the panel's preview, once it has one.
PdfView* previewOf(FileViewerPanel* panel) {
    return panel ? panel->findChild<PdfView*>() : nullptr;
}

// The panel opening `bytes` in the window, as a press would, until `settled`.
bench::OpeningFigures openInPanel(Window& window, const QByteArray& bytes,
                                  QPointer<FileViewerPanel>& panel,
                                  const std::function<bool()>& settled, int limitMs) {
    return bench::watchOpening(
        [&] {
            panel = panelOf(bytes);
            window.column->addWidget(panel);
        },
        settled, limitMs);
}

QByteArray hostileInput(int which) {
    switch (which) {
        case 0:
            return hostile::selfChild();
        case 1:
            return hostile::mutualKids();
        case 2:
            return hostile::deepTree(1025);
        case 3:
            return hostile::pageUnpackingTo(qint64(1) << 30);
        case 4:
            return hostile::encryptedPageUnpackingTo(qint64(1) << 30);
        case 5:
            return hostile::encryptedPageUnpackingTo(qint64(1) << 30, {}, hostile::Cipher::aes128);
        default:
            return hostile::encryptedPageUnpackingTo(qint64(1) << 30, {}, hostile::Cipher::aes256);
    }
}

const char* const kInputNames[] = {"tree of itself",
                                   "kids of each other",
                                   "tree 1025 deep",
                                   "page of 1 GB",
                                   "page of 1 GB, RC4, no password",
                                   "page of 1 GB, AES-128, no password",
                                   "page of 1 GB, AES-256, no password"};

void hostilePdf(benchmark::State& state) {
    const int which = int(state.range(0));
    const QByteArray bytes = hostileInput(which);
    Host host;
    for (auto _ : state) {
        Window window;
        QPointer<FileViewerPanel> panel;
        const bench::OpeningFigures figures = openInPanel(
            window, bytes, panel,
            [&] { return previewOf(panel) && !previewOf(panel)->isLoading(); }, kGiveUpMs);
        const std::optional<QString> said =
            previewOf(panel) ? previewOf(panel)->errorText() : std::nullopt;
        figures.report(state, bytes.size(),
                       QStringLiteral("%1 (%2 bytes): %3")
                           .arg(QLatin1String(kInputNames[which]))
                           .arg(bytes.size())
                           .arg(said ? *said : QStringLiteral("no failure shown")));
        delete panel;

        // Opened again and closed ("Indietro") as soon as its preview has started.
        panel = panelOf(bytes);
        window.column->addWidget(panel);
        while (panel && !previewOf(panel))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QElapsedTimer closing;
        closing.start();
        delete panel;
        const bool stopped = pdfWork().waitForDone(kGiveUpMs);
        const double afterCloseMs = double(closing.nsecsElapsed()) / 1e6;
        state.counters["after_close_ms"] = afterCloseMs;
        std::printf("  closed at once: PDF work %s %.0f ms after\n",
                    stopped ? "ended" : "STILL RUNS", afterCloseMs);
        std::fflush(stdout);
    }
}
BENCHMARK(hostilePdf)
    ->DenseRange(0, 6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// `pages` pages of some `pageBytes` of text each, in a tree of nodes of 1 000 pages.
QByteArray largeDocument(int pages, int pageBytes) {
    constexpr int kPerNode = 1000;
    const int nodes = (pages + kPerNode - 1) / kPerNode;
    // 1 catalogue, 2 root, 3 font, then the nodes, then each page and its drawing.
    const int firstNode = 4;
    const int firstPage = firstNode + nodes;
    QList<QByteArray> objects{hostile::kCatalog,
                              {},
                              "<< /Type /Font /Subtype /Type1 "
                              "/BaseFont /Helvetica >>"};
    QByteArray rootKids;
    for (int node = 0; node < nodes; ++node) {
        rootKids += QByteArray::number(firstNode + node) + " 0 R ";
        QByteArray kids;
        const int count = std::min(kPerNode, pages - node * kPerNode);
        for (int k = 0; k < count; ++k)
            kids += QByteArray::number(firstPage + 2 * (node * kPerNode + k)) + " 0 R ";
        objects << "<< /Type /Pages /Parent 2 0 R /Count " + QByteArray::number(count) +
                       " /Kids [" + kids + "] >>";
    }
    objects[1] = "<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + rootKids +
                 "] /Resources << /Font << /F1 3 0 R >> >> >>";
    for (int page = 0; page < pages; ++page) {
        const int self = firstPage + 2 * page;
        objects << "<< /Type /Page /Parent " + QByteArray::number(firstNode + page / kPerNode) +
                       " 0 R /MediaBox [0 0 595 842] /Contents " + QByteArray::number(self + 1) +
                       " 0 R >>";
        QByteArray drawing = "BT /F1 9 Tf 40 800 Td 11 TL\n";
        for (int line = 0; drawing.size() < pageBytes; ++line)
            drawing += "(Voce " + QByteArray::number(page + 1) + "." +
                       QByteArray::number(line + 1) +
                       " massetto sabbia e cemento, spessore 5 cm, m2 20,00 euro 37,50) '\n";
        drawing += "ET";
        objects << "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing +
                       "\nendstream";
    }
    return hostile::ofObjects(objects);
}

void largePdf(benchmark::State& state) {
    const QByteArray bytes = largeDocument(50'000, 4000);
    Host host;
    for (auto _ : state) {
        Window window;
        QPointer<FileViewerPanel> panel;
        const bench::OpeningFigures figures = openInPanel(
            window, bytes, panel,
            [&] { return previewOf(panel) && previewOf(panel)->holdsImage(0); }, 120'000);
        figures.report(state, bytes.size(),
                       QStringLiteral("50 000 pages (%1 MB): first page shown")
                           .arg(bytes.size() / (1024 * 1024)));
        delete panel;
        pdfWork().waitForDone();
    }
}
BENCHMARK(largePdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv,
                                {.application = bench::Application::Watched,
                                 .offscreen = true,
                                 .fonts = true,
                                 .stallMs = 50.0});
}
