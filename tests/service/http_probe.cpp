/*
 * Drives HTTP exchanges at two levels and blocks the caller on waitUntil until each has a result.
 * Through QNetworkAccessManager, fetch turns one reply into a plain HttpResult, and ServiceClient
 * builds on it, so a cookie set by signIn goes along with its later sends. Over a bare socket,
 * RawClient gathers bytes in a buffer from the socket's signals, and takeRawResponse cuts whole
 * responses off its front. The closed flag links the two, since a body without a declared length
 * ends only with the connection.
 */
#include "http_probe.h"

#include "demo_accounts.h"
#include "json_body.h"
#include "test_wait.h"

#include <QCoreApplication>
#include <QNetworkRequest>

namespace vellutara::test {

namespace {

QByteArray findHeader(const QList<QPair<QByteArray, QByteArray>>& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

}  // namespace

QByteArray HttpResult::header(QByteArrayView name) const {
    return findHeader(headers, name);
}

service::Json HttpResult::json() const {
    return service::parseJson(body).value_or(service::Json(service::Json::value_t::discarded));
}

HttpResult fetch(QNetworkAccessManager& network, const QUrl& url, const QByteArray& method,
                 const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& headers) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    HttpResult result;
    result.finished = waitUntil([reply] { return reply->isFinished(); });
    // finished keeps its false value, while the abort makes the error read below a cancellation.
    if (!result.finished)
        reply->abort();
    result.error = reply->error();
    // Without an HTTP answer the attribute is invalid and toInt gives 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return result;
}

bool ServiceClient::signIn(const char* email) {
    const service::Json body{{"email", email}, {"password", demo::kPassword}};
    return send("POST", "/api/webchat/auth/login", body).status == 200;
}

HttpResult ServiceClient::send(const QByteArray& method, const QByteArray& pathAndQuery,
                               const service::Json& body) {
    // A null body also goes out without a Content-Type.
    if (body.is_null())
        return fetch(network_, service_.url(pathAndQuery), method);
    return fetch(network_, service_.url(pathAndQuery), method,
                 QByteArray::fromStdString(body.dump()), {{"Content-Type", "application/json"}});
}

QByteArray RawResponse::header(QByteArrayView name) const {
    return findHeader(headers, name);
}

// data is changed only on success, so after each early return the caller can append more bytes and
// parse again from the start.
std::optional<RawResponse> takeRawResponse(QByteArray& data, bool closed) {
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = data.first(headEnd).split('\n');
    RawResponse response;
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2)
        return std::nullopt;
    response.status = statusLine[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            response.headers.append({lines[i].first(colon), lines[i].sliced(colon + 1).trimmed()});
        }
    }
    qsizetype pos = headEnd + 4;
    // Chunk sizes are hexadecimal and leave out the line end after the data. For
    // "5\r\nhello\r\n0\r\n\r\n", counted from the body's start, pos goes to 3, then 10 after the
    // data, 13 after the zero size and 15 past the closing blank line.
    if (response.header("transfer-encoding").compare("chunked", Qt::CaseInsensitive) == 0) {
        while (true) {
            const qsizetype lineEnd = data.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return std::nullopt;
            bool ok = false;
            const qsizetype size = data.sliced(pos, lineEnd - pos).toLongLong(&ok, 16);
            if (!ok)
                return std::nullopt;
            pos = lineEnd + 2;
            if (data.size() < pos + size + 2)
                return std::nullopt;
            if (size == 0)
                break;
            response.body += data.sliced(pos, size);
            pos += size + 2;
        }
        pos += 2;
    } else if (!response.header("content-length").isEmpty()) {
        const qsizetype length = response.header("content-length").toLongLong();
        if (data.size() < pos + length)
            return std::nullopt;
        response.body = data.sliced(pos, length);
        pos += length;
    } else if (response.status == 204 || response.status == 304 || response.status < 200) {
    } else {
        // Neither a length nor chunks frame this body, so its end is unknown until the connection
        // closes.
        if (!closed)
            return std::nullopt;
        response.body = data.sliced(pos);
        pos = data.size();
    }
    // What remains starts at the next response, so several that arrived together come off one by
    // one.
    data.remove(0, pos);
    return response;
}

RawClient::RawClient(quint16 port) : socket_(std::make_unique<QTcpSocket>()) {
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { readAvailable(); });
    // The last bytes are read before closed_ is set; otherwise a body framed by closing could be
    // taken short.
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this] {
        readAvailable();
        closed_ = true;
    });
    socket_->connectToHost(QHostAddress::LocalHost, port);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    waitUntil([this] { return socket_->state() == QAbstractSocket::ConnectedState; });
}

RawClient::~RawClient() {
    // Drops the signal connections first, because destroying the socket can emit disconnected,
    // whose lambda would touch members already destroyed.
    socket_->disconnect();
}

void RawClient::dribble(const QByteArray& data) {
    for (char byte : data) {
        send(QByteArray(1, byte));
        QCoreApplication::processEvents();
    }
}

void RawClient::send(const QByteArray& data) {
    socket_->write(data);
    // Writes now instead of waiting for the event loop, so bytes from dribble aren't gathered into
    // one write.
    socket_->flush();
}

void RawClient::readAvailable() {
    if (socket_->isOpen())
        buffer_ += socket_->readAll();
}

QList<RawResponse> RawClient::responses(int count) {
    QList<RawResponse> taken;
    // Each check takes all it can, and closed_ ends the wait early when fewer than count will
    // come.
    waitUntil([&] {
        while (taken.size() < count) {
            std::optional<RawResponse> next = takeRawResponse(buffer_, closed_);
            if (!next)
                break;
            taken.append(std::move(*next));
        }
        return taken.size() >= count || closed_;
    });
    while (taken.size() < count) {
        std::optional<RawResponse> next = takeRawResponse(buffer_, closed_);
        if (!next)
            break;
        taken.append(std::move(*next));
    }
    return taken;
}

bool RawClient::waitForClosed() {
    return waitUntil([this] { return closed_; });
}

}  // namespace vellutara::test
