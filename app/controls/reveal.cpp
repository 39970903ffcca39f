/*
 * Holds a child inside an inner widget and plays that widget's entrance through a snapshot layer.
 * The first show starts the controller, and frameAt turns its value into the opacity and offset to
 * draw; later shows play nothing. A child replaced while the layer exists makes it capture the
 * inner widget again.
 */
#include "controls/reveal.h"

#include "kit/animation_driver.h"
#include "kit/easing.h"
#include "kit/layout_builder.h"
#include "kit/snapshot_animation.h"

#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {
Reveal::Reveal(QWidget* child, QWidget* parent)
    : QWidget(parent),
      holder_(new QWidget(this)),
      controller_(new kit::AnimationController(kDurationMs, this)) {
    // Snapshots of it (its entrance, a status view's fade) show only what it draws.
    setAttribute(Qt::WA_NoSystemBackground);
    holder_->setAttribute(Qt::WA_NoSystemBackground);
    kit::Column{kit::Flex(1, holder_)}.applyTo(this);
    // The child is placed in it, and replaced, later.
    auto* inner = new QVBoxLayout(holder_);
    inner->setContentsMargins(0, 0, 0, 0);
    setChild(child);
}

Reveal::~Reveal() = default;

void Reveal::setChild(QWidget* child) {
    if (child == child_)
        return;
    if (child_) {
        child_->hide();
        child_->deleteLater();
    }
    child_ = child;
    if (!child)
        return;
    // The wrapper takes the room its child asks for.
    setSizePolicy(child->sizePolicy());
    holder_->setSizePolicy(child->sizePolicy());
    holder_->layout()->addWidget(child);
    child->show();
    // The new child is laid out at once, as the capture would otherwise take it before it has its
    // place.
    if (layer_) {
        holder_->layout()->activate();
        layer_->recapture();
    }
}

bool Reveal::isPlaying() const {
    return controller_->isAnimating();
}

void Reveal::fadeWith(kit::AnimationController* fade) {
    fade_ = fade;
}

kit::SnapshotFrame Reveal::frameAt(double value) const {
    const double t = kit::easeOutCubic(value);
    const double fade = fade_ ? kit::easeOutCubic(fade_->value()) : 1.0;
    kit::SnapshotFrame frame;
    frame.opacity = t * fade;
    // Halfway, at 0.5, the cubic ease-out gives 0.875, so the content is 1.75 pixels below its
    // place.
    frame.offset = QPointF(0.0, (1.0 - t) * kRise);
    return frame;
}

void Reveal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (played_)
        return;
    // Set before the reduced motion check, so content first shown without motion doesn't play its
    // entrance on a later show.
    played_ = true;
    if (kit::AnimationDriver::instance().reduceMotion())
        return;
    controller_->setValue(0.0);
    layer_ = kit::SnapshotLayer::play(holder_, controller_,
                                      [this](double value) { return frameAt(value); });
    controller_->forward();
}

}  // namespace vellutara
