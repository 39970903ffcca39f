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

constexpr double kImageScale = 0.5;
constexpr int kImageMaxPixels = 4000;
// The image is stretched this far past every edge and lightly blurred, so the upscaling
// leaves no seams or steps.
constexpr double kStretchMargin = 12.0;
constexpr double kImageBlurSigma = 2.5;

bool _sameColors(const QList<QColor>& a, const QList<QColor>& b) {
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

QImage renderHalfImage(QSize size, const QList<QColor>& colors) {
    GlassCache::countRender(GlassCache::Kind::Aurora);
    QImage image(auroraImageSize(size), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kImageScale, kImageScale);
    paintAurora(painter, size, colors);
    return image;
}

// AuroraImagePainter's drawing of `area`: the half-resolution image stretched over the
// widget's bounds grown by 12 on every side, blurred with sigma 2.5, edges clamped. Blurring
// and stretching are both linear filters and commute on a picture this smooth, so the blur
// runs first, on the small image, at the sigma it has there: a quarter of the pixels (a
// sixteenth at twice the density).
QImage composeAurora(const QImage& half, QSize size, const QRect& area, qreal dpr) {
    const double m = kStretchMargin;
    const QRectF stretched(-m, -m, size.width() + 2 * m, size.height() + 2 * m);
    QImage soft = half;
    gaussianBlur(soft, kImageBlurSigma * half.width() / stretched.width(), BlurEdges::Clamp);

    const auto pixels = [dpr](int logical) {
        return int(std::ceil(logical * dpr));
    };
    QImage result(pixels(area.width()), pixels(area.height()), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(dpr);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(-area.topLeft());
    painter.drawImage(stretched, soft);
    return result;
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
    return !composed_.isNull() || !halfImage_.isNull();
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
    if (colors_ && _sameColors(*colors_, tokens->aurora))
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
    const qreal dpr = devicePixelRatioF();
    if (!GlassCache::enabled()) {
        halfImage_ = renderHalfImage(size, *colors_);
        composed_ = {};
        update();
        return;
    }
    GlassCacheKey key;
    key.add(QSizeF(size)).add(dpr).add(*colors_);
    if (const std::optional<QImage> cached = GlassCache::find(GlassCache::Kind::Aurora, key)) {
        composed_ = *cached;
    } else {
        composed_ =
            composeAurora(renderHalfImage(size, *colors_), size, QRect(QPoint(), size), dpr);
        GlassCache::insert(GlassCache::Kind::Aurora, key, composed_);
    }
    halfImage_ = {};
    update();
}

void AuroraBackground::paintEvent(QPaintEvent* event) {
    const VTokens& tokens = VThemeScope::of(this);
    const QRect exposed = event->rect();
    QPainter painter(this);
    painter.fillRect(exposed, tokens.background);
    if (perfFlag('a'))
        return;
    if (!composed_.isNull()) {
        const qreal dpr = composed_.devicePixelRatio();
        if (composed_.size() == (QSizeF(size()) * dpr).toSize()) {
            painter.drawImage(
                QRectF(exposed), composed_,
                QRectF(QPointF(exposed.topLeft()) * dpr, QSizeF(exposed.size()) * dpr));
        } else {
            // Between a resize and the next rendering: the last picture stretched.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect()), composed_);
        }
    } else if (!halfImage_.isNull()) {
        painter.drawImage(exposed.topLeft(),
                          composeAurora(halfImage_, size(), exposed, devicePixelRatioF()));
    }
}

}  // namespace vellutara
