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

#include <optional>

namespace vellutara {

// The sheets in the workbook's order. Pure; throws AppError when the bytes are not a
// workbook, when no sheet can be read, or when the archive or one of its parts is damaged or
// larger than the reader accepts.
QList<XlsxSheet> parseXlsx(const QByteArray& bytes);

// parseXlsx on the background pool; what it throws is rethrown here.
QCoro::Task<QList<XlsxSheet>> parseXlsxInBackground(QByteArray bytes);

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
    // Texts kept for the whole workbook: stored cells, shared strings, rows and sheets.
    qint64 maxValues = 4'000'000;
};

QList<XlsxSheet> parseXlsx(const QByteArray& bytes, const XlsxLimits& limits);

// The column of a cell reference ("A1" is 0, "BH2" is 59, no letters is -1). Long letter runs
// saturate far beyond any column read instead of overflowing.
int colIndex(QStringView reference);
// Does a cell style with this number format show a date (built-in id, or custom code)?
bool isDateFmt(int id, const std::optional<QString>& code);
// A stored number as shown: decimal comma, 12 significant digits, no grouping.
QString num(QStringView value);
// A stored serial day as dd/mm/yyyy, with " hh:mm" when it has a time of day (UTC).
QString date(QStringView value);

}  // namespace detail

}  // namespace vellutara
