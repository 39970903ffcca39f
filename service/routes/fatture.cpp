// The invoice lists, from demo/fatture.json, for the signed-in user: sales ("vendita") or
// purchases ("acquisto") by the query key "tipo".

#include "route_module.h"

namespace vellutara::service {

namespace {

const RouteModule kFattureRoutes("fatture", [](ServiceContext& context) {
    context.router.get(
        "/api/webchat/fatture", [&context](const HttpRequest& request, Responder responder) {
            if (!context.sessions.find(request)) {
                responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
                return;
            }
            const QString tipo = request.query(QStringLiteral("tipo")).value_or(QString());
            if (tipo != QLatin1String("vendita") && tipo != QLatin1String("acquisto")) {
                responder.error(400, QStringLiteral("Tipo di fattura non valido."));
                return;
            }
            const Json& area = context.store.area(QStringLiteral("fatture"));
            Json list = Json::array();
            for (const Json& invoice : area.value("fatture", Json::array())) {
                if (QString::fromStdString(invoice.value("tipo", std::string())) == tipo)
                    list.push_back(invoice);
            }
            responder.json(200, Json{{"fatture", std::move(list)}});
        });
});

}  // namespace

}  // namespace vellutara::service
