// The exact amount: what it reads from JSON numbers and typed text, how it rounds to cents,
// that sums and thresholds are exact where binary doubles are not, and where it stops.

#include "models/money.h"
#include "suite_main.h"

#include <QTest>

#include <limits>

using namespace vellutara;

namespace {

// Takes value() without a check, so it suits only JSON that Money::fromJson accepts; refusals are
// tested apart, in fromJsonRefusesWhatIsNotANumber.
Money money(const char* json) {
    return Money::fromJson(Json::parse(json)).value();
}

}  // namespace

// Qt Test pairs a slot with the one of the same name plus _data: the _data slot fills a table,
// then the test runs once per row. The names and types in QFETCH must match the addColumn calls,
// or the fetch fails at run time. There are no data members, so no test depends on another.
class TestMoney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A JSON number is the amount written in the answer, whatever its binary value.
    void readsTheNumberAsWritten_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        // The nearest double to 1.005 lies just below it, at 1.00499999999999989, so the text
        // shows that the written decimal is recovered.
        QTest::newRow("1.005") << QByteArray("1.005") << "1.005";
        QTest::newRow("0.1") << QByteArray("0.1") << "0.1";
        QTest::newRow("whole") << QByteArray("12") << "12";
        QTest::newRow("whole as real") << QByteArray("12.0") << "12";
        QTest::newRow("negative") << QByteArray("-1250.5") << "-1250.5";
        QTest::newRow("large") << QByteArray("1234567.89") << "1234567.89";
        QTest::newRow("exponent") << QByteArray("1.5e3") << "1500";
        // Half a millionth is a tie at the sixth decimal and goes away from zero, to one micro.
        // The next row is far under the half and becomes plain zero.
        QTest::newRow("below a millionth rounds") << QByteArray("0.0000005") << "0.000001";
        QTest::newRow("far below") << QByteArray("1e-300") << "0";
        // Zero has no sign in an amount, so the minus must not reach the text.
        QTest::newRow("minus zero") << QByteArray("-0.0") << "0";
        QTest::newRow("noise past six decimals") << QByteArray("0.30000000000000004") << "0.3";
    }
    void readsTheNumberAsWritten() {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QCOMPARE(money(json.constData()).text(), text);
    }

    void fromJsonRefusesWhatIsNotANumber() {
        // The quoted "1.5" is refused although its content reads as a number: fromJson takes JSON
        // numbers only, and text goes through Money::parse. The JSON also serves as the failure
        // message, to tell which item of the loop failed.
        for (const char* json : {R"("1.5")", "null", "true", "[1]", "{}"})
            QVERIFY2(!Money::fromJson(Json::parse(json)), json);
    }

    void parsesTextWithADecimalPoint_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");  // "none" when nothing is read
        QTest::newRow("plain") << "123.45"
                               << "123.45";
        QTest::newRow("blanks and sign") << "  -0.5 "
                                         << "-0.5";
        QTest::newRow("plus") << "+7"
                              << "7";
        QTest::newRow("leading point") << ".5"
                                       << "0.5";
        QTest::newRow("trailing point") << "5."
                                        << "5";
        QTest::newRow("exponent") << "1e3"
                                  << "1000";
        // This is the largest qint64, 9223372036854775807, counted in millionths. A double cannot
        // hold all these digits, so the row fails if parse goes through one.
        QTest::newRow("largest") << "9223372036854.775807"
                                 << "9223372036854.775807";
        // In millionths this is 9.3e18, above the qint64 maximum of about 9.22e18. Typed text out
        // of range is refused, while a JSON number out of range stops at the end of the range, as
        // stopsAtTheEndsOfTheRange shows.
        QTest::newRow("beyond the range") << "9300000000000"
                                          << "none";
        QTest::newRow("huge exponent") << "1e400"
                                       << "none";
        // The whole text must read as a number. Accepting the part before the comma would turn
        // 1.234,56 into 1.234, an amount about a thousand times too small.
        QTest::newRow("Italian marks") << "1.234,56"
                                       << "none";
        QTest::newRow("comma") << "12,5"
                               << "none";
        QTest::newRow("word") << "abc"
                              << "none";
        // Empty text gives no amount, which differs from an amount of zero.
        QTest::newRow("empty") << ""
                               << "none";
        QTest::newRow("bare exponent") << "1e"
                                       << "none";
    }
    void parsesTextWithADecimalPoint() {
        QFETCH(QString, input);
        QFETCH(QString, text);
        const std::optional<Money> read = Money::parse(input);
        // Both outcomes are turned into text, so one comparison covers a wrong amount, an
        // unexpected refusal and an unexpected success.
        QCOMPARE(read ? read->text() : QStringLiteral("none"), text);
    }

    // Half away from zero on the decimal value, where doubles fall just below the half.
    void roundsHalfAwayFromZeroToCents_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("1.005") << QByteArray("1.005") << qint64(101);
        QTest::newRow("1.004") << QByteArray("1.004") << qint64(100);
        QTest::newRow("-1.005") << QByteArray("-1.005") << qint64(-101);
        // 0.125 is exact in binary, so this is a true tie: 12.5 cents goes to 13, where rounding
        // half to even would give 12.
        QTest::newRow("0.125") << QByteArray("0.125") << qint64(13);
        QTest::newRow("0.145") << QByteArray("0.145") << qint64(15);
        QTest::newRow("1.115") << QByteArray("1.115") << qint64(112);
        QTest::newRow("2.675") << QByteArray("2.675") << qint64(268);
        // -0.4 cents is nearer to zero than to -1, so the sign alone does not push an amount to a
        // full cent.
        QTest::newRow("-0.004") << QByteArray("-0.004") << qint64(0);
    }
    void roundsHalfAwayFromZeroToCents() {
        QFETCH(QByteArray, json);
        QFETCH(qint64, cents);
        const Money amount = money(json.constData());
        QCOMPARE(amount.cents(), cents);
        // The cent count and the rounded amount are two ways out of the same rounding and must
        // agree.
        QCOMPARE(amount.roundedToCents(), Money::fromCents(cents));
    }

    void sumsAreExact() {
        const Money sum = Money::fromDouble(0.1) + Money::fromDouble(0.2);
        QVERIFY(0.1 + 0.2 != 0.3);  // what a double sum would have shown
        QCOMPARE(sum, Money::fromDouble(0.3));
        QCOMPARE(sum.cents(), qint64(30));
        QCOMPARE(sum.toDouble(), 0.3);

        // A thousand additions of one cent must give exactly 10.00, with no drift. Taking away
        // 10.005 then leaves -0.005, which is half a cent and rounds away from zero to -1 cent.
        Money total;
        for (int i = 0; i < 1000; ++i) total += Money::fromDouble(0.01);
        QCOMPARE(total, Money::fromCents(1000));
        total -= Money::fromDouble(10.005);
        QCOMPARE(total.text(), QStringLiteral("-0.005"));
        QCOMPARE(total.cents(), qint64(-1));
    }

    // The stamp-duty threshold: over 77.47 €, compared exactly on both sides.
    void thresholdComparesExactly_data() {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("over");
        // The comparison is strict: 77.47 itself is not over. Rows that test a single amount use
        // 0.0 as the second addend.
        QTest::newRow("exactly the threshold") << 77.47 << 0.0 << false;
        QTest::newRow("a cent over") << 77.48 << 0.0 << true;
        QTest::newRow("a cent under") << 77.46 << 0.0 << false;
        // As doubles, 0.04 + 77.43 is 77.47000000000001: over the threshold by mistake.
        QTest::newRow("a sum that lands on it") << 0.04 << 77.43 << false;
        QTest::newRow("a sum a cent over") << 0.05 << 77.43 << true;
    }
    void thresholdComparesExactly() {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, over);
        const Money soglia = Money::fromCents(7747);
        const Money total = Money::fromDouble(a) + Money::fromDouble(b);
        QCOMPARE(total > soglia, over);
        // Checks the opposite operator too, so that > and <= cannot both hold, or both fail, at
        // the threshold.
        QCOMPARE(total <= soglia, !over);
    }

    void productsRoundOnceToCents_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("factor");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("0.125 × 1") << 0.125 << 1.0 << qint64(13);
        QTest::newRow("1.005 × 1") << 1.005 << 1.0 << qint64(101);
        QTest::newRow("-0.125 × 1") << -0.125 << 1.0 << qint64(-13);
        // 38.5 × 6.5 is 250.25, already whole cents, so rounding must leave it alone.
        QTest::newRow("38.5 × 6.5 hours") << 38.5 << 6.5 << qint64(25025);
        QTest::newRow("0.45 × 215 km") << 0.45 << 215.0 << qint64(9675);
        // 430.449999 rounds to 430.45; rounding the price first would give 430.44.
        QTest::newRow("143.483333 × 3") << 143.483333 << 3.0 << qint64(43045);
        // 1.3375 is 133.75 cents, which rounds up to 134.
        QTest::newRow("2.675 × 0.5: exactly 1.3375") << 2.675 << 0.5 << qint64(134);
        QTest::newRow("quantity 0") << 12.5 << 0.0 << qint64(0);
    }
    void productsRoundOnceToCents() {
        QFETCH(double, price);
        QFETCH(double, factor);
        QFETCH(qint64, cents);
        // times() returns an amount already rounded to cents, so it can be compared directly with
        // fromCents. The rounding comes after the multiplication, on the full price.
        QCOMPARE(Money::fromDouble(price).times(factor), Money::fromCents(cents));
    }

    void percentRoundsOnceToCents_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("cents");
        // The rate is in percent, not a fraction: 22 on 100.00 gives 22.00.
        QTest::newRow("VAT 22 on 100") << 100.0 << 22.0 << qint64(2200);
        // 0.055 as a double is below the half and would round to 0.05.
        QTest::newRow("VAT 22 on 0.25") << 0.25 << 22.0 << qint64(6);
        // 22% of 1234.56 is 271.6032, which rounds down to 271.60.
        QTest::newRow("VAT 22 on 1234.56") << 1234.56 << 22.0 << qint64(27160);
        // 10% of -1250.05 is -125.005, a tie that goes away from zero to -125.01, so a credit
        // mirrors the same positive amount.
        QTest::newRow("VAT 10 on a credit note") << -1250.05 << 10.0 << qint64(-12501);
        QTest::newRow("VAT 4 on 0.01") << 0.01 << 4.0 << qint64(0);
    }
    void percentRoundsOnceToCents() {
        QFETCH(double, amount);
        QFETCH(double, rate);
        QFETCH(qint64, cents);
        QCOMPARE(Money::fromDouble(amount).percent(rate), Money::fromCents(cents));
    }

    void writesJsonAndText() {
        // A whole amount is written without a decimal part, so 12.00 becomes 12 and not 12.0.
        QCOMPARE(Money::fromCents(1200).toJson().dump(), std::string("12"));
        QCOMPARE(Money::fromDouble(0.3).toJson().dump(), std::string("0.3"));
        QCOMPARE(Money::fromDouble(-1250.05).toJson().dump(), std::string("-1250.05"));
        QCOMPARE(Money::fromDouble(1234567.89).text(), QStringLiteral("1234567.89"));
        QCOMPARE(Money().text(), QStringLiteral("0"));
        // One micro is the smallest step, and it is written in plain decimals, not with an
        // exponent.
        QCOMPARE(Money::fromMicros(-1).text(), QStringLiteral("-0.000001"));
    }

    // Far past any invoice: the ends of the range hold, nothing wraps around.
    void stopsAtTheEndsOfTheRange() {
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        QCOMPARE(Money::fromDouble(1e300).micros(), kMax);
        QCOMPARE(Money::fromDouble(-1e300).micros(), kMin);
        // NaN has no nearest end to stop at, so it becomes zero.
        QCOMPARE(Money::fromDouble(std::numeric_limits<double>::quiet_NaN()), Money());
        // 1e20 does not fit a 64-bit integer even before it is scaled to millionths, and it still
        // stops at the maximum.
        QCOMPARE(money("100000000000000000000").micros(), kMax);
        QCOMPARE(money("-100000000000000000000").micros(), kMin);
        const Money top = Money::fromMicros(kMax);
        QCOMPARE((top + Money::fromCents(1)).micros(), kMax);
        // -top is kMin + 1, because the negative side reaches one step further. Taking away two
        // cents, 20000 micros, would go past kMin, so the result stops there.
        QCOMPARE((-top - Money::fromCents(2)).micros(), kMin);
        // kMin has no positive counterpart in qint64, and negating it directly would overflow. The
        // result is the nearest value that fits, kMax.
        QCOMPARE((-Money::fromMicros(kMin)).micros(), kMax);
        QCOMPARE(top.times(1000.0).micros(), kMax);
        QVERIFY(top.toDouble() > 9.2e12);
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
