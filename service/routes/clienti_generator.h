#pragma once

// Generated clients for benchmarks and large-list checks: plausible Italian companies and
// private persons across Lombardy and Veneto, with valid VAT check digits, the same for the
// same seed. Reached in process through the store, or over the control path with
// POST "/__test/anagrafiche/clienti" {"count": N} when the test control is on.

#include "responder.h"
#include "service_export.h"

namespace vellutara::service {

class Store;

// `count` client rows with ids 1 to count, in the shape of the demo's "clienti".
VELLUTARA_SERVICE_EXPORT Json generateClienti(int count, quint32 seed = 2026);

// Replaces the registry's clients by `count` generated ones; sites and extra e-mail addresses
// stay as they are.
VELLUTARA_SERVICE_EXPORT void fillClienti(Store& store, int count, quint32 seed = 2026);

// The eleventh digit of an Italian VAT number from its first ten.
VELLUTARA_SERVICE_EXPORT int partitaIvaCheckDigit(const QByteArray& firstTen);

}  // namespace vellutara::service
