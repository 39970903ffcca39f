// The never-rounded amount of the quote's totals: products and percentages kept exact, one
// rounding to cents (half away from zero) only when asked, shares of a whole, its text, and the
// ends of the range, where it stops instead of wrapping round.

#include "exact_amount_print.h"
#include "models/exact_amount.h"
#include "suite_main.h"

#include <QTest>

#include <limits>

using namespace vellutara;

namespace {

Money typed(const char* text) {
    return *Money::parse(QString::fromLatin1(text));
}

}  // namespace

class TestExactAmount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // price × quantity, optionally less a percentage: the exact text, and the cents shown.
    void productsAndPercentagesAreExact_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("percent");  // 0: none
        QTest::addColumn<QString>("exact");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("thirds") << "0.333333" << 3.0 << 0.0 << "0.999999" << 100LL;
        QTest::newRow("a half cent rounds up") << "0.33" << 1.5 << 0.0 << "0.495" << 50LL;
        QTest::newRow("below a half cent rounds down")
            << "0.004999" << 1.0 << 0.0 << "0.004999" << 0LL;
        QTest::newRow("a negative half cent rounds away from zero")
            << "0.33" << -1.5 << 0.0 << "-0.495" << -50LL;
        QTest::newRow("twelve decimals")
            << "0.123457" << 0.654321 << 0.0 << "0.080780507697" << 8LL;
        QTest::newRow("a percentage of a product")
            << "33.33" << 3.0 << 12.5 << "12.49875" << 1250LL;
        QTest::newRow("a percentage of six decimals")
            << "1" << 1.0 << 0.000001 << "0.00000001" << 0LL;
    }
    void productsAndPercentagesAreExact() {
        QFETCH(QString, price);
        QFETCH(double, quantity);
        QFETCH(double, percent);
        QFETCH(QString, exact);
        QFETCH(qint64, cents);
        ExactAmount amount = ExactAmount::product(typed(price.toLatin1().constData()), quantity);
        if (percent != 0)
            amount = amount.percent(percent);
        QCOMPARE(amount.text(), exact);
        QCOMPARE(amount.roundedToCents(), Money::fromCents(cents));
    }

    // A share of a whole, in cents or hundredths of a per cent, rounded once.
    void ratios() {
        const ExactAmount line = ExactAmount::product(typed("33.33"), 1);
        const ExactAmount whole = ExactAmount::product(typed("33.33"), 3);
        QCOMPARE(ExactAmount::ratio(line, whole, 8999), std::optional<qint64>(3000));  // 2999.67
        QCOMPARE(ExactAmount::ratio(-line, whole, 8999), std::optional<qint64>(-3000));
        QCOMPARE(ExactAmount::ratio(line, -whole, 10000), std::optional<qint64>(-3333));
        QCOMPARE(ExactAmount::ratio(line, ExactAmount(), 100), std::nullopt);
        // Far beyond any quote, with digits that share no zeros, the share is still right to
        // a unit or two, not wrapped round.
        const ExactAmount large = ExactAmount::product(typed("123456789.123457"), 987654.321987);
        const std::optional<qint64> half =
            ExactAmount::ratio(large, large + large, 1'000'000'000'000'000'000);
        QVERIFY(half && std::abs(*half - 500'000'000'000'000'000) <= 2);
    }

    // Far past any quote: the ends of the range hold, nothing wraps round.
    void stopsAtTheEndsOfTheRange() {
        const Money top = Money::fromMicros(std::numeric_limits<qint64>::max());
        const ExactAmount product = ExactAmount::product(top, 1e12);
        QVERIFY(!product.isNegative());
        QVERIFY(product + product > product - product);
        QVERIFY((-product - product).isNegative());
        QVERIFY(!product.percent(1e6).isNegative());
        QCOMPARE(product.roundedToCents(), top);
        QCOMPARE((-product).roundedToCents(),
                 Money::fromMicros(std::numeric_limits<qint64>::min()));
        QCOMPARE(ExactAmount::of(top).roundedToCents(), top.roundedToCents());
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestExactAmount)
#include "tst_exact_amount.moc"
