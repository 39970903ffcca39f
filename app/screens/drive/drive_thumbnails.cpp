#include "screens/drive/drive_thumbnails.h"

#include "core/api_client.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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
    for (QNetworkReply* reply : pending_.keys()) {
        reply->disconnect(this);
        reply->abort();
    }
}

const QImage* DriveThumbnails::image(const QString& url) {
    if (const QImage* found = cache_.object(url))
        return found;
    if (!failed_.contains(url) && !pending_.values().contains(url))
        fetch(url);
    return nullptr;
}

void DriveThumbnails::fetch(const QString& address) {
    const QUrl url(address);
    if (!thumbnailUrlAllowed(url)) {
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
    QImage decoded = decode(reply->read(kMaxBytes + 1));
    if (decoded.isNull()) {
        fail(url);
        return;
    }
    cache_.insert(url, new QImage(std::move(decoded)));
    Q_EMIT settled(url);
}

void DriveThumbnails::fail(const QString& url) {
    failed_.insert(url);
    Q_EMIT settled(url);
}

QImage DriveThumbnails::decode(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide)
        return {};
    // Cropped to fill the square spot, as the row shows it.
    const int side = std::min(size.width(), size.height());
    reader.setClipRect(QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side));
    reader.setScaledSize(QSize(std::min(side, kStoredSide), std::min(side, kStoredSide)));
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

}  // namespace vellutara
