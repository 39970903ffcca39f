// A streamed answer of 2 000 engine events (text deltas, tool calls and their results) folded
// into chat items, kept as the controller keeps them. The cost of each thousand is measured on
// its own: the second thousand, with a longer transcript behind it, must cost what the first
// does. A second run streams one long answer with no tool call, where every delta grows the
// same bubble.

#include "chat/message_processor.h"

#include <QList>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using vellutara::ChatMsg;
using vellutara::CMsgPtr;
using vellutara::Json;
using vellutara::MessageProcessor;

constexpr int kThousand = 1000;
constexpr int kEvents = 2 * kThousand;

Json textDelta(int i) {
    return Json{
        {"type", "assistant"},
        {"session_id", "s-bench"},
        {"message",
         {{"content", Json::array({Json{{"type", "text"},
                                        {"text", "Controllo il cantiere " + std::to_string(i) +
                                                     " e le sue fatture. "}}})}}}};
}

Json toolCall(int i) {
    return Json{{"type", "assistant"},
                {"message",
                 {{"content",
                   Json::array({Json{{"type", "tool_use"},
                                     {"id", "toolu_" + std::to_string(i)},
                                     {"name", "mcp__vellutara__vellutara_list_onedrive_folder"},
                                     {"input", {{"path", "/Cantieri/" + std::to_string(i)}}}}})}}}};
}

Json toolResult(int i) {
    return Json{
        {"type", "user"},
        {"message",
         {{"content", Json::array({Json{{"type", "tool_result"},
                                        {"tool_use_id", "toolu_" + std::to_string(i - 1)},
                                        {"content", "Preventivo.pdf\nComputo.xlsx\nFoto\n"}}})}}}};
}

// Eight deltas, a call, its result: the shape of an answer that works with tools.
std::vector<Json> withTools() {
    std::vector<Json> events;
    events.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        const int step = i % 10;
        events.push_back(step == 8 ? toolCall(i) : step == 9 ? toolResult(i) : textDelta(i));
    }
    return events;
}

std::vector<Json> textOnly() {
    std::vector<Json> events;
    events.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i) events.push_back(textDelta(i));
    return events;
}

// The controller's way of keeping the items.
struct Sink {
    QList<CMsgPtr> items;
    MessageProcessor::Add add = [this](CMsgPtr item) {
        items.append(std::move(item));
    };
    MessageProcessor::UpdateLast updateLast = [this](const QString& content) {
        const auto* last = static_cast<const ChatMsg*>(items.constLast().get());
        items.last() = std::make_shared<ChatMsg>(last->withContent(content));
    };
};

// range(0): which thousand is timed (0 the first, 1 the second); the events before it are fed
// untimed, so the processor and the transcript are where a real stream would have them.
void run(benchmark::State& state, const std::vector<Json>& events) {
    const int first = int(state.range(0)) * kThousand;
    for (auto _ : state) {
        state.PauseTiming();
        MessageProcessor processor;
        Sink sink;
        for (int i = 0; i < first; ++i)
            processor.process(events[size_t(i)], sink.add, sink.updateLast, {}, 0);
        state.ResumeTiming();
        for (int i = first; i < first + kThousand; ++i)
            processor.process(events[size_t(i)], sink.add, sink.updateLast, {}, 0);
        benchmark::DoNotOptimize(sink.items.size());
    }
    state.SetItemsProcessed(state.iterations() * kThousand);
}

void BM_StreamWithTools(benchmark::State& state) {
    static const std::vector<Json> events = withTools();
    run(state, events);
}

void BM_StreamOneLongBubble(benchmark::State& state) {
    static const std::vector<Json> events = textOnly();
    run(state, events);
}

}  // namespace

BENCHMARK(BM_StreamWithTools)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamOneLongBubble)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
