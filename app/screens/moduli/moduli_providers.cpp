/*
 * Loads the module instances and the rows of a single module through the service's API, both
 * tagged as session-scoped, and holds the rule for the name a module is shown under.
 */
#include "screens/moduli/moduli_providers.h"

#include "core/moduli_api.h"
#include "core/session_scoped.h"

namespace vellutara {

const kit::FutureProvider<std::vector<Rec>> _istanzeProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(moduliApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->istanze();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

// Keyed by module id, so invalidating one module's rows leaves those of the others in place.
const kit::FutureProviderFamily<qint64, std::vector<RigaModulo>> _righeProvider(
    [](kit::Ref ref, qint64 id) -> QCoro::Task<std::vector<RigaModulo>> {
        const auto api = ref.read(moduliApiProvider);
        QCoro::Task<std::vector<RigaModulo>> task = api->righe(id);
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

QString moduleDisplayName(const Rec& instance) {
    const QString label = instance.s("label");
    return label.isEmpty() ? instance.s("module_name") : label;
}

}  // namespace vellutara
