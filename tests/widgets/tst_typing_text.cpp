// The typed line on the manual animation clock: the pause before each character, the order of
// the reveal, the cursor going or staying at the end, restarting, and a line that never moves.

#include "controls/typing_text.h"
#include "core/app_fonts.h"
#include "kit/animation_driver.h"
#include "manual_clock.h"
#include "suite_main.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::advanceClock;

namespace {

// The leftmost column holding a dark pixel, or -1.
int leftmostInk(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128)
                return x;
        }
    }
    return -1;
}

class TestTypingText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerBundledFonts(); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void delayBeforeEachCharacter_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("expected");
        // A per-character delay of 26 and a jitter of 9 for the ordinary ones.
        QTest::newRow("comma") << "," << 246;
        QTest::newRow("full stop") << "." << 246;
        QTest::newRow("question mark") << "?" << 246;
        QTest::newRow("exclamation mark") << "!" << 246;
        QTest::newRow("blank") << " " << 36;
        QTest::newRow("letter") << "a" << 35;
        QTest::newRow("ellipsis is ordinary") << "…" << 35;
        QTest::newRow("semicolon is ordinary") << ";" << 35;
        QTest::newRow("accented letter") << "à" << 35;
    }

    void delayBeforeEachCharacter() {
        QFETCH(QString, character);
        QFETCH(int, expected);
        QCOMPARE(TypingText::delayBefore(character, 26, 9), expected);
    }

    // "Sì, ok." after a start delay of 100 ms, 26 ms a character and a jitter of 7 ms:
    // S 133, ì 166, "," 412, " " 448, o 481, k 514, "." 760.
    void revealsInOrderOnSchedule() {
        QList<int> bounds;
        int done = 0;
        TypingText line({.text = QStringLiteral("Sì, ok."),
                         .startDelayMs = 100,
                         .charDelayMs = 26,
                         .onDone = [&done] {
                             ++done;
                         }});
        line.setRandomSource([&bounds](int bound) {
            bounds << bound;
            return 7;
        });

        advanceClock(99);
        QCOMPARE(line.revealed(), 0);
        QVERIFY(!line.cursorVisible());
        advanceClock(1);
        QVERIFY(line.cursorVisible());
        QCOMPARE(line.revealed(), 0);

        const QList<int> deadlines{133, 166, 412, 448, 481, 514, 760};
        qint64 at = 100;
        for (int i = 0; i < deadlines.size(); ++i) {
            advanceClock(deadlines[i] - 1 - at);
            QCOMPARE(line.revealed(), i);
            QCOMPARE(done, 0);
            advanceClock(1);
            at = deadlines[i];
            QCOMPARE(line.revealed(), i + 1);
            QCOMPARE(line.revealedText(), QStringLiteral("Sì, ok.").left(i + 1));
        }
        QCOMPARE(done, 1);
        QVERIFY(line.isFinished());
        QVERIFY(!line.cursorVisible());
        // Only the four ordinary characters drew a pause, each from 0 to 27.
        QCOMPARE(bounds, QList<int>({28, 28, 28, 28}));
        advanceClock(2000);
        QCOMPARE(done, 1);
    }

    void characterIsWhatTheReaderSees() {
        TypingText line({.text = QStringLiteral("Caffe\u0301!"), .charDelayMs = 10});
        line.setRandomSource([](int) { return 0; });
        QCOMPARE(line.length(), 6);
        // C a f f é: five characters of 10 ms, the accent arriving with its letter.
        advanceClock(50);
        QCOMPARE(line.revealedText(), QStringLiteral("Caffe\u0301"));
        advanceClock(229);
        QCOMPARE(line.revealed(), 5);
        advanceClock(1);
        QVERIFY(line.isFinished());
    }

    void cursorGoesOrStays_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("earlier phrase: cursor goes") << false;
        QTest::newRow("last phrase: cursor keeps blinking") << true;
    }

    void cursorGoesOrStays() {
        QFETCH(bool, keep);
        TypingText line({.text = QStringLiteral("ok"), .charDelayMs = 20, .keepCursor = keep});
        line.setRandomSource([](int) { return 0; });
        advanceClock(40);
        QVERIFY(line.isFinished());
        QCOMPARE(line.cursorVisible(), keep);
        QList<double> opacities;
        for (int i = 0; i < 20; ++i) {
            advanceClock(100);
            opacities << line.cursorOpacity();
        }
        QCOMPARE(line.cursorVisible(), keep);
        const auto [low, high] = std::minmax_element(opacities.begin(), opacities.end());
        if (keep) {
            // It swings between faint and strong, over 900 ms each way.
            QVERIFY(*low >= TypingText::kCursorMinOpacity - 1e-9);
            QVERIFY(*high <= TypingText::kCursorMaxOpacity + 1e-9);
            QVERIFY(*high - *low > 0.5);
        } else {
            QCOMPARE(*low, *high);
        }
    }

    void restartTypesTheNewTextOnly() {
        int firstDone = 0;
        int secondDone = 0;
        TypingText line(
            {.text = QStringLiteral("prima frase"), .charDelayMs = 20, .onDone = [&firstDone] {
                 ++firstDone;
             }});
        line.setRandomSource([](int) { return 0; });
        advanceClock(60);
        QCOMPARE(line.revealedText(), QStringLiteral("pri"));
        line.restart({.text = QStringLiteral("due"), .charDelayMs = 20, .onDone = [&secondDone] {
                          ++secondDone;
                      }});
        QCOMPARE(line.revealed(), 0);
        QCOMPARE(line.accessibleName(), QStringLiteral("due"));
        advanceClock(40);
        QCOMPARE(line.revealedText(), QStringLiteral("du"));
        advanceClock(1000);
        QCOMPARE(secondDone, 1);
        QCOMPARE(firstDone, 0);
    }

    void endActionMayRestart() {
        int ends = 0;
        TypingText line({});
        line.setRandomSource([](int) { return 0; });
        const std::function<void()> again = [&] {
            if (++ends < 3)
                line.restart({.text = QStringLiteral("ab"), .charDelayMs = 10, .onDone = again});
        };
        line.restart({.text = QStringLiteral("ab"), .charDelayMs = 10, .onDone = again});
        advanceClock(20);
        QCOMPARE(ends, 1);
        QCOMPARE(line.revealed(), 0);
        // Each new run starts at the frame that ended the previous one.
        advanceClock(20);
        QCOMPARE(ends, 2);
        advanceClock(20);
        QCOMPARE(ends, 3);
        QVERIFY(line.isFinished());
    }

    // The text not typed yet is laid out, so a centred line starts where it will end.
    void lineNeverMoves() {
        TypingText line({.text = QStringLiteral("Scaldo i motori della chat…"),
                         .style = {.pixelSize = 14.5, .color = Qt::black},
                         .charDelayMs = 26,
                         .alignment = Qt::AlignHCenter});
        line.setRandomSource([](int) { return 0; });
        line.resize(360, 24);
        advanceClock(26);
        QCOMPARE(line.revealed(), 1);
        const int firstInk = leftmostInk(line);
        QVERIFY(firstInk > 60);
        advanceClock(5000);
        QVERIFY(line.isFinished());
        QCOMPARE(leftmostInk(line), firstInk);
    }

    void reducedMotionShowsEverythingAtOnce() {
        AnimationDriver::instance().setReduceMotion(true);
        int done = 0;
        TypingText line({.text = QStringLiteral("Tutto pronto."), .onDone = [&done] {
                             ++done;
                         }});
        advanceClock(AnimationDriver::kFrameIntervalMs);
        AnimationDriver::instance().setReduceMotion(false);
        QVERIFY(line.isFinished());
        QCOMPARE(done, 1);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestTypingText)
#include "tst_typing_text.moc"
