#pragma once

// The entrance of the dashboard's content: each animated item comes in on its own slice of one
// 900 ms run, later items a little later, fading in while it rises 14 pixels into place and
// grows from 98 %.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vellutara {

namespace kit {
class AnimationController;
}

// How item `index` is drawn at the run's value `t` (0..1).
struct DashboardCascadeFrame {
    double opacity = 1.0;
    double offsetY = 0.0;
    double scale = 1.0;
};
DashboardCascadeFrame dashboardCascadeFrame(int index, double t);

// The run and the counter that hands out the items' indexes. The run starts with the first
// item and plays once: items made after it ended come in at rest.
class DashboardCascade : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 900;

    explicit DashboardCascade(QObject* parent = nullptr);

    // The counter starts again at 0 (each time the content is built).
    void restart() { next_ = 0; }
    // `child` wrapped as the next item.
    QWidget* item(QWidget* child);
    // Null until the first item.
    kit::AnimationController* controller() const { return controller_; }

private:
    kit::AnimationController* controller_ = nullptr;
    int next_ = 0;
};

// One animated item: its child fills it, drawn through its frame while the run plays.
class DashboardCascadeItem : public QWidget {
    Q_OBJECT
public:
    DashboardCascadeItem(QWidget* child, int index, kit::AnimationController* run,
                         QWidget* parent = nullptr);

    int index() const { return index_; }
    QWidget* child() const { return child_; }

private:
    int index_;
    QPointer<QWidget> child_;
};

}  // namespace vellutara
