// Frames of a window full of glass: the aurora under a grid of cards, a bar and floating
// dialogs with drop shadows, painted whole and in part, with the glass cache on (shadows and
// the aurora drawn once, copied per frame) and off (drawn again at every paint); and the cost
// of drawing one aurora and one shadow.

#include "controls/v_avatar.h"
#include "controls/v_badge_ui.h"
#include "controls/v_card.h"
#include "controls/v_separator.h"
#include "controls/v_spinner.h"
#include "core/aurora.h"
#include "core/glass.h"
#include "core/glass_cache.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "support/bench_main.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vellutara;

namespace {

const QSize kWindowSize(1200, 800);

QWidget* badgeRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new VBadgeUi(QStringLiteral("collegato")));
    layout->addWidget(new VBadgeUi(QStringLiteral("errore"), true));
    layout->addWidget(new VSeparator);
    layout->addWidget(new VBadgeUi(QStringLiteral("12"), false, true));
    layout->addWidget(new VAvatar(QStringLiteral("MR")));
    layout->addStretch();
    return row;
}

// Twelve cards, three of them floating with the dialogs' shadow, under a glass bar.
struct GlassWindow {
    std::unique_ptr<VThemeScope> scope;
    AuroraBackground* aurora;

    GlassWindow() : scope(std::make_unique<VThemeScope>(VTokens::light())) {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(24, 16, 24, 24);
        grid->setSpacing(24);
        grid->addWidget(new VGlass(22, new VCardContent(badgeRow())), 0, 0, 1, 4);
        for (int index = 0; index < 12; ++index) {
            auto* card =
                new VCard({new VCardHeader(QStringLiteral("Cantiere %1").arg(index + 1),
                                           QStringLiteral("Via Roma %1, Bergamo").arg(index + 3)),
                           new VCardContent(badgeRow())});
            if (index % 4 == 1) {
                GlassStyle style = card->style();
                style.shadows = {floatingShadow()};
                card->setStyle(style);
            }
            grid->addWidget(card, 1 + index / 4, index % 4, Qt::AlignTop);
        }
        aurora = new AuroraBackground(page);
        scope->setChild(aurora);
        scope->resize(kWindowSize);
        scope->show();
        settle();
    }

    void settle() {
        QCoreApplication::processEvents();
        kit::AnimationDriver::instance().advance(1000);
        QCoreApplication::processEvents();
    }
};

void setCache(benchmark::State& state) {
    GlassCache::setEnabled(state.range(0) != 0);
    GlassCache::clear();
    state.SetLabel(state.range(0) != 0 ? "cache on" : "cache off");
}

// One whole frame of the window.
void windowFrame(benchmark::State& state) {
    setCache(state);
    GlassWindow window;
    QImage frame(kWindowSize, QImage::Format_ARGB32_Premultiplied);
    window.scope->render(&frame);  // first paint: shadows drawn, images kept when cached
    for (auto _ : state) {
        window.scope->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    GlassCache::setEnabled(true);
}
BENCHMARK(windowFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The repaint of one card's area (a hover, a badge changing): what lies under it is
// painted again too, aurora and shadows included.
void cardRepaint(benchmark::State& state) {
    setCache(state);
    GlassWindow window;
    QImage frame(kWindowSize, QImage::Format_ARGB32_Premultiplied);
    window.scope->render(&frame);
    const QRegion area(QRect(300, 90, 300, 200));
    for (auto _ : state) {
        window.scope->render(&frame, area.boundingRect().topLeft(), area);
        benchmark::DoNotOptimize(frame.constBits());
    }
    GlassCache::setEnabled(true);
}
BENCHMARK(cardRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Drawing one aurora for the desktop window: after a palette change or a resize.
void auroraRender(benchmark::State& state) {
    GlassCache::setEnabled(true);
    VThemeScope scope(VTokens::light());
    auto* aurora = new AuroraBackground;
    scope.setChild(aurora);
    scope.resize(1440, 900);
    scope.show();
    QCoreApplication::processEvents();
    bool dark = false;
    for (auto _ : state) {
        state.PauseTiming();
        GlassCache::clear();
        dark = !dark;
        const int before = aurora->renderCount();
        state.ResumeTiming();
        scope.setTokens(dark ? VTokens::darkTokens() : VTokens::light());
        while (aurora->renderCount() == before) QCoreApplication::processEvents();
    }
}
BENCHMARK(auroraRender)->Unit(benchmark::kMillisecond);

// Drawing one dialog's shadow (a dialog of a new size).
void shadowRender(benchmark::State& state) {
    GlassCache::setEnabled(true);
    GlassCache::clear();
    VThemeScope scope(VTokens::light());
    auto* holder = new QWidget;
    scope.setChild(holder);
    scope.resize(900, 800);
    auto* surface =
        new GlassSurface(nullptr, {.radius = 26, .shadows = {floatingShadow()}}, holder);
    scope.show();
    QImage frame(QSize(900, 800), QImage::Format_ARGB32_Premultiplied);
    int width = 480;
    for (auto _ : state) {
        state.PauseTiming();
        surface->setGeometry(150, 100, width, 420);
        width = width == 560 ? 480 : width + 1;
        GlassCache::clear();
        state.ResumeTiming();
        scope.render(&frame);
    }
}
BENCHMARK(shadowRender)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv,
                                {.offscreen = true, .fonts = true, .manualClock = true});
}
