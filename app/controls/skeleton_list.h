#pragma once

// The shimmering placeholder of a list while it loads: two header bars over a column of row
// cards that fade towards the bottom, all pulsing softly. StatusView shows it with 6 rows.

#include <QWidget>

namespace vellutara {

namespace kit {
class AnimationController;
}

// Takes no pointer input; pulses on the App's animation clock while shown.
//
//   auto* placeholder = new SkeletonList(7);
class SkeletonList : public QWidget {
    Q_OBJECT
public:
    // One way of the pulse; it goes there and back forever.
    static constexpr int kPulseMs = 1100;
    static constexpr int kHeaderHeight = 34;
    static constexpr int kHeaderGap = 18;
    static constexpr int kCardHeight = 62;
    static constexpr int kCardGap = 10;

    explicit SkeletonList(int rows, QWidget* parent = nullptr);
    ~SkeletonList() override;

    int rows() const { return rows_; }
    // The bars' alpha now: 0.06 at rest, up to 0.13 at the top of the pulse.
    double pulse() const;
    // Card `row` is drawn at this opacity: 1, less 0.12 per row, never under 0.2.
    static double cardOpacity(int row);
    // Card `row`'s rectangle in the placeholder.
    QRect cardRect(int row) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void turn(bool forward);

    int rows_;
    kit::AnimationController* c_;
};

}  // namespace vellutara
