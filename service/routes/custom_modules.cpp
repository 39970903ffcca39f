// The custom modules the active company has switched on, and their rows, from
// demo/custom_modules.json. A module belongs to one company; its rows are reached only through
// that company. Removing a module switches it off and deletes its rows.

#include "account_scope.h"
#include "json_body.h"
#include "route_module.h"

#include <algorithm>

namespace vellutara::service {

namespace {

// Serves module instances stored by company and their rows, which sit in one flat "records" list
// and refer to their module through "instance_id". Since a row does not name its company, every
// access goes through activeInstance(), which searches just the caller's company. The path helpers
// answer failures themselves and return null, so a handler that gets null must simply return. The
// pointers they return lead into the store and hold only until the list they point into is
// changed.
const QString kCustomModulesArea = QStringLiteral("custom_modules");

// A module is on unless "attivo" is exactly false: a missing member counts as on, and so does a
// value of another type, because JSON values of different types compare unequal here.
bool isActive(const Json& instance) {
    return instance.is_object() && instance.value("attivo", Json(true)) != Json(false);
}

// The caller's company's active module with `id`, or null.
Json* activeInstance(ServiceContext& context, const Caller& caller, qint64 id) {
    Json& byCompany = context.store.area(kCustomModulesArea)["instances"];
    if (!byCompany.is_object())
        return nullptr;
    // Searched with find() and not by indexing, so asking for a company without modules does not
    // create an entry for it.
    const auto instances = byCompany.find(caller.company);
    if (instances == byCompany.end() || !instances->is_array())
        return nullptr;
    for (Json& instance : *instances) {
        if (isActive(instance) && instance.value("id", qint64(0)) == id)
            return &instance;
    }
    return nullptr;
}

// The rows of all companies share this list. Callers must filter by "instance_id" before showing
// or changing anything in it.
Json& records(ServiceContext& context) {
    Json& list = context.store.area(kCustomModulesArea)["records"];
    if (!list.is_array())
        list = Json::array();
    return list;
}

// Separates an unreadable id from a real 0: "abc" gives nothing, while "0" gives 0.
std::optional<qint64> idParam(const HttpRequest& request) {
    bool ok = false;
    const qint64 id = request.param("id").toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// The module of the path, or nothing after answering 401 or 404.
Json* instanceOfPath(ServiceContext& context, const HttpRequest& request, Responder& responder,
                     std::optional<Caller>& caller) {
    // The caller is handed back through the reference parameter. When it is empty, the answer is
    // already settled and no 404 may follow.
    caller = callerOf(context, request, responder);
    if (!caller)
        return nullptr;
    const std::optional<qint64> id = idParam(request);
    // An unreadable id, another company's module and one that is switched off are all reported
    // with the same 404.
    Json* instance = id ? activeInstance(context, *caller, *id) : nullptr;
    if (!instance)
        responder.error(404, QStringLiteral("Modulo non trovato."));
    return instance;
}

// The row of the path, when it belongs to an active module of the caller's company; nothing
// after answering 401 or 404.
Json* recordOfPath(ServiceContext& context, const HttpRequest& request, Responder& responder) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return nullptr;
    const std::optional<qint64> id = idParam(request);
    if (id) {
        // Matching the row's id is not enough: its module must also be active in the caller's
        // company. A row of a foreign or switched-off module is passed over and ends in the 404
        // below.
        for (Json& record : records(context)) {
            if (record.is_object() && record.value("id", qint64(0)) == *id &&
                activeInstance(context, *caller, record.value("instance_id", qint64(0))))
                return &record;
        }
    }
    responder.error(404, QStringLiteral("Riga non trovata."));
    return nullptr;
}

// The object under "data" of the body, or nothing after answering 400.
std::optional<Json> dataOfBody(const HttpRequest& request, Responder& responder) {
    const std::optional<Json> body = readJsonBody(request, responder);
    if (!body)
        return std::nullopt;
    // The order of the tests matters, since indexing a constant object with a missing key is not
    // allowed. An empty object under "data" passes; an array or null does not.
    if (!body->is_object() || !body->contains("data") || !(*body)["data"].is_object()) {
        responder.error(400, QStringLiteral("Dati della riga mancanti."));
        return std::nullopt;
    }
    return (*body)["data"];
}

// The form in which rows go to the client, with "instance_id" left out. A row without "data" shows
// null.
Json shownRecord(const Json& record) {
    return Json{{"id", record.value("id", qint64(0))}, {"data", record.value("data", Json())}};
}

const RouteModule kCustomModulesRoutes("custom_modules", [](ServiceContext& context) {
    Router& router = context.router;

    router.get("/api/webchat/custom-modules/active",
               [&context](const HttpRequest& request, Responder responder) {
                   const std::optional<Caller> caller = callerOf(context, request, responder);
                   if (!caller)
                       return;
                   const Json byCompany =
                       context.store.area(kCustomModulesArea).value("instances", Json::object());
                   const Json instances = memberOr(byCompany, caller->company, Json::array());
                   Json active = Json::array();
                   for (const Json& instance : instances) {
                       // Switched-off modules stay in the store with "attivo" set to false, so
                       // they have to be filtered out on reading.
                       if (isActive(instance))
                           active.push_back(instance);
                   }
                   responder.json(200, Json{{"instances", std::move(active)}});
               });

    router.get("/api/webchat/custom-modules/:id/records",
               [&context](const HttpRequest& request, Responder responder) {
                   std::optional<Caller> caller;
                   const Json* instance = instanceOfPath(context, request, responder, caller);
                   if (!instance)
                       return;
                   // The module has passed the company check, so filtering the shared list by its
                   // id yields rows this caller may see.
                   const qint64 id = instance->value("id", qint64(0));
                   Json list = Json::array();
                   for (const Json& record : records(context)) {
                       if (record.is_object() && record.value("instance_id", qint64(0)) == id)
                           list.push_back(shownRecord(record));
                   }
                   responder.json(200, Json{{"records", std::move(list)}});
               });

    router.post("/api/webchat/custom-modules/:id/records", [&context](const HttpRequest& request,
                                                                      Responder responder) {
        std::optional<Caller> caller;
        const Json* instance = instanceOfPath(context, request, responder, caller);
        if (!instance)
            return;
        std::optional<Json> data = dataOfBody(request, responder);
        if (!data)
            return;
        // The link to the module comes from the instance found through the path, not from the
        // body, so a client cannot place a row in another company's module.
        Json record{{"id", context.store.nextId(kCustomModulesArea, QStringLiteral("records"))},
                    {"instance_id", instance->value("id", qint64(0))},
                    {"data", std::move(*data)}};
        // Pushed as a copy, because the same record is still needed for the answer.
        records(context).push_back(record);
        context.store.changed();
        responder.json(201, shownRecord(record));
    });

    router.patch("/api/webchat/custom-modules/records/:id",
                 [&context](const HttpRequest& request, Responder responder) {
                     Json* record = recordOfPath(context, request, responder);
                     if (!record)
                         return;
                     // The body is checked in full before the row is touched, so a refused request
                     // leaves the old data in place.
                     std::optional<Json> data = dataOfBody(request, responder);
                     if (!data)
                         return;
                     // The whole map replaces the old one, as the client sends every key.
                     (*record)["data"] = std::move(*data);
                     context.store.changed();
                     responder.json(200, shownRecord(*record));
                 });

    router.del("/api/webchat/custom-modules/records/:id",
               [&context](const HttpRequest& request, Responder responder) {
                   const Json* record = recordOfPath(context, request, responder);
                   if (!record)
                       return;
                   Json& list = records(context);
                   // erase() needs an iterator, so the row is found again by comparing whole
                   // values. The search cannot miss, because record points into this very list;
                   // after the erase that pointer must not be used.
                   list.erase(std::find(list.begin(), list.end(), *record));
                   context.store.changed();
                   responder.json(200, Json{{"ok", true}});
               });

    router.del("/api/webchat/custom-modules/:id",
               [&context](const HttpRequest& request, Responder responder) {
                   std::optional<Caller> caller;
                   Json* instance = instanceOfPath(context, request, responder, caller);
                   if (!instance)
                       return;
                   // Rows are matched against this copy of the id while the list is rearranged.
                   const qint64 id = instance->value("id", qint64(0));
                   (*instance)["attivo"] = false;
                   Json& list = records(context);
                   // Moves the rows to keep to the front and returns where they end. With rows of
                   // modules 7, 8 and 7, removing module 7 leaves one row in front and two to
                   // drop.
                   const auto kept = std::remove_if(list.begin(), list.end(), [id](const Json& r) {
                       return r.is_object() && r.value("instance_id", qint64(0)) == id;
                   });
                   // Counted before the erase, which invalidates the iterator and shortens the
                   // list.
                   const qint64 deleted = qint64(std::distance(kept, list.end()));
                   list.erase(kept, list.end());
                   context.store.changed();
                   responder.json(200, Json{{"ok", true}, {"recordsDeleted", deleted}});
               });
});

}  // namespace

}  // namespace vellutara::service
