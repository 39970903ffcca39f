/*
 * Turns a picture's address into a small cached image, without making the caller wait. image()
 * answers from the cache or starts a fetch; the answer then passes through finish(), a queue and a
 * background decode, and ends in the cache or in the failed set, with settled() emitted in both
 * cases. An address is held in pending_ while it downloads and in decoding_ until its decode ends,
 * which keeps repeated calls from fetching it twice. Only decode() runs on the pool; the
 * collections and counters are touched on the loader's own thread and need no lock.
 */
#include "screens/drive/drive_thumbnails.h"

#include "core/api_client.h"
#include "core/picture_decode.h"
#include "kit/background_pool.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

namespace vellutara {

bool thumbnailUrlAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackUrl(url);
}

DriveThumbnails::DriveThumbnails(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)), cache_(kCacheEntries) {
    // Its own manager: the service's cookie jar never meets an address outside the service.
    network_->setCookieJar(nullptr);
}

DriveThumbnails::~DriveThumbnails() {
    cancel_->store(true);
    for (QNetworkReply* reply : pending_.keys()) {
        // abort() emits finished at once. Disconnecting first keeps finish() from running, and
        // settled() from being emitted, while the loader is being destroyed.
        reply->disconnect(this);
        reply->abort();
    }
}

// The cache owns the returned image and may drop it at a later insert, so use the pointer at once
// and do not keep it. A dropped picture is not marked as failed, so asking again fetches it again.
const QImage* DriveThumbnails::image(const QString& url) {
    if (const QImage* found = cache_.object(url))
        return found;
    if (!failed_.contains(url) && !decoding_.contains(url) && !pending_.values().contains(url))
        fetch(url);
    return nullptr;
}

void DriveThumbnails::fetch(const QString& address) {
    const QUrl url(address);
    if (!thumbnailUrlAllowed(url)) {
        // No request is sent for a refused address, and settled() is emitted before image()
        // returns to its caller.
        fail(address);
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    ++requests_;
    pending_.insert(reply, address);
    // A redirect is followed only to where a first request could have gone.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        if (thumbnailUrlAllowed(reply->url().resolved(to)))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    // Stops early when the answer declares more than 307,200 bytes. An answer without a declared
    // length gets past this and is stopped by the progress check below. Either abort ends in
    // finish() with an error, which marks the address as failed.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void DriveThumbnails::finish(QNetworkReply* reply) {
    reply->deleteLater();
    const QString url = pending_.take(reply);
    if (url.isEmpty())
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299 ||
        reply->bytesAvailable() > kMaxBytes) {
        fail(url);
        return;
    }
    decodeInBackground(url, reply->read(kMaxBytes + 1));
}

void DriveThumbnails::decodeInBackground(const QString& url, QByteArray bytes) {
    // A picture costs up to a second to decode (a drawing far more): the list goes on
    // scrolling meanwhile, and the row repaints once it is there.
    decoding_.insert(url);
    waiting_.append({url, std::move(bytes)});
    startNextDecode();
}

void DriveThumbnails::startNextDecode() {
    // With five answers ready, two decode and three wait; each decode that ends starts the next
    // one.
    if (running_ >= kParallelDecodes || waiting_.isEmpty())
        return;
    std::pair<QString, QByteArray> next = waiting_.takeFirst();
    const QString url = next.first;
    QByteArray bytes = std::move(next.second);
    ++running_;
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, url] {
        watcher->deleteLater();
        // The slot is freed and the address leaves decoding_ before settled() is emitted, so a
        // listener that calls image() finds the final state.
        --running_;
        decoding_.remove(url);
        QImage decoded = watcher->result();
        if (decoded.isNull()) {
            fail(url);
        } else {
            cache_.insert(url, new QImage(std::move(decoded)));
            Q_EMIT settled(url);
        }
        startNextDecode();
    });
    // Set after the connection, so that a decode that ends quickly cannot finish unheard. The task
    // holds its own share of the cancel flag, which therefore outlives the loader.
    watcher->setFuture(QtConcurrent::run(
        &kit::backgroundPool(),
        [bytes = std::move(bytes), cancel = cancel_] { return decode(bytes, cancel.get()); }));
}

void DriveThumbnails::fail(const QString& url) {
    failed_.insert(url);
    Q_EMIT settled(url);
}

QImage DriveThumbnails::decode(const QByteArray& bytes, const std::atomic_bool* cancel) {
    // The size is checked here too because decode() is public and may be called without finish().
    // An empty answer gives a null image, which the watcher's handler records as a failure.
    if (bytes.isEmpty() || bytes.size() > kMaxBytes)
        return {};
    // Cropped to fill the square spot, as the row shows it.
    return decodePicture(bytes,
                         {.maxBytes = qint64(kMaxSide) * kMaxSide * 4,
                          .maxSide = kMaxSide,
                          .fitWithin = QSize(kStoredSide, kStoredSide),
                          .cropSquare = true},
                         cancel)
        .image;
}

}  // namespace vellutara
