/*
 * Sends the change of a saved quote's number and year and returns the quote as the service now
 * holds it, after the field and figure checks.
 */
#include "core/preventivi_elenco_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

QString _preventivoPath(qint64 id, const QString& tail = QString()) {
    return QStringLiteral("/api/webchat/preventivi/") + QString::number(id) + tail;
}

}  // namespace

QCoro::Task<Preventivo> PreventiviElencoApi::modificaNumero(qint64 id, QString numero,
                                                            qint64 anno) const {
    const QString path = _preventivoPath(id, QStringLiteral("/numero"));
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->patch(path, Json{{"numero", numero.toStdString()}, {"anno", anno}});
    const Json answer = co_await std::move(request);
    // The order of the tests matters: the key may be looked up only in an object, and indexing a
    // const Json is defined only for a key that is there. Past this line the indexing below cannot
    // miss.
    if (!answer.is_object() || !answer.contains("preventivo") || !answer["preventivo"].is_object())
        throw DataError(path + QStringLiteral(": the answer holds no \"preventivo\" object"));
    Preventivo quote = Preventivo::of(answer["preventivo"]);
    quote.expect(interiPreventivo());
    co_return expectFiguresAperto(quote);
}

const kit::Provider<std::shared_ptr<const PreventiviElencoApi>> preventiviElencoApiProvider(
    [](kit::Ref ref) { return std::make_shared<const PreventiviElencoApi>(ref); },
    {.keepAlive = true});

}  // namespace vellutara
