#pragma once

// The leave guard every dialog and panel gets without asking for one: it holds once text typed
// into an editor inside it (a line, a text box) differs from what that editor held before its
// first key, and puts "Chiudere senza salvare?" with "Annulla" and "Chiudi senza salvare". It
// stands back while a guard of the holder's own lies inside it, which knows better what is
// saved (guardUnsavedForm, a page's guard).
//
//   guardTypedInput(host, [route] { return route && route->isOpen(); });

#include <functional>

class QWidget;

namespace vellutara {

// `open` says whether `area` is still on show for the person; a closing dialog holds nothing.
void guardTypedInput(QWidget* area, std::function<bool()> open);

}  // namespace vellutara
