#include "core/banca_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"

namespace vellutara {

namespace {

const QString kConto = QStringLiteral("/api/webchat/conto-bancario");

}  // namespace

namespace {

// A month as the pool reads it: the movements are taken out of the answer first and held
// compactly, their tree moved into the records and freed here, on the pool.
MeseConto _meseOf(Json&& answer) {
    Json movimenti;
    if (answer.is_object()) {
        if (const auto found = answer.find("movimenti");
            found != answer.end() && found->is_array()) {
            movimenti = std::move(*found);
            *found = Json::array();
        }
    }
    MeseConto mese = MeseConto::fromJson(answer);
    if (!movimenti.is_null())
        mese.movimenti =
            expectFiguresOfEach(Movimento::list(std::move(movimenti)), kFigureKeysMovimento);
    return mese;
}

}  // namespace

QCoro::Task<MeseConto> BancaApi::mese(QString inizio, QString fine) const {
    // A month's movements are read and freed on the pool when there are many.
    return readAnswerAway<MeseConto>(
        ref_.read(apiClientProvider), kConto,
        {{QStringLiteral("dataInizio"), inizio}, {QStringLiteral("dataFine"), fine}}, _meseOf);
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
