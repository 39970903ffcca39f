#pragma once

// The invoice lists, one per type ("vendita" or "acquisto"), the queue of sales drafts and the
// invoicing status, each released when nothing watches it: a page opened later reads anew.
//
//   auto vendite = kit::ProviderScope::of(this).watch(fattureListProvider("vendita"), ...);

#include "kit/providers.h"
#include "models/fatture.h"
#include "models/rec.h"

#include <QString>

#include <memory>
#include <vector>

namespace vellutara {

// An answer's invoices, shared by the provider and every page that shows them: a hundred
// thousand copied for each reader held the window for more than a second. The last holder frees
// them on the background pool.
using FattureLista = std::shared_ptr<const std::vector<Fattura>>;

// FattureApi::lista of the type: the invoices under "fatture"; fails with the
// request's ApiError, or a DataError for an answer of another shape.
extern const kit::FutureProviderFamily<QString, FattureLista> fattureListProvider;

// FattureApi::bozze: the sending queue in the service's order, which is the queue order.
extern const kit::FutureProvider<std::vector<FatturaBozza>> bozzeListProvider;

// FattureApi::stato: the whole answer ("collegata", "impostazioniMancanti").
extern const kit::FutureProvider<Rec> fatturazioneStatoProvider;

}  // namespace vellutara
