#pragma once

// Numbers of the work register, the quotes, the drives and the mail in the Italian style, and
// the Italian public holidays of the register's calendar.

#include <QDateTime>
#include <QString>

namespace vellutara {

// Decimal comma and thousands dots, with between `minFrac` and `maxFrac` decimals (trailing
// zeros beyond `minFrac` dropped); a whole part of exactly four digits has no thousands dot
// (1234,5 but 12.345).
QString itNum(double value, int maxFrac = 2, int minFrac = 0);

// Hours with at most one decimal and "h": 7,5h, 8h, 1234h.
QString oreFmt(double hours);

// Whole euros in the Italian style, the symbol after an ordinary space: 1.234 €.
QString euro0(double amount);

// Whether an ISO date ("2025-04-25", exactly) is an Italian public holiday.
bool isItalianHoliday(const QString& isoDate);

// The value's own calendar date as an ISO date, without moving it to another time zone.
QString _iso(const QDateTime& value);

}  // namespace vellutara
