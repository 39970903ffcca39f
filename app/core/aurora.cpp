#include "core/aurora.h"
#include "kit/single_child.h"

#include "core/glass.h"
#include "core/glass_cache.h"
#include "core/image_blur.h"
#include "core/theme.h"
#include "kit/scoped_value.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace vellutara {
namespace {

// The picture is drawn at an eighth of its size: the blobs fade over a Gaussian of sigma 140,
// so even the steepest stretch of a fall-off changes by well under one level of colour between
// neighbouring pixels of the small image, and stretching it back loses nothing the eye could
// find. A tenth of a megabyte for a full window, drawn in about a millisecond.
constexpr double kImageScale = 0.125;
constexpr int kImageMaxPixels = 4000;
// The image is stretched this far past every edge and lightly blurred, so the upscaling
// leaves no seams or steps.
constexpr double kStretchMargin = 12.0;
constexpr double kImageBlurSigma = 2.5;

bool sameColors(const QList<QColor>& a, const QList<QColor>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].rgba() != b[i].rgba())
            return false;
    }
    return true;
}

// AuroraPainter: the four blobs, each over the ones before, at full logical size.
void paintAurora(QPainter& painter, QSizeF size, const QList<QColor>& colors) {
    const AuroraGeometry geometry = auroraGeometry(size);
    const double radius = geometry.discRadius;
    const std::array<double, kAuroraStops> strength =
        auroraFalloff(geometry.diameter / 2.0, radius);
    painter.setPen(Qt::NoPen);
    for (qsizetype blob = 0; blob < std::min<qsizetype>(4, colors.size()); ++blob) {
        const QColor& color = colors[blob];
        const QPointF centre = geometry.centres[std::size_t(blob)];
        QGradientStops stops;
        stops.reserve(kAuroraStops);
        for (int j = 0; j < kAuroraStops; ++j) {
            QColor stop = color;
            stop.setAlphaF(float(color.alphaF() * strength[std::size_t(j)]));
            stops.append({double(j) / (kAuroraStops - 1), stop});
        }
        QRadialGradient gradient(centre, radius);
        gradient.setStops(stops);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, radius, radius);
    }
}

// Where the picture is drawn for a widget of `size`: its bounds grown by 12 on every side.
QRectF stretchedArea(QSizeF size) {
    const double m = kStretchMargin;
    return {-m, -m, size.width() + 2 * m, size.height() + 2 * m};
}

QImage renderSmallImage(QSize size, const QList<QColor>& colors) {
    GlassCache::countRender(GlassCache::Kind::Aurora);
    QImage image(auroraImageSize(size), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(double(image.width()) / size.width(), double(image.height()) / size.height());
    paintAurora(painter, size, colors);
    return image;
}

// AuroraImagePainter's blur: sigma 2.5 on the picture as stretched over the widget, edges
// clamped. Blurring and stretching are both linear filters and commute on a picture this
// smooth, so the blur runs on the small image, at the sigma it has there.
QImage softened(QImage small, QSize size) {
    gaussianBlur(small, kImageBlurSigma * small.width() / stretchedArea(size).width(),
                 BlurEdges::Clamp);
    return small;
}

// Rows of the stretched picture are made this many at a time and handed to the painter.
constexpr int kBandRows = 16;

// Where one device pixel samples the small picture along one axis: between the pixels `low`
// and `high`, `weight` 256ths of the way to `high`.
struct Sample {
    int low = 0;
    int high = 0;
    int weight = 0;
};

// The pixel at device position `at` (its centre) of a widget `logical` long at `ratio` device
// pixels per unit, over a picture of `pixels` stretched across the widget grown by 12 on both
// ends: the bilinear sample of QPainter's smooth stretch, held to the picture's edge pixels.
Sample sampleAt(int at, double logical, double ratio, int pixels) {
    const double m = kStretchMargin;
    const double source = ((at + 0.5) / ratio + m) * pixels / (logical + 2 * m) - 0.5;
    const double clamped = std::clamp(source, 0.0, double(pixels - 1));
    Sample sample;
    sample.low = int(clamped);
    sample.high = std::min(sample.low + 1, pixels - 1);
    sample.weight = int(std::lround((clamped - sample.low) * 256.0));
    if (sample.weight == 256) {
        sample.low = sample.high;
        sample.weight = 0;
    }
    return sample;
}

// `count` bytes of `low` and `high` mixed `weight` 256ths of the way to `high`, rounded; a
// loop the compiler runs many bytes at a time.
void mixBytes(uchar* out, const uchar* low, const uchar* high, int weight, int count) {
    const int keep = 256 - weight;
    for (int i = 0; i < count; ++i) out[i] = uchar((low[i] * keep + high[i] * weight + 128) >> 8);
}

// Paints `area` (device pixels) of the small opaque picture stretched over a widget of
// `logical` size at `ratio`: each row a mix of two of the picture's rows, themselves stretched
// across the area's width once and kept while the next rows still need them. Every pixel
// depends only on where it lies, so a partial paint matches the whole picture.
void paintStretched(QPainter& painter, const QImage& small, QSizeF logical, double ratio,
                    const QRect& area) {
    const int width = area.width();
    std::vector<Sample> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[std::size_t(x)] = sampleAt(area.x() + x, logical.width(), ratio, small.width());
    // Two of the small picture's rows stretched across the area, by the row they came from.
    std::array<std::vector<quint32>, 2> wide{std::vector<quint32>(std::size_t(width)),
                                             std::vector<quint32>(std::size_t(width))};
    std::array<int, 2> wideFrom{-1, -1};
    const auto wideRow = [&](int row) -> const quint32* {
        for (std::size_t i = 0; i < 2; ++i) {
            if (wideFrom[i] == row)
                return wide[i].data();
        }
        // Replace the one the rows below no longer need: the lower of the two.
        const std::size_t slot = wideFrom[0] < wideFrom[1] ? 0 : 1;
        const auto* line = reinterpret_cast<const quint32*>(small.constScanLine(row));
        quint32* out = wide[slot].data();
        for (int x = 0; x < width; ++x) {
            const Sample& s = columns[std::size_t(x)];
            mixBytes(reinterpret_cast<uchar*>(out + x),
                     reinterpret_cast<const uchar*>(line + s.low),
                     reinterpret_cast<const uchar*>(line + s.high), s.weight, 4);
        }
        wideFrom[slot] = row;
        return out;
    };
    QImage band(width, std::min(kBandRows, area.height()), QImage::Format_RGB32);
    band.setDevicePixelRatio(ratio);
    for (int top = 0; top < area.height(); top += band.height()) {
        const int rows = std::min(band.height(), area.height() - top);
        for (int y = 0; y < rows; ++y) {
            const Sample s = sampleAt(area.y() + top + y, logical.height(), ratio, small.height());
            const quint32* low = wideRow(s.low);
            const quint32* high = wideRow(s.high);
            mixBytes(band.scanLine(y), reinterpret_cast<const uchar*>(low),
                     reinterpret_cast<const uchar*>(high), s.weight, width * 4);
        }
        painter.drawImage(QPointF(area.x() / ratio, (area.y() + top) / ratio), band,
                          QRect(0, 0, width, rows));
    }
}

}  // namespace

AuroraGeometry auroraGeometry(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    AuroraGeometry geometry;
    const double d = std::min(0.65 * w, 1000.0);
    const double c = d / 2.0;
    geometry.diameter = d;
    geometry.discRadius = 420.0 + c;
    geometry.corners = {QPointF(-0.12 * w, -0.18 * h), QPointF(1.18 * w - d, 0.08 * h),
                        QPointF(0.18 * w, 1.22 * h - d), QPointF(0.88 * w - d, 1.12 * h - d)};
    for (std::size_t i = 0; i < geometry.corners.size(); ++i)
        geometry.centres[i] = geometry.corners[i] + QPointF(c, c);
    return geometry;
}

double auroraErfc(double x) {
    const double z = std::abs(x);
    const double t = 1.0 / (1.0 + 0.5 * z);
    const double y =
        t * std::exp(-z * z - 1.26551223 +
                     t * (1.00002368 +
                          t * (0.37409196 +
                               t * (0.09678418 +
                                    t * (-0.18628806 +
                                         t * (0.27886807 +
                                              t * (-1.13520398 +
                                                   t * (1.48851587 +
                                                        t * (-0.82215223 + t * 0.17087277)))))))));
    return x >= 0.0 ? y : 2.0 - y;
}

std::array<double, kAuroraStops> auroraFalloff(double halfDiameter, double discRadius) {
    std::array<double, kAuroraStops> strength{};
    const double scale = kAuroraFalloffSigma * std::numbers::sqrt2;
    for (int j = 0; j < kAuroraStops; ++j) {
        const double distance = discRadius * j / double(kAuroraStops - 1);
        const double value = 0.5 * auroraErfc((distance - halfDiameter) / scale);
        strength[std::size_t(j)] = std::clamp(value, 0.0, 1.0);
    }
    return strength;
}

QSize auroraImageSize(QSizeF size) {
    const auto side = [](double logical) {
        return std::clamp(int(std::ceil(logical * kImageScale)), 1, kImageMaxPixels);
    };
    return {side(size.width()), side(size.height())};
}

AuroraBackground::AuroraBackground(QWidget* child, QWidget* parent) : QWidget(parent) {
    // Every pixel it is asked for is painted opaque, so whatever lies under it (the window's
    // own background, the sign-in page under the splash) is not painted where it covers.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    VThemeScope::watch(this, [this] {
        build();
        update();
    });
    setChild(child);
}

AuroraBackground::~AuroraBackground() = default;

void AuroraBackground::setChild(QWidget* child) {
    kit::replaceSingleChild(*this, child_, child);
}

bool AuroraBackground::hasImage() const {
    return !image_.isNull();
}

bool AuroraBackground::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        build();
    return QWidget::event(event);
}

void AuroraBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    build();
}

void AuroraBackground::build() {
    if (perfFlag('a'))
        return;
    const VTokens* tokens = kit::ScopedValue<VTokens>::find(this);
    if (!tokens)
        return;
    if (colors_ && sameColors(*colors_, tokens->aurora))
        return;
    colors_ = tokens->aurora;
    if (size_)
        scheduleRender();
}

void AuroraBackground::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (perfFlag('a'))
        return;
    build();
    const QSize size = event->size();
    if (!size_) {
        size_ = size;
        scheduleRender();
        return;
    }
    size_ = size;
    if (size != renderedSize_)
        startDebounce();
}

void AuroraBackground::scheduleRender() {
    if (std::exchange(renderScheduled_, true))
        return;
    // After the current frame: never during layout.
    QTimer::singleShot(0, this, [this] {
        renderScheduled_ = false;
        _render();
    });
}

void AuroraBackground::startDebounce() {
    auto& driver = kit::AnimationDriver::instance();
    debounceDeadline_ = driver.now() + kResizeDebounceMs;
    if (debounce_.active())
        return;
    debounce_ = driver.addTicker([this](qint64 now) {
        if (now < debounceDeadline_)
            return;
        debounce_.stop();
        _render();
    });
}

void AuroraBackground::_render() {
    if (!size_ || size_->width() <= 0 || size_->height() <= 0 || !colors_)
        return;
    const QSize size = *size_;
    ++renderCount_;
    renderedSize_ = size;
    if (!GlassCache::enabled()) {
        image_ = renderSmallImage(size, *colors_);
        imageSoftened_ = false;
        update();
        return;
    }
    GlassCacheKey key;
    key.add(QSizeF(size)).add(*colors_);
    if (const std::optional<QImage> cached = GlassCache::find(GlassCache::Kind::Aurora, key)) {
        image_ = *cached;
    } else {
        image_ = softened(renderSmallImage(size, *colors_), size);
        GlassCache::insert(GlassCache::Kind::Aurora, key, image_);
    }
    imageSoftened_ = true;
    update();
}

void AuroraBackground::paintEvent(QPaintEvent* event) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    if (perfFlag('a') || image_.isNull()) {
        painter.fillRect(event->rect(), tokens.background);
        return;
    }
    // Stretching the picture is the costliest draw of a frame and every see-through widget
    // above it repaints the part under it, yet a whole stretched window would hold megabytes
    // for as long as the page lives: the small picture is laid over the background once per
    // picture and colour, and each paint stretches only the pixels it asks for. Between a
    // resize and the next rendering the last picture is stretched over the new size.
    if (opaqueFrom_ != image_.cacheKey() || opaqueOver_ != tokens.background.rgba() ||
        opaque_.isNull()) {
        opaque_ = QImage(image_.size(), QImage::Format_RGB32);
        opaque_.fill(tokens.background);
        QPainter onto(&opaque_);
        onto.drawImage(0, 0, imageSoftened_ ? image_ : softened(image_, size()));
        opaqueFrom_ = image_.cacheKey();
        opaqueOver_ = tokens.background.rgba();
    }
    const qreal ratio = devicePixelRatioF();
    const QRect device(QPoint(0, 0), (QSizeF(size()) * ratio).toSize());
    for (const QRect& rect : event->region()) {
        const QRect area = QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio)
                               .toAlignedRect()
                               .intersected(device);
        if (!area.isEmpty())
            paintStretched(painter, opaque_, size(), ratio, area);
    }
}

}  // namespace vellutara
