#include "kit/background_pool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellutara::kit {

QThreadPool& backgroundPool() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setObjectName(QStringLiteral("vellutara-background"));
        // One core is left to the UI thread.
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
#if defined(__GLIBC__)
        // The pool's threads decode the service's larger answers, which the UI thread then
        // keeps and frees. glibc gives each new thread a heap of its own, and the room freed
        // there stayed spread over as many heaps: some 1.5 MB more resident once signed in.
        // The UI thread keeps its heap; the pool's threads share one.
        mallopt(M_ARENA_MAX, 2);
#endif
        // A read still under way when the application ends must finish before the statics it
        // reads (the records' key names, shared texts) are destroyed after main returns: the
        // application object goes first, and the pool is drained with it.
        qAddPostRoutine([] { backgroundPool().waitForDone(); });
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

void releaseFreedMemoryAway() {
#if defined(__GLIBC__)
    static std::atomic<bool> waiting{false};
    if (waiting.exchange(true))
        return;
    backgroundPool().start([] {
        // Cleared first: what is freed while the walk runs asks for a walk of its own.
        waiting = false;
        malloc_trim(0);
    });
#endif
}

}  // namespace vellutara::kit
