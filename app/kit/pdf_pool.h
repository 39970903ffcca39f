#pragma once

// Where every PDF document is read and drawn, apart from the App's other background work:
//
//   QtConcurrent::run(&kit::pdfPool(), [bytes] { return render(bytes); });
//
// The PDF library cannot be stopped once it reads a document, and it reads one document at a
// time behind one lock. The pool is never destroyed, so quitting never waits for a document the
// library never finishes (the host then ends the process without unwinding; see host::run).
//
// A print is the exception: the person asked for paper, and a process ended under it sends
// none. It holds a PrintInFlight from the moment it is handed to the pool to its last sheet,
// and quitting waits for those, within a bound.

#include "kit/channels_export.h"

#include <QThreadPool>

namespace vellutara::kit {

VELLUTARA_CHANNELS_EXPORT QThreadPool& pdfPool();

class VELLUTARA_CHANNELS_EXPORT PrintInFlight {
public:
    PrintInFlight();
    ~PrintInFlight();
    PrintInFlight(const PrintInFlight&) = delete;
    PrintInFlight& operator=(const PrintInFlight&) = delete;

    // Waits until no print is under way or `ms` have passed; true when none is. Any thread.
    static bool waitForPrints(int ms);
};

}  // namespace vellutara::kit
