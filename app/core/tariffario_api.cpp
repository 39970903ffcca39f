/*
 * Reads and changes the price list over HTTP. Reading takes the "voci" array out of the answer,
 * turns it into records and checks them before anyone sees them; the changes await their request
 * only for its failure. Nothing here reloads tariffarioProvider after a change.
 */
#include "core/tariffario_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"
#include "core/session_scoped.h"
#include "models/figures.h"

namespace vellutara {

namespace {

using detail::_under;

const QString kTariffarioPath = QStringLiteral("/api/webchat/tariffario");

QString _tariffarioVoce(qint64 id) {
    return kTariffarioPath + QLatin1Char('/') + QString::number(id);
}

}  // namespace

// A busy firm's price list runs to tens of thousands of items: read, checked and freed on the
// pool.
QCoro::Task<std::vector<Rec>> TariffarioApi::voci() const {
    // Checks run from the inside out: first the records, then an "id" in each, then the figures,
    // where "prezzo" may be missing.
    return readAnswerAway<std::vector<Rec>>(
        ref_.read(apiClientProvider), kTariffarioPath, {}, [](Json&& answer) {
            // A price is left empty for an item priced per job; one given is summed into quotes.
            return expectFiguresOfEach(
                expectEach(
                    Rec::list(documentFreedAway(_under(std::move(answer), "voci", "tariffario"))),
                    {"id"}),
                {.optionalAmounts = {"prezzo"}});
        });
}

QCoro::Task<> TariffarioApi::creaVoce(Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(kTariffarioPath, std::move(body));
    co_await std::move(request);
}

QCoro::Task<> TariffarioApi::aggiornaVoce(qint64 id, Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_tariffarioVoce(id), std::move(body));
    co_await std::move(request);
}

QCoro::Task<> TariffarioApi::eliminaVoce(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_tariffarioVoce(id));
    co_await std::move(request);
}

QCoro::Task<> TariffarioApi::riordina(std::vector<qint64> orderedIds) const {
    // Starts as an array rather than null, so an empty order is still sent as a list. The position
    // in the list is the order: 7 before 3 goes out as [7, 3].
    Json ids = Json::array();
    for (const qint64 id : orderedIds) ids.push_back(id);
    QCoro::Task<Json> request = ref_.read(apiClientProvider)
                                    ->patch(kTariffarioPath + QStringLiteral("/reorder"),
                                            Json{{"orderedIds", std::move(ids)}});
    co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const TariffarioApi>> tariffarioApiProvider(
    [](kit::Ref ref) { return std::make_shared<const TariffarioApi>(ref); }, {.keepAlive = true});

// Session-tagged because the prices belong to the active company; the API object it uses holds no
// such data and is kept alive.
const kit::FutureProvider<std::vector<Rec>> tariffarioProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(tariffarioApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->voci();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
