/*
 * Both operations build a path under one base and send it through the client that the provider
 * holds at that moment. The reading one passes its record through the totals check before
 * returning it; the ticking one waits for the answer and drops its body.
 */
#include "core/commercialista_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"

namespace vellutara {

namespace {

const QString kCommercialista = QStringLiteral("/api/webchat/commercialista");

Json _doneBody(bool done) {
    Json body = Json::object();
    body["done"] = done;
    return body;
}

}  // namespace

QCoro::Task<Rec> CommercialistaApi::panoramica() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kCommercialista + QStringLiteral("/overview"));
    Json answer = co_await std::move(request);
    // The turnover and the tax savings its cards print.
    Rec overview = Rec::of(std::move(answer));
    detail::_expectTotals(overview);
    co_return overview;
}

// The body carries the wanted state although the path ends in "toggle": spunta(7, true) posts
// {"done": true} to "/api/webchat/commercialista/checklist/7/toggle".
QCoro::Task<> CommercialistaApi::spunta(qint64 id, bool done) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kCommercialista + QStringLiteral("/checklist/%1/toggle").arg(id),
                   _doneBody(done));
    co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const CommercialistaApi>> commercialistaApiProvider(
    [](kit::Ref ref) { return std::make_shared<const CommercialistaApi>(ref); },
    {.keepAlive = true});

}  // namespace vellutara
