#pragma once

// The signed-in user's own account record, read by the profile page, the account-settings
// section of the settings page and the connectors screen.

#include "kit/providers.h"
#include "models/rec.h"

namespace vellutara {

// ProfiloApi::profilo; released when no page watches it, and reset with
// the rest of the session's data when the user changes.
extern const kit::FutureProvider<Rec> profileProvider;

}  // namespace vellutara
