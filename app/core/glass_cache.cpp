#include "core/glass_cache.h"

#include <QCache>

#include <algorithm>
#include <cstring>

namespace vellutara {
namespace {

// A shadow of a 600 × 500 dialog is about 1.7 MB at twice the density; an aurora of a full
// 1440 × 900 window at twice the density 21 MB. Room for the usual few of each.
constexpr qsizetype kShadowLimitBytes = 24 * 1024 * 1024;
constexpr qsizetype kAuroraLimitBytes = 72 * 1024 * 1024;
// A corner picture is tens of KiB: a handful of radii and colours per theme.
constexpr qsizetype kCornersLimitBytes = 2 * 1024 * 1024;

qsizetype limitOf(GlassCache::Kind kind) {
    switch (kind) {
        case GlassCache::Kind::Shadow:
            return kShadowLimitBytes;
        case GlassCache::Kind::Aurora:
            return kAuroraLimitBytes;
        case GlassCache::Kind::Corners:
            return kCornersLimitBytes;
    }
    return 0;
}

struct Caches {
    // Costs are in KiB, so the limits fit QCache's int.
    QCache<QByteArray, QImage> shadows{int(kShadowLimitBytes / 1024)};
    QCache<QByteArray, QImage> auroras{int(kAuroraLimitBytes / 1024)};
    QCache<QByteArray, QImage> corners{int(kCornersLimitBytes / 1024)};
    bool enabled = true;
    GlassCacheStats stats;

    QCache<QByteArray, QImage>& of(GlassCache::Kind kind) {
        switch (kind) {
            case GlassCache::Kind::Shadow:
                return shadows;
            case GlassCache::Kind::Aurora:
                return auroras;
            case GlassCache::Kind::Corners:
                break;
        }
        return corners;
    }
};

Caches& caches() {
    static Caches instance;
    return instance;
}

template <class T>
void append(QByteArray& bytes, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, qsizetype(sizeof(T)));
}

}  // namespace

GlassCacheKey& GlassCacheKey::add(double value) {
    append(bytes_, value);
    return *this;
}

GlassCacheKey& GlassCacheKey::add(const QColor& color) {
    append(bytes_, color.rgba());
    return *this;
}

GlassCacheKey& GlassCacheKey::add(QSizeF size) {
    return add(size.width()).add(size.height());
}

GlassCacheKey& GlassCacheKey::add(const QList<QColor>& colors) {
    append(bytes_, qint32(colors.size()));
    for (const QColor& color : colors) add(color);
    return *this;
}

bool GlassCache::enabled() {
    return caches().enabled;
}

void GlassCache::setEnabled(bool enabled) {
    caches().enabled = enabled;
    if (!enabled)
        clear();
}

qsizetype GlassCache::limitBytes(Kind kind) {
    return limitOf(kind);
}

std::optional<QImage> GlassCache::find(Kind kind, const GlassCacheKey& key) {
    Caches& all = caches();
    if (!all.enabled)
        return std::nullopt;
    if (const QImage* image = all.of(kind).object(key.bytes()))
        return *image;
    return std::nullopt;
}

void GlassCache::insert(Kind kind, const GlassCacheKey& key, const QImage& image) {
    Caches& all = caches();
    if (!all.enabled || image.isNull())
        return;
    const qsizetype kib = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    // An image above the whole limit is not kept (QCache drops it at once).
    all.of(kind).insert(key.bytes(), new QImage(image), qsizetype(kib));
}

int GlassCache::count(Kind kind) {
    return int(caches().of(kind).count());
}

void GlassCache::clear() {
    caches().shadows.clear();
    caches().auroras.clear();
    caches().corners.clear();
}

void GlassCache::countRender(Kind kind) {
    GlassCacheStats& stats = caches().stats;
    switch (kind) {
        case Kind::Shadow:
            ++stats.shadowRenders;
            break;
        case Kind::Aurora:
            ++stats.auroraRenders;
            break;
        case Kind::Corners:
            ++stats.cornerRenders;
            break;
    }
}

GlassCacheStats GlassCache::stats() {
    return caches().stats;
}

void GlassCache::resetStats() {
    caches().stats = {};
}

}  // namespace vellutara
