#include "screens/registro_lavori/registro_format.h"

#include "kit/number_text.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace vellutara {

namespace {

// Month and day of the holidays that fall on the same date every year.
const QStringList kFixedHolidays{QStringLiteral("01-01"), QStringLiteral("01-06"),
                                 QStringLiteral("04-25"), QStringLiteral("05-01"),
                                 QStringLiteral("06-02"), QStringLiteral("08-15"),
                                 QStringLiteral("11-01"), QStringLiteral("12-08"),
                                 QStringLiteral("12-25"), QStringLiteral("12-26")};

// San Francesco d'Assisi is a national holiday again from this year on (law of 2025).
constexpr int kSanFrancescoFrom = 2026;

// Easter Sunday by the anonymous Gregorian algorithm (Meeus, Jones and Butcher).
QDate _easterSunday(int year) {
    const int a = year % 19;
    const int b = year / 100;
    const int r = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = r / 4;
    const int k = r % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int n = h + l - 7 * m + 114;
    return QDate(year, n / 31, n % 31 + 1);
}

QSet<QString> _holidaysOf(int year) {
    QSet<QString> days;
    const QString prefix = QString::number(year) + QLatin1Char('-');
    for (const QString& monthDay : kFixedHolidays) days.insert(prefix + monthDay);
    if (year >= kSanFrancescoFrom)
        days.insert(prefix + QStringLiteral("10-04"));
    const QDateTime easter(_easterSunday(year), QTime(0, 0), Qt::UTC);
    days.insert(_iso(easter));
    days.insert(_iso(easter.addSecs(86400)));
    return days;
}

}  // namespace

QString itNum(double value, int maxFrac, int minFrac) {
    if (!std::isfinite(value))
        return QStringLiteral("—");
    return italianDigits(decimalParts(value, maxFrac, minFrac), /*groupFourDigits=*/false);
}

QString oreFmt(double hours) {
    return itNum(hours, 1) + QLatin1Char('h');
}

QString euro0(double amount) {
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    QString text = italian.toCurrencyString(amount, QStringLiteral("€"), 0);
    return text.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
}

QString _iso(const QDateTime& value) {
    return value.toString(Qt::ISODate).left(10);
}

bool isItalianHoliday(const QString& isoDate) {
    // Asked for every day cell at every redraw of the calendar: each year's set is built once.
    static QHash<int, QSet<QString>> table;
    bool number = false;
    const int year = isoDate.size() >= 4 ? isoDate.left(4).toInt(&number) : 0;
    if (!number || year == 0)
        return false;
    auto found = table.constFind(year);
    if (found == table.constEnd())
        found = table.insert(year, _holidaysOf(year));
    return found->contains(isoDate);
}

}  // namespace vellutara
