#include "kit/snapshot_animation.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QTimer>

namespace vellutara::kit {

SnapshotLayer* SnapshotLayer::play(QWidget* target, AnimationController* controller,
                                   FrameFunction frameAt, bool hideAtZero) {
    Q_ASSERT(target && target->parentWidget() && controller);
    // A widget already animating keeps its layer and its snapshot; only the motion changes.
    const auto layers =
        target->parentWidget()->findChildren<SnapshotLayer*>(QString(), Qt::FindDirectChildrenOnly);
    for (SnapshotLayer* layer : layers) {
        if (layer->target_ != target)
            continue;
        if (layer->controller_)
            layer->controller_->disconnect(layer);
        layer->controller_ = controller;
        layer->frameAt_ = std::move(frameAt);
        layer->hideAtZero_ = hideAtZero;
        connect(controller, &AnimationController::valueChanged, layer, &SnapshotLayer::applyValue);
        connect(controller, &AnimationController::completed, layer, [layer] { layer->rest(1); });
        connect(controller, &AnimationController::dismissed, layer, [layer] { layer->rest(0); });
        connect(controller, &QObject::destroyed, layer, [layer] { layer->rest(1); });
        layer->applyValue(controller->value());
        return layer;
    }
    return new SnapshotLayer(target, controller, std::move(frameAt), hideAtZero);
}

SnapshotLayer::SnapshotLayer(QWidget* target, AnimationController* controller,
                             FrameFunction frameAt, bool hideAtZero)
    : QWidget(target->parentWidget()),
      target_(target),
      controller_(controller),
      frameAt_(std::move(frameAt)),
      hideAtZero_(hideAtZero) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    if (QLayout* layout = parentWidget()->layout())
        layout->activate();
    syncGeometry();
    stale_ = true;

    QSizePolicy policy = target->sizePolicy();
    targetWasRetaining_ = policy.retainSizeWhenHidden();
    policy.setRetainSizeWhenHidden(true);
    target->setSizePolicy(policy);
    target->hide();
    target->setProperty(kCoveredProperty, true);

    parentWidget()->installEventFilter(this);
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    connect(controller, &AnimationController::valueChanged, this, &SnapshotLayer::applyValue);
    connect(controller, &AnimationController::completed, this, [this] { rest(1); });
    connect(controller, &AnimationController::dismissed, this, [this] { rest(0); });
    connect(controller, &QObject::destroyed, this, [this] { rest(1); });

    applyValue(controller->value());
    show();
    raise();
}

bool SnapshotLayer::isCovered(const QWidget* widget) {
    return widget->property(kCoveredProperty).toBool();
}

bool SnapshotLayer::recaptureCovering(const QWidget* widget) {
    bool covered = false;
    for (const QWidget* at = widget; at && at->parentWidget(); at = at->parentWidget()) {
        if (!isCovered(at))
            continue;
        const auto layers =
            at->parentWidget()->findChildren<SnapshotLayer*>(QString(), Qt::FindDirectChildrenOnly);
        for (SnapshotLayer* layer : layers) {
            if (layer->target_ == at) {
                layer->recapture();
                covered = true;
            }
        }
    }
    return covered;
}

void SnapshotLayer::recapture() {
    stale_ = true;
    scheduleCapture();
}

void SnapshotLayer::scheduleCapture() {
    // A layer still fully transparent shows nothing: it takes its snapshot when it first
    // shows, so the items of a staggered entrance are drawn one by one as they come in rather
    // than all in the task that starts it.
    if (!stale_ || capturePending_ || frame_.opacity <= 0.0)
        return;
    capturePending_ = true;
    QTimer::singleShot(0, this, [this] {
        capturePending_ = false;
        captureIfStale();
    });
}

void SnapshotLayer::captureIfStale() {
    if (!stale_)
        return;
    stale_ = false;
    if (!target_)
        return;
    snapshot_ = target_->grab();
    update();
}

void SnapshotLayer::applyValue(double value) {
    frame_ = frameAt_ ? frameAt_(value) : SnapshotFrame{};
    // Posted before the repaint below, so the capture runs as a task of its own first.
    scheduleCapture();
    update();
}

void SnapshotLayer::rest(double value) {
    if (target_) {
        target_->setProperty(kCoveredProperty, QVariant());
        QSizePolicy policy = target_->sizePolicy();
        policy.setRetainSizeWhenHidden(targetWasRetaining_);
        target_->setSizePolicy(policy);
        if (!(value == 0.0 && hideAtZero_))
            target_->show();
    }
    if (controller_)
        controller_->disconnect(this);
    controller_ = nullptr;
    // A layer at rest belongs to no one: a new animation of the same widget starts afresh.
    target_ = nullptr;
    // The picture goes now, not with the layer: its deletion waits for the event loop the
    // transition began in, which a navigation made outside any event (or a nested loop) can
    // hold back for as long as the App runs, and a page's picture is megabytes.
    snapshot_ = QPixmap();
    stale_ = false;
    hide();
    deleteLater();
}

void SnapshotLayer::syncGeometry() {
    if (target_)
        setGeometry(target_->geometry());
}

bool SnapshotLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        if (QLayout* layout = parentWidget()->layout())
            layout->activate();
        syncGeometry();
        recapture();
    }
    return QWidget::eventFilter(watched, event);
}

void SnapshotLayer::paintEvent(QPaintEvent*) {
    if (frame_.opacity <= 0.0)
        return;
    captureIfStale();
    if (snapshot_.isNull())
        return;
    QPainter painter(this);
    painter.setOpacity(std::min(frame_.opacity, 1.0));
    if (frame_.scale != 1.0)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF origin(frame_.origin.x() * width(), frame_.origin.y() * height());
    painter.translate(frame_.offset + origin);
    painter.scale(frame_.scale, frame_.scale);
    painter.translate(-origin);
    painter.drawPixmap(0, 0, snapshot_);
}

}  // namespace vellutara::kit
