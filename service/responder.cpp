/*
 * Lets a handler answer a request now or later through copies that share one Handle, which points
 * at the Exchange and holds the rewrite and delay settings. Nearly every call first checks that
 * the handle and the connection still exist, then passes the exchange to the HttpConnection, which
 * does the sending. json() and error() both end in send(), so the delay applies to them, while
 * streams go straight to the connection. Headers gather on the exchange, so they have to be added
 * before the answer.
 */
#include "responder.h"

#include "http_connection.h"

#include <QHash>
#include <QMetaObject>
#include <QTimer>

namespace vellutara::service {

// The last copy of a Responder going away while its request still waits means the handler
// forgot it; the 500 goes out from the event loop, not from inside someone's destructor.
struct Responder::Handle {
    std::shared_ptr<Exchange> exchange;
    std::function<Json(const Json&)> rewriteJson;
    int holdMs = 0;

    explicit Handle(std::shared_ptr<Exchange> shared) : exchange(std::move(shared)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    ~Handle() {
        if (exchange->state != Exchange::State::Pending || !exchange->connection)
            return;
        // The queued lambda owns its own reference to the exchange, because this handle is gone by
        // the time it runs. The connection is tested again inside, since it may close between the
        // posting and the call.
        QMetaObject::invokeMethod(
            exchange->connection.data(),
            [connection = exchange->connection, shared = exchange] {
                if (connection)
                    connection->answerAbandoned(shared);
            },
            Qt::QueuedConnection);
    }
};

namespace {

// A type given with the answer replaces one added as a header before.
void setContentType(Exchange& exchange, const QByteArray& contentType) {
    // No type given leaves the headers alone, so one set through addHeader stays. Otherwise an
    // earlier "content-type: text/plain" followed by an answer of type "application/json" leaves
    // only the second, whatever the letter case of the first.
    if (contentType.isEmpty())
        return;
    exchange.responseHeaders.removeIf([](const QPair<QByteArray, QByteArray>& header) {
        return header.first.compare("content-type", Qt::CaseInsensitive) == 0;
    });
    exchange.responseHeaders.append({"Content-Type", contentType});
}

}  // namespace

// Statuses missing from the table get a phrase for their class: 299 gives "Success", 399
// "Redirection", 451 "Client Error" and 599 "Server Error".
QByteArray reasonPhrase(int status) {
    static const QHash<int, QByteArray> phrases = {
        {100, "Continue"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {413, "Content Too Large"},
        {415, "Unsupported Media Type"},
        {418, "I'm a teapot"},
        {422, "Unprocessable Content"},
        {423, "Locked"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
    };
    if (const auto found = phrases.constFind(status); found != phrases.cend())
        return *found;
    if (status >= 200 && status < 300)
        return "Success";
    if (status >= 300 && status < 400)
        return "Redirection";
    if (status >= 400 && status < 500)
        return "Client Error";
    return "Server Error";
}

Responder::Responder(std::shared_ptr<Exchange> exchange)
    : handle_(std::make_shared<Handle>(std::move(exchange))) {}

bool Responder::isConnected() const {
    if (!handle_)
        return false;
    const Exchange& exchange = *handle_->exchange;
    return exchange.isOpen() && exchange.connection && exchange.connection->isConnected();
}

bool Responder::isAnswered() const {
    return handle_ && handle_->exchange->state != Exchange::State::Pending;
}

// A default-constructed Responder has no exchange to refer to, so it gives a shared empty request;
// the static keeps the returned reference valid.
const HttpRequest& Responder::request() const {
    static const HttpRequest none;
    return handle_ ? handle_->exchange->request : none;
}

// Appends without looking for the same name, which is what lets "Set-Cookie" repeat.
void Responder::addHeader(const QByteArray& name, const QByteArray& value) {
    if (handle_)
        handle_->exchange->responseHeaders.append({name, value});
}

bool Responder::send(int status, const QByteArray& body, const QByteArray& contentType) {
    if (!handle_ || !handle_->exchange->connection)
        return false;
    setContentType(*handle_->exchange, contentType);
    if (handle_->holdMs > 0) {
        // A held answer reports a departed client now, since nobody can be told once the timer has
        // fired.
        if (!isConnected())
            return false;
        // The handle rides along, so the answer is not taken for a forgotten one meanwhile.
        QTimer::singleShot(handle_->holdMs, handle_->exchange->connection.data(),
                           [handle = handle_, status, body] {
                               if (handle->exchange->connection)
                                   handle->exchange->connection->respond(*handle->exchange, status,
                                                                         body);
                           });
        // True here means the answer is scheduled, not sent: what respond() returns after the wait
        // is not passed on.
        return true;
    }
    return handle_->exchange->connection->respond(*handle_->exchange, status, body);
}

bool Responder::json(int status, const Json& body) {
    // Only 2xx answers are rewritten, so an error message sent through error() with a 4xx or 5xx
    // status keeps its shape.
    const bool rewritten = handle_ && handle_->rewriteJson && status >= 200 && status < 300;
    // Compact output; invalid UTF-8 in a text is replaced by U+FFFD, where the default handler
    // would throw in the middle of an answer.
    const std::string text = (rewritten ? handle_->rewriteJson(body) : body)
                                 .dump(-1, ' ', false, Json::error_handler_t::replace);
    return send(status, QByteArray::fromStdString(text), "application/json; charset=utf-8");
}

bool Responder::error(int status, const QString& message) {
    return json(status, Json{{"message", message.toStdString()}});
}

void Responder::rewriteJsonAnswers(std::function<Json(const Json&)> rewrite) {
    if (handle_)
        handle_->rewriteJson = std::move(rewrite);
}

void Responder::holdAnswers(int ms) {
    if (handle_)
        handle_->holdMs = ms;
}

// Streams ignore holdMs and the JSON rewrite: the head and the chunks go to the connection as soon
// as they are given.
bool Responder::beginStream(int status, const QByteArray& contentType) {
    if (!handle_ || !handle_->exchange->connection)
        return false;
    setContentType(*handle_->exchange, contentType);
    return handle_->exchange->connection->beginStream(*handle_->exchange, status);
}

bool Responder::writeChunk(const QByteArray& data) {
    if (!handle_ || !handle_->exchange->connection)
        return false;
    return handle_->exchange->connection->writeChunk(*handle_->exchange, data);
}

bool Responder::endStream() {
    if (!handle_ || !handle_->exchange->connection)
        return false;
    return handle_->exchange->connection->endStream(*handle_->exchange);
}

void Responder::drop() {
    if (handle_ && handle_->exchange->connection) {
        handle_->exchange->connection->drop(*handle_->exchange);
    }
}

// On an exchange that is no longer open the callback is dropped and never runs, so a handler must
// not rely on it for cleanup after answering.
void Responder::onClientGone(std::function<void()> callback) {
    if (handle_ && handle_->exchange->isOpen()) {
        handle_->exchange->goneCallbacks.push_back(std::move(callback));
    }
}

}  // namespace vellutara::service
