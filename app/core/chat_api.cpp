/*
 * Sends the assistant's requests through the current ApiClient and hands back their JSON, mostly
 * unexamined. The chat turn goes another way: turno posts directly on the client's network manager
 * and returns the live reply, and erroreTurno later turns that reply into an ApiError if it
 * failed. A stored conversation is the one answer walked through in full before the caller gets
 * it.
 */
#include "core/chat_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "kit/url_encoding.h"
#include "models/app_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <stdexcept>

namespace vellutara {

namespace {

const QString kConversazioni = QStringLiteral("/api/v2/conversations");

// An override may hold no client; the assistant's callers take that as any other failure.
ApiClient& _client(const kit::Ref& ref) {
    ApiClient* client = ref.read(apiClientProvider);
    // In the coroutine methods this exception reaches the caller through the returned task; turno
    // and erroreTurno are plain functions and throw it at the call itself.
    if (!client)
        throw std::logic_error("ApiClient non inizializzato");
    return *client;
}

// Names the offending part and the JSON type found: a text under "messages" ends in "di tipo
// string".
[[noreturn]] void _wrongConversation(const char* what, const Json& value) {
    throw DataError(QStringLiteral("conversazione: %1 di tipo %2")
                        .arg(QLatin1String(what), QString::fromUtf8(value.type_name())));
}

// A conversation replayed with some turns of the wrong type would show a transcript with
// those turns left out: it fails to open instead, and the chat says so. What is no record at
// all (a line of noise in the list) the replay leaves out.
void _expectConversation(const Json& answer) {
    if (!answer.is_object())
        _wrongConversation("la risposta", answer);
    // A missing or null "messages" passes as a conversation without turns.
    const auto entries = answer.find("messages");
    if (entries == answer.end() || entries->is_null())
        return;
    if (!entries->is_array())
        _wrongConversation("\"messages\"", *entries);
    for (const Json& entry : *entries) {
        if (!entry.is_object())
            continue;
        const auto message = entry.find("message");
        if (message == entry.end() || message->is_null())
            continue;
        if (!message->is_object())
            _wrongConversation("\"message\"", *message);
        const auto content = message->find("content");
        // Plain text has no blocks to look into, so only a list goes on to the loop below.
        if (content == message->end() || content->is_null() || content->is_string())
            continue;
        if (!content->is_array())
            _wrongConversation("\"content\"", *content);
        for (const Json& block : *content) {
            if (!block.is_object())
                continue;
            // A block without "input", or with a null one, passes; {"input": "ls"} makes the whole
            // conversation fail.
            const auto input = block.find("input");
            if (input != block.end() && !input->is_null() && !input->is_object())
                _wrongConversation("\"input\"", *input);
        }
    }
}

}  // namespace

QCoro::Task<Json> ChatApi::conversazioni() const {
    QCoro::Task<Json> request = _client(ref_).get(kConversazioni, {{"p", "0"}});
    co_return co_await std::move(request);
}

// Not a coroutine: the reply is returned at once, unawaited, so the caller can connect to it and
// read the lines as they arrive.
QNetworkReply* ChatApi::turno(const Json& body) const {
    ApiClient& client = _client(ref_);
    QNetworkRequest request = client.request(QStringLiteral("/api/chat"));
    request.setRawHeader("Accept", "application/x-ndjson");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
    return client.http().post(request, QByteArray::fromStdString(body.dump()));
}

ApiError ChatApi::erroreTurno(QNetworkReply& reply, bool timedOut) const {
    return _client(ref_).failureOf(reply, timedOut, /*keepData=*/false);
}

// The id is percent-encoded so that a "/" inside it cannot add a path segment: "a/b" travels as
// "a%2Fb".
QCoro::Task<> ChatApi::interrompi(QString requestId) const {
    QCoro::Task<Json> request = _client(ref_).post(
        QStringLiteral("/api/abort/") + kit::percentEncoded(requestId), Json::object());
    co_await std::move(request);
}

QCoro::Task<Json> ChatApi::storico(QString conversationId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(QStringLiteral("/api/history/") + kit::percentEncoded(conversationId));
    Json answer = co_await std::move(request);
    // Throws DataError before anything is returned, so a caller never replays part of a malformed
    // conversation.
    _expectConversation(answer);
    co_return answer;
}

QCoro::Task<> ChatApi::eliminaConversazione(QString conversationId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->del(kConversazioni + QLatin1Char('/') + kit::percentEncoded(conversationId));
    co_await std::move(request);
}

QCoro::Task<Json> ChatApi::motore() const {
    QCoro::Task<Json> request =
        _client(ref_).get(QStringLiteral("/api/webchat/profile/chat-engine"));
    co_return co_await std::move(request);
}

QCoro::Task<Json> ChatApi::suggerimentoNavigazione() const {
    QCoro::Task<Json> request = _client(ref_).get(QStringLiteral("/api/webchat/chat-nav-hint"));
    co_return co_await std::move(request);
}

// Only the Ref is stored, so the single instance uses whichever client the provider holds at each
// call.
const kit::Provider<std::shared_ptr<const ChatApi>> chatApiProvider(
    [](kit::Ref ref) { return std::make_shared<const ChatApi>(ref); }, {.keepAlive = true});

QCoro::Task<Json> ChatApi::allega(QString name, QByteArray contentBase64) const {
    Json body = Json::object();
    body["name"] = name.toStdString();
    // Base64 is plain ASCII, so it fits a JSON string unescaped. The caller must have encoded it
    // already; raw bytes do not belong here.
    body["contentBase64"] = contentBase64.toStdString();
    // The body holds the whole file, a third larger in base64 (3 MB become 4 MB), so it is moved
    // into the call; do not use it afterwards.
    QCoro::Task<Json> request =
        _client(ref_).post(QStringLiteral("/api/webchat/claude-code/attach"), std::move(body));
    co_return co_await std::move(request);
}

}  // namespace vellutara
