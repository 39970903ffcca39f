#pragma once

// The system's one calendar: a small dialog showing a month at a time (weeks from Monday,
// Italian month names), with optional first and last selectable dates, that answers the
// chosen day at local midnight (showVDatePicker). Also the month names and weekday initials
// shared with the month switcher, and the month grid as plain arithmetic.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

#include "controls/v_dialog.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace vellutara {

class Hoverable;
class VButton;
class VIconButton;

// "Gennaio" ... "Dicembre".
const QStringList& monthNames();
// "L", "M", "M", "G", "V", "S", "D": Monday first.
const QStringList& weekdayInitials();
// The month's name, a space and the four-digit year: "Marzo 2025".
QString monthTitle(QDate anyDayOfMonth);

// Six rows of seven cells, Monday first: `lead` blank cells, then days 1 to `days`, then
// blanks to the end.
struct MonthGrid {
    static constexpr int kRows = 6;
    static constexpr int kColumns = 7;

    int lead = 0;
    int days = 0;

    // The day shown in the cell, or 0 for a blank cell.
    int dayAt(int row, int column) const;
    // Whether any cell of the row shows a day (blank rows are lower).
    bool rowHasDays(int row) const;
};

MonthGrid monthGrid(QDate anyDayOfMonth);

struct VDatePickerLimits {
    QDateTime firstDate{QDate(2000, 1, 1), QTime(0, 0)};
    QDateTime lastDate{QDate(2100, 1, 1), QTime(0, 0)};
};

// The chosen day at local midnight, or nothing when the dialog is cancelled or dismissed
// (by its barrier or Escape). "Oggi" and "Scegli" answer a day within the limits: one outside
// them gives the nearest selectable day, and limits that leave no day at all give nothing.
//
//   const std::optional<QDateTime> day = co_await showVDatePicker(this, scadenza);
//   if (day && alive)
//       setScadenza(day->toString(Qt::ISODate).left(10));
QCoro::Task<std::optional<QDateTime>> showVDatePicker(QWidget* context, QDateTime initial,
                                                      VDatePickerLimits limits = {});

namespace date_picker_detail {
class MonthSwitcher;

// The arrow of the picker and of the month switcher going `step` months (-1 or +1), named
// for screen readers ("Mese precedente", "Mese successivo").
VIconButton* monthArrow(int step, double side, double glyphSize, std::function<void()> onPressed);
}  // namespace date_picker_detail

// The content of the date picker's dialog: header with the month and its arrows, weekday
// initials, the month grid (sliding as the month changes) and the three buttons.
class DatePickerDialog : public DialogCardPage {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 330;
    static constexpr int kMargin = DialogCardPage::kRoom;
    static constexpr int kPadding = 18;
    static constexpr int kCircle = 38;
    static constexpr int kCellMargin = 2;
    static constexpr int kDayRowHeight = kCircle + 2 * kCellMargin;
    static constexpr int kBlankRowHeight = 38;
    // Share of the grid's width a month slides by as it changes.
    static constexpr double kSlide = 0.12;

    DatePickerDialog(QDateTime initial, VDatePickerLimits limits, QWidget* parent = nullptr);
    ~DatePickerDialog() override;

    // The first day of the month on show.
    QDate month() const { return month_; }
    QDate selected() const { return sel_; }
    // +1 or -1: the way the last month change went.
    int direction() const { return direction_; }
    // The header's "Marzo 2025".
    QString title() const;
    // The day's midnight lies within the limits.
    bool isSelectable(QDate day) const;
    bool isSelected(QDate day) const { return day == sel_; }

    // Shows the month `step` months away; the selection stays.
    void go(int step);
    // What a tap on an enabled day does.
    void select(QDate day);

    // The cell of `day` in the month on show, or null when that month has no such day.
    Hoverable* dayCell(int day) const;
    // The grids drawn now, bottom first (the month on show last), each with its transition
    // value (1 at rest; opacity is the value, clamped).
    struct GridLayer {
        QWidget* page;
        QDate month;
        double value;
    };
    QList<GridLayer> gridLayers() const;

    VIconButton* previousButton() const { return previous_; }
    VIconButton* nextButton() const { return next_; }
    VButton* cancelButton() const { return cancel_; }
    VButton* todayButton() const { return today_; }
    VButton* chooseButton() const { return choose_; }

private:
    // `day` moved into the limits, or nothing when they hold no day.
    std::optional<QDate> withinLimits(QDate day) const;
    void close(std::optional<QDate> day);

    QDateTime firstDate_;
    QDateTime lastDate_;
    QDate month_;
    QDate sel_;
    int direction_ = 1;
    QLabel* title_ = nullptr;
    date_picker_detail::MonthSwitcher* switcher_ = nullptr;
    VIconButton* previous_ = nullptr;
    VIconButton* next_ = nullptr;
    VButton* cancel_ = nullptr;
    VButton* today_ = nullptr;
    VButton* choose_ = nullptr;
};

}  // namespace vellutara
