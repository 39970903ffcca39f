#pragma once

// Where every PDF document is read and drawn, apart from the App's other background work:
//
//   QtConcurrent::run(&kit::pdfPool(), [bytes] { return render(bytes); });
//
// The PDF library cannot be stopped once it reads a document, and it reads one document at a
// time behind one lock. The pool is never destroyed, so quitting never waits for a document the
// library never finishes (the host then ends the process without unwinding; see host::run).

#include "kit/channels_export.h"

#include <QThreadPool>

namespace vellutara::kit {

VELLUTARA_CHANNELS_EXPORT QThreadPool& pdfPool();

}  // namespace vellutara::kit
