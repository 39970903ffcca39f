/*
 * Picks the column count from the width, testing the wider threshold first, and leaves the layout
 * to EqualGrid.
 */
#include "screens/dashboard/dashboard_grid.h"

namespace vellutara {

DashboardGrid::DashboardGrid(QList<QWidget*> cells, int threeFrom, int twoFrom, QWidget* parent)
    : EqualGrid(
          std::move(cells),
          [threeFrom, twoFrom](int width) {
              return width >= threeFrom ? 3 : width >= twoFrom ? 2 : 1;
          },
          kGap, parent) {}

}  // namespace vellutara
