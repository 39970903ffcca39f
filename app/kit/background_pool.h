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

// Hands the memory the heap holds free back to the system, walking the heap on the background
// pool: once a hundred thousand records have been freed the walk takes seconds, which the
// window's thread would stand still for. Calls made while a walk waits to start share it; a
// no-op where the C library has no such walk.
VELLUTARA_CHANNELS_EXPORT void releaseFreedMemoryAway();

// `value`, shared by its holders and freed on the background pool when the last of them lets
// it go on the window's thread (at once elsewhere, and once the application has ended): a list
// of a hundred thousand records takes the window a long while to free. The room it took goes
// back to the system after it, or the heap would keep it for good.
template <class T>
std::shared_ptr<const T> sharedFreedAway(T&& value) {
    return std::shared_ptr<const T>(new T(std::move(value)), [](const T* freed) {
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread())
            backgroundPool().start([freed] {
                delete freed;
                releaseFreedMemoryAway();
            });
        else
            delete freed;
    });
}

}  // namespace vellutara::kit
