// The accountant's page: the forecast overview of the active company and the ticks of its
// checklist, from demo/commercialista.json.

#include "account_scope.h"
#include "json_body.h"
#include "route_module.h"

namespace vellutara::service {

namespace {

// Serves one company's forecast and lets its checklist items be ticked. Both handlers resolve the
// caller first and look under the "overview" member of the area by the caller's company, so the
// request itself never names a company. The GET works on a copy, while the POST edits the stored
// row through a reference and then calls changed() before it answers.
const QString kCommercialistaArea = QStringLiteral("commercialista");

// The fallback for a company with no entry: every key is present, with null for single values and
// empty arrays for lists.
Json emptyOverview() {
    return Json{{"fatturato", nullptr},       {"salvadanaio", nullptr},
                {"semaforo", nullptr},        {"scadenze", Json::array()},
                {"checklist", Json::array()}, {"comunicazioni", Json::array()}};
}

const RouteModule kCommercialistaRoutes("commercialista", [](ServiceContext& context) {
    context.router.get(
        "/api/webchat/commercialista/overview",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const Json byCompany =
                context.store.area(kCommercialistaArea).value("overview", Json::object());
            responder.json(200, memberOr(byCompany, caller->company, emptyOverview()));
        });

    context.router.post(
        "/api/webchat/commercialista/checklist/:id/toggle",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            // A body that is not an object gets the end iterator, and the next test checks
            // is_object() first, so done is dereferenced only when it points at a member.
            const auto done = body->is_object() ? body->find("done") : body->end();
            if (!body->is_object() || done == body->end() || !done->is_boolean()) {
                responder.error(400, QStringLiteral("Valore \"done\" non valido."));
                return;
            }
            bool ok = false;
            const qint64 id = request.param("id").toLongLong(&ok);
            Json& byCompany = context.store.area(kCommercialistaArea)["overview"];
            Json* item = nullptr;
            // Both branches yield an iterator of the same byCompany, which keeps the comparison
            // with end() below valid even when "overview" is absent and reads as null.
            const auto overview =
                byCompany.is_object() ? byCompany.find(caller->company) : byCompany.end();
            if (ok && overview != byCompany.end() && overview->is_object() &&
                overview->contains("checklist") && (*overview)["checklist"].is_array()) {
                for (Json& row : (*overview)["checklist"]) {
                    if (row.is_object() && row.value("id", qint64(0)) == id)
                        item = &row;
                }
            }
            // An id that is not a number, a company without a checklist and an unknown id all end
            // in this 404, before anything is written.
            if (!item) {
                responder.error(404, QStringLiteral("Adempimento non trovato."));
                return;
            }
            (*item)["done"] = done->get<bool>();
            context.store.changed();
            responder.json(200, Json{{"id", id}, {"done", done->get<bool>()}});
        });
});

}  // namespace

}  // namespace vellutara::service
