#pragma once

// The dashboard's responsive grid: rows of cells of equal width, each row as high as its
// tallest cell, 16 pixels between cells and rows (as EqualGrid lays them out), whose number of
// columns follows the width it is given: three from `threeFrom`, two from `twoFrom`, else one.

#include <QList>
#include <QRectF>
#include <QWidget>

namespace vellutara {

class DashboardGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGap = 16.0;

    DashboardGrid(QList<QWidget*> cells, int threeFrom, int twoFrom, QWidget* parent = nullptr);

    // The columns at `width`.
    int columnsFor(int width) const;
    // The columns at the current width.
    int columns() const { return columnsFor(width()); }
    const QList<QWidget*>& cells() const { return cells_; }
    // Where cell `index` lies at the current width.
    QRectF cellRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Placement {
        QList<QRectF> cells;
        double height = 0.0;
    };
    Placement arrange(int width) const;
    void place();

    QList<QWidget*> cells_;
    int threeFrom_;
    int twoFrom_;
};

}  // namespace vellutara
