#include "core/box_shadow.h"

#include "core/squircle.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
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
// Sized in place: a shadow at rest asks for them at every paint, to know what it may cut.
std::array<int, 3> boxSizes(double sigma) {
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
    std::array<int, 3> sizes{};
    for (int pass = 0; pass < passes; ++pass) sizes[pass] = pass < lowerCount ? lower : upper;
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

// How many device pixels of a side of `length` can be left out of its mask: its straight run
// (between the corners) less what the blur reaches from either end and a little more, so the
// mask keeps a run whose middle column (or row) is blurred as every left-out one would be.
int straightCut(double length, double radius, ShadowCorners corners, double sigma, double ratio) {
    constexpr int kWorthCutting = 32;
    const double half = length / 2.0;
    const double corner =
        std::min(half, corners == ShadowCorners::Squircle ? kSquircleExtent * radius : radius);
    int reach = 0;
    if (sigma > 0.0) {
        for (const int size : boxSizes(sigma * ratio)) reach += (size - 1) / 2;
    }
    const int cut = int(std::floor((length - 2.0 * corner) * ratio)) - (2 * reach + 5);
    return cut >= kWorthCutting ? cut : 0;
}

// Draws `mask` at `at` (a whole device pixel) with its middle column repeated `cutX` more
// times and its middle row `cutY` more times.
void drawSliced(QPainter& painter, const QPointF& at, const QImage& mask, int cutX, int cutY) {
    const double ratio = mask.devicePixelRatio();
    const int width = mask.width();
    const int height = mask.height();
    const int column = width / 2;
    const int row = height / 2;
    // Source spans in device pixels, and how wide each is drawn.
    const int xs[4] = {0, column, column + 1, width};
    const int ys[4] = {0, row, row + 1, height};
    const int drawnX[3] = {column, 1 + cutX, width - column - 1};
    const int drawnY[3] = {row, 1 + cutY, height - row - 1};
    int top = 0;
    for (int j = 0; j < 3; ++j) {
        int left = 0;
        for (int i = 0; i < 3; ++i) {
            const QRectF source(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
            if (!source.isEmpty()) {
                const QRectF target(at.x() + left / ratio, at.y() + top / ratio, drawnX[i] / ratio,
                                    drawnY[j] / ratio);
                painter.drawImage(target, mask, source);
            }
            left += drawnX[i];
        }
        top += drawnY[j];
    }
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

ShadowCache::ShadowCache(std::size_t capacity, qsizetype byteBudget, Masks masks)
    : capacity_(std::max<std::size_t>(1, capacity)), byteBudget_(byteBudget), masks_(masks) {}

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
    const double sigma = blurSigma(shadow.blurRadius);
    QPointF at = shape.topLeft() + shadow.offset;
    // Under a painter that is only moved, the mask is drawn on whole device pixels, so it is
    // copied rather than resampled, and a long shape's mask can be cut and drawn in pieces.
    const bool moved = painter.worldTransform().type() <= QTransform::TxTranslate;
    int cutX = 0;
    int cutY = 0;
    if (moved && cache.masks_ == ShadowCache::Masks::Sliced) {
        cutX = straightCut(shape.width(), shapeRadius, corners, sigma, ratio);
        cutY = straightCut(shape.height(), shapeRadius, corners, sigma, ratio);
    }
    const QSizeF masked(shape.width() - cutX / ratio, shape.height() - cutY / ratio);
    const ShadowCache::Entry& cached =
        cache.find(masked, shapeRadius, sigma, corners, ratio, shadow.color);
    at += cached.origin;
    if (!moved) {
        painter.drawImage(at, cached.image);
        return;
    }
    const QTransform& world = painter.worldTransform();
    const QPointF device = world.map(at) * ratio;
    at = QPointF(std::round(device.x()) / ratio - world.dx(),
                 std::round(device.y()) / ratio - world.dy());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (cutX == 0 && cutY == 0)
        painter.drawImage(at, cached.image);
    else
        drawSliced(painter, at, cached.image, cutX, cutY);
    painter.restore();
}

}  // namespace vellutara
