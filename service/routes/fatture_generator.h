#pragma once

// Generated sales invoices for benchmarks and large-list checks: several years of a building
// firm's invoicing, with credit notes, open and collected invoices, every exchange state and a
// few invoices without a work period, the same for the same seed.

#include "responder.h"
#include "service_export.h"

namespace vellutara::service {

class Store;

// `count` sales invoice rows with ids from 10001, in the shape of the demo's "fatture".
VELLUTARA_SERVICE_EXPORT Json generateFatture(int count, quint32 seed = 2026);

// Replaces the sales invoices by `count` generated ones; purchase invoices stay as they are.
VELLUTARA_SERVICE_EXPORT void fillFatture(Store& store, int count, quint32 seed = 2026);

}  // namespace vellutara::service
