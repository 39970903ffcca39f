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
#include <cmath>
#include <numbers>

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

// The small picture stretched over the widget grown by 12 on every side; the painter clips
// to what needs painting, so only those pixels are sampled.
void drawStretched(QPainter& painter, const QImage& image, QSizeF size) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(stretchedArea(size), image);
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
    // Stretching the small picture over the window is the costliest draw of a frame, and every
    // see-through widget above it repaints the part under it: the picture is stretched once
    // per picture, colour and size, and each paint copies the part it needs.
    // Between a resize and the next rendering the last picture is stretched over the new size.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (stretched_.size() != pixels || stretchedFrom_ != image_.cacheKey() ||
        stretchedOver_ != tokens.background.rgba()) {
        stretched_ = QPixmap(pixels);
        stretched_.setDevicePixelRatio(ratio);
        stretched_.fill(tokens.background);
        QPainter onto(&stretched_);
        drawStretched(onto, imageSoftened_ ? image_ : softened(image_, size()), size());
        stretchedFrom_ = image_.cacheKey();
        stretchedOver_ = tokens.background.rgba();
    }
    const QRect area = event->rect();
    painter.drawPixmap(QRectF(area), stretched_,
                       QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

}  // namespace vellutara
