#pragma once

// What is pending for the signed-in user, as the service reports it: unread notifications not
// to be missed, recoverable drafts and the edit locks the user holds.

#include "kit/providers.h"
#include "models/rec.h"

namespace vellutara {

// MyStuffApi::mieCose: one record with the lists "notificationsUnread", "drafts" and
// "activeLocks". Released when unwatched, so every visit of the page asks again. An answer
// whose lists are not lists of records, or whose drafts have an id that is not a number, is a
// DataError.
extern const kit::FutureProvider<Rec> myStuffProvider;

}  // namespace vellutara
