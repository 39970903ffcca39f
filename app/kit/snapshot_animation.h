#pragma once

// Animating a composite widget (a page, a dialog, a panel) by painting a snapshot of it while
// the animation runs and showing the live widget at rest: one cheap pixmap draw per frame
// instead of a graphics effect on every child. Drawing the snapshot waits for the event loop,
// so a press that builds a page and starts its entrance does not also draw the page (and the
// page it leaves) in the same task.

#include "kit/animation_driver.h"

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vellutara::kit {

// How the snapshot is drawn at one moment. `offset` is in pixels; `origin` is the scale's
// fixed point as a fraction of the widget's size.
struct SnapshotFrame {
    double opacity = 1.0;
    double scale = 1.0;
    QPointF offset;
    QPointF origin{0.5, 0.5};
};

// Covers `target` (same parent, same geometry) with its snapshot drawn through `frameAt` of the
// controller's value. The target is hidden with its layout space kept, and comes back when the
// animation comes to rest: at 1 it is shown live; at 0 it is shown live too unless
// `hideAtZero`, so a leaving widget stays hidden for its owner to delete. The layer deletes
// itself at rest, when the target goes away, or when the controller is destroyed.
class SnapshotLayer : public QWidget {
    Q_OBJECT
public:
    // Set on a target while its snapshot stands in for it: hidden, it is still on screen for
    // whoever asks what the user sees (a dialog the assistant opens is filled as it enters).
    static constexpr char kCoveredProperty[] = "vellutaraSnapshotCovered";
    static bool isCovered(const QWidget* widget);

    using FrameFunction = std::function<SnapshotFrame(double value)>;

    static SnapshotLayer* play(QWidget* target, AnimationController* controller,
                               FrameFunction frameAt, bool hideAtZero = false);

    // Takes a new snapshot (the target changed while animating): in a task of its own on the
    // event loop, or at the layer's next paint if that comes first; while the layer is fully
    // transparent, once it first shows.
    void recapture();
    // Asks every layer standing in for `widget` or for one of its ancestors for a new
    // snapshot: what arrives while a page or a block enters shows in it at once. False when
    // none covers it.
    static bool recaptureCovering(const QWidget* widget);
    QWidget* target() const { return target_; }
    // The picture drawn in the target's place; null before the first capture and at rest.
    const QPixmap& snapshot() const { return snapshot_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SnapshotLayer(QWidget* target, AnimationController* controller, FrameFunction frameAt,
                  bool hideAtZero);
    void applyValue(double value);
    void rest(double value);
    void syncGeometry();

    QPointer<QWidget> target_;
    QPointer<AnimationController> controller_;
    FrameFunction frameAt_;
    bool hideAtZero_;
    bool targetWasRetaining_ = false;
    void captureIfStale();
    void scheduleCapture();

    QPixmap snapshot_;
    bool stale_ = false;
    bool capturePending_ = false;
    SnapshotFrame frame_;
};

}  // namespace vellutara::kit
