/*
 * Maps the operations on companies and team users to HTTP requests, one per call, and checks the
 * answers that are read before handing them on as MyCompany or Rec values. Two base paths cover
 * everything, with ids and sub-resources appended by one helper. The two future providers at the
 * end load the company list and the team answer through the shared AziendeApi; the writing methods
 * do not refresh either, so a caller that needs the new state has to see to that.
 */
#include "core/aziende_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/session_scoped.h"

namespace vellutara {

namespace {

using detail::_object;
using detail::_under;

const QString kCompanies = QStringLiteral("/api/webchat/companies");
const QString kTeamUsers = QStringLiteral("/api/webchat/team/users");

// `base` is one of the two paths above and `tail` starts with its own slash: kTeamUsers, 7 and
// "/companies" give "/api/webchat/team/users/7/companies".
QString _aziendePath(const QString& base, qint64 id, const QString& tail = {}) {
    return base + QLatin1Char('/') + QString::number(id) + tail;
}

}  // namespace

QCoro::Task<std::vector<MyCompany>> AziendeApi::mieAziende() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kCompanies + QStringLiteral("/mine"));
    Json answer = co_await std::move(request);
    std::vector<MyCompany> companies;
    // Each company is checked for "id" before its JSON becomes a MyCompany; the answer's order is
    // kept, and an empty list gives an empty vector.
    for (const Rec& company :
         expectEach(Rec::list(_under(std::move(answer), "companies", "mieAziende")), {"id"}))
        companies.emplace_back(company.json());
    co_return companies;
}

QCoro::Task<Rec> AziendeApi::creaAzienda(Json body) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kCompanies, std::move(body));
    Json answer = co_await std::move(request);
    // The shape is checked before the move below empties `answer`.
    _object(answer, "creaAzienda");
    co_return Rec::of(std::move(answer));
}

QCoro::Task<Rec> AziendeApi::aggiornaAzienda(qint64 id, Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_aziendePath(kCompanies, id), std::move(body));
    Json answer = co_await std::move(request);
    _object(answer, "aggiornaAzienda");
    co_return Rec::of(std::move(answer));
}

QCoro::Task<Rec> AziendeApi::teamUsers() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(kTeamUsers);
    Json answer = co_await std::move(request);
    _object(answer, "teamUsers");
    // Both lists are read by every view of the answer, and a user's memberships by the access
    // dialog too, a press later: a wrong shape fails here, once.
    // Read where they lie in the answer, not copied out of it.
    Rec team = Rec::of(std::move(answer));
    // The checks run on two levels: each user needs "id" and "companies", and each of those
    // memberships needs "companyId". A user {"id": 4, "companies": [{"role": "x"}]} therefore
    // fails the whole answer at the inner check. The returned lists are not used, as `team` is
    // handed on whole.
    for (const Rec& user : expectEach(team.l("users"), {"id"}, {}, {"companies"}))
        expectEach(user.l("companies"), {"companyId"});
    expectEach(team.l("ownedCompanies"), {"id"});
    co_return team;
}

QCoro::Task<Rec> AziendeApi::creaUtente(Json body) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kTeamUsers, std::move(body));
    Json answer = co_await std::move(request);
    _object(answer, "creaUtente");
    co_return Rec::of(std::move(answer));
}

QCoro::Task<> AziendeApi::aggiornaAccesso(qint64 userId, Json companies) const {
    Json body = Json::object();
    // The caller passes the bare list of memberships; the request wants it under "companies", so
    // it is wrapped here.
    body["companies"] = std::move(companies);
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->patch(_aziendePath(kTeamUsers, userId, QStringLiteral("/companies")),
                    std::move(body));
    co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> AziendeApi::moduliUtente(qint64 userId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(_aziendePath(kTeamUsers, userId, QStringLiteral("/modules")));
    Json answer = co_await std::move(request);
    // Modules are identified by "instanceId" rather than "id"; it is the value setModuloUtente
    // takes to switch one of them.
    co_return expectEach(Rec::list(_under(std::move(answer), "modules", "moduliUtente")),
                         {"instanceId"});
}

// Both ids go in the path and only the flag in the body: user 7, instance 12 and true patch
// "/api/webchat/team/users/7/modules/12" with {"enabled": true}.
QCoro::Task<> AziendeApi::setModuloUtente(qint64 userId, qint64 instanceId, bool enabled) const {
    Json body = Json::object();
    body["enabled"] = enabled;
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->patch(_aziendePath(kTeamUsers, userId,
                                 QStringLiteral("/modules/") + QString::number(instanceId)),
                    std::move(body));
    co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const AziendeApi>> aziendeApiProvider(
    [](kit::Ref ref) { return std::make_shared<const AziendeApi>(ref); }, {.keepAlive = true});

const kit::FutureProvider<std::vector<MyCompany>> myCompaniesProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<MyCompany>> {
        // The local shared_ptr keeps the AziendeApi alive across the suspension, since the member
        // coroutine does not own the object it runs on.
        const auto api = ref.read(aziendeApiProvider);
        QCoro::Task<std::vector<MyCompany>> task = api->mieAziende();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<Rec> teamUsersProvider(
    [](kit::Ref ref) -> QCoro::Task<Rec> {
        const auto api = ref.read(aziendeApiProvider);
        QCoro::Task<Rec> task = api->teamUsers();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
