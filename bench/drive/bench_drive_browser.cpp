// The drive browser with a folder of 5 000 files (the demo OneDrive's "Documenti/Archivio"):
// time from the listing's answer to the first painted frame, time per scroll step, and the
// thumbnails asked for, which must be those of the rows in view only.
//
// Then two hostile inputs, each under the stall watch with the process's peak memory reset:
// a 260 kB SVG drawing named like a photo opened in the picture viewer (the time until the
// viewer shows the picture or says it cannot, at most 90 s, and whether the pool is idle a
// second after the viewer closed), and the thumbnails of a photo folder holding that drawing
// and 40 photos (the time until every thumbnail settled, the UI thread's time in tasks of
// 5 ms or more, its longest task). The goals: under a second of UI-thread work, no task over
// 50 ms, at most 300 MB, a decode ended within a second of its viewer closing.

#include "../app/process_memory.h"
#include "controls/zoom_image.h"
#include "core/drive_api.h"
#include "hostile_pictures.h"
#include "kit/animation_driver.h"
#include "kit/background_pool.h"
#include "kit/lazy_list.h"
#include "kit/stall_watch.h"
#include "screens/drive/drive_browser.h"
#include "screens/drive/drive_thumbnails.h"
#include "stand_in_app.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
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

const QString kPhotos = QStringLiteral("Foto cantiere");

// The demo owner signed in, the photo folder holding the drawing named like a photo and
// `photos` photos first.
class PhotoFolder : public test::StandInApp {
public:
    explicit PhotoFolder(int photos) {
        for (Json& entry :
             service.service().store().area(QStringLiteral("onedrive"))["drives"]["3"]) {
            if (entry.value("name", std::string()) != kPhotos.toStdString())
                continue;
            Json& children = entry["children"];
            const auto add = [&children](const QString& name, const QByteArray& bytes) {
                children.insert(children.begin(),
                                Json{{"id", "01BENCH" + std::to_string(children.size())},
                                     {"name", name.toStdString()},
                                     {"file", {{"mimeType", "image/png"}}},
                                     {"contentBase64", bytes.toBase64().toStdString()}});
            };
            for (int photo = 1; photo <= photos; ++photo)
                add(QStringLiteral("Sopralluogo %1.png").arg(photo),
                    test::plainPng(QSize(1600, 1200), QColor(30 + photo * 5, 120, 90)));
            add(QStringLiteral("Pianta piano terra.png"), test::heavyDrawing());
        }
        makeWindow(VTokens::light());
        signedIn = signIn(demo::kOwnerEmail, demo::kTotpCode);
    }
    bool signedIn = false;
};

void report(benchmark::State& state, const char* what, double ms, bool ended) {
    const std::optional<kit::Stall> longest = kit::StallWatch::longest();
    double busy = 0;
    for (const kit::Stall& stall : kit::StallWatch::stalls()) busy += stall.ms;
    state.counters["ended_ms"] = ms;
    state.counters["ended"] = ended ? 1 : 0;
    state.counters["ui_busy_ms"] = busy;
    state.counters["longest_ui_ms"] = longest ? longest->ms : 0.0;
    state.counters["peak_rss_mb"] = bench::statusMegabytes("VmHWM:");
    std::printf(
        "%s: %s in %.0f ms, UI thread busy %.0f ms in tasks of 5 ms or more, longest %s, "
        "peak %.1f MB\n",
        what, ended ? "ended" : "NOT ended", ms, busy,
        longest ? qPrintable(longest->summary()) : "none", bench::statusMegabytes("VmHWM:"));
}

// The drawing named like a photo in the picture viewer.
void drawingInTheViewer(benchmark::State& state) {
    PhotoFolder app(0);
    if (!app.signedIn) {
        state.SkipWithError("could not sign in");
        return;
    }
    const QByteArray bytes = test::heavyDrawing();
    for (auto _ : state) {
        bench::resetPeakMemory();
        kit::StallWatch::start(5.0);
        QElapsedTimer clock;
        clock.start();
        auto* viewer = new ZoomImage(bytes);
        app.scope->setChild(viewer);
        app.scope->resize(1440, 900);
        app.scope->show();
        const bool ended = test::waitUntil(
            [&] { return viewer->showing() != ZoomImage::Showing::decoding; }, 90'000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        report(state, "drawing named like a photo, viewer", ms, ended);
        // Closed: what it started must be over within a second.
        app.scope->setChild(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool idle =
            test::waitUntil([] { return kit::backgroundPool().activeThreadCount() == 0; }, 1000);
        state.counters["pool_idle_1s_after_close"] = idle ? 1 : 0;
        kit::StallWatch::stop();
        // The old decode, if it runs on, is waited for out of the figures.
        kit::backgroundPool().waitForDone();
    }
}

// The photo folder's thumbnails: the drawing and 40 photos.
void thumbnailsWithADrawing(benchmark::State& state) {
    PhotoFolder app(40);
    if (!app.signedIn) {
        state.SkipWithError("could not sign in");
        return;
    }
    for (auto _ : state) {
        bench::resetPeakMemory();
        kit::StallWatch::start(5.0);
        QElapsedTimer clock;
        clock.start();
        auto* page = new OneDriveScreen(3, kPhotos);
        app.scope->setChild(page);
        app.scope->resize(1440, 900);
        app.scope->show();
        bool ended = test::waitUntil([&] {
            app.settle();
            return page->items().has_value();
        });
        ended = ended && test::waitUntil(
                             [&] {
                                 app.advance(test::StandInApp::kFrame);
                                 // The rows in view ask for theirs in one paint.
                                 return page->thumbnails()->requestCount() >= 10 &&
                                        page->thumbnails()->pendingCount() == 0;
                             },
                             90'000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        state.counters["thumbs_asked"] = page->thumbnails()->requestCount();
        report(state, "photo folder with a drawing, thumbnails", ms, ended);
        kit::StallWatch::stop();
        app.scope->setChild(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kit::backgroundPool().waitForDone();
    }
}

}  // namespace

BENCHMARK(drawingInTheViewer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(thumbnailsWithADrawing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(firstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(20));
BENCHMARK(scrollFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(300));

int main(int argc, char** argv) {
    return bench::runBenchmarks(
        argc, argv, {.application = bench::Application::Watched, .offscreen = true, .fonts = true});
}
