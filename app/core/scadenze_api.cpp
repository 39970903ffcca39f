/*
 * Sends the requests for two deadline registers, documents and tax, and turns the two list answers
 * into checked records. The lists are read through helpers that work on the pool, while each write
 * waits for its answer and drops the content. No write touches the two list providers, so a caller
 * that needs the new state has to have them read again. One kept ScadenzeApi serves both, and the
 * tag they carry ties them to the session.
 */
#include "core/scadenze_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"
#include "core/session_scoped.h"
#include "models/figures.h"

namespace vellutara {

namespace {

using detail::_object;
using detail::_under;

const QString kDocumenti = QStringLiteral("/api/webchat/documenti-scadenze");
const QString kFiscali = QStringLiteral("/api/webchat/scadenze-fiscali");

// The tail brings its own slash: kFiscali, 7 and "/paga" give
// "/api/webchat/scadenze-fiscali/7/paga".
QString _scadenzaPath(const QString& base, qint64 id, const QString& tail = {}) {
    return base + QLatin1Char('/') + QString::number(id) + tail;
}

}  // namespace

// A firm's documents run to thousands as its deadlines do: read from the answer's text straight
// into compact records on the pool, each checked there, with no tree of them on the way.
QCoro::Task<DocumentiScadenze> ScadenzeApi::documentiScadenze() const {
    // The task is handed on without a co_await, so this method is no coroutine; the lambda
    // captures nothing and needs nothing of this object while it runs.
    return readAway<DocumentiScadenze>(
        ref_.read(apiClientProvider), kDocumenti, {}, [](const ApiClient::Answer& answer) {
            RecordsBeside<DocumentoScadenza> read =
                compactRecordsBesideOf<DocumentoScadenza>(answer, "documenti", "documentiScadenze");
            DocumentiScadenze registro;
            // "inCoda" stands beside the list in the answer, so it is read from what is left once
            // the records are out.
            registro.inCoda = Rec::of(std::move(read.rest)).i("inCoda");
            // The ids are checked first, then the dates. The list is held shared and const, so
            // copies of the register share one vector.
            registro.documenti =
                std::make_shared<const std::vector<DocumentoScadenza>>(expectFiguresOfEach(
                    expectEach(std::move(read.records), {"id"}), {.dates = {"data_scadenza"}}));
            return registro;
        });
}

QCoro::Task<> ScadenzeApi::aggiungiDocumento(Json body) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kDocumenti, std::move(body));
    co_await std::move(request);
}

QCoro::Task<> ScadenzeApi::aggiornaDocumento(qint64 id, Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_scadenzaPath(kDocumenti, id), std::move(body));
    co_await std::move(request);
}

QCoro::Task<> ScadenzeApi::eliminaDocumento(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_scadenzaPath(kDocumenti, id));
    co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> ScadenzeApi::scadenzeFiscali() const {
    // Read, checked and freed on the pool when long.
    return readAnswerAway<std::vector<Rec>>(
        ref_.read(apiClientProvider), kFiscali, {}, [](Json&& answer) {
            // Works from the inside out: the list is taken from under its key, made into records,
            // checked for ids and last for figures. A record may lack "pagata_il", but not
            // "importo" or "data_scadenza".
            return expectFiguresOfEach(
                expectEach(Rec::list(documentFreedAway(
                               _under(std::move(answer), "scadenze", "scadenzeFiscali"))),
                           {"id"}),
                {.amounts = {"importo"},
                 .dates = {"data_scadenza"},
                 .optionalDates = {"pagata_il"}});
        });
}

QCoro::Task<> ScadenzeApi::aggiungiScadenzaFiscale(Json body) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kFiscali, std::move(body));
    co_await std::move(request);
}

QCoro::Task<> ScadenzeApi::pagaScadenzaFiscale(qint64 id, QString dataPagamento) const {
    Json body = Json::object();
    // The request key is camelCase, unlike the snake_case keys of the records read above.
    body["dataPagamento"] = dataPagamento.toStdString();
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_scadenzaPath(kFiscali, id, QStringLiteral("/paga")), std::move(body));
    co_await std::move(request);
}

// Sends no body: the id in the path is all the request carries.
QCoro::Task<> ScadenzeApi::annullaPagamento(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_scadenzaPath(kFiscali, id, QStringLiteral("/annulla-pagamento")));
    co_await std::move(request);
}

QCoro::Task<> ScadenzeApi::eliminaScadenzaFiscale(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_scadenzaPath(kFiscali, id));
    co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const ScadenzeApi>> scadenzeApiProvider(
    [](kit::Ref ref) { return std::make_shared<const ScadenzeApi>(ref); }, {.keepAlive = true});

const kit::FutureProvider<DocumentiScadenze> documentiScadenzeProvider(
    [](kit::Ref ref) -> QCoro::Task<DocumentiScadenze> {
        // Held in the coroutine's frame, so the ScadenzeApi outlives the request it started.
        const auto api = ref.read(scadenzeApiProvider);
        QCoro::Task<DocumentiScadenze> task = api->documentiScadenze();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<Rec>> scadenzeFiscaliProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(scadenzeApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->scadenzeFiscali();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
