/*
 * Serves a picture from QPixmapCache, drawing and storing it only on a miss.
 */
#include "core/cached_picture.h"

#include <QPainter>
#include <QPixmapCache>

namespace vellutara {

QPixmap cachedPicture(const QString& key, QSize size, qreal ratio,
                      const std::function<void(QPainter&)>& draw) {
    const QString sized =
        key + QStringLiteral(":%1x%2@%3").arg(size.width()).arg(size.height()).arg(ratio);
    QPixmap picture;
    if (QPixmapCache::find(sized, &picture))
        return picture;
    // Device pixels: 100x30 at ratio 1.5 allocates 150x45, while `draw` still works in 100x30
    // coordinates.
    picture = QPixmap(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // Painting must end before the pixmap is shared with the cache.
    painter.end();
    QPixmapCache::insert(sized, picture);
    return picture;
}

}  // namespace vellutara
