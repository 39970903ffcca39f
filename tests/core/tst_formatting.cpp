/*
 * Pins down the Italian texts for dates, elapsed time, counts and amounts, and the reading of
 * typed decimals. The expected strings record the rules at their edges: where a unit changes, how
 * halves round, when thousands are grouped and what stands in for a missing or impossible value.
 * Reference times are passed in where the function allows it, so those results do not depend on
 * the day of the run.
 */
#include "core/formatting.h"
#include "screens/registro_lavori/registro_format.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;

class TestFormatting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dates() {
        QCOMPARE(dataIt(QStringLiteral("2026-03-05")), QStringLiteral("05/03/2026"));
        QCOMPARE(dataIt(QStringLiteral("2026-03-05T22:10:00Z")), QStringLiteral("05/03/2026"));
        // Text that is long enough but not in the dashed form comes back unchanged, whereas the
        // shorter "2026-3-5" below gives a dash, like a missing date.
        QCOMPARE(dataIt(QStringLiteral("2026/03/05")), QStringLiteral("2026/03/05"));
        QCOMPARE(dataIt(QStringLiteral("abcd-efghij")), QStringLiteral("abcd-efghij"));
        QCOMPARE(dataIt(QStringLiteral("2026-3-5")), QStringLiteral("—"));
        // These have the right shape but name no day in the calendar. 2025 is not a leap year,
        // while the same day in 2024 is accepted below.
        for (const char* impossible :
             {"2026-02-30", "0000-00-00", "2026-13-45T99:99:99", "2025-02-29"})
            QCOMPARE(dataIt(QString::fromLatin1(impossible)), QStringLiteral("data non valida"));
        QCOMPARE(dataIt(QStringLiteral("2024-02-29")), QStringLiteral("29/02/2024"));
        QCOMPARE(dataIt(std::nullopt), QStringLiteral("—"));
        QCOMPARE(dateTimeIt(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
                 QStringLiteral("02/01/2026, 03:04:05"));
        QCOMPARE(dateTimeIt(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 9))),
                 QStringLiteral("31/12/2026, 23:59:09"));
        QCOMPARE(isoToday(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    void ago_data() {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // The values streamed into a row must have exactly the column's type, so these are qint64
        // and the bare numbers are converted.
        const qint64 minute = 60, hour = 3600, day = 86400;
        QTest::newRow("future") << qint64(-100) << "meno di un minuto fa";
        QTest::newRow("44 s") << qint64(44) << "meno di un minuto fa";
        QTest::newRow("45 s") << qint64(45) << "1 minuto fa";
        QTest::newRow("89 s") << qint64(89) << "1 minuto fa";
        // 90 seconds are 1.5 minutes and round up to 2. The same rule makes 36 hours 2 days.
        QTest::newRow("90 s rounds to 2") << qint64(90) << "2 minuti fa";
        QTest::newRow("44 min") << 44 * minute << "44 minuti fa";
        QTest::newRow("45 min") << 45 * minute << "circa 1 ora fa";
        QTest::newRow("90 min") << 90 * minute << "circa 2 ore fa";
        QTest::newRow("23 h 29 min") << 23 * hour + 29 * minute << "circa 23 ore fa";
        QTest::newRow("23 h 30 min") << 23 * hour + 30 * minute << "1 giorno fa";
        QTest::newRow("36 h") << 36 * hour << "2 giorni fa";
        QTest::newRow("29 days") << 29 * day << "29 giorni fa";
        QTest::newRow("30 days") << 30 * day << "circa 1 mese fa";
        // Months count as 30 days: 45 days are 1.5 and round to 2, and the 730 below are 24.3 and
        // give 24. There is no step up to years.
        QTest::newRow("45 days") << 45 * day << "2 mesi fa";
        QTest::newRow("two years") << 730 * day << "24 mesi fa";
    }

    void ago() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
        // The row "future" holds -100, which puts the moment 100 seconds after now. It reads as
        // less than a minute and not as a negative time.
        QCOMPARE(agoIt(now.addSecs(-secondsAgo), now), expected);
    }

    // One takes the singular, every other count (nought and negatives too) the plural; the
    // number goes where "%1" stands and a second marker is left for the caller.
    void counts_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0 clienti totali.";
        QTest::newRow("1") << qint64(1) << "1 cliente totale.";
        QTest::newRow("2") << qint64(2) << "2 clienti totali.";
        QTest::newRow("-1") << qint64(-1) << "-1 clienti totali.";
        QTest::newRow("11") << qint64(11) << "11 clienti totali.";
        QTest::newRow("large") << qint64(1234567) << "1234567 clienti totali.";
    }
    void counts() {
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(countPhrase(count, QStringLiteral("%1 cliente totale."),
                             QStringLiteral("%1 clienti totali.")),
                 expected);
        // The singular has no "%1", and arg fills the lowest marker present, so the text goes to
        // "%2". In the plural the count has already replaced "%1", which leaves "%2" for arg
        // again.
        QCOMPARE(countPhrase(1, QStringLiteral("la notifica \"%2\""),
                             QStringLiteral("tutte le %1 notifiche \"%2\""))
                     .arg(QStringLiteral("Errori")),
                 QStringLiteral("la notifica \"Errori\""));
        QCOMPARE(countPhrase(3, QStringLiteral("la notifica \"%2\""),
                             QStringLiteral("tutte le %1 notifiche \"%2\""))
                     .arg(QStringLiteral("Errori")),
                 QStringLiteral("tutte le 3 notifiche \"Errori\""));
    }

    void amounts() {
        QCOMPARE(eur(std::nullopt), QStringLiteral("—"));
        QCOMPARE(eur(0), QStringLiteral("0,00 €"));
        QCOMPARE(eur(1234.05), QStringLiteral("1.234,05 €"));
        QCOMPARE(eur(-1234.5), QStringLiteral("-1.234,50 €"));
        // The double nearest to 1.005 lies slightly below it, so rounding the binary value would
        // give 1,00. The amount is rounded as it is written in decimal; 2.675 below is the same
        // case.
        QCOMPARE(eur(1.005), QStringLiteral("1,01 €"));
        QCOMPARE(eur(1234567.891), QStringLiteral("1.234.567,89 €"));
        // An amount that rounds to zero loses its minus sign.
        QCOMPARE(eur(-0.001), QStringLiteral("0,00 €"));
        QCOMPARE(eur(999.995), QStringLiteral("1.000,00 €"));
        QCOMPARE(eur(-1e12), QStringLiteral("-1.000.000.000.000,00 €"));
        // From 1e16 in either direction a fixed text replaces the figure, while -1e12 above is
        // still written out.
        for (const double impossible : {1e16, -1e16, 1.23e29, 1e308})
            QCOMPARE(eur(impossible), QStringLiteral("importo non valido"));
        QCOMPARE(num2(1234.5), QStringLiteral("1.234,50"));
        QCOMPARE(num2(2.675), QStringLiteral("2,68"));
        QCOMPARE(num2(0), QStringLiteral("0,00"));
    }

    // Unlike eur, this groups thousands from five digits on: 1234,5 stays plain and 12.345 gets
    // its dot.
    void itNum_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("maxFrac");
        QTest::addColumn<int>("minFrac");
        QTest::addColumn<QString>("expected");
        QTest::newRow("four digits") << 1234.5 << 2 << 0 << "1234,5";
        QTest::newRow("negative four digits") << -1234.0 << 2 << 0 << "-1234";
        QTest::newRow("five digits") << 12345.0 << 2 << 0 << "12.345";
        QTest::newRow("seven digits") << 1234567.0 << 2 << 0 << "1.234.567";
        QTest::newRow("negative five digits") << -12345.25 << 2 << 0 << "-12.345,25";
        QTest::newRow("min two") << 2.0 << 2 << 2 << "2,00";
        QTest::newRow("trailing zeros dropped") << 1.999 << 2 << 0 << "2";
        // Grouping is decided after rounding: 999.999 becomes 1000 with four digits and no dot,
        // and 9999.995 becomes 10.000 with five.
        QTest::newRow("rounds up to four digits") << 999.999 << 2 << 0 << "1000";
        QTest::newRow("rounds up to five digits") << 9999.995 << 2 << 0 << "10.000";
        // 2.5 and the 0.125 below are exact in binary, so they are true halves. Both go away from
        // zero, where rounding to even would give 2 and 0,12.
        QTest::newRow("no decimals") << 2.5 << 0 << 0 << "3";
        QTest::newRow("fraction only") << 0.5 << 2 << 0 << "0,5";
        QTest::newRow("half cent") << 0.125 << 2 << 0 << "0,13";
    }

    void itNum() {
        QFETCH(double, value);
        QFETCH(int, maxFrac);
        QFETCH(int, minFrac);
        QFETCH(QString, expected);
        // Qualified because the test method of the same name hides the function inside this class.
        QCOMPARE(vellutara::itNum(value, maxFrac, minFrac), expected);
    }

    void parsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");  // NaN: nothing
        // The column holds plain doubles, so NaN marks the rows where no value may come back.
        const double none = qQNaN();
        QTest::newRow("comma") << "1,5" << 1.5;
        QTest::newRow("dot") << "1.5" << 1.5;
        // With both marks present, the last one is the decimal separator and the other is dropped
        // as grouping. One mark repeated, as in the rows below, is refused instead of guessed at.
        QTest::newRow("italian grouping") << "1.234,56" << 1234.56;
        QTest::newRow("english grouping") << "1,234.56" << 1234.56;
        QTest::newRow("two commas") << "1,234,567" << none;
        QTest::newRow("two dots") << "1.234.567" << none;
        QTest::newRow("blank") << "   " << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("negative") << " -3,5 " << -3.5;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("nan") << "nan" << none;
        QTest::newRow("inf") << "inf" << none;
        QTest::newRow("letters") << "12a" << none;
    }

    void parsing() {
        QFETCH(QString, text);
        QFETCH(double, expected);
        const std::optional<double> parsed = parseDecimal(text);
        // NaN is unequal even to itself, so the marker has to be recognised with qIsNaN before any
        // comparison.
        if (qIsNaN(expected)) {
            QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
        } else {
            QVERIFY(parsed);
            QCOMPARE(*parsed, expected);
        }
    }
};

VELLUTARA_TEST_MAIN(TestFormatting)
#include "tst_formatting.moc"
