#pragma once

// What the custom module pages read from the service: the active module instances and, per
// module, its rows. Both are released when no page watches them, so a new visit asks again.

#include "kit/providers.h"
#include "models/rec.h"
#include "models/riga_modulo.h"

#include <vector>

namespace vellutara {

// ModuliApi::istanze. Apart from the
// sidebar's customModulesProvider, which reads the same endpoint for the whole session.
extern const kit::FutureProvider<std::vector<Rec>> _istanzeProvider;

// ModuliApi::righe of the module.
extern const kit::FutureProviderFamily<qint64, std::vector<RigaModulo>> _righeProvider;

// The name a module goes by: its "label" when present and not empty, else its "module_name".
QString moduleDisplayName(const Rec& instance);

}  // namespace vellutara
