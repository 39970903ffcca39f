/*
 * Each provider here turns one call on the invoice API into a list or record that pages can watch.
 * Building one reads the API object, starts the request and suspends until the answer. Nothing is
 * caught, so a request's exception passes through to the provider.
 */
#include "state/fatture_list.h"

#include "core/fatture_api.h"
#include "core/session_scoped.h"
#include "kit/background_pool.h"

namespace vellutara {

const kit::FutureProviderFamily<QString, FattureLista> fattureListProvider(
    [](kit::Ref ref, QString tipo) -> QCoro::Task<FattureLista> {
        const auto api = ref.read(fattureApiProvider);
        QCoro::Task<std::vector<Fattura>> task = api->lista(std::move(tipo));
        // The answer goes straight from the task into the shared holder, leaving no separate copy
        // of the vector here.
        co_return kit::sharedFreedAway(co_await std::move(task));
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<FatturaBozza>> bozzeListProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<FatturaBozza>> {
        const auto api = ref.read(fattureApiProvider);
        QCoro::Task<std::vector<FatturaBozza>> task = api->bozze();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<Rec> fatturazioneStatoProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        const auto api = ref.read(fattureApiProvider);
        QCoro::Task<Rec> task = api->stato();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
