// The mailbox list with a folder of 5 000 messages over a year: time from the messages to the
// first painted frame, time per scroll step (its 95th percentile), and the row widgets alive,
// which must stay a few dozen however long the folder is.

#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "screens/mail/mail_rows.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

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

void firstFrame(benchmark::State& state) {
    Window window;
    const std::vector<Rec> messages = folder();
    for (auto _ : state) {
        window.list->setMessages({});
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        window.list->setMessages(messages);
        window.list->lazyList()->viewport()->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = window.list->lazyList()->rowCount();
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
    std::sort(frames.begin(), frames.end());
    state.counters["p95_ms"] = frames[size_t(double(frames.size() - 1) * 0.95)];
    state.counters["max_ms"] = frames.back();
    state.counters["rows_built"] = double(window.list->findChildren<MailRow*>().size());
}

}  // namespace

BENCHMARK(firstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(scrollFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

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
