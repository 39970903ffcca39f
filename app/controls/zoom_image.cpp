#include "controls/zoom_image.h"

#include "controls/accessible_role.h"
#include "controls/tone_text.h"
#include "controls/v_spinner.h"
#include "controls/zoom_controls.h"
#include "core/picture_decode.h"
#include "core/theme.h"
#include "kit/background_pool.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

// Below this the zoom counts as 1: the matrix goes back to the identity, pan included.
constexpr double kIdentityBelow = 1.001;
// The friction of a released drag: the speed left after one second, as a fraction.
constexpr double kFlingDrag = 0.0000135;
// The glide ends when the speed falls under this (logical pixels per second).
constexpr double kFlingRestSpeed = 10.0;
// Only the pointer's last moves tell its speed, and none at all once it has stood still.
constexpr qint64 kVelocityWindowMs = 100;
constexpr qint64 kPointerStoppedMs = 40;
// The smallest halved copy worth keeping.
constexpr int kSmallestLevel = 32;
constexpr double kSpinnerSize = 24.0;
constexpr int kUnshowableWidth = 360;

// A picture ready to draw: the decoded one first, then each halved copy; none, and why, when
// the bytes do not decode within the limits or the decode was cancelled.
struct DecodedLevels {
    std::vector<QImage> levels;
    PictureRefusal refusal = PictureRefusal::none;
};

DecodedLevels decodedLevels(const QByteArray& bytes, std::shared_ptr<std::atomic_bool> cancel) {
    DecodedPicture decoded =
        decodePicture(bytes,
                      {.maxBytes = qint64(ZoomImage::kMaxPictureMegabytes) << 20,
                       .timeoutMs = ZoomImage::kDecodeTimeoutMs},
                      cancel.get());
    if (decoded.image.isNull())
        return {{}, decoded.refusal};
    QImage picture = std::move(decoded.image);
    // In place where the depth stays the same, so a large picture is not held twice.
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    if (picture.sizeInBytes() > qint64(ZoomImage::kMaxPictureMegabytes) << 20)
        return {{}, PictureRefusal::tooLarge};
    std::vector<QImage> levels{std::move(picture)};
    for (;;) {
        if (cancel->load(std::memory_order_relaxed))
            return {{}, PictureRefusal::cancelled};
        const QImage& current = levels.back();
        const int halfWidth = current.width() / 2;
        const int halfHeight = current.height() / 2;
        if (halfWidth < kSmallestLevel || halfHeight < kSmallestLevel)
            break;
        levels.push_back(
            current.scaled(halfWidth, halfHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return {std::move(levels), PictureRefusal::none};
}

double maxScaleOnAxis(const QTransform& matrix) {
    return std::max(std::hypot(matrix.m11(), matrix.m12()), std::hypot(matrix.m21(), matrix.m22()));
}

// The translation that keeps a layout of `extent` scaled by `scale` over the whole view:
// between extent - scale·extent and 0, or centred when it is smaller than the view.
double clampOffset(double offset, double scale, double extent) {
    const double lowest = extent - scale * extent;
    if (lowest > 0.0)
        return lowest / 2.0;
    return std::clamp(offset, lowest, 0.0);
}

// Trackpads scroll to pan; a mouse wheel zooms.
bool fromTrackpad(const QWheelEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    return (device && device->type() == QInputDevice::DeviceType::TouchPad) ||
           event->phase() != Qt::NoScrollPhase;
}

// The wheel's scroll down the page in logical pixels (positive when scrolling down).
double scrollDeltaY(const QWheelEvent* event) {
    if (!event->pixelDelta().isNull())
        return -double(event->pixelDelta().y());
    return -double(event->angleDelta().y()) / 120.0 * ZoomImage::kWheelNotchPixels;
}

// `matrix` moved as little as needed for the scaled layout to cover the whole view again.
QTransform clampedToView(const QTransform& matrix, const QSize& view) {
    return QTransform(matrix.m11(), matrix.m12(), matrix.m21(), matrix.m22(),
                      clampOffset(matrix.dx(), matrix.m11(), view.width()),
                      clampOffset(matrix.dy(), matrix.m22(), view.height()));
}

}  // namespace

ZoomImage::ZoomImage(QByteArray bytes, QWidget* parent)
    : QWidget(parent),
      controls_(new ZoomControls({.zoom = 1.0}, this)),
      spinner_(new VSpinner(kSpinnerSize)),
      unshowable_(new ToneText(
          unshowableText(PictureRefusal::unreadable),
          {.pixelSize = 14, .colour = tone::muted, .alignment = Qt::AlignHCenter | Qt::AlignTop})) {
    setAccessibleRole(this, QAccessible::Graphic);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    spinner_->setAccessibleName(QStringLiteral("Caricamento"));
    unshowable_->setMaximumWidth(kUnshowableWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(spinner_, 0, Qt::AlignCenter);
    column->addWidget(unshowable_, 0, Qt::AlignCenter);
    controls_->setOnIn([this] { zoomIn(); });
    controls_->setOnOut([this] { zoomOut(); });
    controls_->setOnReset([this] { resetZoom(); });
    setBytes(std::move(bytes));
}

ZoomImage::~ZoomImage() {
    // A decode still running stops at its next read: nobody is left to show it.
    cancel_->store(true);
}

QString ZoomImage::unshowableText(PictureRefusal refusal) {
    return pictureRefusalText(refusal);
}

void ZoomImage::setBytes(QByteArray bytes) {
    bytes_ = std::move(bytes);
    // Decoding a large picture takes the better part of a second and some hundred megabytes:
    // never on the UI thread, never past the limits, and told by its content whatever the
    // file's name claims. The decode of the bytes shown before is not waited for.
    cancel_->store(true);
    cancel_ = std::make_shared<std::atomic_bool>(false);
    const int decoding = ++decoding_;
    auto* watcher = new QFutureWatcher<DecodedLevels>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, decoding] {
        watcher->deleteLater();
        if (decoding != decoding_ || showing_ != Showing::decoding)
            return;
        DecodedLevels decoded = watcher->result();
        QImage picture = decoded.levels.empty() ? QImage() : decoded.levels.front();
        showDecoded(std::move(picture), std::move(decoded.levels), decoded.refusal);
    });
    watcher->setFuture(QtConcurrent::run(&kit::backgroundPool(), decodedLevels, bytes_, cancel_));
    // The view stops waiting past the bound, even for a decoder that does not read as it goes.
    QTimer::singleShot(kDecodeTimeoutMs, this, [this, decoding] {
        if (decoding != decoding_ || showing_ != Showing::decoding)
            return;
        cancel_->store(true);
        showDecoded(QImage(), {}, PictureRefusal::tooSlow);
    });
    picture_ = QImage();
    levels_.clear();
    showing_ = Showing::decoding;
    spinner_->show();
    unshowable_->hide();
    update();
}

void ZoomImage::showDecoded(QImage picture, std::vector<QImage> levels, PictureRefusal refusal) {
    picture_ = std::move(picture);
    levels_ = std::move(levels);
    showing_ = picture_.isNull() ? Showing::unshowable : Showing::picture;
    refusal_ = picture_.isNull() ? refusal : PictureRefusal::none;
    spinner_->hide();
    if (showing_ == Showing::unshowable)
        unshowable_->setText(unshowableText(refusal_));
    unshowable_->setVisible(showing_ == Showing::unshowable);
    controls_->raise();
    update();
}

void ZoomImage::setMatrix(const QTransform& matrix) {
    stopFling();
    apply(matrix);
}

void ZoomImage::apply(const QTransform& matrix) {
    if (matrix == matrix_)
        return;
    matrix_ = matrix;
    controls_->setZoom(zoom());
    update();
    Q_EMIT matrixChanged();
}

double ZoomImage::zoom() const {
    return maxScaleOnAxis(matrix_);
}

QPointF ZoomImage::toScene(const QPointF& viewPoint) const {
    return matrix_.inverted().map(viewPoint);
}

void ZoomImage::zoomIn() {
    _set(zoom() * kButtonStep);
}

void ZoomImage::zoomOut() {
    _set(zoom() / kButtonStep);
}

void ZoomImage::resetZoom() {
    _set(1.0);
}

void ZoomImage::_set(double x) {
    stopFling();
    const double z = std::clamp(x, kMinScale, kMaxScale);
    const double s = zoom();
    if (z <= kIdentityBelow) {
        apply(QTransform());
        return;
    }
    // Scaled about the centre of the view after the current matrix, so the pan is kept and the
    // point in the middle stays where it is.
    const QPointF centre(viewport_.width() / 2.0, viewport_.height() / 2.0);
    const double factor = z / s;
    apply(matrix_ * QTransform::fromTranslate(-centre.x(), -centre.y()) *
          QTransform::fromScale(factor, factor) *
          QTransform::fromTranslate(centre.x(), centre.y()));
}

void ZoomImage::translateClamped(QPointF delta) {
    apply(clampedToView(matrix_ * QTransform::fromTranslate(delta.x(), delta.y()), viewport_));
}

void ZoomImage::scaleAbout(const QPointF& focal, double factor) {
    const double current = zoom();
    if (factor == 1.0 || current <= 0.0)
        return;
    const double total = std::clamp(current * factor, kMinScale, kMaxScale);
    const double applied = total / current;
    // Scale about `focal`, then bring the matrix back within the picture's bounds.
    apply(clampedToView(matrix_ * QTransform::fromTranslate(-focal.x(), -focal.y()) *
                            QTransform::fromScale(applied, applied) *
                            QTransform::fromTranslate(focal.x(), focal.y()),
                        viewport_));
}

void ZoomImage::placeControls() {
    controls_->adjustSize();
    controls_->move(width() - kControlsInset - controls_->width(),
                    height() - kControlsInset - controls_->height());
    controls_->raise();
}

void ZoomImage::resizeEvent(QResizeEvent* event) {
    viewport_ = event->size();
    placeControls();
    QWidget::resizeEvent(event);
}

QRectF ZoomImage::fittedRect() const {
    if (picture_.isNull() || viewport_.isEmpty())
        return {};
    QSizeF size(picture_.size());
    if (size.width() > viewport_.width() || size.height() > viewport_.height())
        size.scale(QSizeF(viewport_), Qt::KeepAspectRatio);
    return QRectF(QPointF((viewport_.width() - size.width()) / 2.0,
                          (viewport_.height() - size.height()) / 2.0),
                  size);
}

QRectF ZoomImage::pictureRect() const {
    return matrix_.mapRect(fittedRect());
}

const QImage& ZoomImage::levelFor(double devicePixels) const {
    std::size_t level = 0;
    while (level + 1 < levels_.size() && levels_[level + 1].width() >= devicePixels) ++level;
    return levels_[level];
}

void ZoomImage::paintEvent(QPaintEvent*) {
    const QRectF target = fittedRect();
    if (target.isEmpty())
        return;
    // The copy with at least as many pixels across as the picture covers on the device.
    const QImage& image = levelFor(target.width() * zoom() * devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(matrix_);
    painter.drawImage(target, image);
}

bool ZoomImage::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        nativeGesture(static_cast<QNativeGestureEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void ZoomImage::nativeGesture(QNativeGestureEvent* event) {
    switch (event->gestureType()) {
        case Qt::BeginNativeGesture:
            stopFling();
            break;
        case Qt::ZoomNativeGesture:
            // Each step reports the change since the last, as a fraction of the scale.
            scaleAbout(event->position(), 1.0 + event->value());
            break;
        default:
            break;
    }
    event->accept();
}

void ZoomImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    stopFling();
    dragging_ = true;
    lastDrag_ = event->position();
    samples_.clear();
    samples_.push_back({kit::AnimationDriver::instance().now(), event->position()});
    event->accept();
}

void ZoomImage::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        event->ignore();
        return;
    }
    dragTo(event->position());
    event->accept();
}

void ZoomImage::dragTo(const QPointF& position) {
    if (position == lastDrag_)
        return;
    translateClamped(position - lastDrag_);
    lastDrag_ = position;
    const qint64 now = kit::AnimationDriver::instance().now();
    samples_.push_back({now, position});
    std::erase_if(samples_, [now](const Sample& s) { return s.ms < now - kVelocityWindowMs; });
}

void ZoomImage::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = false;
    dragTo(event->position());
    // The pointer's speed over its last moves; none when it stood still before letting go.
    QPointF velocity;
    const qint64 now = kit::AnimationDriver::instance().now();
    if (samples_.size() >= 2 && now - samples_.back().ms <= kPointerStoppedMs) {
        const Sample& first = samples_.front();
        const Sample& last = samples_.back();
        if (last.ms > first.ms)
            velocity = (last.position - first.position) * (1000.0 / double(last.ms - first.ms));
    }
    samples_.clear();
    startFling(velocity);
    event->accept();
}

void ZoomImage::wheelEvent(QWheelEvent* event) {
    stopFling();
    if (fromTrackpad(event)) {
        translateClamped(QPointF(event->pixelDelta()));
    } else {
        const double deltaY = scrollDeltaY(event);
        if (deltaY != 0.0)
            scaleAbout(event->position(), std::exp(-deltaY / kScaleFactor));
    }
    event->accept();
}

void ZoomImage::startFling(QPointF velocity) {
    double speed = std::hypot(velocity.x(), velocity.y());
    if (speed < kMinFlingVelocity)
        return;
    if (speed > kMaxFlingVelocity) {
        velocity *= kMaxFlingVelocity / speed;
        speed = kMaxFlingVelocity;
    }
    // A friction glide: it travels v / |ln drag| in all, and is eased out (quadratically)
    // over the time the speed takes to fall to rest.
    flingFrom_ = QPointF(matrix_.dx(), matrix_.dy());
    flingTo_ = flingFrom_ - velocity / std::log(kFlingDrag);
    flingShown_ = flingFrom_;
    const double seconds = std::log(kFlingRestSpeed / speed) / std::log(kFlingDrag / 100.0);
    auto& driver = kit::AnimationDriver::instance();
    flingDurationMs_ = driver.scaled(qint64(std::llround(seconds * 1000.0)));
    flingStartMs_ = driver.now();
    fling_ = driver.addTicker([this](qint64 now) {
        const double t = flingDurationMs_ <= 0
                             ? 1.0
                             : std::clamp(double(now - flingStartMs_) / flingDurationMs_, 0.0, 1.0);
        const double eased = 1.0 - (1.0 - t) * (1.0 - t);
        const QPointF next = flingFrom_ + (flingTo_ - flingFrom_) * eased;
        const QPointF step = next - flingShown_;
        flingShown_ = next;
        if (t >= 1.0)
            fling_.stop();
        translateClamped(step);
    });
}

void ZoomImage::stopFling() {
    fling_.stop();
}

}  // namespace vellutara
