#include "core/preventivi_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

QCoro::Task<std::vector<Rec>> _quotesAt(kit::Ref ref, QString path) {
    QCoro::Task<Json> request = ref.read(apiClientProvider)->get(path);
    const Json answer = co_await std::move(request);
    if (!answer.is_object())
        throw DataError(QStringLiteral("%1: the answer is not an object").arg(path));
    co_return Rec::list(answer.contains("preventivi") ? answer["preventivi"] : Json());
}

}  // namespace

QCoro::Task<std::vector<Rec>> PreventiviApi::preventivi() const {
    return _quotesAt(ref_, QStringLiteral("/api/webchat/preventivi"));
}

QCoro::Task<std::vector<Rec>> PreventiviApi::lavoroInCorso() const {
    return _quotesAt(ref_, QStringLiteral("/api/webchat/preventivi/lavoro-in-corso"));
}

const kit::Provider<std::shared_ptr<const PreventiviApi>> preventiviApiProvider(
    [](kit::Ref ref) { return std::make_shared<const PreventiviApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
