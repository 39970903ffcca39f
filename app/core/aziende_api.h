#pragma once

// The client of the user's companies and of the team of the companies the user owns: the
// company list with the user's role in each, a new company (with a copy of the custom modules
// of one of the user's companies), the edit of a company, the team users with their roles per
// company and their view of the active company's custom modules.
//
//   aziende_ = kit::ProviderScope::of(this).watch(myCompaniesProvider, [this] { update(); });
//   const auto api = kit::ProviderScope::of(this).read(aziendeApiProvider);
//   const Rec created = co_await api->creaAzienda(body);

#include "kit/providers.h"
#include "models/rec.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here.
class AziendeApi {
public:
    explicit AziendeApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // "/api/webchat/companies/mine": the answer's "companies", none when absent.
    QCoro::Task<std::vector<MyCompany>> mieAziende() const;
    // The whole answer: "company" and "copiedModulesCount".
    QCoro::Task<Rec> creaAzienda(Json body) const;
    QCoro::Task<Rec> aggiornaAzienda(qint64 id, Json body) const;

    // "/api/webchat/team/users": the whole answer ("users", "ownedCompanies").
    QCoro::Task<Rec> teamUsers() const;
    // Sends the body as given; it holds the initial password, so it is never kept or logged.
    QCoro::Task<Rec> creaUtente(Json body) const;
    // Replaces the user's memberships with `companies` ({"companyId", "role"} each).
    QCoro::Task<> aggiornaAccesso(qint64 userId, Json companies) const;
    // The active company's custom modules as the user sees them: the answer's "modules".
    QCoro::Task<std::vector<Rec>> moduliUtente(qint64 userId) const;
    QCoro::Task<> setModuloUtente(qint64 userId, qint64 instanceId, bool enabled) const;

private:
    kit::Ref ref_;
};

// The one AziendeApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const AziendeApi>> aziendeApiProvider;

// The user's companies, in the service's order; released when no screen watches it.
extern const kit::FutureProvider<std::vector<MyCompany>> myCompaniesProvider;
// The team answer kept whole; released when no screen watches it.
extern const kit::FutureProvider<Rec> teamUsersProvider;

}  // namespace vellutara
