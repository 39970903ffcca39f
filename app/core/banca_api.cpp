#include "core/banca_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"

namespace vellutara {

namespace {

const QString kConto = QStringLiteral("/api/webchat/conto-bancario");

// A month as the pool reads it: the movements from the answer's text straight into compact
// records, the balances from the few fields beside them; no tree of the movements is made.
MeseConto contoMeseOf(const ApiClient::Answer& answer) {
    RecordsBeside<Movimento> read =
        compactRecordsBesideOf<Movimento>(answer, "movimenti", "contoBancario");
    MeseConto mese = MeseConto::fromJson(read.rest);
    mese.movimenti = expectFiguresOfEach(std::move(read.records), kFigureKeysMovimento);
    return mese;
}

}  // namespace

QCoro::Task<MeseConto> BancaApi::mese(QString inizio, QString fine) const {
    // A month's movements are read and freed on the pool when there are many.
    return readAway<MeseConto>(
        ref_.read(apiClientProvider), kConto,
        {{QStringLiteral("dataInizio"), inizio}, {QStringLiteral("dataFine"), fine}}, contoMeseOf);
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
