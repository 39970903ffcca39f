#include "screens/dashboard/dashboard_grid.h"

#include "controls/common_blocks.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

int cellHeight(const QWidget* cell, int width) {
    if (cell->isHidden())
        return 0;
    if (cell->hasHeightForWidth()) {
        const int height = cell->heightForWidth(width);
        if (height >= 0)
            return height;
    }
    return cell->sizeHint().height();
}

}  // namespace

DashboardGrid::DashboardGrid(QList<QWidget*> cells, int threeFrom, int twoFrom, QWidget* parent)
    : QWidget(parent), cells_(std::move(cells)), threeFrom_(threeFrom), twoFrom_(twoFrom) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    relayout(1);
}

int DashboardGrid::columnsFor(int width) const {
    return width >= threeFrom_ ? 3 : width >= twoFrom_ ? 2 : 1;
}

EqualGrid* DashboardGrid::grid() const {
    return grid_;
}

int DashboardGrid::columns() const {
    return grid_ ? grid_->columns() : 1;
}

// As EqualGrid lays its cells out, for a column count it may not have yet: the layout asks for
// the height at a width before it gives that width.
int DashboardGrid::heightForWidth(int width) const {
    if (cells_.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    const double cell = (width - (columns - 1) * kGap) / columns;
    const int cellWidth = std::max(0, int(std::floor(cell)));
    double height = 0.0;
    const int rows = int((cells_.size() + columns - 1) / columns);
    for (int row = 0; row < rows; ++row) {
        int tallest = 0;
        for (int index = row * columns; index < std::min<int>(cells_.size(), (row + 1) * columns);
             ++index)
            tallest = std::max(tallest, cellHeight(cells_.at(index), cellWidth));
        height += tallest + (row + 1 < rows ? kGap : 0.0);
    }
    return int(std::ceil(height));
}

QSize DashboardGrid::sizeHint() const {
    const int width = grid_ ? grid_->sizeHint().width() : 0;
    return {width, heightForWidth(width)};
}

void DashboardGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int columns = columnsFor(event->size().width());
    if (columns != this->columns())
        relayout(columns);
    if (grid_)
        grid_->setGeometry(rect());
}

bool DashboardGrid::event(QEvent* event) {
    // A cell that grew asks the grid inside, which asks here: the page's layout must hear it.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void DashboardGrid::relayout(int columns) {
    // The new grid takes the cells over; the old one goes empty-handed.
    EqualGrid* old = grid_;
    grid_ = new EqualGrid(cells_, columns, kGap, this);
    grid_->setGeometry(rect());
    grid_->show();
    delete old;
    updateGeometry();
}

}  // namespace vellutara
