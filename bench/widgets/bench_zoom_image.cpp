// Costs of the zoomable image per frame, over an A4 page scanned at 150 dpi (1240 × 1754,
// JPEG): new bytes until their first frame (decoding and the halved copies, in the background,
// the UI thread waiting for them here), a frame at fit and
// zoomed in, and a frame of a wheel zoom and of a drag, each event handled and the view
// repainted in a window of 900 × 640.
//
// Then hostile pictures: PNGs of 5600 × 5600 (shown) and 6000 × 6000 (past the allocation
// limit, said not to be shown) of about 120 kB opened in a new zoomable image, with the time
// until it settles, the longest UI-thread task meanwhile and the peak resident memory
// (bench_zoom_image --benchmark_filter=hostile).

#include "controls/zoom_image.h"
#include "core/theme.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"
#include "support/opening_watch.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

using namespace vellutara;

namespace {

QByteArray scannedPage() {
    QImage page(1240, 1754, QImage::Format_RGB32);
    page.fill(QColor(247, 245, 239));
    QPainter painter(&page);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(QColor(38, 38, 44));
    for (int line = 0; line < 44; ++line) {
        painter.drawText(QPoint(110, 140 + line * 36),
                         QStringLiteral("Posa piastrelle gres 60×60, massetto e tinteggiatura "
                                        "pareti: € 3.960,00"));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "JPG", 85);
    return bytes;
}

struct Viewer {
    VThemeScope scope{VTokens::light()};
    ZoomImage* image;
    QImage canvas;

    Viewer() {
        image = new ZoomImage(scannedPage());
        scope.setChild(image);
        scope.resize(900, 640);
        scope.show();
        decoded();
        canvas = QImage(scope.size(), QImage::Format_ARGB32_Premultiplied);
        frame();
    }

    void frame() { image->render(&canvas); }

    void decoded() {
        while (image->showing() == ZoomImage::Showing::decoding)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }

    void wheel(QPointF at, int angle) {
        QWheelEvent event(at, image->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(image, &event);
    }

    void mouse(QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, image->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(image, &event);
    }
};

void firstFrameOfNewBytes(benchmark::State& state) {
    Viewer viewer;
    const QByteArray bytes = scannedPage();
    for (auto _ : state) {
        viewer.image->setBytes(bytes);
        viewer.decoded();
        viewer.frame();
    }
}
BENCHMARK(firstFrameOfNewBytes)->Unit(benchmark::kMillisecond);

void frameAtFit(benchmark::State& state) {
    Viewer viewer;
    for (auto _ : state) viewer.frame();
}
BENCHMARK(frameAtFit)->Unit(benchmark::kMicrosecond);

// Zoomed by the buttons `range(0)` times: 1.4 to the power of that.
void frameZoomedIn(benchmark::State& state) {
    Viewer viewer;
    for (int press = 0; press < state.range(0); ++press) viewer.image->zoomIn();
    for (auto _ : state) viewer.frame();
}
BENCHMARK(frameZoomedIn)->Arg(2)->Arg(4)->Arg(7)->Unit(benchmark::kMicrosecond);

// One wheel notch in or out about a point off centre, then the frame.
void frameOfWheelZoom(benchmark::State& state) {
    Viewer viewer;
    int step = 0;
    for (auto _ : state) {
        viewer.wheel(QPointF(300, 220), (step++ / 6) % 2 == 0 ? 120 : -120);
        viewer.frame();
    }
}
BENCHMARK(frameOfWheelZoom)->Unit(benchmark::kMicrosecond);

// At 274 %, one move of a drag back and forth, then the frame.
void frameOfDrag(benchmark::State& state) {
    Viewer viewer;
    for (int press = 0; press < 3; ++press) viewer.image->zoomIn();
    viewer.mouse(QEvent::MouseButtonPress, QPointF(450, 320));
    int step = 0;
    for (auto _ : state) {
        const double x = 450 + 40 * std::sin(step++ * 0.3);
        viewer.mouse(QEvent::MouseMove, QPointF(x, 320 + (x - 450)));
        viewer.frame();
    }
    viewer.mouse(QEvent::MouseButtonRelease, QPointF(450, 320));
}
BENCHMARK(frameOfDrag)->Unit(benchmark::kMicrosecond);

// One flat colour with a frame, so the deflated pixels take about 120 kB.
QByteArray hugeFlatPng(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(236, 232, 224));
    QPainter painter(&image);
    painter.fillRect(QRect(200, 200, side - 400, side - 400), QColor(40, 90, 160));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

void hostilePicture(benchmark::State& state) {
    const int side = int(state.range(0));
    const QByteArray bytes = hugeFlatPng(side);
    for (auto _ : state) {
        VThemeScope scope{VTokens::light()};
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        scope.setChild(page);
        scope.resize(900, 640);
        scope.show();
        QPointer<ZoomImage> image;
        const bench::OpeningFigures figures = bench::watchOpening(
            [&] {
                image = new ZoomImage(bytes);
                column->addWidget(image);
            },
            [&] { return image && image->showing() != ZoomImage::Showing::decoding; }, 20'000);
        figures.report(
            state, bytes.size(),
            QStringLiteral("PNG of %1 x %1 (%2 bytes), %3")
                .arg(side)
                .arg(bytes.size())
                .arg(image && !image->picture().isNull() ? QStringLiteral("shown")
                                                         : QStringLiteral("said not to be shown")));
    }
}
BENCHMARK(hostilePicture)
    ->Arg(5600)
    ->Arg(6000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv,
                                {.application = bench::Application::Watched,
                                 .offscreen = true,
                                 .fonts = true,
                                 .manualClock = true,
                                 .stallMs = 50.0});
}
