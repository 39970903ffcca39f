#include "core/banca_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"

namespace vellutara {

namespace {

const QString kConto = QStringLiteral("/api/webchat/conto-bancario");

}  // namespace

QCoro::Task<MeseConto> BancaApi::mese(QString inizio, QString fine) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)
                                    ->get(kConto, {{QStringLiteral("dataInizio"), inizio},
                                                   {QStringLiteral("dataFine"), fine}});
    const Json answer = co_await std::move(request);
    co_return MeseConto::fromJson(answer);
}

QCoro::Task<> BancaApi::aggiungiMovimento(QString data, QString descrizione, Money importo) const {
    Json body = Json::object();
    body["data"] = data.toStdString();
    body["descrizione"] = descrizione.toStdString();
    body["importo"] = importo.toJson();
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kConto, std::move(body));
    co_await std::move(request);
}

QCoro::Task<> BancaApi::eliminaMovimento(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->del(kConto + QLatin1Char('/') + QString::number(id));
    co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const BancaApi>> bancaApiProvider(
    [](kit::Ref ref) { return std::make_shared<const BancaApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
