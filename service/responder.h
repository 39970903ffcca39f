#pragma once

// The answer side of one request. A handler may answer at once or keep a copy and answer
// later; an answer after the client has left goes nowhere, safely. A request whose every
// Responder copy is gone unanswered gets a 500, so a forgetful handler cannot hang a client.

#include "http_request.h"
#include "service_export.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace vellutara::service {

using Json = nlohmann::ordered_json;

struct Exchange;

VELLUTARA_SERVICE_EXPORT QByteArray reasonPhrase(int status);

class VELLUTARA_SERVICE_EXPORT Responder {
public:
    Responder() = default;

    // False for a default-constructed Responder.
    bool isValid() const { return handle_ != nullptr; }
    // The client is still there and the answer is not complete yet.
    bool isConnected() const;
    // An answer (or the head of a stream) went out, or the connection was dropped.
    bool isAnswered() const;
    const HttpRequest& request() const;

    // Headers sent with whichever answer comes next; "Set-Cookie" may be added several times.
    void addHeader(const QByteArray& name, const QByteArray& value);

    // Each gives false when the client has left or an answer was already given.
    bool send(int status, const QByteArray& body = {}, const QByteArray& contentType = {});
    bool json(int status, const Json& body);
    bool error(int status, const QString& message);  // {"message": ...}

    // A body sent with chunked transfer coding as it is produced. Empty chunks are skipped
    // (a zero-length chunk would end the stream).
    bool beginStream(int status, const QByteArray& contentType);
    bool writeChunk(const QByteArray& data);
    bool endStream();

    // Closes the connection without an answer.
    void drop();

    // Every later JSON answer of status 2xx through json() goes out as `rewrite` gives it,
    // from any copy of this Responder (the test control's mistyped answers).
    void rewriteJsonAnswers(std::function<Json(const Json&)> rewrite);
    // Every later answer through send(), json() or error(), from any copy of this Responder,
    // goes out `ms` later as it was given: what the service said when asked, arriving after
    // the client has asked again (the test control's late answers).
    void holdAnswers(int ms);

    // Runs once if the client leaves before the answer is complete (not at shutdown).
    void onClientGone(std::function<void()> callback);

private:
    friend class HttpConnection;
    struct Handle;
    explicit Responder(std::shared_ptr<Exchange> exchange);

    std::shared_ptr<Handle> handle_;
};

using Handler = std::function<void(const HttpRequest& request, Responder responder)>;

}  // namespace vellutara::service
