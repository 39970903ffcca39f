#pragma once

// Soft shadows under rounded surfaces, given the way the design values give them: colour,
// offset, blur radius and spread. Qt Widgets has no blur of its own to paint with.

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <list>

class QPainter;

namespace vellutara {

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0.0;
    // Grows (or, negative, shrinks) the shape before it is blurred.
    double spread = 0.0;
};

enum class ShadowCorners {
    Round,     // circular corners (pills, circles)
    Squircle,  // the superellipse corners of cards, popovers and tooltips
};

// The Gaussian deviation a blur radius stands for: 0.57735 r + 0.5, 0 for no blur.
double blurSigma(double blurRadius);

// How far past `rect` (on its farthest side) the shadow can be seen.
double shadowReach(const BoxShadow& shadow);

// Blurred shadows kept for the sizes and colours last painted, most recent first, so a surface
// that repaints often does not blur again.
class ShadowCache {
public:
    // What the shared cache may hold. A page of a PDF zoomed in casts a shadow of tens of
    // megabytes, and each zoom step another: past this the oldest go, though the newest is kept
    // whatever its size.
    static constexpr qsizetype kSharedBytes = 16 * 1024 * 1024;

    // Whether a long shape's mask is blurred once with its straight sides shortened and drawn
    // in nine pieces (the same pixels, for a fraction of the memory and the blur), or blurred
    // whole at its full size.
    enum class Masks { Sliced, Whole };

    explicit ShadowCache(std::size_t capacity, qsizetype byteBudget = kSharedBytes,
                         Masks masks = Masks::Sliced);
    ~ShadowCache();
    ShadowCache(const ShadowCache&) = delete;
    ShadowCache& operator=(const ShadowCache&) = delete;

    // The cache every surface shares unless it keeps its own.
    static ShadowCache& shared();

    std::size_t count() const;
    // The bytes of the shadows held.
    qsizetype bytes() const;

private:
    struct Entry;
    friend void paintBoxShadow(QPainter&, const QRectF&, double, const BoxShadow&, ShadowCorners,
                               ShadowCache&);
    const Entry& find(const QSizeF& shape, double radius, double sigma, ShadowCorners corners,
                      double ratio, const QColor& color);

    std::size_t capacity_;
    qsizetype byteBudget_;
    Masks masks_;
    qsizetype bytes_ = 0;
    std::list<Entry> entries_;
};

// Paints the shadow of the surface `rect` with corners of `radius`, its blurred mask kept in
// `cache`: the shared one, or one of the surface's own when it cycles through more shadows than
// the others (a glow that breathes), so they go when it goes.
void paintBoxShadow(QPainter& painter, const QRectF& rect, double radius, const BoxShadow& shadow,
                    ShadowCorners corners = ShadowCorners::Round,
                    ShadowCache& cache = ShadowCache::shared());

}  // namespace vellutara
