#pragma once

// Reads the cell values of an XLSX (or XLSM) workbook into plain text grids, the way a user
// expects to see them: shared and inline strings, true and false in Italian, dates by the
// cell's number format, numbers with a decimal comma. Formulas, merges and looks are not read.

#include "core/xlsx_sheet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>

namespace vellutara {

// Shared by the one who asked for a read and the read itself, on another thread: the asker
// calls the read off (a viewer closed before its file was read), and the read looks at it with
// every element it charges, so it ends soon after with an AppError.
class XlsxReadControl {
public:
    void cancel();
    bool isCancelled() const;
    // Elements and values the read had charged when it ended, was called off or ran out of
    // budget: the work it did. Not kept when it failed on a damaged part.
    qint64 charged() const;
    void noteCharged(qint64 count);

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<qint64> charged_{0};
};

// The sheets in the workbook's order. Pure; throws AppError when the bytes are not a
// workbook, when no sheet can be read, or when the archive or one of its parts is damaged or
// larger than the reader accepts.
QList<XlsxSheet> parseXlsx(const QByteArray& bytes);

// What parseXlsx says when a workbook is past the limits it reads: the caller may show it.
QString xlsxTooLargeMessage();

// parseXlsx on the background pool, called off through `control` when given; what it throws
// is rethrown here.
QCoro::Task<QList<XlsxSheet>> parseXlsxInBackground(
    QByteArray bytes, std::shared_ptr<XlsxReadControl> control = nullptr);

namespace detail {

// Everything that bounds one read. The defaults are the product's; the benchmark lifts the
// row cap to compare with readers that have none.
struct XlsxLimits {
    int maxRows = 3000;
    int maxColumns = 60;
    // Inflated bytes of one part, and of all parts read together: a small archive can
    // declare, or hold, gigabytes.
    qint64 maxPartBytes = qint64(64) << 20;
    qint64 maxTotalBytes = qint64(256) << 20;
    // The styles part holds few texts, each read whole: a format code as long as a 64 MB part
    // would take the XML reader several times its size. Programs write a few megabytes at most.
    qint64 maxStylesBytes = qint64(32) << 20;
    // Texts kept for the whole workbook (stored cells, shared strings, rows and sheets) and
    // elements opened in any part, counted together: elements cost little each, but however
    // they nest, a read charges each one and ends within this.
    qint64 maxValues = 4'000'000;
    // Cell formats of the styles and sheets of the workbook: spreadsheet programs write at most
    // 64 000 formats and a few hundred sheets, and every sheet is a tab of the viewer.
    int maxCellFormats = 65'536;
    int maxSheets = 1000;
    // Characters kept of a sheet's name, an ellipsis ending a longer one: programs allow 31,
    // and a tab shows a few dozen.
    int maxSheetName = 200;
};

QList<XlsxSheet> parseXlsx(const QByteArray& bytes, const XlsxLimits& limits,
                           XlsxReadControl* control = nullptr);

// The column of a cell reference ("A1" is 0, "BH2" is 59, no letters is -1). Long letter runs
// saturate far beyond any column read instead of overflowing.
int colIndex(QStringView reference);
// Does a cell style with this number format show a date (built-in id, or custom code)? A few
// passes over the code, however its quotes and brackets fall, and no copy of it.
bool isDateFmt(int id, const std::optional<QString>& code);
// The custom code's part of that: does a style of this code show a date?
bool isDateCode(QStringView code);
// A stored number as shown: decimal comma, 12 significant digits, no grouping.
QString num(QStringView value);
// A stored serial day as dd/mm/yyyy, with " hh:mm" when it has a time of day (UTC).
QString date(QStringView value);

}  // namespace detail

}  // namespace vellutara
