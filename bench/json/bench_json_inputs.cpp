// JSON from outside, as the App reads it: chat stream lines of 100 000 and 1 000 000 keys, the
// longest line the chat still decodes, a line of 64 MB that never ends, and service answers
// (10 000 clients, 100 000 and 1 000 000 keys) fetched by the real service client from a
// loopback server on a thread of its own. Each case prints the time its work took on the UI
// thread (ui_ms: the whole case for the chat, which decodes its lines there; for an answer the
// sum of the UI thread's tasks of a millisecond or more), the longest of those tasks under the
// stall watch (longest_ui_ms), and the peak resident memory of the process over the case
// (peak_rss_mb, from VmHWM, reset at its start); an answer's tree is then let go on the UI
// thread, as a page's records are when it closes (free_ms). The goals: at most 1 s of work, no task
// over 50 ms where the work comes in steps, at most 300 MB.
//
//   bench_json_inputs --benchmark_filter=ChatLine

#include "app/process_memory.h"
#include "chat/ndjson_lines.h"
#include "core/api_client.h"
#include "kit/stall_watch.h"
#include "models/json_decode.h"
#include "support/google_benchmark.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>

using namespace vellutara;

namespace {

constexpr qsizetype kChunkBytes = 64 * 1024;

// An object of `keys` members "k0", "k1", … with their numbers as values.
QByteArray manyKeysObject(qint64 keys) {
    QByteArray text = "{";
    text.reserve(keys * 16);
    for (qint64 i = 0; i < keys; ++i) {
        if (i > 0)
            text += ',';
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    }
    return text + '}';
}

// A chat line whose engine event carries `keys` members beside its type.
QByteArray chatLine(qint64 keys) {
    QByteArray members = manyKeysObject(keys);
    members.remove(0, 1);
    return "{\"type\":\"claude_json\",\"data\":{\"type\":\"assistant\"," + members + "}\n";
}

// The stream's bytes through the chat's reader in network-sized chunks, each complete line read
// as an event, as the chat does on its UI thread.
struct StreamRead {
    int events = 0;
    bool stopped = false;
    qint64 fedBytes = 0;
};

StreamRead readStream(const QByteArray& stream) {
    NdjsonLines lines;
    StreamRead read;
    for (qsizetype at = 0; at < stream.size() && !read.stopped; at += kChunkBytes) {
        const QByteArrayView chunk =
            QByteArrayView(stream).sliced(at).first(std::min(kChunkBytes, stream.size() - at));
        read.fedBytes += chunk.size();
        for (const QByteArray& line : lines.feed(chunk))
            read.events += streamEventOf(line).has_value() ? 1 : 0;
        read.stopped = lines.failed() || lines.tooLong();
    }
    for (const QByteArray& line : lines.finish())
        read.events += streamEventOf(line).has_value() ? 1 : 0;
    return read;
}

void chatCase(benchmark::State& state, const QByteArray& stream) {
    for (auto _ : state) {
        bench::resetPeakMemory();
        const StreamRead read = readStream(stream);
        state.counters["events"] = read.events;
        state.counters["stopped"] = read.stopped ? 1 : 0;
        state.counters["fed_mb"] = double(read.fedBytes) / (1024 * 1024);
        state.counters["peak_rss_mb"] = bench::statusMegabytes("VmHWM:");
    }
}

void BM_ChatLineManyKeys(benchmark::State& state) {
    chatCase(state, chatLine(state.range(0)));
}

// The longest line the chat still reads, filled with as many keys as fit: what the worst line
// now costs the UI thread.
void BM_ChatLineAtTheBound(benchmark::State& state) {
    QByteArray line = "{\"type\":\"claude_json\",\"data\":{\"type\":\"assistant\"";
    for (qint64 i = 0;; ++i) {
        const QByteArray member = ",\"k" + QByteArray::number(i) + "\":0";
        if (line.size() + member.size() + 2 > kMaxStreamLineBytes)
            break;
        line += member;
    }
    line += "}}";
    state.counters["line_mb"] = double(line.size()) / (1024 * 1024);
    chatCase(state, line + '\n');
}

// A text event whose line never ends: 64 MB of letters with no line end.
void BM_ChatEndlessLine(benchmark::State& state) {
    const QByteArray stream =
        "{\"type\":\"claude_json\",\"data\":{\"type\":\"assistant\","
        "\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"" +
        QByteArray(64 * 1024 * 1024, 'x');
    chatCase(state, stream);
}

// A loopback HTTP server on a thread of its own, answering each path with its fixed body, so the
// UI thread's tasks are the client's alone.
class AnswerServer : public QTcpServer {
public:
    explicit AnswerServer(std::map<QByteArray, QByteArray> bodies) : bodies_(std::move(bodies)) {}

protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            const QByteArray path = request->split(' ').value(1).split('?').value(0);
            const QByteArray body = bodies_.count(path) ? bodies_.at(path) : QByteArray("{}");
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                "Connection: close\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n");
            socket->write(body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    std::map<QByteArray, QByteArray> bodies_;
};

QByteArray clientsAnswer(int count) {
    QByteArray text = "{\"clienti\":[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        const QByteArray n = QByteArray::number(i);
        text += "{\"id\":" + QByteArray::number(i + 1) +
                ",\"nome_ragione_sociale\":\"Impresa Edile " + n + "\",\"email\":\"ufficio" + n +
                "@edile.it\",\"telefono\":\"+39 02 " + QByteArray::number(1000000 + i) +
                "\",\"codice_fiscale_piva\":\"IT" + QByteArray::number(10000000000LL + i) +
                "\",\"via\":\"Via Roma " + QByteArray::number(i % 200) +
                "\",\"cap\":\"20100\",\"citta\":\"Milano\",\"provincia\":\"MI\"}";
    }
    return text + "]}";
}

struct Served {
    QThread thread;
    AnswerServer* server = nullptr;
    quint16 port = 0;

    Served() {
        server = new AnswerServer({{"/clienti", clientsAnswer(10'000)},
                                   {"/chiavi-100000", manyKeysObject(100'000)},
                                   {"/chiavi-1000000", manyKeysObject(1'000'000)}});
        server->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            server, [this] { server->listen(QHostAddress::LocalHost); },
            Qt::BlockingQueuedConnection);
        port = server->serverPort();
    }
    ~Served() {
        QMetaObject::invokeMethod(
            server, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

Served& served() {
    static Served* one = new Served;
    return *one;
}

// Runs the UI thread's event loop until the request has its answer, which is kept in `kept`
// (as a page keeps its records) so that letting it go is timed on its own.
void fetch(ApiClient& client, const QString& path, std::optional<Json>& kept) {
    bool done = false;
    auto runner = [](ApiClient& api, QString at, bool& ended,
                     std::optional<Json>& answer) -> QCoro::Task<> {
        answer.emplace(co_await api.get(at));
        ended = true;
    };
    QCoro::Task<> running = runner(client, path, done, kept);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_ServiceAnswer(benchmark::State& state, const char* path) {
    ApiClientConfig config;
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(served().port));
    ApiClient client(config);
    for (auto _ : state) {
        bench::resetPeakMemory();
        kit::StallWatch::start(1.0);
        QElapsedTimer clock;
        clock.start();
        std::optional<Json> kept;
        fetch(client, QString::fromLatin1(path), kept);
        const double wallMs = double(clock.nsecsElapsed()) / 1e6;
        double uiMs = 0;
        for (const kit::Stall& stall : kit::StallWatch::stalls()) uiMs += stall.ms;
        const std::optional<kit::Stall> longest = kit::StallWatch::longest();
        kit::StallWatch::stop();
        state.SetIterationTime(wallMs / 1e3);
        state.counters["members"] = double(kept->size());
        clock.restart();
        kept.reset();
        state.counters["free_ms"] = double(clock.nsecsElapsed()) / 1e6;
        state.counters["ui_ms"] = uiMs;
        state.counters["longest_ui_ms"] = longest ? longest->ms : 0.0;
        state.counters["peak_rss_mb"] = bench::statusMegabytes("VmHWM:");
        if (longest)
            state.SetLabel(longest->what.toStdString());
    }
}

}  // namespace

BENCHMARK(BM_ChatLineManyKeys)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatLineAtTheBound)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatEndlessLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServiceAnswer, clienti_10000, "/clienti")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServiceAnswer, keys_100000, "/chiavi-100000")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServiceAnswer, keys_1000000, "/chiavi-1000000")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    kit::WatchedApplication app(argc, argv);
    return bench::runSpecifiedBenchmarks(argc, argv);
}
