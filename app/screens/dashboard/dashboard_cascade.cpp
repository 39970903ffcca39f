/*
 * Staggers the entrance of the dashboard's items over one shared run. DashboardCascade starts the
 * controller with its first item and numbers the items; each item then plays a snapshot of its
 * child, placed by dashboardCascadeFrame from its index and the run's value.
 */
#include "screens/dashboard/dashboard_cascade.h"

#include "core/springs.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "kit/snapshot_animation.h"

#include <algorithm>

namespace vellutara {

namespace {

// 70 ms as a share of the 900 ms run, so it has to change along with kDurationMs.
constexpr double kStagger = 0.07 / 0.9;
constexpr double kLatestStart = 0.8;
constexpr double kSpan = 0.42;
constexpr double kRise = 14.0;
constexpr double kStartScale = 0.98;
constexpr SpringCurve kCurve{0.4, 0.88};

}  // namespace

DashboardCascadeFrame dashboardCascadeFrame(int index, double t) {
    // Item 3 runs from 0.233 to 0.653. From item 11 on the start stays at 0.8 and the end at 1, so
    // the division below never meets zero.
    const double start = std::clamp(index * kStagger, 0.0, kLatestStart);
    const double end = std::min(start + kSpan, 1.0);
    const double x = std::clamp((t - start) / (end - start), 0.0, 1.0);
    const double v = kCurve.transform(x);
    return {.opacity = std::clamp(v, 0.0, 1.0),
            .offsetY = (1.0 - v) * kRise,
            .scale = kStartScale + (1.0 - kStartScale) * v};
}

DashboardCascade::DashboardCascade(QObject* parent) : QObject(parent) {}

QWidget* DashboardCascade::item(QWidget* child) {
    if (!controller_) {
        controller_ = new kit::AnimationController(kDurationMs, this);
        controller_->forward(0.0);
    }
    return new DashboardCascadeItem(child, next_++, controller_);
}

DashboardCascadeItem::DashboardCascadeItem(QWidget* child, int index, kit::AnimationController* run,
                                           QWidget* parent)
    : QWidget(parent), index_(index), child_(child) {
    // The child sits in a box of its own, so the grid around keeps its place while a snapshot
    // stands in for it.
    kit::tree::Column{kit::tree::Flex(1, child)}.applyTo(this);
    // Without a running controller no snapshot is played and the child simply shows in place.
    if (!run || !run->isAnimating())
        return;
    kit::SnapshotLayer::play(child, run, [index](double t) {
        const DashboardCascadeFrame frame = dashboardCascadeFrame(index, t);
        return kit::SnapshotFrame{
            .opacity = frame.opacity, .scale = frame.scale, .offset = QPointF(0.0, frame.offsetY)};
    });
}

}  // namespace vellutara
