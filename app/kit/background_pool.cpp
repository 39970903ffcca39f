#include "kit/background_pool.h"

#include <QThread>

#include <algorithm>

namespace vellutara::kit {

QThreadPool& backgroundPool() {
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setObjectName(QStringLiteral("vellutara-background"));
        // One core is left to the UI thread.
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

}  // namespace vellutara::kit
