#pragma once

// The images behind glass (drop shadows and the aurora) rendered once and kept by what they
// depend on, in two bounded caches shared by every surface: the same size, radius and colours
// are never drawn twice while they stay cached. With the cache switched off every paint renders
// its images again, which is what the glass benchmark compares against.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>

#include <optional>

namespace vellutara {

// What an image was drawn from, as bytes: equal inputs give equal keys.
class GlassCacheKey {
public:
    GlassCacheKey& add(double value);
    GlassCacheKey& add(const QColor& color);
    GlassCacheKey& add(QSizeF size);
    GlassCacheKey& add(const QList<QColor>& colors);

    const QByteArray& bytes() const { return bytes_; }
    bool operator==(const GlassCacheKey&) const = default;

private:
    QByteArray bytes_;
};

// How many images were actually drawn (cache misses, or every paint with the cache off).
struct GlassCacheStats {
    int shadowRenders = 0;
    int auroraRenders = 0;
    int cornerRenders = 0;
};

class GlassCache {
public:
    // Corners: the small pictures a large glass surface is drawn from (paintGlassSliced).
    enum class Kind { Shadow, Aurora, Corners };

    // On by default.
    static bool enabled();
    static void setEnabled(bool enabled);

    // The most images keep, in bytes, per kind; the least recently used go first.
    static qsizetype limitBytes(Kind kind);

    // Nothing while the cache is switched off.
    static std::optional<QImage> find(Kind kind, const GlassCacheKey& key);
    static void insert(Kind kind, const GlassCacheKey& key, const QImage& image);
    static int count(Kind kind);
    static void clear();

    static void countRender(Kind kind);
    static GlassCacheStats stats();
    static void resetStats();
};

}  // namespace vellutara
