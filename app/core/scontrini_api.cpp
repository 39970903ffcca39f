/*
 * Reads, groups, registers, links and deletes expense receipts through the service, and looks up
 * the OneDrive folders and account a link needs. A query becomes request keys, and the answer
 * becomes records whose whole numbers, amounts and days are checked before a caller sees them. For
 * a month's page the same checks run on compact records, which are then grouped by client and site
 * in the same step. Registering and linking give back an outcome instead, since an answered
 * request can still be a refusal. The month provider at the end turns a month key into the two
 * dates of such a query.
 */
#include "core/scontrini_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/drive_api.h"
#include "core/records_away.h"
#include "core/registro_api.h"
#include "core/session_scoped.h"
#include "models/figures.h"

#include <QHash>

#include <utility>

namespace vellutara {

namespace {

using detail::_object;
using detail::_under;

const QString kScontriniPath = QStringLiteral("/api/webchat/scontrini");

// The tail brings its own slash: 12 and "/file" give "/api/webchat/scontrini/12/file".
QString _scontrino(qint64 id, const QString& tail = {}) {
    return kScontriniPath + QLatin1Char('/') + QString::number(id) + tail;
}

// "ok" true, else the service's "error" when it is a text worth showing.
EsitoScontrino esitoOf(const Json& answer, const char* what) {
    const Json& object = _object(answer, what);
    EsitoScontrino esito;
    // Only the boolean true counts; a missing "ok" falls back to null and so reads as a refusal.
    esito.ok = object.value("ok", Json()) == Json(true);
    if (!esito.ok) {
        // An "error" that is missing, empty or not a text leaves the field unset, so callers need
        // to test it even after a refusal.
        const Json& error = object.value("error", Json());
        if (error.is_string() && !error.get<std::string>().empty())
            esito.error = QString::fromStdString(error.get<std::string>());
    }
    return esito;
}

// What a page reads of every receipt: whole numbers, and an amount and a day when given.
const std::initializer_list<const char*> kWholeKeys{"id", "clienteId", "cantiereId", "fatturaId",
                                                    "connectorId"};
const FigureKeys kFigureKeys{.optionalAmounts = {"importo"}, .optionalDates = {"data"}};

// A filter that is not set sends no key at all, so a month's query sends just "dataInizio" and
// "dataFine", and an empty query sends none.
ApiQuery keysOf(const ScontriniQuery& query) {
    ApiQuery keys;
    if (query.clienteId)
        keys.emplace_back(QStringLiteral("clienteId"), QString::number(*query.clienteId));
    if (query.cantiereId)
        keys.emplace_back(QStringLiteral("cantiereId"), QString::number(*query.cantiereId));
    if (query.dataInizio)
        keys.emplace_back(QStringLiteral("dataInizio"), *query.dataInizio);
    if (query.dataFine)
        keys.emplace_back(QStringLiteral("dataFine"), *query.dataFine);
    return keys;
}

// An empty text counts as missing, just as no value does.
bool filled(const Rec& receipt, const char* key) {
    const std::optional<QString> value = receipt.n(key);
    return value && !value->isEmpty();
}

}  // namespace

namespace scontrino {

bool rimborsabile(const Rec& receipt) {
    const Json& value = receipt.raw("rimborsabile");
    if (value.is_boolean())
        return value.get<bool>();
    // Compared as a double, so 1 and 1.0 both count and 2 does not.
    return value.is_number() && value.get<double>() == 1.0;
}

bool daFattura(const Rec& receipt) {
    const Json& origine = receipt.raw("origine");
    // The type is tested first because get would throw on a null or a number.
    return origine.is_string() && origine.get<std::string>() == "fattura";
}

bool suGoogleDrive(const Rec& receipt) {
    const Json& provider = receipt.raw("provider");
    return provider.is_string() && provider.get<std::string>() == "google-drive";
}

// Without an account the file can't be fetched, whatever else is filled. The provider then decides
// which key has to be filled; a receipt naming no provider is judged by its OneDrive path.
bool haFile(const Rec& receipt) {
    if (receipt.raw("connectorId").is_null())
        return false;
    return suGoogleDrive(receipt) ? filled(receipt, "onedriveItemId")
                                  : filled(receipt, "onedrivePath");
}

}  // namespace scontrino

// Makes one pass, finding each group through a hash. Receipts of client 5 site 2 for 10.00, client
// 0 site 0 for 3.50 and client 5 site 3 for 4.00 give client 5 first, with two sites, a count of 2
// and a total of 14.00, then client 0 with 3.50.
std::vector<GruppoCliente> raggruppaScontrini(const std::vector<Scontrino>& scontrini) {
    std::vector<GruppoCliente> gruppi;
    // Maps a client to its position in gruppi. Positions stay right when the vector grows, where
    // pointers to its elements would not.
    QHash<qint64, size_t> clienti;
    // Where each client's site stands among its sites, by client and site: a month whose one
    // client names a site per receipt looked each site up among all the client's sites before
    // it, some five billion steps for a hundred thousand receipts.
    QHash<std::pair<qint64, qint64>, size_t> cantieri;
    for (const Scontrino& scontrino : scontrini) {
        const qint64 clienteId = scontrino.clienteId();
        auto found = clienti.constFind(clienteId);
        if (found == clienti.cend()) {
            // The size is taken before the push, so it is the index the new group is about to get.
            found = clienti.insert(clienteId, gruppi.size());
            gruppi.push_back({.clienteId = clienteId});
        }
        // Taken after the push above, which may move the groups; it must not be kept into the next
        // turn of the loop.
        GruppoCliente& cliente = gruppi[*found];
        const qint64 cantiereId = scontrino.cantiereId();
        // The client is part of the key because the stored position counts within that client's
        // own sites, and site 0 can occur under several clients.
        auto site = cantieri.constFind({clienteId, cantiereId});
        if (site == cantieri.cend()) {
            site = cantieri.insert({clienteId, cantiereId}, cliente.cantieri.size());
            cliente.cantieri.push_back({.cantiereId = cantiereId});
        }
        GruppoCantiere& cantiere = cliente.cantieri[*site];
        // The same Money value goes into both totals, so a client's total stays the sum of its
        // sites' totals.
        const Money importo = Money::fromDouble(scontrino.dbl("importo"));
        cantiere.scontrini.push_back(scontrino);
        cantiere.totale += importo;
        cliente.totale += importo;
        ++cliente.conteggio;
    }
    return gruppi;
}

QCoro::Task<std::vector<Rec>> ScontriniApi::elenco(ScontriniQuery query) const {
    // A month may hold a hundred thousand receipts: read, checked and freed on the pool.
    QCoro::Task<std::vector<Rec>> request = readAnswerAway<std::vector<Rec>>(
        ref_.read(apiClientProvider), kScontriniPath, keysOf(query), [](Json&& answer) {
            std::vector<Rec> scontrini =
                Rec::list(documentFreedAway(_under(std::move(answer), "scontrini", "scontrini")));
            return expectFiguresOfEach(expectEach(std::move(scontrini), kWholeKeys), kFigureKeys);
        });
    co_return co_await std::move(request);
}

QCoro::Task<std::shared_ptr<const MeseScontrini>> ScontriniApi::mese(ScontriniQuery query) const {
    // The query is turned into keys before this returns, so the running task does not depend on
    // the parameter.
    return readAway<std::shared_ptr<const MeseScontrini>>(
        ref_.read(apiClientProvider), kScontriniPath, keysOf(query),
        [](const ApiClient::Answer& answer) {
            auto mese = std::make_shared<MeseScontrini>();
            // The same keys are checked as in elenco, so both ways of reading accept the same
            // receipts.
            mese->scontrini = expectFiguresOfEach(
                expectEach(compactRecordsOf<Scontrino>(answer, "scontrini"), kWholeKeys),
                kFigureKeys);
            // Grouping comes after the checks, because it relies on the client and site ids and on
            // the amounts.
            mese->gruppi = raggruppaScontrini(mese->scontrini);
            // Filled while still mutable and given out as const, so the page and the provider can
            // share one month without copying it.
            return std::shared_ptr<const MeseScontrini>(std::move(mese));
        });
}

QCoro::Task<> ScontriniApi::elimina(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_scontrino(id));
    co_await std::move(request);
}

QCoro::Task<EsitoScontrino> ScontriniApi::registra(Json body) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kScontriniPath, std::move(body));
    // A request that succeeds is not yet a registered receipt: the caller has to look at ok in the
    // outcome.
    const Json answer = co_await std::move(request);
    co_return esitoOf(answer, "registraScontrino");
}

QCoro::Task<EsitoScontrino> ScontriniApi::collegaFile(qint64 id, Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_scontrino(id, QStringLiteral("/file")), std::move(body));
    const Json answer = co_await std::move(request);
    co_return esitoOf(answer, "collegaFileScontrino");
}

// accountId belongs to the same kind of account that primoAccountMicrosoft finds, as both pass
// false to drivePaths.
QCoro::Task<std::vector<Rec>> ScontriniApi::cartellaOnedrive(qint64 accountId, QString path) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(drivePaths::drive(false, accountId), {{QStringLiteral("path"), path}});
    Json answer = co_await std::move(request);
    co_return Rec::list(_under(std::move(answer), "value", "cartellaOnedrive"));
}

QCoro::Task<std::optional<qint64>> ScontriniApi::primoAccountMicrosoft() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(drivePaths::accounts(false));
    Json answer = co_await std::move(request);
    // Here the answer itself is the list, with no key around it as in the other reads.
    const std::vector<Rec> accounts = Rec::list(std::move(answer));
    if (accounts.empty())
        co_return std::nullopt;
    co_return accounts.front().id();
}

const kit::Provider<std::shared_ptr<const ScontriniApi>> scontriniApiProvider(
    [](kit::Ref ref) { return std::make_shared<const ScontriniApi>(ref); }, {.keepAlive = true});

const kit::FutureProviderFamily<QString, std::shared_ptr<const MeseScontrini>>
    scontriniMeseProvider(
        [](kit::Ref ref, QString key) -> QCoro::Task<std::shared_ptr<const MeseScontrini>> {
            const auto api = ref.read(scontriniApiProvider);
            // The key holds both ends of the month; client and site stay unset, so the receipts of
            // all of them are asked for.
            const auto [inizio, fine] = keyRange(key);
            QCoro::Task<std::shared_ptr<const MeseScontrini>> task =
                api->mese({.dataInizio = inizio, .dataFine = fine});
            co_return co_await std::move(task);
        },
        {.keepAlive = true, .tags = {kSessionScoped}});

}  // namespace vellutara
