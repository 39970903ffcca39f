#include "core/banca_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"

namespace vellutara {

namespace {

const QString kConto = QStringLiteral("/api/webchat/conto-bancario");

}  // namespace

QCoro::Task<MeseConto> BancaApi::mese(QString inizio, QString fine) const {
    // A month's movements are read and freed on the pool when there are many.
    return readAnswerAway<MeseConto>(
        ref_.read(apiClientProvider), kConto,
        {{QStringLiteral("dataInizio"), inizio}, {QStringLiteral("dataFine"), fine}},
        [](Json&& answer) {
            // The movements are taken out first and held compactly; their tree goes here, on
            // the pool, as the reading ends.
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
                    expectFiguresOfEach(Movimento::list(movimenti), kFigureKeysMovimento);
            return mese;
        });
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
