// The mailbox list with a folder of 5 000 messages over a year. "open" is the time from the
// messages at hand to the list's first painted frame, through the event loop as the screen gets
// them (the goal is 100 ms); "p95" the 95th percentile of a scroll step's frame (goal 8 ms); and
// "live_rows" the row widgets alive once shown and after 600 scroll steps, which must stay under
// 100 however long the folder is.

#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "screens/mail/mail_rows.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace vellutara;

namespace {

std::vector<Rec> folder() {
    std::vector<Rec> messages;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 5000; ++i) {
        const QString name =
            i % 9 == 0 ? QString() : QStringLiteral("Mittente numero %1").arg(i % 97);
        Json from{{"emailAddress",
                   Json{{"address", QStringLiteral("m%1@ditta.it").arg(i).toStdString()}}}};
        if (!name.isEmpty())
            from["emailAddress"]["name"] = name.toStdString();
        messages.push_back(Rec::of(
            Json{{"id", QStringLiteral("AAMk%1/x+=").arg(i).toStdString()},
                 {"subject", QStringLiteral("Ordine %1 — conferma consegna materiali al cantiere")
                                 .arg(i)
                                 .toStdString()},
                 {"bodyPreview",
                  "Buongiorno, vi confermiamo la consegna per giovedì mattina in cantiere."},
                 {"receivedDateTime",
                  now.addSecs(-qint64(i) * 6300).toString(Qt::ISODate).toStdString()},
                 {"isRead", i % 4 != 0},
                 {"hasAttachments", i % 6 == 0},
                 {"from", from}}));
    }
    return messages;
}

struct Window {
    Window() : scope(std::make_unique<VThemeScope>(VTokens::light())) {
        list = new MailList({.open = [](const Rec&) {},
                             .toggle =
                                 [](const Rec&) {
                                 }});
        scope->setChild(list);
        scope->resize(420, 900);
        scope->show();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<VThemeScope> scope;
    MailList* list = nullptr;
};

// The sample at `fraction` of the sorted samples (0.5 the median, 1 the largest).
double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size() - 1)))];
}

struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void firstFrame(benchmark::State& state) {
    Window window;
    const std::vector<Rec> messages = folder();
    std::vector<double> open;
    for (auto _ : state) {
        window.list->setMessages({});
        QCoreApplication::processEvents();
        PaintCounter paints;
        window.list->lazyList()->viewport()->installEventFilter(&paints);
        QElapsedTimer timer;
        timer.start();
        window.list->setMessages(messages);
        while (paints.count == 0 && timer.elapsed() < 10'000) QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        open.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["open_ms"] = percentile(open, 0.5);
    state.counters["open_max_ms"] = percentile(open, 1.0);
    state.counters["rows"] = window.list->lazyList()->rowCount();
    // Rows let go are deleted later, which the application's own event loop does and
    // processEvents() never does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["live_rows"] = double(window.list->findChildren<MailRow*>().size());
}

void scrollFrame(benchmark::State& state) {
    Window window;
    window.list->setMessages(folder());
    QCoreApplication::processEvents();
    kit::LazyList* list = window.list->lazyList();
    std::vector<double> frames;
    for (auto _ : state) {
        kit::AnimationDriver::instance().advance(kit::AnimationDriver::kFrameIntervalMs);
        QElapsedTimer timer;
        timer.start();
        int next = list->scrollPosition() + 90;
        if (next > list->maximumScrollPosition())
            next = 0;
        list->setScrollPosition(next);
        QCoreApplication::sendPostedEvents();
        list->viewport()->repaint();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["p95_ms"] = percentile(frames, 0.95);
    state.counters["max_ms"] = percentile(frames, 1.0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["live_rows"] = double(window.list->findChildren<MailRow*>().size());
}

}  // namespace

BENCHMARK(firstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(20));
BENCHMARK(scrollFrame)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(600));

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.offscreen = true, .fonts = true});
}
