#pragma once

// The invoice lists, one per type ("vendita" or "acquisto"), each kept once created. The
// invoicing screens add their own behaviour around it when they arrive.
//
//   auto vendite = kit::ProviderScope::of(this).watch(fattureListProvider("vendita"), ...);

#include "kit/providers.h"
#include "models/fatture.h"

#include <QString>

#include <vector>

namespace vellutara {

// FattureApi::lista of the type: the invoices under "fatture"; fails with the
// request's ApiError, or a DataError for an answer of another shape.
extern const kit::FutureProviderFamily<QString, std::vector<Fattura>> fattureListProvider;

}  // namespace vellutara
