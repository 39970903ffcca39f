#pragma once

// The dashboard's responsive grid: an EqualGrid with 16 pixels between cells and rows, whose
// number of columns follows the width it is given: three from `threeFrom`, two from `twoFrom`,
// else one.

#include "controls/common_blocks.h"

namespace vellutara {

class DashboardGrid : public EqualGrid {
    Q_OBJECT
public:
    static constexpr double kGap = 16.0;

    DashboardGrid(QList<QWidget*> cells, int threeFrom, int twoFrom, QWidget* parent = nullptr);
};

}  // namespace vellutara
