// The transcript of a long conversation (300 items: questions, answers with tables and code,
// activity runs): time to the first painted frame, the 95th percentile of a scroll frame, and
// the cost of one streamed token appended to the last answer.

#include "chat/chat_controller.h"
#include "chat/chat_view.h"
#include "chat_state_access.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/theme.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "support/bench_main.h"
#include "support/bench_runs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace vellutara;

namespace {

// `conversation` adds five items a round and checks the size only between rounds, so 300 comes out
// as 60 whole rounds; a count that is not a multiple of five would end above it.
constexpr int kItems = 300;

// The first `arg` fills both `%1` places and the second the single `%2`: for i = 3 the summary and
// the first row read 3 and 3/2026, the second row 4/2026. Each answer so differs from the one
// before it.
QString answerText(int i) {
    return QStringLiteral(
               "Ecco il riepilogo %1 delle fatture del mese.\n\n"
               "| Cliente | Numero | Totale |\n|---|---|---:|\n"
               "| Edil Rossi S.r.l. | %1/2026 | 1.240,00 € |\n"
               "| Condominio Aurora | %2/2026 | 18.400,00 € |\n\n"
               "Per esportarle puoi usare:\n\n```\nvellutara esporta --mese 11 --anno 2026\n```\n\n"
               "Dimmi se vuoi **inviare i solleciti** ai clienti in ritardo.")
        .arg(i)
        .arg(i + 1);
}

// Questions, activity runs (reasoning, a tool call and its result) and answers, in turn.
QList<CMsgPtr> conversation(qint64 ts) {
    QList<CMsgPtr> messages;
    int i = 0;
    // The size is checked only after a full round, so the list ends with an assistant `ChatMsg`;
    // `streamedToken` casts its last item on that ground.
    while (messages.size() < kItems) {
        messages << std::make_shared<ChatMsg>(
            QStringLiteral("user"), QStringLiteral("Quali fatture ho emesso nel mese %1?").arg(i),
            ts);
        messages << std::make_shared<ThinkingMsg>(
            QStringLiteral("Cerco le fatture emesse e le raggruppo per cliente."), ts);
        messages << std::make_shared<ToolMsg>(QStringLiteral("Elenco fatture (novembre)"),
                                              QStringLiteral("mcp__vellutara__fatture"),
                                              QStringLiteral("(novembre)"), ts);
        messages << std::make_shared<ToolResultMsg>(
            QStringLiteral("Elenco fatture"),
            QStringLiteral("12 fatture\nEdil Rossi\nCondominio Aurora"), QStringLiteral("12"), ts);
        messages << std::make_shared<ChatMsg>(QStringLiteral("assistant"), answerText(i), ts);
        ++i;
    }
    return messages;
}

// The view reads the session and the chat's service; nothing answers here, and nothing needs to.
std::unique_ptr<ApiClient> unreachableClient() {
    ApiClientConfig config;
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    return std::make_unique<ApiClient>(config);
}

struct Window {
    // Declared before `scope`, so it is destroyed after it: the override installed on `scope`
    // holds only the raw pointer.
    std::unique_ptr<ApiClient> client = unreachableClient();
    VThemeScope scope{VTokens::light()};
    ChatView* view = nullptr;

    Window() {
        // The override goes in before the `ChatView` is built, so what the view looks up through
        // the scope already finds this client.
        kit::ProviderScope::installRoot(&scope,
                                        {apiClientProvider.overrideWithValue(client.get())});
        auto* page = new QWidget;
        scope.setChild(page);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        view = new ChatView(false, page);
        column->addWidget(view);
        scope.resize(1280, 800);
    }
    ChatController& chat() { return kit::ProviderScope::of(view).notifier(chatControllerProvider); }
};

// Counts the paints a widget gets: each measured step must have painted, or its figure
// measured nothing.
struct PaintCounter : QObject {
    int count = 0;
    // Giving false lets the event go on to the widget, so counting a paint does not stop it.
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void firstFrame(benchmark::State& state) {
    // Built once, outside the loop, so the making of the items never enters a measured time.
    const QList<CMsgPtr> messages = conversation(1000);
    int painted = 0;
    for (auto _ : state) {
        Window window;
        window.scope.show();
        // The empty window gets its first showing here, before the filter and the timer exist, so
        // those paints are neither counted nor timed.
        QCoreApplication::processEvents();
        PaintCounter paints;
        window.view->transcript()->viewport()->installEventFilter(&paints);
        QElapsedTimer timer;
        timer.start();
        test::setChatState(window.chat(), window.chat().state().copyWith({.messages = messages}));
        QCoreApplication::processEvents();
        // Manual time is given in seconds. It covers setting the state and the turn of the event
        // loop that follows, not the building of the window.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Adds at most one per iteration however many paints came, so the counter is the share of
        // iterations that painted: 9 of 10 gives 0.9.
        painted += paints.count > 0 ? 1 : 0;
        state.counters["rows"] = window.view->transcript()->rowCount();
        test::setChatState(window.chat(), ChatState());
    }
    state.counters["painted"] = double(painted) / double(state.iterations());
}

// One window serves every step; only the loop's scrolling is timed, not the filling of the
// transcript.
void scrollFrame(benchmark::State& state) {
    Window window;
    window.scope.show();
    test::setChatState(window.chat(),
                       window.chat().state().copyWith({.messages = conversation(1000)}));
    QCoreApplication::processEvents();
    kit::LazyList* list = window.view->transcript();
    PaintCounter paints;
    list->viewport()->installEventFilter(&paints);
    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Scrolls up by 60 a step. From 40 the next position would be -20, so it jumps to the
        // bottom instead, and the run can outlast the transcript's height; that long jump is among
        // the frames too.
        int next = list->scrollPosition() - 60;
        if (next < 0)
            next = list->maximumScrollPosition();
        list->setScrollPosition(next);
        // The update the step asked for: the window paints what moved (the transcript's
        // viewport and, as it is see-through, what lies beneath it) and flushes it.
        QCoreApplication::sendPostedEvents();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    // The index is cut down to a whole number: with 300 frames, 299 × 0.95 = 284.05 reads index
    // 284 of the sorted times. It needs at least one frame.
    state.counters["p95_ms"] = frames[size_t(double(frames.size() - 1) * 0.95)];
    state.counters["max_ms"] = frames.back();
    // A mean of paints per step, which may exceed 1; below 1, some step did not paint.
    state.counters["painted"] = double(paints.count) / double(frames.size());
    test::setChatState(window.chat(), ChatState());
}

void streamedToken(benchmark::State& state) {
    Window window;
    window.scope.show();
    QList<CMsgPtr> messages = conversation(1000);
    // The chat is put in the middle of a turn, loading and with a request id, before the tokens
    // grow its last answer.
    test::setChatState(window.chat(), window.chat().state().copyWith(
                                          {.messages = messages,
                                           .isLoading = true,
                                           .requestId = QStringLiteral("0123456789abcdef")}));
    QCoreApplication::processEvents();
    PaintCounter paints;
    window.view->transcript()->viewport()->installEventFilter(&paints);
    // The cast is unchecked and relies on `conversation` ending with an answer. `last` stays the
    // original message, while `content` carries the growth.
    auto last = std::static_pointer_cast<const ChatMsg>(messages.last());
    QString content = last->content;
    for (auto _ : state) {
        content += QStringLiteral(" parola");
        // A new message replaces the last one and the other 299 pointers stay as they were, so two
        // successive states differ in one item.
        messages.last() = std::make_shared<ChatMsg>(last->withContent(content));
        test::setChatState(window.chat(), window.chat().state().copyWith({.messages = messages}));
        // Delivers what is already posted, the repaint included, without waiting for timers or
        // input, which would blur the cost of the token.
        QCoreApplication::sendPostedEvents();
    }
    state.counters["items"] = messages.size();
    state.counters["painted"] = double(paints.count) / double(state.iterations());
    test::setChatState(window.chat(), ChatState());
}

}  // namespace

// Manual time, because each iteration also builds and tears down a window; the other two are timed
// over their whole loop body.
BENCHMARK(firstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::runs(10));
BENCHMARK(scrollFrame)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(300));
BENCHMARK(streamedToken)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(200));

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, {.offscreen = true, .fonts = true});
}
