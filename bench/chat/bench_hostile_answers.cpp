// The assistant's answers a hostile sender could write, streamed by the stand-in service (in a
// process of its own, so the memory read here is the App's alone) to the chat page of the
// signed-in App: 2 000 small text events (190 KB of prose), and answers of one event with
// 1 000 000 '[' or '<', a word of 1 MB, a table of 10 000 rows, a table of 2 000 rows of 128
// cells and 50 000 bare addresses (service/routes/chat_turn.cpp, "#ostile:"). Reported per
// answer: the time from the turn sent to the answer on show (settled_ms), the longest UI-thread
// task meanwhile under the stall watch (longest_ui_ms) and the peak resident memory of the
// process over the case (peak_rss_mb). The goals: no task of a second or more, at most 300 MB.
//
//   bench_hostile_answers --benchmark_filter=fiume

#include "app/forked_stand_in.h"
#include "app/signed_in_app.h"
#include "chat/chat_controller.h"
#include "chat/chat_view.h"
#include "controls/safe_html_view.h"
#include "screens/chat/chat_screen.h"
#include "support/bench_main.h"
#include "support/opening_watch.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vellutara;

namespace {

QUrl gService;

// The words of the last answer on show, from its text views.
QString lastAnswerText(ChatView* view) {
    QWidget* row = nullptr;
    kit::LazyList* list = view->transcript();
    for (int at = list->rowCount() - 1; at >= 0 && !row; --at) {
        QWidget* widget = list->rowWidget(at);
        if (widget && !widget->findChildren<SafeHtmlView*>().isEmpty())
            row = widget;
    }
    QString text;
    for (const SafeHtmlView* part :
         row ? row->findChildren<SafeHtmlView*>() : QList<SafeHtmlView*>())
        text += part->toPlainText();
    return text;
}

// Whether the last answer has come whole, or stopped with the line that says it was cut.
bool answerOnShow(ChatView* view) {
    kit::LazyList* list = view->transcript();
    for (int at = list->rowCount() - 1; at >= 0; --at) {
        QWidget* widget = list->rowWidget(at);
        if (!widget || widget->findChildren<SafeHtmlView*>().isEmpty())
            continue;
        const QWidget* cut = widget->findChild<QWidget*>(QStringLiteral("taglio"));
        return (cut && cut->isVisible()) ||
               lastAnswerText(view).contains(QStringLiteral("Fine della risposta."));
    }
    return false;
}

void hostileAnswer(benchmark::State& state, const char* name) {
    bench::SignedInApp app;
    app.serviceUrl = gService;
    if (!gService.isValid() || !app.start()) {
        state.SkipWithError("the App did not sign in to the stand-in");
        return;
    }
    app.app->router()->go(QStringLiteral("/chat"));
    ChatView* view = nullptr;
    bench::until([&] {
        auto* page = app.shell()->findChild<ChatScreen*>();
        view = page ? page->findChild<ChatView*>() : nullptr;
        return view && view->isVisible();
    });
    if (!view) {
        state.SkipWithError("the chat page did not open");
        return;
    }
    ChatController& chat = kit::ProviderScope::of(view).notifier(chatControllerProvider);
    bench::settle(300);
    for (auto _ : state) {
        chat.newChat();
        bench::settle(100);
        const bench::OpeningFigures figures = bench::watchOpening(
            [&] {
                QCoro::Task<> sending =
                    chat.send({.text = QStringLiteral("Mostrami tutto #ostile:%1")
                                           .arg(QString::fromLatin1(name))});
                Q_UNUSED(sending);
            },
            [&] { return !chat.state().isLoading && answerOnShow(view); });
        figures.report(state, lastAnswerText(view).size(),
                       QStringLiteral("%1 (%2 characters on show)")
                           .arg(QString::fromLatin1(name))
                           .arg(lastAnswerText(view).size()));
    }
}

void fiume(benchmark::State& state) {
    hostileAnswer(state, "fiume");
}
void quadre(benchmark::State& state) {
    hostileAnswer(state, "quadre");
}
void minori(benchmark::State& state) {
    hostileAnswer(state, "minori");
}
void parola(benchmark::State& state) {
    hostileAnswer(state, "parola");
}
void righe(benchmark::State& state) {
    hostileAnswer(state, "righe");
}
void larga(benchmark::State& state) {
    hostileAnswer(state, "larga");
}
void indirizzi(benchmark::State& state) {
    hostileAnswer(state, "indirizzi");
}

}  // namespace

BENCHMARK(fiume)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(quadre)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(minori)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(parola)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(righe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(larga)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(indirizzi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    gService = bench::forkStandIn("bench_hostile_answers_service", [](service::Store&) {});
    return bench::runBenchmarks(argc, argv,
                                {.application = bench::Application::Watched,
                                 .offscreen = true,
                                 .fonts = true,
                                 .stallMs = 50.0});
}
