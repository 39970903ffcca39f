#pragma once

// One client connection of HttpServer: reads requests one after the other (pipelined data waits
// in the buffer until the previous answer is out) and writes their answers. Internal to the
// service library.

#include "http_server.h"
#include "responder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QTcpSocket;
class QTimer;

namespace vellutara::service {

class HttpConnection;

struct ServerSettings {
    Handler handler;
    qint64 bodyLimit = HttpServer::kDefaultBodyLimit;
    int idleTimeoutMs = HttpServer::kDefaultIdleTimeoutMs;
    int headTimeoutMs = HttpServer::kDefaultHeadTimeoutMs;
    bool quiet = false;
};

struct Exchange {
    enum class State { Pending, Streaming, Finished, Dropped, Gone };

    HttpRequest request;
    QPointer<HttpConnection> connection;
    State state = State::Pending;
    HeaderList responseHeaders;
    QElapsedTimer clock;
    std::vector<std::function<void()>> goneCallbacks;
    bool quiet = false;
    int status = 0;
    bool chunked = false;

    bool isOpen() const { return state == State::Pending || state == State::Streaming; }
};

class HttpConnection final : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket* socket, const ServerSettings* settings, QObject* parent);
    ~HttpConnection() override;

    bool isConnected() const;
    bool respond(Exchange& exchange, int status, const QByteArray& body);
    bool beginStream(Exchange& exchange, int status);
    bool writeChunk(Exchange& exchange, const QByteArray& data);
    bool endStream(Exchange& exchange);
    void drop(Exchange& exchange);
    // Answers 500 if the exchange is still waiting for its handler.
    void answerAbandoned(const std::shared_ptr<Exchange>& exchange);

private:
    enum class Phase {
        Head,
        FixedBody,
        ChunkSize,
        ChunkData,
        ChunkDataEnd,
        Trailers,
        Dispatched,
        Closing,
        Closed
    };

    void onReadyRead();
    void onDisconnected();
    void processInput();
    bool advance();
    bool readHead();
    bool parseHead(QByteArrayView head);
    // Moves what has arrived of the body piece being read into the body; true once whole.
    bool takeBodyBytes();
    bool readFixedBody();
    bool readChunkSize();
    bool readChunkData();
    bool readChunkDataEnd();
    bool readTrailers();
    std::optional<QByteArray> takeLine();
    bool dispatch();
    bool owns(const Exchange& exchange) const;
    QByteArray responseHead(const Exchange& exchange, int status, const QByteArray& framing) const;
    bool closesAfter(const Exchange& exchange) const;
    void finish(Exchange& exchange);
    // Answers a request that cannot be read and closes, the way the client can still read it.
    bool fail(int status, const char* message);
    void closeGracefully();
    void shutdownWriteWhenFlushed();
    // Times only the client: while a request waits for its answer (delayed, streaming, hung
    // by a test) the server is the one not speaking, and nothing runs.
    void updateClientTimers();
    bool hasPartialRequest() const;
    void onIdleTimeout();

    QTcpSocket* socket_;
    const ServerSettings* settings_;
    QTimer* lingerTimer_ = nullptr;
    QTimer* idleTimer_;  // since the client last sent anything
    QTimer* headTimer_;  // since the head of the request being read began
    Phase phase_ = Phase::Head;
    QByteArray input_;
    qsizetype pos_ = 0;
    HttpRequest request_;
    bool keepAlive_ = true;
    qint64 remaining_ = 0;
    qint64 trailerBytes_ = 0;
    bool processing_ = false;
    bool writeShut_ = false;
    std::shared_ptr<Exchange> current_;
};

}  // namespace vellutara::service
