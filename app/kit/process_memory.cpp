#include "kit/process_memory.h"

#include "kit/background_pool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellutara::kit {

namespace {

// Long enough for the answers that arrive together (a sign-in's lists) to share one walk, and
// for a search typed or a list scrolled to have paused.
constexpr int kReleaseDelayMs = 250;

}  // namespace

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseFreedMemorySoon() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        releaseFreedMemory();
        return;
    }
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(application);
        timer->setSingleShot(true);
        timer->setInterval(kReleaseDelayMs);
        QObject::connect(timer, &QTimer::timeout, [] { releaseFreedMemoryAway(); });
    }
    // Every call moves the walk on: it comes once the work that frees has paused, not between
    // two keys of a search or two answers of a sign-in.
    timer->start();
}

}  // namespace vellutara::kit
