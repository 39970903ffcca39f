#include "screens/moduli/moduli_providers.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/session_scoped.h"

namespace vellutara {

namespace {

QCoro::Task<std::vector<Rec>> listUnder(kit::Ref ref, QString path, const char* key) {
    ApiClient* client = ref.read(apiClientProvider);
    QCoro::Task<Json> request = client->get(std::move(path));
    Json answer = co_await std::move(request);
    co_return Rec::of(std::move(answer)).l(key);
}

}  // namespace

const kit::FutureProvider<std::vector<Rec>> _istanzeProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        return listUnder(std::move(ref), QStringLiteral("/api/webchat/custom-modules/active"),
                         "instances");
    },
    {.tags = {kSessionScoped}});

const kit::FutureProviderFamily<qint64, std::vector<Rec>> _righeProvider(
    [](kit::Ref ref, qint64 id) -> QCoro::Task<std::vector<Rec>> {
        return listUnder(std::move(ref),
                         QStringLiteral("/api/webchat/custom-modules/%1/records").arg(id),
                         "records");
    },
    {.tags = {kSessionScoped}});

QString moduleDisplayName(const Rec& instance) {
    const QString label = instance.s("label");
    return label.isEmpty() ? instance.s("module_name") : label;
}

}  // namespace vellutara
