/*
 * Walks the window's dialog routes and keeps the last one that is still open.
 */
#include "dialogs.h"

namespace vellutara::test {

VDialogRoute* openDialog(const QWidget* window) {
    VDialogRoute* open = nullptr;
    for (VDialogRoute* route : window->findChildren<VDialogRoute*>()) {
        if (route->isOpen())
            open = route;
    }
    return open;
}

}  // namespace vellutara::test
