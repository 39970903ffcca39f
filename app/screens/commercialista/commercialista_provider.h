#pragma once

// The accountant's forecast overview of the active company, as the service computes it.

#include "kit/providers.h"
#include "models/rec.h"

namespace vellutara {

// GET "/api/webchat/commercialista/overview" as one record; released when unwatched, so every
// visit of the page asks again.
extern const kit::FutureProvider<Rec> commercialistaProvider;

}  // namespace vellutara
