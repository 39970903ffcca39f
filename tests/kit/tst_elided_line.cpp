/*
 * Holds elidedLine() to Qt's own elision: for the same font, text, mode and width it must return
 * the same string as QFontMetricsF and QFontMetrics do. A second test looks at lineReach()
 * directly, which must bring a text of millions of characters down to under a thousand without
 * splitting a surrogate pair.
 */
#include "kit/elided_line.h"
#include "suite_main.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTest>

using vellutara::kit::elidedLine;
using vellutara::kit::lineReach;

namespace {

// The phrase is 56 characters long; one repeat more than the division gives makes sure there is
// enough to cut from. For 1,300 that is 24 repeats, 1,344 characters, cut back to 1,300.
QString prose(qsizetype characters) {
    return QStringLiteral("Sopralluogo in cantiere, consegna dei ferri di ripresa; ")
        .repeated(characters / 56 + 1)
        .left(characters);
}

}  // namespace

class TestElidedLine : public QObject {
    Q_OBJECT

private slots:
    // Cutting the text to what a line can reach before Qt elides it must not change the line:
    // over texts long enough to be cut and short enough for Qt to elide whole in a test.
    void sameLineAsQt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qreal>("width");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8F\x97");  // a surrogate pair
        const QString long20k = prose(20'000);
        const QString pairs = emoji.repeated(6'000);
        const QString marks = QStringLiteral("a\u0301").repeated(4'000);
        // The mode travels as an int and its number ends the row name, which keeps the names apart
        // between the three modes.
        for (const int mode : {int(Qt::ElideRight), int(Qt::ElideLeft), int(Qt::ElideMiddle)}) {
            const QByteArray m = QByteArray::number(mode);
            QTest::newRow("short, " + m) << QStringLiteral("Edil Ferri S.r.l.") << mode << 300.0;
            QTest::newRow("long prose in a row, " + m) << long20k << mode << 600.0;
            QTest::newRow("long prose in a narrow box, " + m) << long20k << mode << 24.0;
            QTest::newRow("long prose, no room, " + m) << long20k << mode << 0.0;
            QTest::newRow("pairs of surrogates, " + m) << pairs << mode << 400.0;
            QTest::newRow("letters with accents that take no room, " + m) << marks << mode << 400.0;
            QTest::newRow("just past the reach, " + m) << prose(1'300) << mode << 1'200.0;
        }
    }
    void sameLineAsQt() {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(qreal, width);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(13);
        const QFontMetricsF metrics(font);
        const auto elide = Qt::TextElideMode(mode);
        QCOMPARE(elidedLine(metrics, text, elide, width), metrics.elidedText(text, elide, width));
        // The integer metrics are a separate overload and can round differently, so they are
        // compared with their own Qt result, at the width cut to an int.
        const QFontMetrics whole(font);
        QCOMPARE(elidedLine(whole, text, elide, int(width)),
                 whole.elidedText(text, elide, int(width)));
    }

    // A text of megabytes reaches Qt as a few hundred characters, cut between characters.
    void longTextReachesQtCut() {
        const QString pair = QString::fromUtf8("\xF0\x9F\x8F\x97");
        // The single x shifts the pairs to odd positions. A plain cut after 500 units would keep
        // the x, 249 whole pairs and half of the next one.
        const QString huge = QStringLiteral("x") + pair.repeated(2'000'000);
        for (const auto mode : {Qt::ElideRight, Qt::ElideLeft, Qt::ElideMiddle}) {
            const QString reach = lineReach(huge, mode, 500);
            QVERIFY2(reach.size() < 1'000, qPrintable(QString::number(reach.size())));
            // U+2026 is the ellipsis: the shortened text has to carry one in each mode.
            QVERIFY(reach.contains(QChar(0x2026)));
            // Both halves are checked: a high surrogate needs a low one after it, a low one a high
            // one before it.
            for (qsizetype i = 0; i < reach.size(); ++i) {
                if (reach.at(i).isHighSurrogate())
                    QVERIFY2(i + 1 < reach.size() && reach.at(i + 1).isLowSurrogate(),
                             qPrintable(QStringLiteral("half a character at %1").arg(i)));
                if (reach.at(i).isLowSurrogate())
                    QVERIFY2(i > 0 && reach.at(i - 1).isHighSurrogate(),
                             qPrintable(QStringLiteral("half a character at %1").arg(i)));
            }
        }
        // Eliding on the right keeps the start of the text, so the x must survive.
        QCOMPARE(lineReach(huge, Qt::ElideRight, 500).left(1), QStringLiteral("x"));
    }
};

VELLUTARA_TEST_MAIN(TestElidedLine)
#include "tst_elided_line.moc"
