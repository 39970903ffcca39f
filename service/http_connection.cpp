/*
 * Serves HTTP/1.x requests one after another on a single accepted socket. Arriving bytes collect
 * in input_, with pos_ marking how far they are consumed, and processInput() steps through the
 * phases in advance() until more bytes are needed or a request is waiting for its answer.
 * dispatch() wraps the request in a shared Exchange, kept in current_, and calls the handler,
 * whose answer comes back through respond() or through beginStream(), writeChunk() and
 * endStream(), at once or later. finish() then goes back to the head phase or closes. phase_
 * decides what is allowed: which bytes are parsed or discarded, whether a handler's answer is
 * accepted, and which timers run.
 */
#include "http_connection.h"

#include "request_log.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <cstring>
#include <exception>

namespace vellutara::service {

namespace {

// Bounds a request head and a trailer section, and is the allowance on top of the body limit for
// bytes that arrive during an unanswered request.
constexpr qsizetype kHeadLimit = 64 * 1024;
constexpr qsizetype kChunkLineLimit = 1024;
// How long a closing connection keeps reading (and discarding) what the client still sends,
// so that closing on unread data does not reset the connection before the answer is read.
constexpr int kLingerMs = 2000;

bool isTokenChar(char c) {
    if (c >= '0' && c <= '9')
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // strchr() also finds the terminating zero of its string, so a zero byte has to be ruled out
    // first.
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool isFieldValue(QByteArrayView text) {
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the test for
        // control characters; as unsigned they pass.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f)
            return false;
    }
    return true;
}

bool isRequestTarget(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f)
            return false;
    }
    return true;
}

bool isDigits(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// True when a comma-separated header value lists `token` (case-insensitive).
bool listsToken(const QByteArray& value, QByteArrayView token) {
    for (const QByteArray& item : value.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Hex digits only: no sign, no "0x", and few enough digits that the sum cannot overflow.
std::optional<qint64> parseChunkSize(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 15)
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // "1f4" builds up as 1, then 1 × 16 + 15 = 31, then 31 × 16 + 4 = 500.
        value = value * 16 + digit;
    }
    return value;
}

QByteArray outcomeOf(const Exchange& exchange) {
    return QByteArray::number(exchange.status);
}

void logExchange(const Exchange& exchange, const QByteArray& outcome) {
    if (exchange.quiet)
        return;
    logRequest(exchange.request.method, exchange.request.rawPath, outcome,
               exchange.clock.elapsed());
}

// HTTP ends these answers with their head, so respond() sends neither a body nor a Content-Length
// for them.
bool hasNoBody(int status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

}  // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const ServerSettings* settings, QObject* parent)
    : QObject(parent),
      socket_(socket),
      settings_(settings),
      idleTimer_(new QTimer(this)),
      headTimer_(new QTimer(this)) {
    // From here on the socket is destroyed together with this connection.
    socket_->setParent(this);
    idleTimer_->setSingleShot(true);
    headTimer_->setSingleShot(true);
    connect(idleTimer_, &QTimer::timeout, this, &HttpConnection::onIdleTimeout);
    connect(headTimer_, &QTimer::timeout, this,
            [this] { fail(408, "Request head not received in time"); });
    // Streamed chunks are small and should leave at once, not wait for more to batch with.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (phase_ == Phase::Closing)
            shutdownWriteWhenFlushed();
    });
    // Bytes that came in before the signal was connected would not be announced again.
    if (socket_->bytesAvailable() > 0)
        onReadyRead();
    updateClientTimers();
}

HttpConnection::~HttpConnection() {
    // At shutdown nobody is told: the callbacks may reach into a service being destroyed.
    if (current_) {
        // Others may share the Exchange beyond this object's life, so it is marked as over and
        // loses its pointer back.
        current_->state = Exchange::State::Gone;
        current_->goneCallbacks.clear();
        current_->connection = nullptr;
    }
    // The socket is destroyed later, as a child, and could still emit signals into an object
    // already torn down.
    socket_->disconnect(this);
}

bool HttpConnection::isConnected() const {
    return phase_ != Phase::Closed && socket_->state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::onReadyRead() {
    if (phase_ == Phase::Closed)
        return;
    if (phase_ == Phase::Closing) {
        socket_->readAll();
        return;
    }
    const QByteArray arrived = socket_->readAll();
    if (arrived.isEmpty())
        return;
    // During an unanswered request the bytes just wait here: advance() does nothing in that phase,
    // and finish() sees to them afterwards.
    input_.append(arrived);
    // The client has spoken: its idle time starts again.
    idleTimer_->stop();
    // A client that keeps sending while its request waits for an answer gets closed rather
    // than buffered without end.
    if (phase_ == Phase::Dispatched && input_.size() - pos_ > settings_->bodyLimit + kHeadLimit) {
        // The disconnected signal that follows runs onDisconnected(), which tells the waiting
        // exchange.
        socket_->abort();
        return;
    }
    processInput();
}

void HttpConnection::onDisconnected() {
    // drop() sets Closed before it aborts and schedules the deletion itself, so the signal it
    // causes must not do so again.
    const bool wasOpen = phase_ != Phase::Closed;
    phase_ = Phase::Closed;
    updateClientTimers();
    if (current_) {
        // current_ is emptied before the callbacks run, so an answer attempted from one of them is
        // refused by owns().
        const std::shared_ptr<Exchange> exchange = std::move(current_);
        if (exchange->isOpen()) {
            exchange->state = Exchange::State::Gone;
            logExchange(*exchange, "client left");
            auto callbacks = std::move(exchange->goneCallbacks);
            for (auto& callback : callbacks) callback();
        }
    }
    if (wasOpen)
        deleteLater();
}

void HttpConnection::processInput() {
    // A handler that runs an event loop inside dispatch() can bring in more bytes; the nested call
    // leaves them to the loop already running.
    if (processing_)
        return;
    processing_ = true;
    while (advance()) {
    }
    processing_ = false;
    updateClientTimers();
}

// Takes one step. True means another step is worth trying; false means that more bytes or an
// answer are awaited, or that the connection is ending.
bool HttpConnection::advance() {
    switch (phase_) {
        case Phase::Head:
            return readHead();
        case Phase::FixedBody:
            return readFixedBody();
        case Phase::ChunkSize:
            return readChunkSize();
        case Phase::ChunkData:
            return readChunkData();
        case Phase::ChunkDataEnd:
            return readChunkDataEnd();
        case Phase::Trailers:
            return readTrailers();
        case Phase::Dispatched:
        case Phase::Closing:
        case Phase::Closed:
            return false;
    }
    return false;
}

// Takes a line ending in LF or CRLF, without its ending. An incomplete line leaves pos_ alone, so
// the next arrival tries again from the line's start.
std::optional<QByteArray> HttpConnection::takeLine() {
    const qsizetype newline = input_.indexOf('\n', pos_);
    if (newline < 0)
        return std::nullopt;
    QByteArray line = input_.sliced(pos_, newline - pos_);
    if (line.endsWith('\r'))
        line.chop(1);
    pos_ = newline + 1;
    return line;
}

bool HttpConnection::readHead() {
    // Blank lines before a request line are tolerated, as HTTP/1.1 asks of servers.
    while (pos_ < input_.size() && (input_[pos_] == '\r' || input_[pos_] == '\n')) ++pos_;
    if (pos_ > 0 && pos_ == input_.size()) {
        input_.clear();
        pos_ = 0;
    }

    qsizetype cursor = pos_;
    qsizetype end = -1;
    while (true) {
        const qsizetype newline = input_.indexOf('\n', cursor);
        if (newline < 0)
            break;
        const qsizetype lineLength = newline - cursor;
        // The head ends at an empty line. In "GET / HTTP/1.1", "Host: a" and an empty line, each
        // with CRLF, the lines start at 0, 16 and 25; the last is a lone CR, so end becomes 27.
        if (lineLength == 0 || (lineLength == 1 && input_[cursor] == '\r')) {
            end = newline + 1;
            break;
        }
        cursor = newline + 1;
    }
    if (end < 0) {
        if (input_.size() - pos_ > kHeadLimit)
            return fail(431, "Request head too large");
        return false;
    }
    // A head may arrive complete in one piece, past the check for unfinished ones.
    if (end - pos_ > kHeadLimit)
        return fail(431, "Request head too large");
    const QByteArray head = input_.sliced(pos_, end - pos_);
    pos_ = end;
    return parseHead(head);
}

bool HttpConnection::parseHead(QByteArrayView head) {
    request_ = HttpRequest();
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    QByteArray requestLine = lines.first();
    if (requestLine.endsWith('\r'))
        requestLine.chop(1);

    // Exactly one space between the parts: a doubled space yields a fourth, empty part and is
    // refused.
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !isRequestTarget(parts[1])) {
        return fail(400, "Malformed request line");
    }
    request_.method = parts[0];
    request_.version = parts[2];
    if (request_.version != "HTTP/1.1" && request_.version != "HTTP/1.0") {
        // "HTTP/2.0" has the right shape and gets 505; anything shaped differently, such as
        // "FTP/1.0", gets 400.
        const bool looksLikeHttp = request_.version.startsWith("HTTP/") &&
                                   request_.version.size() == 8 && request_.version[6] == '.';
        return fail(looksLikeHttp ? 505 : 400, "Unsupported HTTP version");
    }

    QByteArray target = parts[1];
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.sliced(slash);
    }
    if (!target.startsWith('/') && target != "*")
        return fail(400, "Malformed request target");
    const qsizetype fragment = target.indexOf('#');
    if (fragment >= 0)
        target.truncate(fragment);
    const qsizetype question = target.indexOf('?');
    request_.rawPath = question < 0 ? target : target.first(question);
    request_.rawQuery = question < 0 ? QByteArray() : target.sliced(question + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        if (line.startsWith(' ') || line.startsWith('\t')) {
            return fail(400, "Folded header lines are not accepted");
        }
        const qsizetype colon = line.indexOf(':');
        // A colon at 0 means an empty name. The token check also refuses a blank before the colon,
        // as in "Host : a".
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
            return fail(400, "Malformed header line");
        }
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (!isFieldValue(value))
            return fail(400, "Malformed header value");
        request_.headers.append({line.first(colon), value});
    }

    const bool http10 = request_.version == "HTTP/1.0";
    const QByteArray connection = request_.headerValue("connection");
    // HTTP/1.1 connections stay open unless the client says close; HTTP/1.0 ones close unless it
    // asks for keep-alive.
    keepAlive_ = http10 ? listsToken(connection, "keep-alive") : !listsToken(connection, "close");

    const bool hasLength = request_.hasHeader("content-length");
    const bool hasTransferCoding = request_.hasHeader("transfer-encoding");
    if (hasTransferCoding) {
        // Both framings at once is how requests are smuggled; refuse rather than guess.
        if (hasLength || http10)
            return fail(400, "Ambiguous message framing");
        const QList<QByteArray> codings = request_.headerValue("transfer-encoding").split(',');
        if (codings.last().trimmed().compare("chunked", Qt::CaseInsensitive) != 0) {
            return fail(501, "Transfer coding not supported");
        }
        // "gzip, chunked" passes the test above, but its body would still be compressed once the
        // chunks were joined.
        if (codings.size() > 1)
            return fail(501, "Transfer coding not supported");
        phase_ = Phase::ChunkSize;
    } else if (hasLength) {
        QByteArray length;
        for (const auto& [name, value] : request_.headers) {
            if (name.compare("content-length", Qt::CaseInsensitive) != 0)
                continue;
            // Repeated headers are accepted only with identical text: "5" twice passes, "5" with
            // "05" does not.
            if (!isDigits(value) || (!length.isEmpty() && value != length)) {
                return fail(400, "Malformed Content-Length");
            }
            length = value;
        }
        // Eighteen digits stay below 10^18, which a qint64 holds, so the conversion below cannot
        // overflow.
        if (length.size() > 18)
            return fail(413, "Request body too large");
        remaining_ = length.toLongLong();
        if (remaining_ > settings_->bodyLimit)
            return fail(413, "Request body too large");
        // Waiting for a body of no bytes would stall, since takeBodyBytes() reports completion
        // only after taking some.
        if (remaining_ == 0)
            return dispatch();
        phase_ = Phase::FixedBody;
    } else {
        return dispatch();
    }

    // The client may be holding its body back for this go-ahead; if bytes already follow the head,
    // it did not wait. Coming after the length check, it never invites a body whose announced
    // length was refused.
    if (!http10 && listsToken(request_.headerValue("expect"), "100-continue") &&
        pos_ == input_.size()) {
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    return true;
}

// Moves what has arrived, up to remaining_, into the body; true once the announced count is
// complete. With 10 bytes due and 4 here, 6 remain and the answer is false. Bytes beyond the count
// stay in input_ for the next step.
bool HttpConnection::takeBodyBytes() {
    const qint64 available = input_.size() - pos_;
    if (available <= 0)
        return false;
    const qint64 take = std::min(available, remaining_);
    request_.body.append(QByteArrayView(input_).sliced(pos_, take));
    pos_ += take;
    remaining_ -= take;
    return remaining_ == 0;
}

bool HttpConnection::readFixedBody() {
    return takeBodyBytes() && dispatch();
}

bool HttpConnection::readChunkSize() {
    const std::optional<QByteArray> line = takeLine();
    if (!line) {
        if (input_.size() - pos_ > kChunkLineLimit)
            return fail(400, "Malformed chunk size");
        return false;
    }
    // Extensions after a semicolon are ignored: "1a;name=x" gives 26.
    QByteArray size = *line;
    const qsizetype extension = size.indexOf(';');
    if (extension >= 0)
        size.truncate(extension);
    const std::optional<qint64> parsed = parseChunkSize(size.trimmed());
    if (!parsed)
        return fail(400, "Malformed chunk size");
    const qint64 bytes = *parsed;
    if (bytes == 0) {
        trailerBytes_ = 0;
        phase_ = Phase::Trailers;
        return true;
    }
    // Checked on the announced size, before any of the chunk is taken; body.size() counts the
    // chunks already joined.
    if (request_.body.size() + bytes > settings_->bodyLimit) {
        return fail(413, "Request body too large");
    }
    remaining_ = bytes;
    phase_ = Phase::ChunkData;
    return true;
}

bool HttpConnection::readChunkData() {
    if (!takeBodyBytes())
        return false;
    phase_ = Phase::ChunkDataEnd;
    return true;
}

bool HttpConnection::readChunkDataEnd() {
    const qsizetype available = input_.size() - pos_;
    if (available < 1)
        return false;
    if (input_[pos_] == '\r') {
        // A lone CR at the end of the input decides nothing yet: its LF may come with the next
        // arrival.
        if (available < 2)
            return false;
        if (input_[pos_ + 1] != '\n')
            return fail(400, "Malformed chunk");
        pos_ += 2;
    } else if (input_[pos_] == '\n') {
        pos_ += 1;
    } else {
        return fail(400, "Malformed chunk");
    }
    phase_ = Phase::ChunkSize;
    return true;
}

bool HttpConnection::readTrailers() {
    // Trailer fields are read past and dropped: nothing here needs them.
    while (true) {
        const qsizetype before = pos_;
        const std::optional<QByteArray> line = takeLine();
        if (!line) {
            if (trailerBytes_ + (input_.size() - pos_) > kHeadLimit) {
                return fail(431, "Trailer section too large");
            }
            return false;
        }
        // Counts the line together with its ending. The total is a member because the trailer
        // section may be spread over several arrivals.
        trailerBytes_ += pos_ - before;
        if (line->isEmpty())
            return dispatch();
        if (trailerBytes_ > kHeadLimit)
            return fail(431, "Trailer section too large");
    }
}

bool HttpConnection::dispatch() {
    // What is left, perhaps the start of a pipelined request, now begins at 0.
    input_.remove(0, pos_);
    pos_ = 0;
    // Has to come before the handler runs: owns() accepts an answer only in this phase, and the
    // handler may answer straight away.
    phase_ = Phase::Dispatched;
    updateClientTimers();

    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request_);
    request_ = HttpRequest();
    exchange->connection = this;
    exchange->quiet = settings_->quiet;
    exchange->clock.start();
    current_ = exchange;

    try {
        settings_->handler(exchange->request, Responder(exchange));
    } catch (const std::exception& error) {
        qCWarning(lcService, "handler of %s %s failed: %s", exchange->request.method.constData(),
                  exchange->request.rawPath.constData(), error.what());
        // An unanswered request can still get a 500. Once a stream has begun its status is already
        // sent, so the failure can show only as a connection that breaks off.
        if (exchange->state == Exchange::State::Pending && owns(*exchange)) {
            respond(*exchange, 500, R"({"message":"Internal error"})");
        } else if (exchange->state == Exchange::State::Streaming) {
            drop(*exchange);
        }
    }
    // True when the handler has already answered, which lets the loop in processInput() go on to a
    // pipelined request.
    return phase_ != Phase::Dispatched;
}

bool HttpConnection::owns(const Exchange& exchange) const {
    // Comparing the identity keeps a late answer to an earlier request out of the exchange now
    // being served.
    return current_.get() == &exchange && phase_ == Phase::Dispatched &&
           socket_->state() == QAbstractSocket::ConnectedState;
}

bool HttpConnection::closesAfter(const Exchange& exchange) const {
    if (!keepAlive_)
        return true;
    // A handler can ask for the close with its own Connection header; responseHead() leaves that
    // header out and writes the line itself.
    for (const auto& [name, value] : exchange.responseHeaders) {
        if (name.compare("connection", Qt::CaseInsensitive) == 0 && listsToken(value, "close")) {
            return true;
        }
    }
    return false;
}

QByteArray HttpConnection::responseHead(const Exchange& exchange, int status,
                                        const QByteArray& framing) const {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : exchange.responseHeaders) {
        // Framing and connection handling belong to this layer, not to handlers.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0 ||
            name.compare("transfer-encoding", Qt::CaseInsensitive) == 0 ||
            name.compare("connection", Qt::CaseInsensitive) == 0) {
            continue;
        }
        head += name + ": " + value + "\r\n";
    }
    head += framing;
    if (closesAfter(exchange)) {
        head += "Connection: close\r\n";
    } else if (exchange.request.version == "HTTP/1.0") {
        // An HTTP/1.0 client expects a close by default, so staying open has to be said.
        head += "Connection: keep-alive\r\n";
    }
    head += "\r\n";
    return head;
}

bool HttpConnection::respond(Exchange& exchange, int status, const QByteArray& body) {
    if (exchange.state != Exchange::State::Pending || !owns(exchange))
        return false;
    exchange.status = status;
    const bool bodiless = hasNoBody(status);
    const QByteArray framing =
        bodiless ? QByteArray() : "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    QByteArray message = responseHead(exchange, status, framing);
    // A HEAD answer still announces the length of the body but does not carry it.
    if (!bodiless && exchange.request.method != "HEAD")
        message += body;
    socket_->write(message);
    exchange.state = Exchange::State::Finished;
    finish(exchange);
    return true;
}

bool HttpConnection::beginStream(Exchange& exchange, int status) {
    if (exchange.state != Exchange::State::Pending || !owns(exchange))
        return false;
    exchange.status = status;
    // An HTTP/1.0 client knows no chunks: its stream ends where the connection does.
    exchange.chunked = exchange.request.version != "HTTP/1.0";
    // Set before the head is built, so that it says "Connection: close" and finish() does close.
    if (!exchange.chunked)
        keepAlive_ = false;
    socket_->write(
        responseHead(exchange, status, exchange.chunked ? "Transfer-Encoding: chunked\r\n" : ""));
    socket_->flush();
    exchange.state = Exchange::State::Streaming;
    return true;
}

bool HttpConnection::writeChunk(Exchange& exchange, const QByteArray& data) {
    if (exchange.state != Exchange::State::Streaming || !owns(exchange))
        return false;
    // An empty chunk would go out as a zero size, which is the mark that ends the stream.
    if (data.isEmpty())
        return true;
    if (exchange.chunked) {
        // The size is in hex: 26 bytes go out as "1a", CRLF, the data, CRLF.
        socket_->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
    } else {
        socket_->write(data);
    }
    socket_->flush();
    return true;
}

bool HttpConnection::endStream(Exchange& exchange) {
    if (exchange.state != Exchange::State::Streaming || !owns(exchange))
        return false;
    if (exchange.chunked)
        socket_->write("0\r\n\r\n");
    exchange.state = Exchange::State::Finished;
    finish(exchange);
    return true;
}

void HttpConnection::drop(Exchange& exchange) {
    if (!exchange.isOpen() || current_.get() != &exchange)
        return;
    exchange.state = Exchange::State::Dropped;
    exchange.goneCallbacks.clear();
    logExchange(exchange, "dropped");
    // Letting go of the exchange and setting Closed come before abort(), whose disconnected signal
    // would otherwise log the exchange again as a client that left.
    current_.reset();
    phase_ = Phase::Closed;
    socket_->abort();
    // Deferred because dispatch() and processInput() may still be running further up the stack.
    deleteLater();
}

void HttpConnection::answerAbandoned(const std::shared_ptr<Exchange>& exchange) {
    if (exchange->state != Exchange::State::Pending || !owns(*exchange))
        return;
    qCWarning(lcService, "no answer from the handler of %s %s",
              exchange->request.method.constData(), exchange->request.rawPath.constData());
    respond(*exchange, 500, R"({"message":"The request was not answered"})");
}

void HttpConnection::finish(Exchange& exchange) {
    logExchange(exchange, outcomeOf(exchange));
    exchange.goneCallbacks.clear();
    // Worked out before current_ is reset, as that may destroy the exchange.
    const bool close = closesAfter(exchange);
    current_.reset();
    if (close) {
        closeGracefully();
        return;
    }
    phase_ = Phase::Head;
    updateClientTimers();
    // The next pipelined request starts from the event loop, not inside the caller's send().
    if (!processing_ && pos_ < input_.size()) {
        // With processing_ set this is not needed: dispatch() returns true and the running loop
        // takes the waiting bytes.
        QMetaObject::invokeMethod(this, &HttpConnection::processInput, Qt::QueuedConnection);
    }
}

// Answers without an Exchange and closes, because after a request that was not read to its end the
// start of the next one is unknown. It returns false so that a parsing step can return its result
// directly and end the loop.
bool HttpConnection::fail(int status, const char* message) {
    if (!settings_->quiet) {
        logRequest(request_.method, request_.rawPath, QByteArray::number(status), 0);
    }
    // The message goes into the JSON unescaped, so it must contain no quotes or backslashes.
    const QByteArray body = R"({"message":")" + QByteArray(message) + R"("})";
    socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                   "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    input_.clear();
    pos_ = 0;
    closeGracefully();
    return false;
}

void HttpConnection::closeGracefully() {
    // Set first, because the bytesWritten handler finishes the half-close only in this phase.
    phase_ = Phase::Closing;
    input_.clear();
    pos_ = 0;
    updateClientTimers();
    if (!lingerTimer_) {
        lingerTimer_ = new QTimer(this);
        lingerTimer_->setSingleShot(true);
        connect(lingerTimer_, &QTimer::timeout, socket_, &QTcpSocket::abort);
    }
    // Limits the wait for a client that does not close its side; the socket is then aborted.
    lingerTimer_->start(kLingerMs);
    shutdownWriteWhenFlushed();
}

void HttpConnection::shutdownWriteWhenFlushed() {
    if (writeShut_)
        return;
    socket_->flush();
    // Shutting down now would cut off the answer; bytesWritten leads back here when more has gone
    // out.
    if (socket_->bytesToWrite() > 0)
        return;
    writeShut_ = true;
    // Half-closing tells the client the answer is complete; whatever it still sends is read
    // and dropped until it closes too.
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
}

void HttpConnection::updateClientTimers() {
    const bool clientsTurn =
        phase_ != Phase::Dispatched && phase_ != Phase::Closing && phase_ != Phase::Closed;
    if (!clientsTurn) {
        idleTimer_->stop();
        headTimer_->stop();
        return;
    }
    // onReadyRead() stops this timer, so each arrival gives the client a full new term.
    if (!idleTimer_->isActive())
        idleTimer_->start(settings_->idleTimeoutMs);
    if (phase_ != Phase::Head || !hasPartialRequest()) {
        headTimer_->stop();
    } else if (!headTimer_->isActive()) {
        // Unlike the idle timer, this one is not restarted by new bytes: a head that trickles in
        // must still be complete within one term.
        headTimer_->start(settings_->headTimeoutMs);
    }
}

bool HttpConnection::hasPartialRequest() const {
    // Past the head phase a request is under way even when input_ is fully consumed, as between
    // two pieces of a body.
    return phase_ != Phase::Head || pos_ < input_.size();
}

void HttpConnection::onIdleTimeout() {
    // Between requests nothing is owed to the client: the connection just ends, the way a
    // client expects a kept-alive one to end some time.
    if (!hasPartialRequest()) {
        closeGracefully();
        return;
    }
    fail(408, "Request not received in time");
}

}  // namespace vellutara::service
