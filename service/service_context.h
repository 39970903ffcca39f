#pragma once

// What a route module reaches: the router to add its routes to, the store, the sessions, and
// an object living as long as the service, for timers that answer later.

#include "json_body.h"
#include "router.h"
#include "sessions.h"
#include "store.h"

class QObject;

namespace vellutara::service {

struct ServiceContext {
    Router& router;
    Store& store;
    Sessions& sessions;
    QObject& owner;
};

}  // namespace vellutara::service
