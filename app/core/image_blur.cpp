#include "core/image_blur.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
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

// A line of samples with room on both sides: values[pad + i] is sample i. Each pass works on
// the whole padded line, so what a pass spreads past the image's edges is still there for the
// next one (a blurred shape keeps its mass up to the edge), and no inner loop tests bounds.
class Line {
public:
    Line(int count, int pad) : count_(count), pad_(pad), values_(std::size_t(count + 2 * pad)) {}

    int* samples() { return values_.data() + pad_; }
    const int* samples() const { return values_.data() + pad_; }
    int pad() const { return pad_; }

    // What lies beyond the edges: nothing, or the edge samples repeated.
    void fillPadding(BlurEdges edges, int before, int after) {
        if (edges == BlurEdges::Transparent)
            before = after = 0;
        std::fill(values_.begin(), values_.begin() + pad_, before);
        std::fill(values_.end() - pad_, values_.end(), after);
    }

private:
    int count_;
    int pad_;
    std::vector<int> values_;
};

// Outputs from `begin` to `end` (possibly beyond the image), reading `reach` samples around.
void boxBlur(const Line& from, Line& to, int begin, int end, BoxPass pass) {
    const int* in = from.samples();
    int* out = to.samples();
    const int window = pass.left + pass.right + 1;
    int sum = 0;
    for (int i = begin - pass.left; i <= begin + pass.right; ++i) sum += in[i];
    for (int x = begin; x < end; ++x) {
        out[x] = (sum + window / 2) / window;
        if (x + 1 < end)
            sum += in[x + pass.right + 1] - in[x - pass.left];
    }
}

void kernelBlur(const Line& from, Line& to, int begin, int end, const std::vector<int>& kernel) {
    const int radius = int(kernel.size() / 2);
    const int* in = from.samples();
    int* out = to.samples();
    for (int x = begin; x < end; ++x) {
        qint64 sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += qint64(in[x + i]) * kernel[std::size_t(i + radius)];
        out[x] = int((sum + 32768) >> 16);
    }
}

// Blurs `lines` lines of `count` bytes each: sample i of line l is at
// base + l * lineStep + i * sampleStep.
void blurLines(uchar* base, int lines, int count, qsizetype lineStep, qsizetype sampleStep,
               double sigma, BlurEdges edges) {
    const bool boxes = sigma >= kBoxSigmaThreshold;
    const std::vector<BoxPass> passes = boxes ? boxPasses(sigma) : std::vector<BoxPass>{};
    const int radius = boxes ? 0 : int(std::ceil(3.0 * sigma));
    const std::vector<int> kernel = boxes ? std::vector<int>{} : gaussianKernel(sigma, radius);
    // Room for everything the passes spread outwards, plus each pass's own reach.
    int spread = radius;
    for (const BoxPass& pass : passes) spread += std::max(pass.left, pass.right);
    const int pad = 2 * spread + 1;

    Line a(count, pad);
    Line b(count, pad);
    for (int l = 0; l < lines; ++l) {
        uchar* line = base + l * lineStep;
        int* samples = a.samples();
        for (int i = 0; i < count; ++i) samples[i] = line[i * sampleStep];
        a.fillPadding(edges, samples[0], samples[count - 1]);
        b.fillPadding(edges, samples[0], samples[count - 1]);
        Line* from = &a;
        Line* to = &b;
        if (boxes) {
            for (const BoxPass& pass : passes) {
                const int reach = std::max(pass.left, pass.right);
                boxBlur(*from, *to, -(pad - reach), count + pad - reach, pass);
                std::swap(from, to);
            }
        } else {
            kernelBlur(*from, *to, -(pad - radius), count + pad - radius, kernel);
            std::swap(from, to);
        }
        const int* result = from->samples();
        for (int i = 0; i < count; ++i) line[i * sampleStep] = uchar(std::clamp(result[i], 0, 255));
    }
}

}  // namespace

void gaussianBlur(QImage& image, double sigma, BlurEdges edges) {
    if (!(sigma > 0.0) || image.isNull())
        return;
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied ||
             image.format() == QImage::Format_Alpha8);
    const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    const int height = image.height();
    // Premultiplied channels blur independently; each byte of a pixel is one channel.
    for (int channel = 0; channel < channels; ++channel) {
        blurLines(bits + channel, height, width, stride, channels, sigma, edges);
        blurLines(bits + channel, width, height, channels, stride, sigma, edges);
    }
    if (channels == 1)
        return;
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
