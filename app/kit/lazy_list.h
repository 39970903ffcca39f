#pragma once

// A vertical scrolling list that builds real widgets only for the rows in view, plus one
// viewport height either side, and recycles them: the body of every list whose length the
// service decides, so ten thousand rows scroll as smoothly as ten.

#include <QAbstractScrollArea>
#include <QMargins>

#include <functional>
#include <memory>

namespace vellutara::kit {

// How a LazyList makes its rows. `build` makes a new widget showing a row. `rebind` makes a
// widget that showed another row of the same kind show this one; without it a row scrolled
// away is deleted and built anew. `kindOf` tells rows of different shapes apart so a widget is
// only ever rebound to a row of its own kind; without it every row is of kind 0.
struct RowBuilder {
    std::function<QWidget*(int row)> build;
    std::function<void(QWidget* widget, int row)> rebind;
    std::function<int(int row)> kindOf;
};

// Rows are laid out top to bottom across the full width inside the padding, `spacing` apart,
// each as tall as its widget asks for at that width (heightForWidth, else sizeHint). Rows not
// built yet count at the estimated height, so the scroll range is right without building them.
// The header and footer, when set, scroll with the rows, `spacing` away from them.
//
// When the data changes, the first visible row stays where it is on screen, unless the list is
// at its very top, where it stays at the top so rows arriving there are seen. A widget whose row
// index changed is rebound, so a row never acts on a stale index. The data may not be changed
// from inside `build` or `rebind`.
//
// There are no scrollbars. The wheel glides by steps, touchpad pixels are followed exactly,
// touch drags scroll kinetically, and Tab into a row out of view scrolls it in. Where a corner
// kept over the view (kit/reserved_corner.h) covers its foot, the list scrolls on past its
// end by that much, so its last rows come clear of what floats there.
//
//   auto* list = new LazyList;
//   list->setSpacing(6);
//   list->setFooter(loadMoreButton);
//   list->setRows({.build = [this](int row) { return new InvoiceRow(invoices_[row]); },
//                  .rebind = [this](QWidget* widget, int row) {
//                      static_cast<InvoiceRow*>(widget)->show(invoices_[row]);
//                  }},
//                 int(invoices_.size()));
//   ...
//   list->setRowCount(int(invoices_.size()));  // a page was appended
class LazyList : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ScrollHint { Top, Centre, Visible };

    explicit LazyList(QWidget* parent = nullptr);
    ~LazyList() override;

    // Replaces the builder and the data; every row is built anew.
    void setRows(RowBuilder builder, int count);
    int rowCount() const;

    void insertRows(int first, int count);
    void removeRows(int first, int count);
    // Rows added or removed at the end (a page loaded, a list cut short).
    void setRowCount(int count);
    // The data of these rows changed: the built ones are rebound and measured again.
    void updateRows(int first, int count);
    // Any row may have changed; measurements are forgotten and the rows in view rebound.
    void reset(int count);

    // The list owns its header and footer; setting another one deletes the previous.
    void setHeader(QWidget* header);
    QWidget* header() const;
    void setFooter(QWidget* footer);
    QWidget* footer() const;

    void setSpacing(int spacing);
    int spacing() const;
    void setPadding(const QMargins& padding);
    QMargins padding() const;
    // Until set, the height of the first row measured.
    void setEstimatedRowHeight(int height);
    int estimatedRowHeight() const;

    int scrollPosition() const;
    void setScrollPosition(int position);
    int maximumScrollPosition() const;
    int contentHeight() const;
    // Places the row at the top, in the middle, or scrolls just enough to show it whole (a row
    // taller than the view shows its top). The ends of the content limit where it can go.
    void scrollToRow(int row, ScrollHint hint = ScrollHint::Visible);

    // The rows at least partly in view, or -1 when none is.
    int firstVisibleRow() const;
    int lastVisibleRow() const;
    // The row's place in viewport coordinates; a row never built is placed by the estimate.
    QRect rowRect(int row) const;
    // The widget showing the row, or nullptr when the row is not built.
    QWidget* rowWidget(int row) const;

protected:
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vellutara::kit
