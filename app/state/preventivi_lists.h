#pragma once

// The two quote lists other pages preload: every quote, and the work to recover. The quote
// screens add their own behaviour around them when they arrive.

#include "kit/providers.h"
#include "models/preventivo_in_elenco.h"

#include <vector>

namespace vellutara {

// PreventiviApi::preventivi: the quotes under "preventivi"; released when unwatched.
extern const kit::FutureProvider<std::vector<PreventivoInElenco>> preventiviProvider;
// PreventiviApi::lavoroInCorso: the quotes under "preventivi"; released when unwatched.
extern const kit::FutureProvider<std::vector<PreventivoInElenco>> lavoroInCorsoProvider;

}  // namespace vellutara
