#include "core/api_client.h"

#include "build_config.h"
#include "core/cookie_store.h"
#include "kit/process_memory.h"
#include "kit/url_encoding.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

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
                [reply, hop = request.url()](const QUrl& target) mutable {
                    if (!_redirectAllowed(hop, target)) {
                        reply->setProperty(_redirectRefusedMark, true);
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
enum class Transport { None, RedirectRefused, TimedOut, Certificate, Handshake, Unreachable };

Transport _transportFailure(const QNetworkReply& reply, bool answered, bool timedOut) {
    if (reply.property(_redirectRefusedMark).toBool())
        return Transport::RedirectRefused;
    if (timedOut || reply.error() == QNetworkReply::TimeoutError)
        return Transport::TimedOut;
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
        case Transport::TimedOut:
            return QStringLiteral("Il server non risponde: riprova tra poco.");
        case Transport::Certificate:
            return QStringLiteral(
                "Il certificato del servizio non è valido: la connessione non è sicura.");
        case Transport::Handshake:
            return QStringLiteral("Impossibile stabilire una connessione sicura con il servizio.");
        case Transport::Unreachable:
            return QStringLiteral("Impossibile raggiungere il server.");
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
}

ApiClient::~ApiClient() = default;

QCoro::Task<std::unique_ptr<ApiClient>> ApiClient::create() {
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ApiClientConfig config;
    config.baseUrl = QUrl(QString::fromUtf8(build::kBaseUrl));
    config.cookieFolder = support + QStringLiteral("/cookies");
    co_return std::make_unique<ApiClient>(std::move(config));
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
    // A refused redirect's answer is not the service's word: it has neither status nor data.
    const bool redirectRefused = reply.property(_redirectRefusedMark).toBool();
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status = statusAttribute.isValid() && !redirectRefused
                                          ? std::optional<int>(statusAttribute.toInt())
                                          : std::nullopt;
    std::optional<Json> data;
    if (status && keepData) {
        const QByteArray body = reply.readAll();
        const QByteArray type = reply.header(QNetworkRequest::ContentTypeHeader).toByteArray();
        try {
            data = decodeAnswer(body, type);
        } catch (const DataError&) {
            data = Json(body.toStdString());  // a broken error body is still worth keeping
        }
        if (data->is_null())
            data.reset();
    }
    const Transport transport = _transportFailure(reply, status.has_value(), timedOut);
    if (status == 401 && onUnauthorized)
        onUnauthorized();
    QString message = _messaggio(data, status, transport);
    return ApiError(status, std::move(message), std::move(data));
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<ApiClient::Answer> ApiClient::run(QByteArray verb, QString path, ApiQuery query,
                                              std::optional<QByteArray> body,
                                              QByteArray contentType, bool keepFailureData) {
    QNetworkRequest request = this->request(path, query);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        body ? network_->sendCustomRequest(request, verb, *body)
             : network_->sendCustomRequest(request, verb));

    // Connecting has its own limit; after that the answer may take its time as long as bytes
    // keep arriving.
    bool timedOut = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QTimer receiveTimer;
    receiveTimer.setSingleShot(true);
    QNetworkReply* raw = reply.get();
    const auto expire = [raw, &timedOut] {
        timedOut = true;
        raw->abort();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, raw, expire);
    QObject::connect(&receiveTimer, &QTimer::timeout, raw, expire);
    QObject::connect(raw, &QNetworkReply::requestSent, &connectTimer, [&] {
        connectTimer.stop();
        receiveTimer.start(config_.receiveTimeoutMs);
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, &receiveTimer, [&](qint64, qint64) {
        if (receiveTimer.isActive())
            receiveTimer.start(config_.receiveTimeoutMs);
    });
    connectTimer.start(config_.connectTimeoutMs);

    co_await raw;
    connectTimer.stop();
    receiveTimer.stop();

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : 0;
    if (raw->error() != QNetworkReply::NoError || code < 200 || code > 299) {
        throw failureOf(*raw, timedOut, keepFailureData);
    }
    co_return Answer{raw->readAll(), raw->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
}
#pragma GCC diagnostic pop

QCoro::Task<Json> ApiClient::runJson(QByteArray verb, QString path, ApiQuery query,
                                     std::optional<Json> body) {
    std::optional<QByteArray> encoded;
    if (body)
        encoded = QByteArray::fromStdString(body->dump());
    const Answer answer = co_await run(std::move(verb), std::move(path), std::move(query),
                                       std::move(encoded), "application/json; charset=utf-8");
    // A long answer's bytes and decoded tree are let go once its records are made; the heap
    // keeps their room unless it is handed back.
    if (answer.body.size() >= kLargeAnswerBytes)
        kit::releaseFreedMemorySoon();
    co_return decodeAnswer(answer.body, answer.contentType);
}

QCoro::Task<ApiClient::Answer> ApiClient::getAnswer(QString path, ApiQuery query) {
    Answer answer = co_await run("GET", std::move(path), std::move(query), std::nullopt, {});
    if (answer.body.size() >= kLargeAnswerBytes)
        kit::releaseFreedMemorySoon();
    co_return answer;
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
    const Answer answer = co_await run("POST", std::move(path), std::move(query), std::move(bytes),
                                       contentType.toUtf8());
    co_return decodeAnswer(answer.body, answer.contentType);
}

QCoro::Task<QByteArray> ApiClient::postRawBytes(QString path, QByteArray bytes, ApiQuery query,
                                                QString contentType) {
    const Answer answer = co_await run("POST", std::move(path), std::move(query), std::move(bytes),
                                       contentType.toUtf8());
    co_return answer.body;
}

QCoro::Task<QByteArray> ApiClient::bytes(QString path, ApiQuery query) {
    const Answer answer = co_await run("GET", std::move(path), std::move(query), std::nullopt, {},
                                       /*keepFailureData=*/false);
    co_return answer.body;
}

}  // namespace vellutara
