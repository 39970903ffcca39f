#pragma once

// The invoice lists, one per type ("vendita" or "acquisto"), the queue of sales drafts and the
// invoicing status, each released when nothing watches it: a page opened later reads anew.
//
//   auto vendite = kit::ProviderScope::of(this).watch(fattureListProvider("vendita"), ...);

#include "kit/providers.h"
#include "models/fatture.h"
#include "models/rec.h"

#include <QString>

#include <vector>

namespace vellutara {

// FattureApi::lista of the type: the invoices under "fatture"; fails with the
// request's ApiError, or a DataError for an answer of another shape.
extern const kit::FutureProviderFamily<QString, std::vector<Fattura>> fattureListProvider;

// FattureApi::bozze: the sending queue in the service's order, which is the queue order.
extern const kit::FutureProvider<std::vector<FatturaBozza>> bozzeListProvider;

// FattureApi::stato: the whole answer ("collegata", "impostazioniMancanti").
extern const kit::FutureProvider<Rec> fatturazioneStatoProvider;

}  // namespace vellutara
