#pragma once

// Generated quotes for benchmarks and large-list checks: one client's maintenance quotes of
// this month, in every status, none with work to recover.

#include "service_export.h"

namespace vellutara::service {

class Store;

// Replaces the quotes by `count` generated ones with ids from 1000000.
VELLUTARA_SERVICE_EXPORT void fillPreventivi(Store& store, int count);

}  // namespace vellutara::service
