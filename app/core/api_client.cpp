#include "core/api_client.h"

#include "build_config.h"
#include "core/cookie_store.h"
#include "core/transfer_deadline.h"
#include "kit/background_pool.h"
#include "kit/process_memory.h"
#include "kit/url_encoding.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcoronetworkreply.h>

#include <coroutine>
#include <exception>
#include <map>
#include <set>

namespace vellutara {

namespace {

const QByteArray _userAgent = QByteArrayLiteral("VellutaraNative/0.1 (Windows; Qt)");

// One hop at a time: https never goes to http, and plain http, taken only on loopback, goes
// nowhere but loopback, so a sign-in body is never sent again in clear text to another host.
bool _redirectAllowed(const QUrl& from, const QUrl& to) {
    const bool secure = to.scheme() == QStringLiteral("https");
    if (from.scheme() == QStringLiteral("https"))
        return secure;
    return (secure || to.scheme() == QStringLiteral("http")) && isLoopbackUrl(to);
}

// From this size an answer's decoding leaves enough freed memory to be worth handing back.
constexpr qsizetype kLargeAnswerBytes = 256 * 1024;

// Marks left on a reply by the transport, read when it has failed.
constexpr char _redirectRefusedMark[] = "vellutaraRedirectRefused";
constexpr char _certificateRefusedMark[] = "vellutaraCertificateRefused";
constexpr char _abandonedMark[] = "vellutaraAbandoned";
constexpr char _redirectLoopMark[] = "vellutaraRedirectLoop";
constexpr char _redirectHopsMark[] = "vellutaraRedirectHops";

// Hops followed for one request before it counts as sent round in a circle: no service of ours
// redirects more than once or twice.
constexpr int kMaxRedirects = 10;

// The service's transport: every reply it makes, the chat stream's included, has its redirects
// checked before anything is looked up or sent, and remembers a certificate it refused.
class ServiceTransport : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& original,
                                 QIODevice* outgoing) override {
        QNetworkRequest request(original);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, outgoing);
        connect(reply, &QNetworkReply::redirected, reply,
                [reply, hop = request.url(), hops = 0](const QUrl& target) mutable {
                    if (!_redirectAllowed(hop, target)) {
                        reply->setProperty(_redirectRefusedMark, true);
                        reply->abort();
                        return;
                    }
                    reply->setProperty(_redirectHopsMark, ++hops);
                    if (hops > kMaxRedirects) {
                        reply->setProperty(_redirectLoopMark, true);
                        reply->abort();
                        return;
                    }
                    hop = target;
                    Q_EMIT reply->redirectAllowed();
                });
        // Never ignored: the handshake fails after this, and the failure says why.
        connect(reply, &QNetworkReply::sslErrors, reply,
                [reply] { reply->setProperty(_certificateRefusedMark, true); });
        return reply;
    }
};

// What kept an answer from coming, when none came.
enum class Transport {
    None,
    RedirectRefused,
    RedirectLoop,
    // An answer that came but cannot be unpacked: broken, or far larger unpacked than sent.
    Undecodable,
    TimedOut,
    Certificate,
    Handshake,
    Unreachable,
    Abandoned
};

// A success whose body the transport could not unpack (Qt refuses a "Content-Encoding" that
// unpacks to many times what came, and a broken one, so).
bool _unpackFailed(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    return code >= 200 && code <= 299 && reply.error() == QNetworkReply::UnknownContentError;
}

// Sent round in a circle. Qt ends a request that keeps being redirected, to one address or
// from one to the next, after a few hops, as a success without an answer (status 100).
bool _redirectLoop(const QNetworkReply& reply) {
    if (reply.property(_redirectLoopMark).toBool() ||
        reply.error() == QNetworkReply::TooManyRedirectsError)
        return true;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    return reply.property(_redirectHopsMark).toInt() > 0 &&
           reply.error() == QNetworkReply::NoError && (code < 200 || code > 299);
}

Transport _transportFailure(const QNetworkReply& reply, bool answered, bool timedOut) {
    if (reply.property(_redirectRefusedMark).toBool())
        return Transport::RedirectRefused;
    if (_redirectLoop(reply))
        return Transport::RedirectLoop;
    if (reply.property(_abandonedMark).toBool())
        return Transport::Abandoned;
    if (timedOut || reply.error() == QNetworkReply::TimeoutError)
        return Transport::TimedOut;
    if (_unpackFailed(reply))
        return Transport::Undecodable;
    if (answered)
        return Transport::None;
    if (reply.property(_certificateRefusedMark).toBool())
        return Transport::Certificate;
    switch (reply.error()) {
        case QNetworkReply::SslHandshakeFailedError:
            return Transport::Handshake;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return Transport::Unreachable;
        default:
            return Transport::None;
    }
}

// What a failed reply left to make its error of, read before the reply is let go.
struct FailureFacts {
    std::optional<int> status;
    Transport transport = Transport::None;
    // The body to keep as the error's data, when there is one to keep.
    std::optional<QByteArray> body;
    QByteArray contentType;
};

FailureFacts _failureFacts(QNetworkReply& reply, bool timedOut, bool keepData) {
    // A refused redirect's answer is not the service's word, nor the head of one that never
    // came whole or could not be unpacked: they have neither status nor data.
    const bool noWord = reply.property(_redirectRefusedMark).toBool() || _redirectLoop(reply) ||
                        timedOut || _unpackFailed(reply);
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    FailureFacts facts;
    facts.status = statusAttribute.isValid() && !noWord
                       ? std::optional<int>(statusAttribute.toInt())
                       : std::nullopt;
    if (facts.status && keepData) {
        facts.body = reply.readAll();
        facts.contentType = reply.header(QNetworkRequest::ContentTypeHeader).toByteArray();
    }
    facts.transport = _transportFailure(reply, facts.status.has_value(), timedOut);
    return facts;
}

// A failed answer's body as its error keeps it: decoded, or as text when it cannot be.
std::optional<Json> _failureData(const FailureFacts& facts) {
    if (!facts.body)
        return std::nullopt;
    std::optional<Json> data;
    try {
        data = decodeAnswer(*facts.body, facts.contentType);
    } catch (const DataError&) {
        data = Json(facts.body->toStdString());  // a broken error body is still worth keeping
    }
    if (data->is_null())
        data.reset();
    return data;
}

// A decoded answer, or what decoding it threw, carried back from the pool.
struct DecodedAnswer {
    Json json;
    std::exception_ptr error;
};

DecodedAnswer _decoded(const QByteArray& body, const QByteArray& contentType) {
    try {
        return {decodeAnswer(body, contentType), nullptr};
    } catch (...) {
        return {Json(), std::current_exception()};
    }
}

// The sentence shown for a failure: the service's own text when it sends one, else ours.
QString _messaggio(const std::optional<Json>& data, std::optional<int> status,
                   Transport transport) {
    if (data && data->is_object()) {
        const auto message = data->find("message");
        const bool hasMessage = message != data->end() && !message->is_null();
        const auto error = data->find("error");
        const Json* chosen = hasMessage ? &*message : (error != data->end() ? &*error : nullptr);
        if (chosen && chosen->is_string() && !chosen->get_ref<const std::string&>().empty()) {
            return QString::fromStdString(chosen->get<std::string>());
        }
    }
    switch (transport) {
        case Transport::RedirectRefused:
            return QStringLiteral(
                "Richiesta bloccata: il servizio la rimandava a un indirizzo non sicuro.");
        case Transport::RedirectLoop:
            return QStringLiteral(
                "Richiesta non riuscita: il servizio la rimanda da un "
                "indirizzo all’altro senza fine.");
        case Transport::Undecodable:
            return QStringLiteral(
                "Richiesta non riuscita: la risposta del servizio è "
                "danneggiata o troppo grande per essere letta.");
        case Transport::TimedOut:
            return QStringLiteral("Il server non risponde: riprova tra poco.");
        case Transport::Certificate:
            return QStringLiteral(
                "Il certificato del servizio non è valido: la connessione non è sicura.");
        case Transport::Handshake:
            return QStringLiteral("Impossibile stabilire una connessione sicura con il servizio.");
        case Transport::Unreachable:
            return QStringLiteral("Impossibile raggiungere il server.");
        case Transport::Abandoned:
            return QStringLiteral("Lettura interrotta: l’azienda o l’utente è cambiato.");
        case Transport::None:
            break;
    }
    return QStringLiteral("Richiesta non riuscita (") +
           (status ? QString::number(*status) : QStringLiteral("errore di rete")) +
           QStringLiteral(").");
}

QByteArray _encodedQuery(const ApiQuery& query) {
    QByteArray encoded;
    for (const auto& [key, value] : query) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded +=
            kit::percentEncoded(key).toLatin1() + '=' + kit::percentEncoded(value).toLatin1();
    }
    return encoded;
}

}  // namespace

namespace detail {

// Requests take a ticket when their reply finishes and give their answer to the caller when
// every earlier ticket is done: an answer decoded inline never overtakes one still being
// decoded on the pool. A ticket whose turn has come goes on at once; a later one is resumed
// from the event loop, after the caller of the one before has had its answer.
class AnswerOrder : public QObject {
public:
    using QObject::QObject;

    quint64 take() { return issued_++; }

    // Ends the ticket, its answer given or its request failed.
    void done(quint64 ticket) {
        done_.insert(ticket);
        while (done_.erase(served_) > 0) ++served_;
        if (waiting_.count(served_))
            QMetaObject::invokeMethod(
                this, [this] { resumeDue(); }, Qt::QueuedConnection);
    }

    class Turn {
    public:
        Turn(AnswerOrder* order, quint64 ticket) : order_(order), ticket_(ticket) {}
        bool await_ready() const { return order_->served_ == ticket_; }
        void await_suspend(std::coroutine_handle<> waiting) {
            order_->waiting_.emplace(ticket_, waiting);
        }
        void await_resume() const {}

    private:
        AnswerOrder* order_;
        quint64 ticket_;
    };
    Turn turn(quint64 ticket) { return Turn(this, ticket); }

private:
    void resumeDue() {
        const auto due = waiting_.find(served_);
        if (due == waiting_.end())
            return;
        const std::coroutine_handle<> waiting = due->second;
        waiting_.erase(due);
        waiting.resume();
    }

    quint64 issued_ = 0;
    quint64 served_ = 0;
    std::set<quint64> done_;
    std::map<quint64, std::coroutine_handle<>> waiting_;
};

}  // namespace detail

namespace {

// Ends a request's ticket however the request ends.
class TicketEnd {
public:
    TicketEnd(detail::AnswerOrder* order, quint64 ticket) : order_(order), ticket_(ticket) {}
    TicketEnd(const TicketEnd&) = delete;
    TicketEnd& operator=(const TicketEnd&) = delete;
    ~TicketEnd() {
        if (order_)
            order_->done(ticket_);
    }

private:
    QPointer<detail::AnswerOrder> order_;
    quint64 ticket_;
};

// The error of a failed request, calling `onUnauthorized` first on a 401.
ApiError _errorOf(const FailureFacts& facts, std::optional<Json> data,
                  const std::function<void()>& onUnauthorized) {
    if (facts.status == 401 && onUnauthorized)
        onUnauthorized();
    QString message = _messaggio(data, facts.status, facts.transport);
    return ApiError(facts.status, std::move(message), std::move(data));
}

}  // namespace

bool isLoopbackUrl(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

ApiError::ApiError(std::optional<int> status, QString message, std::optional<Json> data)
    : AppError(std::move(message)), status_(status), data_(std::move(data)) {}

Json decodeAnswer(const QByteArray& body, const QByteArray& contentType) {
    if (body.isEmpty())
        return Json();
    if (contentType.toLower().contains("json"))
        return decodeJson(body);
    return Json(body.toStdString());
}

ApiClient::ApiClient(ApiClientConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)) {
    const QUrl& base = config_.baseUrl;
    const bool secure = base.scheme() == QStringLiteral("https");
    const bool local = base.scheme() == QStringLiteral("http") && isLoopbackUrl(base);
    if (!base.isValid() || !(secure || local)) {
        throw AppError(QStringLiteral("Indirizzo del servizio non sicuro: ") +
                       base.toDisplayString());
    }
    network_ = new ServiceTransport(this);
    cookies_ = new CookieStore(config_.cookieFolder, this);
    network_->setCookieJar(cookies_);
    order_ = new detail::AnswerOrder(this);
}

ApiClient::~ApiClient() = default;

QCoro::Task<std::unique_ptr<ApiClient>> ApiClient::create() {
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ApiClientConfig config;
    config.baseUrl = QUrl(QString::fromUtf8(build::kBaseUrl));
    config.cookieFolder = support + QStringLiteral("/cookies");
    co_return std::make_unique<ApiClient>(std::move(config));
}

void ApiClient::abandonReads() {
    const QList<QPointer<QNetworkReply>> abandoned = std::exchange(reads_, {});
    if (abandoned.isEmpty())
        return;
    // On the next turn, once the change that ends them has reset what they were read for: an
    // answer read now would still count for the data it was asked for.
    QMetaObject::invokeMethod(
        this,
        [abandoned] {
            for (const QPointer<QNetworkReply>& reply : abandoned) {
                if (reply && reply->isRunning()) {
                    reply->setProperty(_abandonedMark, true);
                    reply->abort();
                }
            }
        },
        Qt::QueuedConnection);
}

QNetworkRequest ApiClient::request(const QString& path, const ApiQuery& query) const {
    // The path goes out exactly as given: mail ids carry "%2F", "+" and "=", which a second
    // encoding would break.
    QByteArray encoded = config_.baseUrl.toEncoded(QUrl::StripTrailingSlash) + path.toUtf8();
    if (!query.empty())
        encoded += '?' + _encodedQuery(query);
    QNetworkRequest request(QUrl::fromEncoded(encoded, QUrl::StrictMode));
    const QByteArray base = config_.baseUrl.toEncoded(QUrl::StripTrailingSlash);
    request.setHeader(QNetworkRequest::UserAgentHeader, _userAgent);
    request.setRawHeader("Origin", base);
    request.setRawHeader("Referer", base + "/area/");
    request.setRawHeader("Accept", "application/json");
    return request;
}

ApiError ApiClient::failureOf(QNetworkReply& reply, bool timedOut, bool keepData) {
    const FailureFacts facts = _failureFacts(reply, timedOut, keepData);
    return _errorOf(facts, _failureData(facts), onUnauthorized);
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<ApiClient::Received> ApiClient::run(QByteArray verb, QString path, ApiQuery query,
                                                std::optional<QByteArray> body,
                                                QByteArray contentType, bool decode,
                                                bool keepFailureData) {
    QNetworkRequest request = this->request(path, query);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        body ? network_->sendCustomRequest(request, verb, *body)
             : network_->sendCustomRequest(request, verb));

    QNetworkReply* raw = reply.get();
    TransferDeadline deadline(raw, config_.connectTimeoutMs, config_.receiveTimeoutMs);
    if (verb == "GET")
        reads_.append(raw);
    // The bytes are taken as they come: left in the reply until its end, a long answer was held
    // twice then and copied whole on the window's thread in one go (40 MB took it 300 ms).
    const auto arrived = std::make_shared<QByteArray>();
    QObject::connect(raw, &QNetworkReply::readyRead, raw,
                     [raw, arrived] { arrived->append(raw->readAll()); });

    co_await raw;
    deadline.stop();
    const bool timedOut = deadline.expired();
    reads_.removeOne(raw);

    const quint64 ticket = order_->take();
    const TicketEnd end(order_, ticket);

    // Everything is read from the reply before any wait, and the reply let go: a client that
    // goes meanwhile takes its replies with it.
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    const bool failed = raw->error() != QNetworkReply::NoError || code < 200 || code > 299;
    std::optional<FailureFacts> failure;
    Received received;
    if (failed) {
        failure = _failureFacts(*raw, timedOut, keepFailureData);
        if (failure->body)
            failure->body->prepend(*arrived);
    } else {
        arrived->append(raw->readAll());
        received.answer.body = std::move(*arrived);
        received.answer.contentType = raw->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    }
    reply.reset();

    const qsizetype size =
        failure ? (failure->body ? failure->body->size() : 0) : received.answer.body.size();
    const bool away = (decode || failure) && size >= kDecodeAwayBytes;
    if (failure) {
        std::optional<Json> data;
        if (away) {
            QFuture<std::optional<Json>> decoding = QtConcurrent::run(
                &kit::backgroundPool(), [facts = *failure] { return _failureData(facts); });
            data = co_await whileAlive(std::move(decoding));
        } else {
            data = _failureData(*failure);
        }
        co_await order_->turn(ticket);
        throw _errorOf(*failure, std::move(data), onUnauthorized);
    }
    if (decode) {
        DecodedAnswer decoded;
        if (away) {
            // A failure travels back as it was thrown: QtConcurrent would wrap anything that
            // is not a QException.
            QFuture<DecodedAnswer> decoding = QtConcurrent::run(
                &kit::backgroundPool(),
                [body = received.answer.body, type = received.answer.contentType] {
                    return _decoded(body, type);
                });
            decoded = co_await whileAlive(std::move(decoding));
        } else {
            decoded = _decoded(received.answer.body, received.answer.contentType);
        }
        co_await order_->turn(ticket);
        if (decoded.error)
            std::rethrow_exception(decoded.error);
        received.json = std::move(decoded.json);
        co_return received;
    }
    co_await order_->turn(ticket);
    co_return received;
}
#pragma GCC diagnostic pop

QCoro::Task<Json> ApiClient::runJson(QByteArray verb, QString path, ApiQuery query,
                                     std::optional<Json> body) {
    std::optional<QByteArray> encoded;
    if (body)
        encoded = QByteArray::fromStdString(body->dump());
    Received received =
        co_await run(std::move(verb), std::move(path), std::move(query), std::move(encoded),
                     "application/json; charset=utf-8", /*decode=*/true);
    // A long answer's bytes and decoded tree are let go once its records are made; the heap
    // keeps their room unless it is handed back.
    if (received.answer.body.size() >= kLargeAnswerBytes)
        kit::releaseFreedMemorySoon();
    co_return std::move(received.json);
}

QCoro::Task<ApiClient::Answer> ApiClient::getAnswer(QString path, ApiQuery query) {
    Received received = co_await run("GET", std::move(path), std::move(query), std::nullopt, {},
                                     /*decode=*/false);
    if (received.answer.body.size() >= kLargeAnswerBytes)
        kit::releaseFreedMemorySoon();
    co_return std::move(received.answer);
}

QCoro::Task<Json> ApiClient::get(QString path, ApiQuery query) {
    return runJson("GET", std::move(path), std::move(query), std::nullopt);
}

QCoro::Task<Json> ApiClient::post(QString path, std::optional<Json> body) {
    return runJson("POST", std::move(path), {}, std::move(body));
}

QCoro::Task<Json> ApiClient::put(QString path, Json body) {
    return runJson("PUT", std::move(path), {}, std::move(body));
}

QCoro::Task<Json> ApiClient::patch(QString path, std::optional<Json> body) {
    return runJson("PATCH", std::move(path), {}, std::move(body));
}

QCoro::Task<Json> ApiClient::del(QString path) {
    return runJson("DELETE", std::move(path), {}, std::nullopt);
}

QCoro::Task<Json> ApiClient::postRaw(QString path, QByteArray bytes, ApiQuery query,
                                     QString contentType) {
    Received received = co_await run("POST", std::move(path), std::move(query), std::move(bytes),
                                     contentType.toUtf8(), /*decode=*/true);
    co_return std::move(received.json);
}

QCoro::Task<QByteArray> ApiClient::postRawBytes(QString path, QByteArray bytes, ApiQuery query,
                                                QString contentType) {
    Received received = co_await run("POST", std::move(path), std::move(query), std::move(bytes),
                                     contentType.toUtf8(), /*decode=*/false);
    co_return std::move(received.answer.body);
}

QCoro::Task<QByteArray> ApiClient::bytes(QString path, ApiQuery query) {
    Received received = co_await run("GET", std::move(path), std::move(query), std::nullopt, {},
                                     /*decode=*/false, /*keepFailureData=*/false);
    co_return std::move(received.answer.body);
}

}  // namespace vellutara
