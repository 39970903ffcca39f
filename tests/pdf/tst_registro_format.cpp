// The register's hours and whole-euro texts, and the Italian public holidays checked against a
// table written out by hand (Easter from published calendars, not from the algorithm).

#include "screens/registro_lavori/registro_format.h"
#include "suite_main.h"

#include <QDate>
#include <QSet>
#include <QTest>
#include <QTimeZone>

using namespace vellutara;

namespace {

// Easter Sunday, 2024 to 2030 and 2038 (when it falls on 25 April).
const QMap<int, QDate> kEaster{{2024, QDate(2024, 3, 31)}, {2025, QDate(2025, 4, 20)},
                               {2026, QDate(2026, 4, 5)},  {2027, QDate(2027, 3, 28)},
                               {2028, QDate(2028, 4, 16)}, {2029, QDate(2029, 4, 1)},
                               {2030, QDate(2030, 4, 21)}, {2038, QDate(2038, 4, 25)}};

// The days expected for one year. The year must be a key of kEaster: for a missing one QMap
// returns an invalid date, and both Easter days would be lost.
QSet<QDate> holidaysOf(int year) {
    QSet<QDate> days{QDate(year, 1, 1),  QDate(year, 1, 6),  QDate(year, 4, 25),
                     QDate(year, 5, 1),  QDate(year, 6, 2),  QDate(year, 8, 15),
                     QDate(year, 11, 1), QDate(year, 12, 8), QDate(year, 12, 25),
                     QDate(year, 12, 26)};
    days.insert(kEaster[year]);
    days.insert(kEaster[year].addDays(1));
    // 4 October counts from 2026 on, so the years tested lie on both sides of the change.
    if (year >= 2026)
        days.insert(QDate(year, 10, 4));
    return days;
}

}  // namespace

// Compares the holiday check with the table day by day, then tries single texts at its edges, and
// checks the date, hour and euro texts against fixed results.
class TestRegistroFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks both directions, so a holiday missed and an ordinary day wrongly marked both fail,
    // with the date in the message.
    void everyDayOfSevenYears() {
        for (int year = 2024; year <= 2030; ++year) {
            const QSet<QDate> expected = holidaysOf(year);
            // addDays crosses months and the leap days of 2024 and 2028 by itself, and the loop
            // ends when it reaches the next 1 January.
            for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
                const QString iso = day.toString(Qt::ISODate);
                QVERIFY2(isItalianHoliday(iso) == expected.contains(day), qPrintable(iso));
            }
        }
    }

    void holidayTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("holiday");
        QTest::newRow("Easter Sunday 2038 on 25 April") << "2038-04-25" << true;
        // Easter Sunday falls on a fixed holiday that year, and the Monday after it must still
        // count.
        QTest::newRow("Easter Monday 2038") << "2038-04-26" << true;
        QTest::newRow("San Francesco before the law") << "2025-10-04" << false;
        QTest::newRow("San Francesco 2026") << "2026-10-04" << true;
        QTest::newRow("Christmas Eve") << "2025-12-24" << false;
        QTest::newRow("Saint Stephen, far future") << "2125-12-26" << true;
        // This and the following rows are not dates written exactly as yyyy-MM-dd, and such texts
        // count as no holiday even when they point to one.
        QTest::newRow("with a time") << "2025-04-25T10:00" << false;
        QTest::newRow("no leading zeros") << "2025-4-25" << false;
        QTest::newRow("slashes") << "2025/04/25" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("short") << "202" << false;
        QTest::newRow("not a year") << "abcd-01-01" << false;
        // 1 January would be a holiday, but the calendar QDate uses has no year 0.
        QTest::newRow("year 0") << "0000-01-01" << false;
    }
    void holidayTexts() {
        QFETCH(QString, text);
        QFETCH(bool, holiday);
        QCOMPARE(isItalianHoliday(text), holiday);
    }

    void iso() {
        // Its own calendar date, whatever the zone: late evening in UTC, and early morning in
        // a zone ahead of it, keep their day.
        QCOMPARE(_iso(QDateTime(QDate(2025, 4, 20), QTime(23, 30), Qt::UTC)),
                 QStringLiteral("2025-04-20"));
        // Half past midnight at 14 hours ahead is 10:30 of 20 April in UTC, so a conversion to UTC
        // would give the day before.
        QCOMPARE(_iso(QDateTime(QDate(2025, 4, 21), QTime(0, 30), QTimeZone(14 * 3600))),
                 QStringLiteral("2025-04-21"));
    }

    void oreFmt_data() {
        QTest::addColumn<double>("hours");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0h";
        QTest::newRow("whole") << 8.0 << "8h";
        QTest::newRow("half") << 7.5 << "7,5h";
        // At most one decimal, with halves rounded up: 0.25 becomes 0,3. A zero decimal is left
        // out, as in "8h".
        QTest::newRow("quarter: one decimal") << 0.25 << "0,3h";
        // Hours get the thousands dot from five digits on, while euro0 below already sets it at
        // four.
        QTest::newRow("four digits without a dot") << 1234.0 << "1234h";
        QTest::newRow("five digits with a dot") << 12345.5 << "12.345,5h";
    }
    void oreFmt() {
        QFETCH(double, hours);
        QFETCH(QString, text);
        // The namespace is needed because the test function of the same name hides the helper.
        QCOMPARE(vellutara::oreFmt(hours), text);
    }

    void euro0_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0 €";
        QTest::newRow("thousands") << 1234.0 << "1.234 €";
        // Cents are rounded to the nearest euro, not cut off.
        QTest::newRow("rounded") << 1234.6 << "1.235 €";
        QTest::newRow("millions") << 1234567.0 << "1.234.567 €";
        QTest::newRow("negative") << -250.0 << "-250 €";
    }
    void euro0() {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(vellutara::euro0(amount), text);
    }
};

VELLUTARA_TEST_MAIN(TestRegistroFormat)
#include "tst_registro_format.moc"
