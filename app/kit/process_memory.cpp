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

void keepHeapsTrimmed() {
#if defined(__GLIBC__)
    // Past this, the free room at a heap's end goes back at once. Setting the bound also stops
    // the C library from moving it (and the size from which it maps large blocks of their own)
    // after each large release.
    constexpr int kTrimThresholdBytes = 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
#endif
}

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
