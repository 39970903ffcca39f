/*
 * Turns each operation on automations into one HTTP request and its JSON answer into Rec values. A
 * shared helper builds the paths, and the client is looked up through ref_ at each call, so no
 * method keeps one. The API object stores no results: automationsProvider awaits automazioni() for
 * the list, and nothing here refreshes that list after a change, a run or a deletion.
 */
#include "core/automazioni_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/session_scoped.h"

namespace vellutara {

namespace {

using detail::_object;
using detail::_under;

const QString kAutomations = QStringLiteral("/api/webchat/automations");

// `tail` brings its own slash: id 7 with "/runs" gives "/api/webchat/automations/7/runs".
QString _automazionePath(qint64 id, const QString& tail = {}) {
    return kAutomations + QLatin1Char('/') + QString::number(id) + tail;
}

}  // namespace

QCoro::Task<std::vector<Rec>> AutomazioniApi::automazioni() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(kAutomations);
    Json answer = co_await std::move(request);
    // Each item must carry "id", the value the other operations put in their paths.
    co_return expectEach(Rec::list(_under(std::move(answer), "automations", "automazioni")),
                         {"id"});
}

QCoro::Task<> AutomazioniApi::aggiorna(qint64 id, Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_automazionePath(id), std::move(body));
    // Awaited although the answer is dropped, so that a failed request raises in the caller.
    co_await std::move(request);
}

QCoro::Task<Rec> AutomazioniApi::eseguiOra(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_automazionePath(id, QStringLiteral("/run-now")));
    Json answer = co_await std::move(request);
    _object(answer, "eseguiOra");
    co_return Rec::of(std::move(answer));
}

QCoro::Task<> AutomazioniApi::elimina(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_automazionePath(id));
    co_await std::move(request);
}

QCoro::Task<std::vector<Rec>> AutomazioniApi::esecuzioni(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(_automazionePath(id, QStringLiteral("/runs")));
    Json answer = co_await std::move(request);
    co_return Rec::list(_under(std::move(answer), "runs", "esecuzioni"));
}

const kit::Provider<std::shared_ptr<const AutomazioniApi>> automazioniApiProvider(
    [](kit::Ref ref) { return std::make_shared<const AutomazioniApi>(ref); }, {.keepAlive = true});

const kit::FutureProvider<std::vector<Rec>> automationsProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        // Held in the coroutine's frame, this shared_ptr keeps the object alive while its own
        // coroutine is suspended.
        const auto api = ref.read(automazioniApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->automazioni();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
