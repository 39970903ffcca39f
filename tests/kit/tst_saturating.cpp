/*
 * Checks that turning a double into a qint64, and multiplying, adding or subtracting two of them,
 * stops at the nearer end of the range when the true result lies beyond it. Inside the range,
 * fractions are cut toward zero and integer results are exact; NaN, which has no nearer end, gives
 * 0. Qt Test calls a slot's _data partner first to fill the table, then runs the slot once per
 * row, where QFETCH reads the columns by name.
 */
#include "kit/saturating.h"
#include "suite_main.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vellutara::kit;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

}  // namespace

class TestSaturating : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void int64OfDouble_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("expected");
        const double twoTo63 = std::ldexp(1.0, 63);
        // A streamed value must have exactly its column's type, hence qint64(0): a plain 0 would
        // be an int.
        QTest::newRow("NaN") << std::nan("") << qint64(0);
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << kMax;
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << kMin;
        QTest::newRow("1e300") << 1e300 << kMax;
        QTest::newRow("-1e300") << -1e300 << kMin;
        // The nearest double to the largest qint64 is 2^63 itself, one beyond the range.
        QTest::newRow("9.2233720368547758e18") << 9.2233720368547758e18 << kMax;
        QTest::newRow("-9.2233720368547758e18 is the lowest qint64")
            << -9.2233720368547758e18 << kMin;
        // Doubles just below 2^63 lie 1024 apart, so this one is 2^63 - 1024, still in range: a
        // clamp that sets in too early fails here.
        QTest::newRow("the largest double below 2^63 is exact")
            << std::nextafter(twoTo63, 0.0) << qint64(9223372036854774784);
        QTest::newRow("the next double below -2^63")
            << std::nextafter(-twoTo63, -std::numeric_limits<double>::infinity()) << kMin;
        // 2^53+1 lies midway between two doubles and rounds to the even one, 2^53, before the
        // function is called.
        QTest::newRow("2^53+1 (read as 2^53)")
            << double(9007199254740993) << qint64(9007199254740992);
        QTest::newRow("-0.5 toward zero") << -0.5 << qint64(0);
        QTest::newRow("1.999 toward zero") << 1.999 << qint64(1);
        QTest::newRow("-7.9 toward zero") << -7.9 << qint64(-7);
        QTest::newRow("an epoch in milliseconds") << 1762511400000.0 << qint64(1762511400000);
    }

    void int64OfDouble() {
        QFETCH(double, value);
        QFETCH(qint64, expected);
        QCOMPARE(saturatingInt64(value), expected);
    }

    void arithmetic_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("expected");
        // The qint64 parameters let a row pass plain ints such as 1000 and still stream the
        // column's type.
        const auto row = [](const char* name, const char* operation, qint64 a, qint64 b,
                            qint64 expected) {
            QTest::newRow(name) << QString::fromLatin1(operation) << a << b << expected;
        };
        row("seconds to milliseconds", "mul", 1760090400, 1000, 1760090400000);
        row("-9e18 seconds", "mul", qint64(-9e18), 1000, kMin);
        row("9e18 seconds", "mul", qint64(9e18), 1000, kMax);
        row("two negatives", "mul", qint64(-9e18), -1000, kMax);
        // The true product is 2^63, one more than kMax. A check by division must mind this pair
        // too, as kMin / -1 itself overflows.
        row("the lowest negated", "mul", kMin, -1, kMax);
        row("the lowest times one", "mul", kMin, 1, kMin);
        row("zero times anything", "mul", 0, kMin, 0);
        row("a sum in range", "add", 40, 2, 42);
        row("past the top", "add", kMax, 1, kMax);
        row("past the bottom", "add", kMin, -1, kMin);
        row("the ends cancel", "add", kMax, kMin, -1);
        row("a difference in range", "sub", 1700000000000, 1699999999000, 1000);
        row("now less the lowest", "sub", 1700000000000, kMin, kMax);
        row("the lowest less one", "sub", kMin, 1, kMin);
        row("zero less the lowest", "sub", 0, kMin, kMax);
        // -1 + 2^63 is exactly kMax, so nothing is clamped here. Subtracting by adding a clamped
        // negation would give -1 + kMax, one too few.
        row("minus one less the lowest", "sub", -1, kMin, kMax);
    }

    void arithmetic() {
        QFETCH(QString, operation);
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, expected);
        // Any operation other than "mul" and "add" runs as a subtraction.
        if (operation == QLatin1String("mul"))
            QCOMPARE(saturatingMul(a, b), expected);
        else if (operation == QLatin1String("add"))
            QCOMPARE(saturatingAdd(a, b), expected);
        else
            QCOMPARE(saturatingSub(a, b), expected);
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestSaturating)
#include "tst_saturating.moc"
