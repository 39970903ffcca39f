#include "core/box_shadow.h"

#include "core/squircle.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <list>
#include <tuple>
#include <vector>

namespace vellutara {
namespace {

// A few springing surfaces blur a shadow per frame while they move; the rest keep theirs.
constexpr std::size_t kCachedShadows = 48;

// Keys in hundredths of a pixel: near-equal springs share a shadow without visible change.
int hundredths(double value) {
    return int(std::lround(value * 100.0));
}

// Three box blurs in a row come within a few percent of a Gaussian of deviation `sigma`.
std::vector<int> boxSizes(double sigma) {
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double idealLower =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4.0);
    const int lowerCount = int(std::lround(idealLower));
    std::vector<int> sizes;
    for (int pass = 0; pass < passes; ++pass) sizes.push_back(pass < lowerCount ? lower : upper);
    return sizes;
}

// One running-sum box blur along rows (`stride` 1) or columns (`stride` the row length),
// with transparent pixels beyond the edges.
void shadowBoxBlur(std::vector<float>& data, std::vector<float>& scratch, int lines, int length,
                   int lineStride, int stride, int radius) {
    if (radius <= 0)
        return;
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = line * lineStride;
        float sum = 0.0f;
        for (int i = 0; i <= std::min(radius, length - 1); ++i) sum += data[base + i * stride];
        for (int i = 0; i < length; ++i) {
            scratch[i] = sum * scale;
            const int enter = i + radius + 1;
            const int leave = i - radius;
            if (enter < length)
                sum += data[base + enter * stride];
            if (leave >= 0)
                sum -= data[base + leave * stride];
        }
        for (int i = 0; i < length; ++i) data[base + i * stride] = scratch[i];
    }
}

QImage blurredShadow(const QSizeF& shape, double radius, double sigma, ShadowCorners corners,
                     double ratio, const QColor& color, QPointF& origin) {
    const double margin = std::ceil(sigma * 3.0);
    const QSize pixels(int(std::ceil((shape.width() + 2.0 * margin) * ratio)),
                       int(std::ceil((shape.height() + 2.0 * margin) * ratio)));
    QImage image(pixels, QImage::Format_Alpha8);
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        const QRectF rect(QPointF(margin, margin), shape);
        QPainterPath path;
        if (corners == ShadowCorners::Squircle) {
            path = squircle(rect, radius);
        } else {
            path.addRoundedRect(rect, radius, radius);
        }
        painter.fillPath(path, Qt::black);
    }
    const int width = pixels.width();
    const int height = pixels.height();
    std::vector<float> data(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < width; ++x) data[std::size_t(y) * width + x] = row[x] / 255.0f;
    }
    if (sigma > 0.0) {
        std::vector<float> scratch(std::size_t(std::max(width, height)));
        for (const int size : boxSizes(sigma * ratio)) {
            const int boxRadius = (size - 1) / 2;
            shadowBoxBlur(data, scratch, height, width, width, 1, boxRadius);
            shadowBoxBlur(data, scratch, width, height, 1, width, boxRadius);
        }
    }
    // Tinted once here: a shadow at rest is then one image drawn per paint.
    QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
    const QRgb premultiplied = qPremultiply(color.rgba());
    const float channels[4] = {float(qAlpha(premultiplied)), float(qRed(premultiplied)),
                               float(qGreen(premultiplied)), float(qBlue(premultiplied))};
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float coverage = std::clamp(data[std::size_t(y) * width + x], 0.0f, 1.0f);
            row[x] = qRgba(int(channels[1] * coverage + 0.5f), int(channels[2] * coverage + 0.5f),
                           int(channels[3] * coverage + 0.5f), int(channels[0] * coverage + 0.5f));
        }
    }
    image = std::move(tinted);
    image.setDevicePixelRatio(ratio);
    origin = QPointF(-margin, -margin);
    return image;
}

}  // namespace

struct ShadowCache::Entry {
    struct Key {
        int width;
        int height;
        int radius;
        int sigma;
        int corners;
        int ratio;
        QRgb color;
        bool operator==(const Key&) const = default;
    };
    Key key;
    QImage image;    // the shadow in its colour, premultiplied, at the device pixel ratio
    QPointF origin;  // of the image relative to the shape's top-left, in logical pixels
};

ShadowCache::ShadowCache(std::size_t capacity, qsizetype byteBudget)
    : capacity_(std::max<std::size_t>(1, capacity)), byteBudget_(byteBudget) {}

ShadowCache::~ShadowCache() = default;

ShadowCache& ShadowCache::shared() {
    static ShadowCache cache(kCachedShadows);
    return cache;
}

std::size_t ShadowCache::count() const {
    return entries_.size();
}

qsizetype ShadowCache::bytes() const {
    return bytes_;
}

const ShadowCache::Entry& ShadowCache::find(const QSizeF& shape, double radius, double sigma,
                                            ShadowCorners corners, double ratio,
                                            const QColor& color) {
    const Entry::Key key{hundredths(shape.width()),
                         hundredths(shape.height()),
                         hundredths(radius),
                         hundredths(sigma),
                         int(corners),
                         hundredths(ratio),
                         color.rgba()};
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.key == key; });
    if (found != entries_.end()) {
        entries_.splice(entries_.begin(), entries_, found);
        return entries_.front();
    }
    Entry entry{key, {}, {}};
    entry.image = blurredShadow(shape, radius, sigma, corners, ratio, color, entry.origin);
    bytes_ += entry.image.sizeInBytes();
    entries_.push_front(std::move(entry));
    while (entries_.size() > 1 && (entries_.size() > capacity_ || bytes_ > byteBudget_)) {
        bytes_ -= entries_.back().image.sizeInBytes();
        entries_.pop_back();
    }
    return entries_.front();
}

double blurSigma(double blurRadius) {
    return blurRadius > 0.0 ? blurRadius * 0.57735 + 0.5 : 0.0;
}

double shadowReach(const BoxShadow& shadow) {
    const double offset = std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
    return std::max(0.0, std::ceil(blurSigma(shadow.blurRadius) * 3.0) + shadow.spread + offset);
}

void paintBoxShadow(QPainter& painter, const QRectF& rect, double radius, const BoxShadow& shadow,
                    ShadowCorners corners, ShadowCache& cache) {
    if (shadow.color.alpha() == 0)
        return;
    const QRectF shape =
        rect.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    if (shape.width() <= 0.0 || shape.height() <= 0.0)
        return;
    const double shapeRadius = std::max(0.0, radius + shadow.spread);
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const ShadowCache::Entry& cached = cache.find(
        shape.size(), shapeRadius, blurSigma(shadow.blurRadius), corners, ratio, shadow.color);
    painter.drawImage(shape.topLeft() + shadow.offset + cached.origin, cached.image);
}

}  // namespace vellutara
