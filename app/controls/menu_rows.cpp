/*
 * Sets up a frameless list without gaps, whose height hint follows its content up to a limit.
 */
#include "controls/menu_rows.h"

#include <algorithm>

namespace vellutara {

MenuRows::MenuRows(int cap, QWidget* parent) : kit::LazyList(parent), cap_(cap) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setSpacing(0);
}

// With a cap of 300, rows 120 high in all give 120, and rows 900 high give 300.
QSize MenuRows::sizeHint() const {
    // The popover gives the width.
    return {0, std::min(contentHeight(), cap_)};
}

}  // namespace vellutara
