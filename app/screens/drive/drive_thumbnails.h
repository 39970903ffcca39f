#pragma once

// The small pictures of a drive listing's rows. They come from addresses the drive hands
// out, outside the service, so they are fetched apart from it: over https only (plain http
// only to this machine, where the local service runs), without the service's cookies, and
// capped in bytes and in pixels. A failed or refused picture is remembered as failed, and
// the pictures fetched stay in a small cache for as long as the loader lives. Pictures are
// decoded on the background pool, told by their content (a drawing is refused), and the decodes
// still waiting when the loader goes are cancelled.
//
//   if (const QImage* image = thumbnails->image(url))   // asks for it when not there yet
//       painter.drawImage(box, *image);
//   else if (thumbnails->failed(url))
//       paintFileIcon();

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace vellutara {

// Whether a picture may be fetched from `url`: https, or http to a loopback host.
bool thumbnailUrlAllowed(const QUrl& url);

class DriveThumbnails : public QObject {
    Q_OBJECT
public:
    // An answer longer than this is dropped unread.
    static constexpr qint64 kMaxBytes = 300 * 1024;
    // A picture wider or taller than this is not decoded.
    static constexpr int kMaxSide = 2048;
    // Kept at twice the 20-px spot, for high-density screens.
    static constexpr int kStoredSide = 40;
    static constexpr int kCacheEntries = 200;
    static constexpr int kTimeoutMs = 15000;
    // Decodes run at once; the rest wait their turn, so a screenful of photos does not hold
    // a full-size copy of each in memory together.
    static constexpr int kParallelDecodes = 2;

    explicit DriveThumbnails(QObject* parent = nullptr);
    ~DriveThumbnails() override;

    // The picture when fetched; otherwise null, and the fetch starts unless it has already
    // started or failed.
    const QImage* image(const QString& url);
    bool failed(const QString& url) const { return failed_.contains(url); }
    // Requests sent since the loader was made.
    int requestCount() const { return requests_; }
    // Pictures being fetched or decoded.
    int pendingCount() const { return int(pending_.size() + decoding_.size()); }
    // Pictures fetched and waiting for, or in, their decode in the background.
    int decodingCount() const { return int(decoding_.size()); }

    // Decodes an answer as `image` keeps it: cropped to a square and reduced to kStoredSide;
    // a null image when it is too large, not a picture, or `cancel` was set. Thread-safe.
    static QImage decode(const QByteArray& bytes, const std::atomic_bool* cancel = nullptr);

Q_SIGNALS:
    // The picture of `url` arrived or failed.
    void settled(const QString& url);

private:
    void fetch(const QString& url);
    void finish(QNetworkReply* reply);
    void fail(const QString& url);
    void decodeInBackground(const QString& url, QByteArray bytes);
    void startNextDecode();

    QNetworkAccessManager* network_;
    QCache<QString, QImage> cache_;
    QSet<QString> failed_;
    QHash<QNetworkReply*, QString> pending_;
    QSet<QString> decoding_;
    // Fetched, waiting for a free decode.
    QList<std::pair<QString, QByteArray>> waiting_;
    int running_ = 0;
    // Set when the loader goes: the decodes it started give up at their next read.
    std::shared_ptr<std::atomic_bool> cancel_ = std::make_shared<std::atomic_bool>(false);
    int requests_ = 0;
};

}  // namespace vellutara
