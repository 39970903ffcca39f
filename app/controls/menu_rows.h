#pragma once

// The items of a long menu or of an open drop-down list, built as they come into view: as tall
// as its rows up to `cap`, then scrolling inside the popover. A menu of a firm's clients, quotes
// or invoices runs to thousands, and an item per entry built at the opening held the window
// for seconds.
//
//   auto* rows = new MenuRows(cap);
//   rows->setRows({.build = [](int row) { return new VMenuItem(entry(row)); }}, count);

#include "kit/lazy_list.h"

namespace vellutara {

class MenuRows : public kit::LazyList {
    Q_OBJECT
public:
    explicit MenuRows(int cap, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int cap_;
};

}  // namespace vellutara
