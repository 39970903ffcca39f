#pragma once

// The pool our own background work runs on (reading files, rendering pages, unpacking):
//
//   QtConcurrent::run(&kit::backgroundPool(), [bytes] { return parse(bytes); });
//
// Not QThreadPool::globalInstance(): Qt 6.4's raster paint engine splits large fills across the
// global pool and waits for them on the UI thread, so long work queued there would hold up
// painting until it finished.

#include "kit/channels_export.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace vellutara::kit {

VELLUTARA_CHANNELS_EXPORT QThreadPool& backgroundPool();

// `value`, shared by its holders and freed on the background pool when the last of them lets
// it go on the window's thread (at once elsewhere, and once the application has ended): a list
// of a hundred thousand records takes the window a long while to free.
template <class T>
std::shared_ptr<const T> sharedFreedAway(T&& value) {
    return std::shared_ptr<const T>(new T(std::move(value)), [](const T* freed) {
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread())
            backgroundPool().start([freed] { delete freed; });
        else
            delete freed;
    });
}

}  // namespace vellutara::kit
