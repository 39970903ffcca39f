#pragma once

// The entrance of a page's content: a fade with a short rise, played once, the first time the
// content is shown. StatusView gives it to its content and to its empty panel.

#include <QPointer>
#include <QWidget>

namespace vellutara {

namespace kit {
class AnimationController;
class SnapshotLayer;
struct SnapshotFrame;
}  // namespace kit

// Wraps its child, which fills it:
//
//   layout->addWidget(new Reveal(buildList()));
//
// Over 420 ms on an ease-out cubic curve the child goes from transparent to opaque while rising
// 14 pixels into its place. Giving it another child later does not play it again.
class Reveal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 420;
    static constexpr double kRise = 14.0;

    explicit Reveal(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~Reveal() override;

    QWidget* child() const { return child_; }
    // The previous child is deleted (later, so it may be the one asking).
    void setChild(QWidget* child);
    bool hasPlayed() const { return played_; }
    // Comes on show without its entrance: it was already seen, drawn into the snapshot of an
    // entering page that covered it.
    void skipEntrance() { played_ = true; }
    bool isPlaying() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class StatusViewBase;
    // The status view's cross-fade, applied on top of the entrance while both run.
    void fadeWith(kit::AnimationController* fade);
    kit::SnapshotFrame frameAt(double value) const;

    QWidget* holder_;
    QPointer<QWidget> child_;
    kit::AnimationController* controller_;
    QPointer<kit::AnimationController> fade_;
    QPointer<kit::SnapshotLayer> layer_;
    bool played_ = false;
};

}  // namespace vellutara
