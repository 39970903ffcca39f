#include "screens/dashboard/dashboard_grid.h"

#include <QEvent>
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
    for (QWidget* cell : std::as_const(cells_)) cell->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int DashboardGrid::columnsFor(int width) const {
    return width >= threeFrom_ ? 3 : width >= twoFrom_ ? 2 : 1;
}

DashboardGrid::Placement DashboardGrid::arrange(int width) const {
    Placement placement;
    if (cells_.isEmpty())
        return placement;
    const int columns = columnsFor(width);
    const double cell = (width - (columns - 1) * kGap) / columns;
    const int cellWidth = std::max(0, int(std::floor(cell)));
    const int rows = int((cells_.size() + columns - 1) / columns);
    double y = 0.0;
    for (int row = 0; row < rows; ++row) {
        const int first = row * columns;
        const int last = std::min(int(cells_.size()), first + columns);
        int tallest = 0;
        for (int index = first; index < last; ++index)
            tallest = std::max(tallest, cellHeight(cells_.at(index), cellWidth));
        for (int index = first; index < last; ++index)
            placement.cells.append(QRectF((index - first) * (cell + kGap), y, cell, tallest));
        y += tallest + (row + 1 < rows ? kGap : 0.0);
    }
    placement.height = y;
    return placement;
}

QRectF DashboardGrid::cellRect(int index) const {
    const Placement placement = arrange(width());
    return index >= 0 && index < placement.cells.size() ? placement.cells.at(index) : QRectF();
}

int DashboardGrid::heightForWidth(int width) const {
    return int(std::ceil(arrange(width).height));
}

QSize DashboardGrid::sizeHint() const {
    int widest = 0;
    for (QWidget* cell : cells_) widest = std::max(widest, cell->sizeHint().width());
    const int columns = std::min<int>(3, std::max<int>(1, cells_.size()));
    const int width = int(widest * columns + kGap * (columns - 1));
    return {width, heightForWidth(width)};
}

void DashboardGrid::place() {
    const Placement placement = arrange(width());
    for (qsizetype index = 0; index < placement.cells.size(); ++index) {
        const QRectF cell = placement.cells.at(index);
        // Whole pixels: each edge rounded on its own, so neighbours keep the gap between them.
        const int left = int(std::round(cell.left()));
        const int right = int(std::round(cell.right()));
        cells_.at(index)->setGeometry(left, int(std::round(cell.top())), right - left,
                                      int(std::round(cell.height())));
    }
}

void DashboardGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool DashboardGrid::event(QEvent* event) {
    // A cell whose height changed: the page's layout asks again, and the cells move.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

}  // namespace vellutara
