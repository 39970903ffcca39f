// What the overlay layer adds to every pointer event of its window: the route through the
// entries, against an empty layer, which is hidden and adds nothing.

#include "kit/overlay_layer.h"
#include "support/bench_main.h"

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

#include <benchmark/benchmark.h>

using namespace vellutara::kit;

namespace {

// A window of 100 buttons, `entries` popovers along its top edge (one under the first
// point), and pointer moves alternating between a popover and the page.
void pointerMoveThroughWindow(benchmark::State& state) {
    const int entries = int(state.range(0));
    QWidget window;
    window.resize(1200, 800);
    auto* grid = new QGridLayout(&window);
    for (int i = 0; i < 100; ++i)
        grid->addWidget(new QPushButton(QString::number(i)), i / 10, i % 10);
    window.show();
    QCoreApplication::processEvents();
    OverlayLayer* layer = OverlayLayer::of(&window);
    for (int i = 0; i < entries; ++i) {
        OverlayOptions options;
        options.watchOutsidePress = true;
        const QRect rect(10 + i * 130, 10, 120, 60);
        options.placement = [rect](const OverlayPlacementInput&) {
            return rect;
        };
        layer->insert(OverlayKind::Popover, new QPushButton(QStringLiteral("Voce")), options);
    }
    const QPointF points[] = {{40, 30}, {600, 500}};
    QWindow* handle = window.windowHandle();
    int i = 0;
    for (auto _ : state) {
        const QPointF point = points[i++ % 2];
        QMouseEvent move(QEvent::MouseMove, point, point, handle->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
    }
}
BENCHMARK(pointerMoveThroughWindow)->Arg(0)->Arg(1)->Arg(8);

}  // namespace

int main(int argc, char** argv) {
    return vellutara::bench::runBenchmarks(argc, argv, {.offscreen = true});
}
