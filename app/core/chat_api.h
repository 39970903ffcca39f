#pragma once

// The client of the assistant's side of the service: the chat turn and its stop, the
// conversations, the history of one, the engine chosen in the profile and the page the
// assistant asks the App to show.
//
//   const auto api = kit::ProviderScope::of(this).read(chatApiProvider);
//   const Json history = co_await api->storico(id);
//
// The answers come back as they came: the assistant's callers read them leniently, each in
// its own way, and a shape they do not know is not a failure for them. A stored conversation
// is the exception: its turns are checked before it is replayed (see storico).

#include "core/api_client.h"
#include "kit/providers.h"
#include "models/rec.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class QNetworkReply;

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError. Nothing is caught here.
class ChatApi {
public:
    explicit ChatApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The first page of conversations.
    QCoro::Task<Json> conversazioni() const;
    // The chat turn with this body, its answer to be read as it arrives: "Accept" asks for
    // newline-delimited JSON and nothing limits how long the answer takes. The caller owns
    // the reply; a reply that fails is read with erroreTurno.
    QNetworkReply* turno(const Json& body) const;
    // A turn's failed reply as an ApiError; a 401 first ends the session, as every request's.
    ApiError erroreTurno(QNetworkReply& reply, bool timedOut) const;
    // Asks the service to stop the running turn with this request id; the answer is not read.
    QCoro::Task<> interrompi(QString requestId) const;
    // One stored conversation; the id is sent as one path segment whatever it holds. An answer
    // that is not an object, "messages" that is not a list, an entry's "message" that is not an
    // object, its "content" neither a text nor a list, or a block's "input" that is not an
    // object, is a DataError.
    QCoro::Task<Json> storico(QString conversationId) const;
    QCoro::Task<> eliminaConversazione(QString conversationId) const;
    // The engine of the profile ("engine").
    QCoro::Task<Json> motore() const;
    // The page to show, under "hint" then "path", when there is one.
    QCoro::Task<Json> suggerimentoNavigazione() const;
    // Has the service read one file of the next turn to plain text: the answer is the reader's
    // {"ok", "name", "text", "truncated", "totalChars"}, or {"ok": false, "error"} when it
    // could not read the file. `contentBase64` is the file's bytes in standard base64.
    QCoro::Task<Json> allega(QString name, QByteArray contentBase64) const;

private:
    kit::Ref ref_;
};

// The one ChatApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const ChatApi>> chatApiProvider;

}  // namespace vellutara
