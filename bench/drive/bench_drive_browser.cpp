// The drive browser with a folder of 5 000 files (the demo OneDrive's "Documenti/Archivio"):
// time from the listing's answer to the first painted frame, time per scroll step, and the
// thumbnails asked for, which must be those of the rows in view only.

#include "core/app_fonts.h"
#include "core/drive_api.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "screens/drive/drive_browser.h"
#include "screens/drive/drive_thumbnails.h"
#include "stand_in_app.h"
#include "support/bench_runs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace vellutara;

namespace {

const QString kArchive = QStringLiteral("Documenti/Archivio");

class Window : public test::StandInApp {
public:
    Window() {
        makeWindow(VTokens::light());
        if (!signIn(demo::kOwnerEmail, demo::kTotpCode))
            return;
        page = new OneDriveScreen(3, kArchive);
        scope->setChild(page);
        scope->resize(1280, 800);
        scope->show();
        test::waitUntil([this] {
            settle();
            return page->items().has_value();
        });
        // The page's entrance played out, so the listing is on screen before anything is
        // measured.
        playOut();
        // The answer as it comes off the wire, read again for every measured listing.
        answer = test::runTask(
            client->get(drivePaths::drive(false, 3), {{QStringLiteral("path"), kArchive}}));
    }

    // Adds the rows in view whose item has a picture to `rows`.
    void thumbnailedInView(QSet<int>& rows) const {
        kit::LazyList* list = page->list();
        for (int row = list->firstVisibleRow(); row >= 0 && row <= list->lastVisibleRow(); ++row) {
            if (page->items()->at(std::size_t(row)).thumbUrl)
                rows.insert(row);
        }
    }

    DriveBrowser* page = nullptr;
    Json answer;
};

// Counts the paints a widget gets: each measured step must have painted, or its figure
// measured nothing.
struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void firstFrame(benchmark::State& state) {
    Window window;
    kit::LazyList* list = window.page->list();
    int painted = 0;
    for (auto _ : state) {
        window.page->showListing({});
        QCoreApplication::processEvents();
        PaintCounter paints;
        list->viewport()->installEventFilter(&paints);
        QElapsedTimer timer;
        timer.start();
        window.page->showListing(readDriveListing(window.answer, false));
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        painted += paints.count > 0 ? 1 : 0;
        list->viewport()->removeEventFilter(&paints);
    }
    state.counters["rows"] = list->rowCount();
    state.counters["painted"] = double(painted) / double(state.iterations());
    QSet<int> inView;
    window.thumbnailedInView(inView);
    state.counters["thumbs_asked"] = window.page->thumbnails()->requestCount();
    state.counters["thumbs_in_view"] = inView.size();
}

void scrollFrame(benchmark::State& state) {
    // Argument 1: with motion reduced, rows coming into view do not fade in.
    kit::AnimationDriver::instance().setReduceMotion(state.range(0) == 1);
    Window window;
    kit::LazyList* list = window.page->list();
    QCoreApplication::processEvents();
    PaintCounter paints;
    list->viewport()->installEventFilter(&paints);
    QSet<int> inView;
    window.thumbnailedInView(inView);
    std::vector<double> frames;
    for (auto _ : state) {
        // The clock moves on a frame, so rows that came into view fade in as they do on
        // screen; what it asks to repaint is painted in the measured step.
        kit::AnimationDriver::instance().advance(kit::AnimationDriver::kFrameIntervalMs);
        QElapsedTimer timer;
        timer.start();
        int next = list->scrollPosition() + 90;
        if (next > list->maximumScrollPosition())
            next = 0;
        list->setScrollPosition(next);
        QCoreApplication::sendPostedEvents();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        window.thumbnailedInView(inView);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["p95_ms"] = frames[size_t(double(frames.size() - 1) * 0.95)];
    state.counters["max_ms"] = frames.back();
    state.counters["painted"] = double(paints.count) / double(frames.size());
    // The pictures asked for against those of the rows that passed through the view.
    state.counters["thumbs_asked"] = window.page->thumbnails()->requestCount();
    state.counters["thumbs_in_view"] = inView.size();
    state.counters["rows_built"] = double(list->viewport()->children().size());
    kit::AnimationDriver::instance().setReduceMotion(false);
}

}  // namespace

BENCHMARK(firstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(20));
BENCHMARK(scrollFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(300));

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
