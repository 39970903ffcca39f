#pragma once

// A small HTTP/1.1 server on QTcpServer, bound to loopback: keep-alive, pipelining, chunked
// bodies both ways, and handlers that may answer later. Every request goes to one handler.

#include "responder.h"
#include "service_export.h"

#include <QObject>

class QTcpServer;

namespace vellutara::service {

struct ServerSettings;

class VELLUTARA_SERVICE_EXPORT HttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBodyLimit = 64 * 1024 * 1024;
    // A connection on which the client sends nothing, or leaves its request unfinished, for
    // this long is closed (an unfinished request is answered 408 first).
    static constexpr int kDefaultIdleTimeoutMs = 30'000;
    // The head of a request must be whole this long after its first byte, however slowly it
    // trickles in.
    static constexpr int kDefaultHeadTimeoutMs = 20'000;

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    void setHandler(Handler handler);
    void setBodyLimit(qint64 bytes);
    // The two time-outs above, in milliseconds; tests shorten them.
    void setTimeouts(int idleMs, int headMs);
    // No request log lines.
    void setQuiet(bool quiet);

    // Listens on 127.0.0.1 only; port 0 picks a free one.
    bool listen(quint16 port = 0);
    void close();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const;
    int connectionCount() const;

private:
    void acceptPending();

    QTcpServer* server_;
    std::unique_ptr<ServerSettings> settings_;
};

}  // namespace vellutara::service
