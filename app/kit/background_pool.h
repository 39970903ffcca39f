#pragma once

// The pool our own background work runs on (reading files, rendering pages, unpacking):
//
//   QtConcurrent::run(&kit::backgroundPool(), [bytes] { return parse(bytes); });
//
// Not QThreadPool::globalInstance(): Qt 6.4's raster paint engine splits large fills across the
// global pool and waits for them on the UI thread, so long work queued there would hold up
// painting until it finished.

#include "kit/channels_export.h"

#include <QThreadPool>

namespace vellutara::kit {

VELLUTARA_CHANNELS_EXPORT QThreadPool& backgroundPool();

}  // namespace vellutara::kit
