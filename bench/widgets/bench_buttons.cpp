// Costs of the buttons paid every frame while they move: the blurred glow of a primary button
// whose hover is springing (a new blur radius each frame), and a whole toolbar of buttons
// repainted.

#include "controls/v_button.h"
#include "core/box_shadow.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "support/bench_main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace vellutara;

namespace {

// One frame of a hover: the glow's blur and opacity move a little, so it is blurred afresh
// (the steps never repeat within the cache's reach).
void glowWhileHoverSprings(benchmark::State& state) {
    QImage canvas(240, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    const QRectF button(40, 40, double(state.range(0)), 36);
    double hover = 0.0;
    for (auto _ : state) {
        hover = hover >= 1.0 ? 0.0 : hover + 0.0137;
        const BoxShadow glow{QColor(106, 71, 216, int(77 + 30 * hover)), QPointF(0, 5),
                             16.0 + 6.0 * hover, -5.0};
        paintBoxShadow(painter, button, 18, glow);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(glowWhileHoverSprings)->Arg(90)->Arg(160)->Unit(benchmark::kMicrosecond);

// The same glow at rest: the shadow comes from the cache.
void glowAtRest(benchmark::State& state) {
    QImage canvas(240, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    const BoxShadow glow{QColor(106, 71, 216, 77), QPointF(0, 5), 16.0, -5.0};
    for (auto _ : state) paintBoxShadow(painter, QRectF(40, 40, 120, 36), 18, glow);
}
BENCHMARK(glowAtRest)->Unit(benchmark::kMicrosecond);

// A toolbar of `count` buttons of every variant, rendered whole (a page's first paint).
void toolbarPaint(benchmark::State& state) {
    VThemeScope scope(VTokens::light());
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    const VVariant variants[] = {VVariant::primary,   VVariant::destructive, VVariant::outline,
                                 VVariant::secondary, VVariant::ghost,       VVariant::link};
    for (int index = 0; index < state.range(0); ++index) {
        layout->addWidget(new VButton({.onPressed = [] {},
                                       .label = QStringLiteral("Salva"),
                                       .icon = lucide::kSave,
                                       .variant = variants[index % 6],
                                       .size = VSize::sm}));
    }
    scope.setChild(row);
    scope.resize(row->sizeHint().expandedTo(QSize(800, 60)));
    scope.show();
    QCoreApplication::processEvents();
    QImage canvas(scope.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(Qt::white);
        scope.render(&canvas);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(toolbarPaint)->Arg(12)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv,
                                {.offscreen = true, .fonts = true, .manualClock = true});
}
