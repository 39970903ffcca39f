#pragma once

// Clients for the stand-in service's own tests: QNetworkAccessManager as the app uses it, and a
// raw socket that can send what no well-behaved client would.

#include "responder.h"
#include "service_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace vellutara::test {

struct HttpResult {
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(QByteArrayView name) const;
    // The body as JSON; a discarded value when it does not parse.
    service::Json json() const;
};

// Sends one request and runs the event loop until it has finished (or a bounded wait ends).
HttpResult fetch(QNetworkAccessManager& network, const QUrl& url, const QByteArray& method = "GET",
                 const QByteArray& body = {},
                 const QList<QPair<QByteArray, QByteArray>>& headers = {});

// A client of the stand-in that keeps its session cookie, as the App does.
class ServiceClient {
public:
    explicit ServiceClient(const ServiceFixture& service) : service_(service) {}

    // Signs `email` in with the demo password; true when the service let the user straight in.
    bool signIn(const char* email);
    // `body` as JSON; none for a null one.
    HttpResult send(const QByteArray& method, const QByteArray& pathAndQuery,
                    const service::Json& body = nullptr);

private:
    const ServiceFixture& service_;
    QNetworkAccessManager network_;
};

struct RawResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const;
};

// Takes one complete response off the front of `data`; nothing while it is incomplete.
// `closed` says the connection has ended, which ends a body framed by closing.
std::optional<RawResponse> takeRawResponse(QByteArray& data, bool closed);

class RawClient {
public:
    explicit RawClient(quint16 port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool isConnected() const { return socket_->state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& data);
    // Sends one byte at a time and lets the server read each, so its parser meets every split.
    void dribble(const QByteArray& data);
    // Waits for `count` more complete responses; fewer when the connection ends or time runs
    // out.
    QList<RawResponse> responses(int count);
    // Waits until the server has closed the connection.
    bool waitForClosed();
    void abort() { socket_->abort(); }
    // Everything received and not yet taken as a response.
    QByteArray pending() const { return buffer_; }

private:
    void readAvailable();

    std::unique_ptr<QTcpSocket> socket_;
    QByteArray buffer_;
    bool closed_ = false;
};

}  // namespace vellutara::test
