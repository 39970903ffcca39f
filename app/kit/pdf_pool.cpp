#include "kit/pdf_pool.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vellutara::kit {

namespace {

struct PrintCount {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

// Never destroyed: a print may end on a PDF thread after the statics are gone.
PrintCount& printCount() {
    static PrintCount* const count = new PrintCount;
    return *count;
}

}  // namespace

QThreadPool& pdfPool() {
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setObjectName(QStringLiteral("vellutara-pdf"));
        // More threads than this would only wait for the library's lock.
        threads->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 2, 4));
        return threads;
    }();
    return *pool;
}

PrintInFlight::PrintInFlight() {
    PrintCount& count = printCount();
    const std::lock_guard lock(count.mutex);
    ++count.running;
}

PrintInFlight::~PrintInFlight() {
    PrintCount& count = printCount();
    {
        const std::lock_guard lock(count.mutex);
        --count.running;
    }
    count.ended.notify_all();
}

bool PrintInFlight::waitForPrints(int ms) {
    PrintCount& count = printCount();
    std::unique_lock lock(count.mutex);
    return count.ended.wait_for(lock, std::chrono::milliseconds(ms),
                                [&count] { return count.running == 0; });
}

}  // namespace vellutara::kit
