#include "core/scontrini_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/drive_api.h"
#include "core/records_away.h"
#include "core/registro_api.h"
#include "core/session_scoped.h"
#include "models/figures.h"

namespace vellutara {

namespace {

using detail::_object;
using detail::_under;

const QString kScontriniPath = QStringLiteral("/api/webchat/scontrini");

QString _scontrino(qint64 id, const QString& tail = {}) {
    return kScontriniPath + QLatin1Char('/') + QString::number(id) + tail;
}

// "ok" true, else the service's "error" when it is a text worth showing.
EsitoScontrino esitoOf(const Json& answer, const char* what) {
    const Json& object = _object(answer, what);
    EsitoScontrino esito;
    esito.ok = object.value("ok", Json()) == Json(true);
    if (!esito.ok) {
        const Json& error = object.value("error", Json());
        if (error.is_string() && !error.get<std::string>().empty())
            esito.error = QString::fromStdString(error.get<std::string>());
    }
    return esito;
}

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
    return value.is_number() && value.get<double>() == 1.0;
}

bool daFattura(const Rec& receipt) {
    const Json& origine = receipt.raw("origine");
    return origine.is_string() && origine.get<std::string>() == "fattura";
}

bool suGoogleDrive(const Rec& receipt) {
    const Json& provider = receipt.raw("provider");
    return provider.is_string() && provider.get<std::string>() == "google-drive";
}

bool haFile(const Rec& receipt) {
    if (receipt.raw("connectorId").is_null())
        return false;
    return suGoogleDrive(receipt) ? filled(receipt, "onedriveItemId")
                                  : filled(receipt, "onedrivePath");
}

}  // namespace scontrino

QCoro::Task<std::vector<Rec>> ScontriniApi::elenco(ScontriniQuery query) const {
    ApiQuery keys;
    if (query.clienteId)
        keys.emplace_back(QStringLiteral("clienteId"), QString::number(*query.clienteId));
    if (query.cantiereId)
        keys.emplace_back(QStringLiteral("cantiereId"), QString::number(*query.cantiereId));
    if (query.dataInizio)
        keys.emplace_back(QStringLiteral("dataInizio"), *query.dataInizio);
    if (query.dataFine)
        keys.emplace_back(QStringLiteral("dataFine"), *query.dataFine);
    // A month may hold a hundred thousand receipts: read, checked and freed on the pool.
    QCoro::Task<std::vector<Rec>> request = readAnswerAway<std::vector<Rec>>(
        ref_.read(apiClientProvider), kScontriniPath, std::move(keys), [](Json&& answer) {
            std::vector<Rec> scontrini =
                Rec::list(documentFreedAway(_under(std::move(answer), "scontrini", "scontrini")));
            return expectFiguresOfEach(
                expectEach(std::move(scontrini),
                           {"id", "clienteId", "cantiereId", "fatturaId", "connectorId"}),
                {.optionalAmounts = {"importo"}, .optionalDates = {"data"}});
        });
    co_return co_await std::move(request);
}

QCoro::Task<> ScontriniApi::elimina(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_scontrino(id));
    co_await std::move(request);
}

QCoro::Task<EsitoScontrino> ScontriniApi::registra(Json body) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kScontriniPath, std::move(body));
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
    const std::vector<Rec> accounts = Rec::list(std::move(answer));
    if (accounts.empty())
        co_return std::nullopt;
    co_return accounts.front().id();
}

const kit::Provider<std::shared_ptr<const ScontriniApi>> scontriniApiProvider(
    [](kit::Ref ref) { return std::make_shared<const ScontriniApi>(ref); }, {.keepAlive = true});

const kit::FutureProviderFamily<QString, std::vector<Rec>> scontriniMeseProvider(
    [](kit::Ref ref, QString key) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(scontriniApiProvider);
        const auto [inizio, fine] = keyRange(key);
        QCoro::Task<std::vector<Rec>> task = api->elenco({.dataInizio = inizio, .dataFine = fine});
        co_return co_await std::move(task);
    },
    {.keepAlive = true, .tags = {kSessionScoped}});

}  // namespace vellutara
