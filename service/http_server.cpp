/*
 * Accepts loopback connections and gives each socket to an HttpConnection created as a direct
 * child of the server. The connections share one settings object through a plain pointer, so a
 * setter also changes what the open ones see. That object has to outlive them, which sets the
 * order of destruction.
 */
#include "http_server.h"

#include "http_connection.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace vellutara::service {

HttpServer::HttpServer(QObject* parent)
    : QObject(parent),
      server_(new QTcpServer(this)),
      settings_(std::make_unique<ServerSettings>()) {
    // Stays in place until setHandler() replaces it, so a server without a handler of its own
    // still answers.
    settings_->handler = [](const HttpRequest&, Responder responder) {
        responder.error(404, QStringLiteral("Risorsa non trovata."));
    };
    connect(server_, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
}

// Members are destroyed before the QObject base deletes its children, so connections left to the
// base would outlive settings_.
HttpServer::~HttpServer() {
    // Connections go first, while the settings they point to still exist.
    qDeleteAll(findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly));
}

void HttpServer::setHandler(Handler handler) {
    settings_->handler = std::move(handler);
}

void HttpServer::setBodyLimit(qint64 bytes) {
    settings_->bodyLimit = bytes;
}

void HttpServer::setTimeouts(int idleMs, int headMs) {
    settings_->idleTimeoutMs = idleMs;
    settings_->headTimeoutMs = headMs;
}

void HttpServer::setQuiet(bool quiet) {
    settings_->quiet = quiet;
}

bool HttpServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

// Closing the QTcpServer only stops new connections; those already accepted have to be deleted
// separately.
void HttpServer::close() {
    server_->close();
    qDeleteAll(findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly));
}

bool HttpServer::isListening() const {
    return server_->isListening();
}

quint16 HttpServer::port() const {
    return server_->serverPort();
}

QString HttpServer::errorString() const {
    return server_->errorString();
}

int HttpServer::connectionCount() const {
    int open = 0;
    for (const HttpConnection* connection :
         findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly)) {
        // A connection object can exist without being connected, so counting the children alone
        // would not do.
        if (connection->isConnected())
            ++open;
    }
    return open;
}

void HttpServer::acceptPending() {
    // Takes all that is waiting, since several connections may be pending by the time the slot
    // runs.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        new HttpConnection(socket, settings_.get(), this);
    }
}

}  // namespace vellutara::service
