#pragma once

// The one client of the service's HTTP JSON interface: base URL, fixed headers, time-outs,
// the cookie session, and every failure turned into an ApiError whose message is an Italian
// sentence ready to show. One instance lives for the whole process.

#include "models/app_error.h"
#include "models/json_decode.h"
#include "models/rec.h"

#include <QByteArrayView>
#include <QFuture>
#include <QFutureWatcher>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace vellutara {

class CookieStore;

namespace detail {

class AnswerOrder;

// Waits for work on the background pool. The watcher belongs to `context`: when that goes
// first, the waiting coroutine is never resumed.
template <class T>
class PoolResult {
public:
    PoolResult(QFuture<T> future, QObject* context)
        : future_(std::move(future)), context_(context) {}

    bool await_ready() const { return future_.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto* watcher = new QFutureWatcher<T>(context_);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this, watcher, waiting] {
            // Taken, not copied: a copy of a large tree would cost the UI thread what the
            // pool just spared it.
            result_.emplace(watcher->future().takeResult());
            watcher->deleteLater();
            waiting.resume();
        });
        watcher->setFuture(std::exchange(future_, QFuture<T>()));
    }
    T await_resume() {
        if (result_)
            return std::move(*result_);
        return future_.takeResult();
    }

private:
    QFuture<T> future_;
    QObject* context_;
    std::optional<T> result_;
};

}  // namespace detail

// A failed request. `status` is absent when no answer came; `data` is the failed answer's body
// (an object, a list or a text), absent without an answer and for downloads of raw bytes.
class ApiError : public AppError {
public:
    ApiError(std::optional<int> status, QString message, std::optional<Json> data);
    const std::optional<int>& status() const { return status_; }
    const std::optional<Json>& data() const { return data_; }

private:
    std::optional<int> status_;
    std::optional<Json> data_;
};

// The deleter of a reply held in a unique_ptr: the reply may still be delivering a signal
// when its owner lets go of it.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object)
            object->deleteLater();
    }
};

// Query parameters in the order given; every key and value is percent-encoded in full.
using ApiQuery = std::vector<std::pair<QString, QString>>;

struct ApiClientConfig {
    QUrl baseUrl;
    QString cookieFolder;
    int connectTimeoutMs = 20'000;
    // Both how long the answer may fall silent and how long it may take to come whole (see
    // TransferDeadline, which gives a long answer more time as its bytes come).
    int receiveTimeoutMs = 120'000;
};

class ApiClient : public QObject {
    Q_OBJECT
public:
    // Throws AppError when the base URL is neither https nor a loopback address.
    explicit ApiClient(ApiClientConfig config, QObject* parent = nullptr);
    ~ApiClient() override;

    // The client of the build's service, with its cookies in the application-support folder.
    static QCoro::Task<std::unique_ptr<ApiClient>> create();

    QCoro::Task<Json> get(QString path, ApiQuery query = {});
    QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> put(QString path, Json body);
    QCoro::Task<Json> patch(QString path, std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> del(QString path);
    // The bytes as they are, with their content type and length.
    QCoro::Task<Json> postRaw(QString path, QByteArray bytes, ApiQuery query = {},
                              QString contentType = QStringLiteral("application/octet-stream"));
    // As postRaw, giving the answer's raw bytes.
    QCoro::Task<QByteArray> postRawBytes(
        QString path, QByteArray bytes, ApiQuery query = {},
        QString contentType = QStringLiteral("application/octet-stream"));
    // A download; an answer without body gives no bytes.
    QCoro::Task<QByteArray> bytes(QString path, ApiQuery query = {});

    // An answer as it came, for a reader that decodes it without a tree (see decodeAnswer for
    // what get would make of it); failures as get's.
    struct Answer {
        QByteArray body;
        QByteArray contentType;
    };
    QCoro::Task<Answer> getAnswer(QString path, ApiQuery query = {});

    // The configured transport, for requests that stream their answer (the chat turn): a
    // request with the base URL, headers and query, and what a failed reply becomes.
    QNetworkAccessManager& http() const { return *network_; }
    QNetworkRequest request(const QString& path, const ApiQuery& query = {}) const;
    // Turns a finished, failed reply into its ApiError, calling onUnauthorized first on a 401.
    // Its transport refuses, for every reply, a redirect that lowers safety or takes plain
    // http off loopback, and never ignores a certificate error; both get their own message.
    ApiError failureOf(QNetworkReply& reply, bool timedOut, bool keepData = true);

    CookieStore& cookieStore() const { return *cookies_; }
    const QUrl& baseUrl() const { return config_.baseUrl; }

    // Ends every read (GET) still on its way: after a change of user or company their answers
    // belong to nobody, and one the service never answers would hold a connection that the
    // new company's reads need. Their callers get an ApiError. Writes go on to their end.
    void abandonReads();

    // Run for every answer with status 401, before the caller sees the error.
    std::function<void()> onUnauthorized;

    // Awaits work on the background pool (reading a large answer) with the client's lifetime:
    // a client that goes first takes the waiting caller with it, as it does one waiting for a
    // reply, so nothing resumes on what went with it.
    //
    //   QFuture<Read> reading = QtConcurrent::run(&kit::backgroundPool(), ...);
    //   Read read = co_await client->whileAlive(std::move(reading));
    template <class T>
    detail::PoolResult<T> whileAlive(QFuture<T> future) {
        return detail::PoolResult<T>(std::move(future), this);
    }

private:
    // An answer as it came and, when asked for, decoded.
    struct Received {
        Answer answer;
        Json json;
    };
    // Every request's one path. Answers (and failures) reach their callers in the order their
    // replies finished, whichever of them was decoded away from the UI thread.
    QCoro::Task<Received> run(QByteArray verb, QString path, ApiQuery query,
                              std::optional<QByteArray> body, QByteArray contentType, bool decode,
                              bool keepFailureData = true);
    QCoro::Task<Json> runJson(QByteArray verb, QString path, ApiQuery query,
                              std::optional<Json> body);

    ApiClientConfig config_;
    QNetworkAccessManager* network_;
    CookieStore* cookies_;
    detail::AnswerOrder* order_;
    QList<QPointer<QNetworkReply>> reads_;
};

// Whether the URL's host is "localhost" or a loopback address (127.0.0.0/8, ::1): the only
// place where plain http is taken.
bool isLoopbackUrl(const QUrl& url);

// Decodes an answer body: JSON when the content type says so (through decodeJson), text
// otherwise, null when there is no body.
Json decodeAnswer(const QByteArray& body, const QByteArray& contentType);

// From this size an answer is decoded on the background pool, and below it on the UI thread:
// 64 KB of JSON decode in about half a millisecond, a small part of a frame, which the hop to
// the pool and back (a thread woken, a turn of the event loop) would hardly save, while a list
// of thousands of records takes tens of milliseconds and more.
inline constexpr qsizetype kDecodeAwayBytes = 64 * 1024;

}  // namespace vellutara
