// The price list of demo/tariffario.json: one flat list of items, each general, of a client
// or of a building site by its "cliente_id" and "cantiere_id". The list is kept in the order
// it is shown in; a reorder gives the sent ids the places those same items held, so a group
// moves within itself and nothing else shifts. A rate lookup with "clienteId" (and
// "cantiereId") gets the most specific list that has items: the site's, else the client's,
// else the general one.

#include "account_scope.h"
#include "json_body.h"
#include "route_module.h"

#include <algorithm>

namespace vellutara::service {

namespace {

const QString kTariffarioArea = QStringLiteral("tariffario");

// Gives the stored array itself, creating it when "voci" is missing or not an array, so callers
// can loop and push without checks. Pointers and iterators into it must not be kept across an
// added or erased item.
Json& voci(ServiceContext& context) {
    Json& list = context.store.area(kTariffarioArea)["voci"];
    if (!list.is_array())
        list = Json::array();
    return list;
}

// The entire text has to be a decimal number within qint64: empty text, "12a" or an overflowing
// value gives nothing, which keeps such input distinct from a real 0.
std::optional<qint64> whole(const QString& text) {
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// A whole number or null of the body, as a record holds it; false after answering 400.
bool readId(const Json& body, const char* key, Json& into, Responder& responder) {
    // A missing key and null both end as null, the mark of a record not tied to that client or
    // site. A value such as 7.0 is parsed as floating point, so it is refused like text.
    const auto found = body.find(key);
    if (found == body.end() || found->is_null()) {
        into = nullptr;
        return true;
    }
    if (!found->is_number_integer()) {
        responder.error(400, QString::fromLatin1(key) + QStringLiteral(" non valido."));
        return false;
    }
    into = *found;
    return true;
}

// Copies the item's own keys present in the body onto the record; null clears a key. False
// after answering 400.
bool applyVoce(const Json& body, Json& row, Responder& responder) {
    // Keys are written as they are checked, so a later refusal leaves row half changed. Pass a
    // record that is not stored yet, or a copy.
    for (const char* key : {"categoria", "voce", "unita", "note"}) {
        const auto found = body.find(key);
        if (found == body.end())
            continue;
        if (!found->is_null() && !found->is_string()) {
            responder.error(400, QString::fromLatin1(key) + QStringLiteral(" non valido."));
            return false;
        }
        row[key] = *found;
    }
    if (const auto prezzo = body.find("prezzo"); prezzo != body.end()) {
        if (!prezzo->is_null() && !prezzo->is_number()) {
            responder.error(400, QStringLiteral("Prezzo non valido."));
            return false;
        }
        row["prezzo"] = *prezzo;
    }
    // Tested on the resulting record, not on the body: a change that sends only "prezzo" passes
    // when the record already has its "voce", while {"voce": null} is refused.
    if (!row.value("voce", Json()).is_string()) {
        responder.error(400, QStringLiteral("La voce è obbligatoria."));
        return false;
    }
    return true;
}

// Returns a pointer into the stored array, so writing through it changes the store. Null means the
// 404 has been sent and the caller must just return; an id that is not a number ends there too.
Json* voceOfPath(ServiceContext& context, const HttpRequest& request, Responder& responder) {
    if (const std::optional<qint64> id = whole(request.param("id"))) {
        for (Json& voce : voci(context)) {
            if (voce.value("id", qint64(0)) == *id)
                return &voce;
        }
    }
    responder.error(404, QStringLiteral("Voce non trovata."));
    return nullptr;
}

// The items of one level: a site's, a client's (no site), or the general list.
Json livello(const Json& all, const char* key, std::optional<qint64> id) {
    // id must hold a value for the two id levels, which dereference it; the general level does not
    // read it. The key is compared as a string_view because == on two char pointers would compare
    // addresses.
    Json list = Json::array();
    for (const Json& voce : all) {
        const Json cantiere = voce.value("cantiere_id", Json());
        const Json cliente = voce.value("cliente_id", Json());
        bool member = false;
        if (std::string_view(key) == "cantiere_id")
            member = cantiere.is_number_integer() && cantiere.get<qint64>() == *id;
        else if (std::string_view(key) == "cliente_id")
            member =
                cantiere.is_null() && cliente.is_number_integer() && cliente.get<qint64>() == *id;
        else
            member = cliente.is_null();
        if (member)
            list.push_back(voce);
    }
    return list;
}

const RouteModule kTariffarioRoutes("tariffario", [](ServiceContext& context) {
    Router& router = context.router;

    router.get("/api/webchat/tariffario", [&context](const HttpRequest& request, Responder r) {
        if (!callerOf(context, request, r))
            return;
        const Json& all = voci(context);
        const std::optional<QString> cliente = request.query(QStringLiteral("clienteId"));
        if (!cliente) {
            r.json(200, Json{{"voci", all}});
            return;
        }
        const std::optional<qint64> clienteId = whole(*cliente);
        std::optional<qint64> cantiereId;
        if (const std::optional<QString> cantiere = request.query(QStringLiteral("cantiereId")))
            cantiereId = whole(*cantiere);
        if (!clienteId) {
            r.error(400, QStringLiteral("clienteId non valido."));
            return;
        }
        // Levels replace one another and are not merged: with clienteId=4 and cantiereId=9, a
        // single item of site 9 is the whole answer, and client 4's items are looked up only when
        // site 9 has none. A cantiereId that is not a number counts as absent.
        Json found = cantiereId ? livello(all, "cantiere_id", cantiereId) : Json::array();
        if (found.empty())
            found = livello(all, "cliente_id", clienteId);
        if (found.empty())
            found = livello(all, "generale", std::nullopt);
        r.json(200, Json{{"voci", std::move(found)}});
    });

    router.post("/api/webchat/tariffario", [&context](const HttpRequest& request, Responder r) {
        if (!callerOf(context, request, r))
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        if (!body->is_object()) {
            r.error(400, QStringLiteral("Corpo non valido."));
            return;
        }
        // The keys are present from the start, so a stored record has the same shape whatever the
        // body leaves out. The id 0 is a placeholder until the body is accepted.
        Json row{{"id", 0},
                 {"cliente_id", nullptr},
                 {"cantiere_id", nullptr},
                 {"categoria", nullptr},
                 {"voce", nullptr},
                 {"unita", nullptr},
                 {"prezzo", nullptr},
                 {"note", nullptr}};
        if (!readId(*body, "clienteId", row["cliente_id"], r) ||
            !readId(*body, "cantiereId", row["cantiere_id"], r) || !applyVoce(*body, row, r))
            return;
        // The id is set before push_back, which copies row; the original can then be moved into
        // the answer.
        row["id"] = context.store.nextId(kTariffarioArea, QStringLiteral("voci"));
        voci(context).push_back(row);
        context.store.changed();
        r.json(201, Json{{"voce", std::move(row)}});
    });

    // Before ":id", which "reorder" would otherwise be taken for.
    router.patch("/api/webchat/tariffario/reorder", [&context](const HttpRequest& request,
                                                               Responder r) {
        if (!callerOf(context, request, r))
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        const Json ids = body->is_object() ? body->value("orderedIds", Json()) : Json();
        if (!ids.is_array()) {
            r.error(400, QStringLiteral("orderedIds mancante."));
            return;
        }
        // The ids are all resolved before anything is written, so an unknown or repeated one
        // answers 400 with the list untouched.
        Json& all = voci(context);
        std::vector<std::size_t> places;
        std::vector<Json> moved;
        for (const Json& id : ids) {
            const auto at = std::find_if(all.begin(), all.end(), [&](const Json& voce) {
                return id.is_number_integer() && voce.value("id", qint64(0)) == id.get<qint64>();
            });
            if (at == all.end()) {
                r.error(400, QStringLiteral("Voce sconosciuta nell'ordine."));
                return;
            }
            const auto place = std::size_t(std::distance(all.begin(), at));
            if (std::find(places.begin(), places.end(), place) != places.end()) {
                r.error(400, QStringLiteral("Voce ripetuta nell'ordine."));
                return;
            }
            places.push_back(place);
            moved.push_back(*at);
        }
        // places follows the sent order and sorted the list order; they pair up by index. With ids
        // 5, 8, 3, 9 stored and [9, 5] sent, places is 3, 0 and sorted is 0, 3, so the result is
        // 9, 8, 3, 5. moved has to hold copies, since the first write already overwrites item 5.
        std::vector<std::size_t> sorted = places;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t at = 0; at < sorted.size(); ++at) all[sorted[at]] = moved[at];
        context.store.changed();
        r.json(200, Json{{"ok", true}});
    });

    router.patch("/api/webchat/tariffario/:id",
                 [&context](const HttpRequest& request, Responder r) {
                     if (!callerOf(context, request, r))
                         return;
                     Json* row = voceOfPath(context, request, r);
                     if (!row)
                         return;
                     const std::optional<Json> body = readJsonBody(request, r);
                     if (!body)
                         return;
                     if (!body->is_object()) {
                         r.error(400, QStringLiteral("Corpo non valido."));
                         return;
                     }
                     // Working on a copy keeps the stored record intact when the body is refused.
                     // applyVoce does not read "clienteId" or "cantiereId", so an item stays in
                     // its level.
                     Json changed = *row;
                     if (!applyVoce(*body, changed, r))
                         return;
                     *row = std::move(changed);
                     context.store.changed();
                     r.json(200, Json{{"voce", *row}});
                 });

    router.del("/api/webchat/tariffario/:id", [&context](const HttpRequest& request, Responder r) {
        if (!callerOf(context, request, r))
            return;
        const Json* row = voceOfPath(context, request, r);
        if (!row)
            return;
        Json& all = voci(context);
        // erase needs an iterator, so the item is found again by comparing whole records, id
        // included. row must not be read after this.
        all.erase(std::find(all.begin(), all.end(), *row));
        context.store.changed();
        r.json(200, Json{{"ok", true}});
    });
});

}  // namespace

}  // namespace vellutara::service
