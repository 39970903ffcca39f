#include "kit/pdf_pool.h"

#include <QThread>

#include <algorithm>

namespace vellutara::kit {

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

}  // namespace vellutara::kit
