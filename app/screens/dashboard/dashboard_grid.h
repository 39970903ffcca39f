#pragma once

// The dashboard's responsive grid: an EqualGrid whose number of columns follows the width it
// is given (three from `threeFrom`, two from `twoFrom`, else one), 16 pixels between cells.

#include <QList>
#include <QPointer>
#include <QWidget>

namespace vellutara {

class EqualGrid;

class DashboardGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGap = 16.0;

    DashboardGrid(QList<QWidget*> cells, int threeFrom, int twoFrom, QWidget* parent = nullptr);

    // The columns at `width`.
    int columnsFor(int width) const;
    // The columns laid out now.
    int columns() const;
    const QList<QWidget*>& cells() const { return cells_; }
    EqualGrid* grid() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout(int columns);

    QList<QWidget*> cells_;
    int threeFrom_;
    int twoFrom_;
    QPointer<EqualGrid> grid_;
};

}  // namespace vellutara
