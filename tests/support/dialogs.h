#pragma once

// Finding what a test has opened in a window, as a person sees it.

#include "controls/v_dialog.h"

#include <QWidget>

namespace vellutara::test {

// The dialog open in `window` (the latest opened when several are), or null.
VDialogRoute* openDialog(const QWidget* window);

}  // namespace vellutara::test
