#include "kit/process_memory.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellutara::kit {

namespace {

// Long enough for the answers that arrive together (a sign-in's lists) to share one walk.
constexpr int kReleaseDelayMs = 250;

bool gReleasePending = false;

}  // namespace

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseFreedMemorySoon() {
    if (gReleasePending)
        return;
    if (!QCoreApplication::instance()) {
        releaseFreedMemory();
        return;
    }
    gReleasePending = true;
    QTimer::singleShot(kReleaseDelayMs, QCoreApplication::instance(), [] {
        gReleasePending = false;
        releaseFreedMemory();
    });
}

}  // namespace vellutara::kit
