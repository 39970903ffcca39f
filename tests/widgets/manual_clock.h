#pragma once

// What the suites on the manual animation clock share: moving it on, and how far to move it for
// the steps they wait for.

#include "controls/v_dialog.h"
#include "kit/animation_driver.h"
#include "pointer_window.h"

#include <QCoreApplication>
#include <QEvent>

namespace vellutara::test {

// One frame of the animation clock.
inline constexpr int kFrameMs = kit::AnimationDriver::kFrameIntervalMs;
// From opening a dialog to its content standing in place: two frames of delay, the entry, and
// a frame to spare.
inline constexpr int kDialogInPlaceMs = 3 * kFrameMs + VDialogRoute::kEntryMs;

inline void advanceClock(qint64 ms) {
    kit::AnimationDriver::instance().advance(ms);
}

// Moves the clock on, then lets the window lay out what that changed and drops what the step
// deleted later.
inline void advanceAndSettle(PointerWindow& window, int ms) {
    advanceClock(ms);
    window.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace vellutara::test
