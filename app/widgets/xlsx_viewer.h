#pragma once

// The read-only grid of a spreadsheet's sheets: tabs to choose a sheet when there are several,
// column letters that stay in place while the rows scroll under them, row numbers, and cells
// of one line each, numbers to the right.
//
//   auto* viewer = new XlsxViewer(co_await readSheets(bytes));
//
// Only the rows in view are painted, so a sheet of 3000 rows opens as fast as one of ten.

#include "core/xlsx_sheet.h"

#include <QList>
#include <QWidget>

class QTableView;
class QVBoxLayout;

namespace vellutara {

class ToneText;
class VButton;

namespace detail {
class XlsxTabStrip;
}

class XlsxViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    static constexpr int kRowNumberWidth = 46;
    static constexpr int kMinColumnWidth = 64;
    static constexpr int kMaxColumnWidth = 280;
    // Column widths are guessed from this many rows at the top of a sheet.
    static constexpr int kMeasuredRows = 200;
    // The widest a tab's name is shown: a longer one is cut with an ellipsis.
    static constexpr int kTabLabelWidth = 220;

    explicit XlsxViewer(QList<XlsxSheet> sheets, QWidget* parent = nullptr);
    ~XlsxViewer() override;

    const QList<XlsxSheet>& sheets() const { return sheets_; }
    int selectedSheet() const { return selected_; }

    // One per sheet, in order, when there are two or more; none for a single sheet. Each is
    // labelled with its sheet's name, cut to kTabLabelWidth.
    QList<VButton*> sheetTabs() const { return tabs_; }
    // The grid of the selected sheet; null while the sheet has no rows.
    QTableView* grid() const { return grid_; }
    // "Foglio vuoto.", shown in the grid's place; null while a grid is shown.
    ToneText* emptyNote() const { return emptyNote_; }

private:
    void select(int index);
    void rebuild();

    QList<XlsxSheet> sheets_;
    int selected_ = 0;
    QVBoxLayout* column_;
    detail::XlsxTabStrip* strip_ = nullptr;
    QList<VButton*> tabs_;
    QTableView* grid_ = nullptr;
    ToneText* emptyNote_ = nullptr;
    // One sideways position for every sheet: switching sheets keeps the columns in view.
    int horizontalScroll_ = 0;
};

}  // namespace vellutara
