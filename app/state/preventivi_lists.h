#pragma once

// The two quote lists other pages preload: every quote, and the work to recover. The quote
// screens add their own behaviour around them when they arrive.

#include "kit/providers.h"
#include "models/rec.h"

#include <vector>

namespace vellutara {

// PreventiviApi::preventivi: the records under "preventivi"; released when unwatched.
extern const kit::FutureProvider<std::vector<Rec>> preventiviProvider;
// PreventiviApi::lavoroInCorso: the records under "preventivi"; released when unwatched.
extern const kit::FutureProvider<std::vector<Rec>> lavoroInCorsoProvider;

}  // namespace vellutara
