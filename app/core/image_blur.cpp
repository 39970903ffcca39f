#include "core/image_blur.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace vellutara {
namespace {

// Below this sigma three boxes are a poor Gaussian; the exact kernel is cheap there anyway.
constexpr double kBoxSigmaThreshold = 2.0;

// One box pass: the window of each output sample runs from `left` before it to `right` after.
struct BoxPass {
    int left;
    int right;
};

// The SVG filter rule: box width d from sigma; an even width is split into two boxes offset
// half a pixel either way and a third one pixel wider, so the result stays centred.
std::vector<BoxPass> boxPasses(double sigma) {
    const int d = int(std::floor(sigma * 3.0 * std::sqrt(2.0 * std::numbers::pi) / 4.0 + 0.5));
    const int half = d / 2;
    if (d % 2 == 1)
        return {{half, half}, {half, half}, {half, half}};
    return {{half, half - 1}, {half - 1, half}, {half, half}};
}

std::vector<int> gaussianKernel(double sigma, int radius) {
    // Fixed point with 16 fractional bits; the weights sum to exactly 1 << 16.
    std::vector<double> weights(std::size_t(2 * radius + 1));
    double total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        const double weight = std::exp(-double(i * i) / (2.0 * sigma * sigma));
        weights[std::size_t(i + radius)] = weight;
        total += weight;
    }
    std::vector<int> kernel(weights.size());
    int sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        kernel[i] = int(std::lround(weights[i] / total * 65536.0));
        sum += kernel[i];
    }
    kernel[std::size_t(radius)] += 65536 - sum;
    return kernel;
}

// A line of pixels of C channels with room on both sides: pixel i, channel c is at
// (pad + i) * C + c. Each pass works on the whole padded line, so what a pass spreads past the
// image's edges is still there for the next one (a blurred shape keeps its mass up to the
// edge), and no inner loop tests bounds.
template <int C>
class Line {
public:
    Line(int count, int pad) : pad_(pad), values_(std::size_t(count + 2 * pad) * C) {}

    int* pixels() { return values_.data() + pad_ * C; }
    const int* pixels() const { return values_.data() + pad_ * C; }

    // What lies beyond the edges: nothing, or the edge pixels repeated.
    void fillPadding(BlurEdges edges, const int* first, const int* last) {
        const std::size_t padValues = std::size_t(pad_) * C;
        for (std::size_t i = 0; i < padValues; ++i) {
            const bool clamp = edges == BlurEdges::Clamp;
            values_[i] = clamp ? first[i % C] : 0;
            values_[values_.size() - padValues + i] = clamp ? last[i % C] : 0;
        }
    }

private:
    int pad_;
    std::vector<int> values_;
};

// Outputs from pixel `begin` to `end` (possibly beyond the image).
template <int C>
void lineBoxBlur(const Line<C>& from, Line<C>& to, int begin, int end, BoxPass pass) {
    const int* in = from.pixels();
    int* out = to.pixels();
    const int window = pass.left + pass.right + 1;
    // Dividing by the window through a 32.32 fixed-point reciprocal: a division per channel
    // per pixel would cost more than all the rest of the pass.
    const quint64 reciprocal = ((quint64(1) << 32) + quint64(window) - 1) / quint64(window);
    const quint64 half = quint64(window / 2);
    int sum[C] = {};
    for (int i = begin - pass.left; i <= begin + pass.right; ++i) {
        for (int c = 0; c < C; ++c) sum[c] += in[i * C + c];
    }
    for (int x = begin; x < end; ++x) {
        for (int c = 0; c < C; ++c)
            out[x * C + c] = int(((quint64(sum[c]) + half) * reciprocal) >> 32);
        if (x + 1 < end) {
            const int* entering = in + (x + pass.right + 1) * C;
            const int* leaving = in + (x - pass.left) * C;
            for (int c = 0; c < C; ++c) sum[c] += entering[c] - leaving[c];
        }
    }
}

template <int C>
void kernelBlur(const Line<C>& from, Line<C>& to, int begin, int end,
                const std::vector<int>& kernel) {
    const int radius = int(kernel.size() / 2);
    const int* in = from.pixels();
    int* out = to.pixels();
    for (int x = begin; x < end; ++x) {
        qint64 sum[C] = {};
        for (int i = -radius; i <= radius; ++i) {
            const int weight = kernel[std::size_t(i + radius)];
            for (int c = 0; c < C; ++c) sum[c] += qint64(in[(x + i) * C + c]) * weight;
        }
        for (int c = 0; c < C; ++c) out[x * C + c] = int((sum[c] + 32768) >> 16);
    }
}

// Blurs each of `rows` rows of `count` pixels of C bytes along the row.
template <int C>
void blurRows(uchar* base, int rows, int count, qsizetype rowStride, double sigma,
              BlurEdges edges) {
    const bool boxes = sigma >= kBoxSigmaThreshold;
    const std::vector<BoxPass> passes = boxes ? boxPasses(sigma) : std::vector<BoxPass>{};
    const int radius = boxes ? 0 : int(std::ceil(3.0 * sigma));
    const std::vector<int> kernel = boxes ? std::vector<int>{} : gaussianKernel(sigma, radius);
    // Room for everything the passes spread outwards, plus each pass's own reach.
    int spread = radius;
    for (const BoxPass& pass : passes) spread += std::max(pass.left, pass.right);
    const int pad = 2 * spread + 1;

    Line<C> a(count, pad);
    Line<C> b(count, pad);
    for (int row = 0; row < rows; ++row) {
        uchar* line = base + row * rowStride;
        int* pixels = a.pixels();
        for (int i = 0; i < count * C; ++i) pixels[i] = line[i];
        a.fillPadding(edges, pixels, pixels + (count - 1) * C);
        b.fillPadding(edges, pixels, pixels + (count - 1) * C);
        Line<C>* from = &a;
        Line<C>* to = &b;
        if (boxes) {
            for (const BoxPass& pass : passes) {
                const int reach = std::max(pass.left, pass.right);
                lineBoxBlur(*from, *to, -(pad - reach), count + pad - reach, pass);
                std::swap(from, to);
            }
        } else {
            kernelBlur(*from, *to, -(pad - radius), count + pad - radius, kernel);
            std::swap(from, to);
        }
        const int* result = from->pixels();
        for (int i = 0; i < count * C; ++i) line[i] = uchar(std::clamp(result[i], 0, 255));
    }
}

// Pixels of C bytes from rows into columns, in tiles that stay in the cache.
template <int C>
void transpose(const uchar* from, qsizetype fromStride, uchar* to, qsizetype toStride, int width,
               int height) {
    constexpr int kTile = 32;
    for (int y0 = 0; y0 < height; y0 += kTile) {
        for (int x0 = 0; x0 < width; x0 += kTile) {
            for (int y = y0; y < std::min(y0 + kTile, height); ++y) {
                for (int x = x0; x < std::min(x0 + kTile, width); ++x)
                    std::memcpy(to + x * toStride + y * C, from + y * fromStride + x * C, C);
            }
        }
    }
}

// Along the rows, then (turned into rows) along the columns.
template <int C>
void blurImage(QImage& image, double sigma, BlurEdges edges) {
    const int width = image.width();
    const int height = image.height();
    blurRows<C>(image.bits(), height, width, image.bytesPerLine(), sigma, edges);
    const qsizetype columnStride = qsizetype(height) * C;
    std::vector<uchar> columns(std::size_t(columnStride) * std::size_t(width));
    transpose<C>(image.constBits(), image.bytesPerLine(), columns.data(), columnStride, width,
                 height);
    blurRows<C>(columns.data(), width, height, columnStride, sigma, edges);
    transpose<C>(columns.data(), columnStride, image.bits(), image.bytesPerLine(), height, width);
}

}  // namespace

void gaussianBlur(QImage& image, double sigma, BlurEdges edges) {
    if (!(sigma > 0.0) || image.isNull())
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied ||
             image.format() == QImage::Format_Alpha8);
    if (image.format() == QImage::Format_Alpha8) {
        blurImage<1>(image, sigma, edges);
        return;
    }
    // Premultiplied channels blur independently, four bytes to a pixel.
    blurImage<4>(image, sigma, edges);
    const int width = image.width();
    const int height = image.height();
    // Channels rounded apart may leave a colour a step above its alpha, which is no valid
    // premultiplied pixel and would overflow when composed.
    for (int y = 0; y < height; ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = qAlpha(pixel[x]);
            pixel[x] = qRgba(std::min(qRed(pixel[x]), alpha), std::min(qGreen(pixel[x]), alpha),
                             std::min(qBlue(pixel[x]), alpha), alpha);
        }
    }
}

}  // namespace vellutara
