#pragma once

// The accountant's forecast overview of the active company, as the service computes it.

#include "kit/providers.h"
#include "models/rec.h"

namespace vellutara {

// CommercialistaApi::panoramica; released when unwatched, so every
// visit of the page asks again.
extern const kit::FutureProvider<Rec> commercialistaProvider;

}  // namespace vellutara
