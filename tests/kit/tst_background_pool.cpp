// The background pool's freeing: the room a value freed there took goes back to the system.

#include "kit/background_pool.h"
#include "resident_memory.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QFuture>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <string>
#include <vector>

using namespace vellutara;

namespace {

// 38 MB in blocks under the size the library maps on its own.
constexpr std::size_t kPoolBlock = 64 * 1024;
constexpr int kPoolBlocks = 600;

// Texts made on the pool as a long answer's records are: each freed one followed by one that
// stays, so the freed ones cannot merge into the end of the heap and shrink it.
struct PinnedTexts {
    std::vector<std::string> freed;
    std::vector<std::string> pins;
};

}  // namespace

class TestBackgroundPool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A list of a hundred thousand records freed on the pool left the App hundreds of megabytes
    // larger for good: the C library keeps freed heap room for later.
    void freedAwayHandsTheRoomBack() {
#if !defined(__GLIBC__)
        QSKIP("only the GNU C library keeps freed heap room resident");
#endif
        QFuture<PinnedTexts> making = QtConcurrent::run(&kit::backgroundPool(), [] {
            PinnedTexts texts;
            for (int i = 0; i < kPoolBlocks; ++i) {
                texts.freed.emplace_back(kPoolBlock, 'x');
                texts.pins.emplace_back(40, 'p');
            }
            return texts;
        });
        making.waitForFinished();
        PinnedTexts texts = making.takeResult();
        std::shared_ptr<const std::vector<std::string>> list =
            kit::sharedFreedAway(std::move(texts.freed));
        const qint64 held = test::anonymousResidentKb();

        list.reset();
        const qint64 released = qint64(kPoolBlocks * kPoolBlock / 1024) / 2;
        QVERIFY2(test::waitUntil([&] { return test::anonymousResidentKb() < held - released; }),
                 qPrintable(QStringLiteral("%1 kB resident, %2 before")
                                .arg(test::anonymousResidentKb())
                                .arg(held)));
        QtConcurrent::run(&kit::backgroundPool(), [pins = std::move(texts.pins)] {
        }).waitForFinished();
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestBackgroundPool)
#include "tst_background_pool.moc"
