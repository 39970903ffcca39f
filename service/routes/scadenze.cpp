// The two deadline registers of the active company, from demo/scadenze.json: the document
// expiries the automation extracted (with the number of documents still queued) and the tax
// deadlines with their payments. Marking a tax deadline paid puts its outflow in the bank
// ledger (routes/banca.cpp reads the paid ones), undoing the payment takes it out again.
// Changes stay in the store for the run.

#include "account_scope.h"
#include "json_body.h"
#include "route_module.h"

#include <QDate>

namespace vellutara::service {

namespace {

// Keeps two lists per company in one store area, "documenti" and "fiscali", and serves them over
// HTTP. A handler finds its caller first, then reaches the company's list through companyList and
// a single row through rowOfRequest. Both hand out references into the store, so changes are made
// in place and store.changed() is called before the answer goes out. Listings go through
// byDueDate, which sorts a copy. A tax deadline moves between "da_pagare" and "pagata", and
// pagata_il is set and cleared together with that state.
const QString kScadenzeArea = QStringLiteral("scadenze");

// Takes exactly ten characters that name a real day. The length is tested apart because
// Qt::ISODate can accept a text that goes on with a time: "2025-02-28T10:00" fails on its length,
// "2025-02-30" on the calendar.
bool isIsoDateValue(const Json& value) {
    const QString date = stringOrEmpty(value);
    return date.size() == 10 && QDate::fromString(date, Qt::ISODate).isValid();
}

// The company's list `name`, created empty when missing.
Json& companyList(ServiceContext& context, const char* name, const Caller& caller) {
    // operator[] adds a missing member, so even a read lays down the empty list of a new company.
    // The result refers into the store: adding to it or erasing from it changes the stored data at
    // once.
    Json& byCompany = context.store.area(kScadenzeArea)[name];
    if (!byCompany.is_object())
        byCompany = Json::object();
    Json& list = byCompany[caller.company];
    if (!list.is_array())
        list = Json::array();
    return list;
}

// Searches for the id in the ":id" part of the path. Null stands both for a text that is no whole
// number, such as "abc", and for an id no row has; the handlers answer 404 to either. The pointer
// leads into the list and holds until rows are added or erased.
Json* rowOfRequest(Json& list, const HttpRequest& request) {
    bool ok = false;
    const qint64 id = request.param("id").toLongLong(&ok);
    if (!ok)
        return nullptr;
    for (Json& row : list) {
        if (row.is_object() && row.value("id", qint64(0)) == id)
            return &row;
    }
    return nullptr;
}

// The array erases by iterator while rowOfRequest gives a pointer, so the loop looks for the
// element at that very address. False means no row matched and the list is unchanged.
bool eraseRow(Json& list, const HttpRequest& request) {
    const Json* row = rowOfRequest(list, request);
    if (!row)
        return false;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (&*it == row) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

// The service lists deadlines by due date, the nearest first (the client counts on it: the next
// open deadline is the first one it reads); those of one day keep the order they were filed in.
Json byDueDate(Json list) {
    // The list came in by value, so the stored order stays as it is. ISO dates sort as text in
    // calendar order: "2025-09-30" comes before "2025-10-01". Cutting at ten characters keeps a
    // time of day from separating rows of one day; a row without a text date gets an empty key and
    // goes first.
    const auto due = [](const Json& row) {
        const auto found = row.find("data_scadenza");
        return found != row.end() && found->is_string() ? found->get<std::string>().substr(0, 10)
                                                        : std::string();
    };
    std::stable_sort(list.begin(), list.end(),
                     [&due](const Json& a, const Json& b) { return due(a) < due(b); });
    return list;
}

// The handlers keep a reference to context, so it has to outlive them. This lambda just hands them
// to the router; they run later, one per request.
const RouteModule kScadenzeRoutes("scadenze", [](ServiceContext& context) {
    // ---- Document deadlines ----
    context.router.get("/api/webchat/documenti-scadenze", [&context](const HttpRequest& request,
                                                                     Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const Json inCoda = context.store.area(kScadenzeArea).value("inCoda", Json::object());
        responder.json(200,
                       Json{{"documenti", byDueDate(companyList(context, "documenti", *caller))},
                            {"inCoda", memberOr(inCoda, caller->company, 0)}});
    });

    context.router.post("/api/webchat/documenti-scadenze", [&context](const HttpRequest& request,
                                                                      Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        if (!body->is_object() || stringOrEmpty(body->value("titolo", Json())).isEmpty() ||
            !isIsoDateValue(body->value("dataScadenza", Json()))) {
            responder.error(400, QStringLiteral("Titolo e data di scadenza sono obbligatori."));
            return;
        }
        // The id is drawn after the checks, so a refused body uses none. "altro" replaces a
        // missing "categoria"; a value that was sent is stored as it came. The row is then filed
        // at the end whatever its date, since the listing sorts.
        Json row{{"id", context.store.nextId(kScadenzeArea, QStringLiteral("documenti"))},
                 {"titolo", body->value("titolo", Json(""))},
                 {"categoria", body->value("categoria", Json("altro"))},
                 {"intestatario", body->value("intestatario", Json())},
                 {"data_scadenza", body->value("dataScadenza", Json())},
                 {"stato", "attivo"},
                 {"fonte_scadenza", "manuale"},
                 {"note", nullptr}};
        companyList(context, "documenti", *caller).push_back(row);
        context.store.changed();
        responder.json(201, Json{{"documento", row}});
    });

    context.router.patch(
        "/api/webchat/documenti-scadenze/:id",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            Json* row = rowOfRequest(companyList(context, "documenti", *caller), request);
            if (!row) {
                responder.error(404, QStringLiteral("Scadenza non trovata."));
                return;
            }
            if (!body->is_object()) {
                responder.error(400, QStringLiteral("Richiesta non valida."));
                return;
            }
            // An absent key leaves its field alone: {"stato":"rinnovato"} keeps the date. The
            // contains() test is also what permits the [] below, because body is const and a const
            // [] needs the key to exist.
            if (body->contains("stato")) {
                const QString stato = stringOrEmpty((*body)["stato"]);
                if (stato != u"attivo" && stato != u"rinnovato" && stato != u"archiviato") {
                    responder.error(400, QStringLiteral("Stato non valido."));
                    return;
                }
                (*row)["stato"] = stato.toStdString();
            }
            if (body->contains("dataScadenza")) {
                if (!isIsoDateValue((*body)["dataScadenza"])) {
                    responder.error(400, QStringLiteral("Data non valida."));
                    return;
                }
                (*row)["data_scadenza"] = (*body)["dataScadenza"];
                // A date set by hand is a confirmed one.
                (*row)["fonte_scadenza"] = "manuale";
            }
            context.store.changed();
            responder.json(200, Json{{"documento", *row}});
        });

    context.router.del("/api/webchat/documenti-scadenze/:id", [&context](const HttpRequest& request,
                                                                         Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        // This removes the row for good, unlike the state "archiviato", which keeps it in the
        // list.
        if (!eraseRow(companyList(context, "documenti", *caller), request)) {
            responder.error(404, QStringLiteral("Scadenza non trovata."));
            return;
        }
        context.store.changed();
        responder.json(200, Json{{"ok", true}});
    });

    // ---- Tax deadlines ----
    context.router.get("/api/webchat/scadenze-fiscali", [&context](const HttpRequest& request,
                                                                   Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        responder.json(200,
                       Json{{"scadenze", byDueDate(companyList(context, "fiscali", *caller))}});
    });

    context.router.post("/api/webchat/scadenze-fiscali", [&context](const HttpRequest& request,
                                                                    Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        // importo has to be a JSON number: 120.5 passes, the same figure in quotes does not. These
        // tests also prove that the three keys exist, which the [] on the const body further down
        // relies on.
        if (!body->is_object() || stringOrEmpty(body->value("descrizione", Json())).isEmpty() ||
            !body->value("importo", Json()).is_number() ||
            !isIsoDateValue(body->value("dataScadenza", Json()))) {
            responder.error(400,
                            QStringLiteral("Descrizione, importo e scadenza sono obbligatori."));
            return;
        }
        // A new deadline starts unpaid with a null payment date, the same pair that
        // annulla-pagamento restores.
        Json row{{"id", context.store.nextId(kScadenzeArea, QStringLiteral("fiscali"))},
                 {"tipo", body->value("tipo", Json("altro"))},
                 {"descrizione", (*body)["descrizione"]},
                 {"importo", (*body)["importo"]},
                 {"data_scadenza", (*body)["dataScadenza"]},
                 {"stato", "da_pagare"},
                 {"pagata_il", nullptr}};
        // The list keeps the order of the due dates.
        Json& list = companyList(context, "fiscali", *caller);
        auto at = list.begin();
        // With <= the new row passes those of its own day and lands behind them. If 2025-01-16,
        // 2025-02-16 and 2025-03-16 are filed, a new 2025-02-16 stops at index 2, before March.
        // The latest date, or an empty list, ends at end(), where insert appends.
        while (at != list.end() && stringOrEmpty(at->value("data_scadenza", Json())) <=
                                       stringOrEmpty(row["data_scadenza"]))
            ++at;
        list.insert(at, row);
        context.store.changed();
        responder.json(201, Json{{"scadenza", row}});
    });

    context.router.post(
        "/api/webchat/scadenze-fiscali/:id/paga",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            Json* row = rowOfRequest(companyList(context, "fiscali", *caller), request);
            if (!row) {
                responder.error(404, QStringLiteral("Scadenza non trovata."));
                return;
            }
            // The date is checked before the state, so a bad date sent for a paid deadline gets
            // 400 rather than 409. The row is written after the last check, so a refusal leaves it
            // as it was.
            if (!body->is_object() || !isIsoDateValue(body->value("dataPagamento", Json()))) {
                responder.error(400, QStringLiteral("Data del pagamento non valida."));
                return;
            }
            // A second mark would register the outflow twice.
            if (stringOrEmpty(row->value("stato", Json())) == u"pagata") {
                responder.error(409, QStringLiteral("La scadenza è già pagata."));
                return;
            }
            (*row)["stato"] = "pagata";
            (*row)["pagata_il"] = (*body)["dataPagamento"];
            context.store.changed();
            responder.json(200, Json{{"scadenza", *row}});
        });

    context.router.post(
        "/api/webchat/scadenze-fiscali/:id/annulla-pagamento",
        [&context](const HttpRequest& request, Responder responder) {
            const std::optional<Caller> caller = callerOf(context, request, responder);
            if (!caller)
                return;
            // The state is not tested: undoing an unpaid deadline writes the same two values again
            // and answers 200. Afterwards paga accepts the row once more, since its 409 depends on
            // "stato".
            Json* row = rowOfRequest(companyList(context, "fiscali", *caller), request);
            if (!row) {
                responder.error(404, QStringLiteral("Scadenza non trovata."));
                return;
            }
            (*row)["stato"] = "da_pagare";
            (*row)["pagata_il"] = nullptr;
            context.store.changed();
            responder.json(200, Json{{"scadenza", *row}});
        });

    context.router.del("/api/webchat/scadenze-fiscali/:id", [&context](const HttpRequest& request,
                                                                       Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        // The state is not looked at here: a paid deadline is erased like an open one, and its
        // payment date goes with it.
        if (!eraseRow(companyList(context, "fiscali", *caller), request)) {
            responder.error(404, QStringLiteral("Scadenza non trovata."));
            return;
        }
        context.store.changed();
        responder.json(200, Json{{"ok", true}});
    });
});

}  // namespace

}  // namespace vellutara::service
