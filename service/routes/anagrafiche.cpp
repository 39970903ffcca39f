// The registry, from demo/anagrafiche.json and demo/comuni.json, for the signed-in user:
// clients with their extra e-mail addresses and the duplicate check, suppliers, building
// sites, the municipality search and the per-user display preferences of each module.
// Changes stay in the store for the run. Request bodies come in camelCase, rows go out in
// snake_case, as the service does.

#include "account_scope.h"
#include "route_module.h"
#include "routes/clienti_generator.h"
#include "routes/drive_samples.h"
#include "routes/receipt_folders.h"
#include "stand_in_service.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>

namespace vellutara::service {

namespace {

const QString kAnagraficheArea = QStringLiteral("anagrafiche");

// Body keys to row keys; every other key of a body is ignored.
const std::map<std::string, std::string> kClienteKeys{
    {"nomeRagioneSociale", "nome_ragione_sociale"},
    {"codiceFiscalePiva", "codice_fiscale_piva"},
    {"via", "via"},
    {"cap", "cap"},
    {"citta", "citta"},
    {"provincia", "provincia"},
    {"paese", "paese"},
    {"telefono", "telefono"},
    {"email", "email"},
    {"pec", "sdi_pec"},
    {"codiceSdi", "sdi_codice"},
    {"note", "note"},
};

// Suppliers take no "pec" or "codiceSdi": a body that carries them is accepted and the two values
// are dropped, because applyTexts looks only at the keys listed here.
const std::map<std::string, std::string> kFornitoreKeys{
    {"nomeRagioneSociale", "nome_ragione_sociale"},
    {"codiceFiscalePiva", "codice_fiscale_piva"},
    {"via", "via"},
    {"cap", "cap"},
    {"citta", "citta"},
    {"provincia", "provincia"},
    {"paese", "paese"},
    {"telefono", "telefono"},
    {"email", "email"},
    {"note", "note"},
};

// "clienteId" is left out on purpose of this table's use: applyTexts accepts texts and null only
// and would refuse its number, so applyCantiere handles it apart.
const std::map<std::string, std::string> kCantiereKeys{
    {"nome", "nome"},   {"via", "via"},
    {"citta", "citta"}, {"provincia", "provincia"},
    {"cap", "cap"},     {"stato", "stato"},
    {"note", "note"},   {"dataInizioLavori", "data_inizio_lavori"},
};

// Compared exactly, so "Attivo" with a capital is refused.
const QStringList kStatiCantiere{QStringLiteral("attivo"), QStringLiteral("concluso"),
                                 QStringLiteral("sospeso")};

constexpr int kMaxComuni = 20;
// The highest count accepted, itself included; it also keeps the later conversion to int within
// range.
constexpr int kMaxGenerated = 100'000;

// Blanks, case and repeated inner blanks do not make two names different.
QString normalised(const QString& value) {
    // "  Rossi   SRL " becomes "rossi srl". Accents stay, so "Donà" and "Dona" remain two names
    // here, unlike in folded().
    return value.simplified().toLower();
}

// Lower case without accents, for the municipality search ("dona" finds "Donà").
QString folded(const QString& value) {
    // Decomposition splits "à" into "a" and a combining accent; dropping the non-spacing marks
    // then leaves the bare letter, so "Donà" becomes "dona".
    const QString decomposed = value.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result += c.toLower();
    }
    return result;
}

// A null result means the 401 has been given, so the route has to return without answering again.
// The session itself is returned because the preference routes read the user id from it.
Session* liveSession(ServiceContext& context, const HttpRequest& request, Responder& responder) {
    Session* session = context.sessions.find(request);
    if (!session)
        responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
    return session;
}

// Gives the list inside the store, not a copy, so a route that edits it changes the demo data
// directly and then calls store.changed(). A collection that is missing or is no array becomes an
// empty one, which lets callers loop over it or append without a check.
Json& registryRows(ServiceContext& context, const char* collection) {
    Json& area = context.store.area(kAnagraficheArea);
    Json& list = area[collection];
    if (!list.is_array())
        list = Json::array();
    return list;
}

// The pointer goes into the array, so it must not be used after a row has been added to or erased
// from the same list. Entries that are no objects are skipped, because value() throws on them.
Json* registryRowById(Json& list, qint64 id) {
    for (Json& row : list) {
        if (row.is_object() && row.value("id", qint64(0)) == id)
            return &row;
    }
    return nullptr;
}

// The row under the path's ":id", or nothing after answering 404.
Json* registryRowOfPath(Json& list, const HttpRequest& request, Responder& responder,
                        const QString& notFound) {
    // An id that wholeNumber cannot read ends in the same 404 as an unknown one, not in a 400.
    const std::optional<qint64> id = wholeNumber(request.param("id"));
    Json* row = id ? registryRowById(list, *id) : nullptr;
    if (!row)
        responder.error(404, notFound);
    return row;
}

// Copies the known keys of `body` into `row`: texts as they are, blank texts and null as null.
// Answers 400 and gives false when a known key holds anything else.
bool applyTexts(const Json& body, const std::map<std::string, std::string>& keys, Json& row,
                Responder& responder) {
    // Walks the known keys rather than the body, so a key missing from the body leaves the row's
    // value as it is; that is what makes a PATCH partial. For example {"pec": " "} sets "sdi_pec"
    // to null, {"cap": "35010"} stores the text untrimmed, and {"cap": 35010} is refused.
    for (const auto& [bodyKey, rowKey] : keys) {
        const auto found = body.find(bodyKey);
        if (found == body.end())
            continue;
        if (found->is_null() || (found->is_string() && stringOrEmpty(*found).trimmed().isEmpty())) {
            row[rowKey] = nullptr;
        } else if (found->is_string()) {
            row[rowKey] = *found;
        } else {
            responder.error(400, QStringLiteral("Il campo %1 deve essere un testo.")
                                     .arg(QString::fromStdString(bodyKey)));
            // Keys handled before the bad one are already in the row by now, so callers pass a
            // copy or a new row and throw it away on false.
            return false;
        }
    }
    return true;
}

// An empty row with every key of `keys`, so new rows have the shape of the demo's.
Json blankRow(qint64 id, const std::map<std::string, std::string>& keys,
              const std::vector<const char*>& order) {
    // Json keeps its keys in insertion order, so the sequence here is the one clients see: the id,
    // then `order`, then whatever `keys` adds. For a client the last step appends "sdi_codice" and
    // "sdi_pec", following the sorted body keys "codiceSdi" and "pec".
    Json row = Json::object();
    row["id"] = id;
    for (const char* key : order) row[key] = nullptr;
    for (const auto& [bodyKey, rowKey] : keys) {
        if (!row.contains(rowKey))
            row[rowKey] = nullptr;
    }
    return row;
}

// Shared by clients and suppliers. It covers all the row keys of a supplier, so only clients get
// more from the second loop of blankRow.
const std::vector<const char*> kAnagraficaOrder{"nome_ragione_sociale",
                                                "codice_fiscale_piva",
                                                "email",
                                                "telefono",
                                                "via",
                                                "cap",
                                                "citta",
                                                "provincia",
                                                "paese",
                                                "note"};

// Looks at the row after the body has been applied, not at the body. A PATCH without a name
// therefore passes on the stored one, while a PATCH that blanks the name is refused, since
// applyTexts has turned it into null.
bool hasName(const Json& row, Responder& responder) {
    if (!stringOrEmpty(row.value("nome_ragione_sociale", Json())).trimmed().isEmpty())
        return true;
    responder.error(400, QStringLiteral("Indica il nome o la ragione sociale."));
    return false;
}

// Whether a row of `collection` points at `id` through `key`: what the service refuses to
// leave dangling when a supplier or a site is deleted.
bool linked(ServiceContext& context, const char* collection, const char* key, qint64 id) {
    // A collection the demo data does not have counts as empty, so nothing is linked through it.
    // The id asked about comes from a stored row, read before that row is erased.
    const Json& list = registryRows(context, collection);
    return std::any_of(list.begin(), list.end(),
                       [&](const Json& row) { return row.value(key, qint64(0)) == id; });
}

// ---- Clients ---------------------------------------------------------------------------------

// Whether the typed data says something else than the stored client: a field counts only when
// both sides have it.
bool differs(const Json& body, const Json& existing) {
    static const std::vector<std::pair<const char*, const char*>> compared{
        {"codiceFiscalePiva", "codice_fiscale_piva"},
        {"citta", "citta"},
        {"telefono", "telefono"},
        {"email", "email"},
    };
    // With "Padova" stored, typing " padova" is no difference and "Vicenza" is one. A phone typed
    // where none is stored does not count, so a client with more details than the stored one can
    // still be the same.
    for (const auto& [bodyKey, rowKey] : compared) {
        const QString typed = normalised(stringOrEmpty(body.value(bodyKey, Json())));
        const QString stored = normalised(stringOrEmpty(existing.value(rowKey, Json())));
        if (!typed.isEmpty() && !stored.isEmpty() && typed != stored)
            return true;
    }
    return false;
}

// PATCH of one row of `collection`: the row the path names, changed by `apply` (which answers a
// refusal itself and leaves the row as it was), stamped and stored; answers {resultKey: row}.
void patchRow(ServiceContext& context, const HttpRequest& request, Responder& r,
              const char* collection, const QString& notFound, const char* resultKey,
              const std::function<bool(const Json& body, Json& row, Responder& r)>& apply) {
    // The checks run from the outside in: a missing session gives 401 before the row is looked up,
    // and an unknown row gives 404 before the body is read.
    if (!liveSession(context, request, r))
        return;
    Json* row = registryRowOfPath(registryRows(context, collection), request, r, notFound);
    if (!row)
        return;
    const std::optional<Json> body = readJsonBody(request, r);
    if (!body)
        return;
    // All changes go to a copy. If the third field of a body is refused, the first two vanish with
    // the copy and the stored row keeps its old values and its old "updated_at".
    Json updated = *row;
    if (!apply(*body, updated, r))
        return;
    updated["updated_at"] = isoNow();
    *row = std::move(updated);
    context.store.changed();
    r.json(200, Json{{resultKey, *row}});
}

// The texts of `keys` from the body, with the name required; a refusal says `missing`.
std::function<bool(const Json&, Json&, Responder&)> textsWithName(
    const std::map<std::string, std::string>& keys, QString missing) {
    // The table is captured by reference, so it must outlive the returned function; both uses pass
    // a table of namespace scope. The message is captured by value because it is a temporary at
    // the call.
    return [&keys, missing](const Json& body, Json& row, Responder& r) {
        if (body.is_object() && applyTexts(body, keys, row, r) && hasName(row, r))
            return true;
        // applyTexts and hasName give their own 400 with a more precise message, so this check
        // keeps a second answer off a request already answered. A body that is no object reaches
        // neither of them and gets `missing`.
        if (!r.isAnswered())
            r.error(400, missing);
        return false;
    };
}

// The handlers capture the context by reference and run long after this function has returned, so
// the context has to live as long as the router that keeps them. The same goes for the other route
// functions below.
void clientiRoutes(ServiceContext& context) {
    Router& router = context.router;

    router.get("/api/webchat/clienti", [&context](const HttpRequest& request, Responder r) {
        if (liveSession(context, request, r))
            r.json(200, Json{{"clienti", registryRows(context, "clienti")}});
    });

    router.post("/api/webchat/clienti", [&context](const HttpRequest& request, Responder r) {
        if (!liveSession(context, request, r))
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        if (!body->is_object()) {
            r.error(400, QStringLiteral("Dati del cliente mancanti."));
            return;
        }
        Json& clienti = registryRows(context, "clienti");
        const QString mode = stringOrEmpty(body->value("resolveMode", Json()));
        // Overwriting changes the row named by "matchId" in place: it keeps its id, its
        // "created_at" and every field the body does not mention.
        if (mode == QStringLiteral("overwrite")) {
            const Json& matchId = body->value("matchId", Json());
            // A "matchId" that is missing or no integer is treated like an id that no longer
            // exists. The type is tested first because get() throws on a text or null.
            Json* existing = matchId.is_number_integer()
                                 ? registryRowById(clienti, matchId.get<qint64>())
                                 : nullptr;
            if (!existing) {
                r.error(404, QStringLiteral("Il cliente da sovrascrivere non esiste più."));
                return;
            }
            // Edited as a copy, so a refused field or a blanked name leaves the stored client
            // whole.
            Json updated = *existing;
            if (!applyTexts(*body, kClienteKeys, updated, r) || !hasName(updated, r))
                return;
            updated["updated_at"] = isoNow();
            *existing = std::move(updated);
            context.store.changed();
            r.json(200, Json{{"cliente", *existing}});
            return;
        }
        // No mode and "duplicate" both lead to a new row. Existing names are not looked at on this
        // path: the duplicate check is a route of its own, which the caller has to ask first.
        if (!mode.isEmpty() && mode != QStringLiteral("duplicate")) {
            r.error(400, QStringLiteral("Modalità sconosciuta: %1.").arg(mode));
            return;
        }
        // The 0 only holds the first place for "id"; the real number is written after validation,
        // so a refused body asks the store for none.
        Json row = blankRow(0, kClienteKeys, kAnagraficaOrder);
        if (!applyTexts(*body, kClienteKeys, row, r) || !hasName(row, r))
            return;
        row["id"] = context.store.nextId(kAnagraficheArea, QStringLiteral("clienti"));
        row["created_at"] = row["updated_at"] = isoNow();
        // Stored as a copy first, because the answer below moves the row away.
        clienti.push_back(row);
        context.store.changed();
        r.json(201, Json{{"cliente", std::move(row)}});
    });

    router.post("/api/webchat/clienti/check-conflitto", [&context](const HttpRequest& request,
                                                                   Responder r) {
        if (!liveSession(context, request, r))
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        const QString name =
            body->is_object() ? normalised(stringOrEmpty(body->value("nomeRagioneSociale", Json())))
                              : QString();
        // A body that is no object and a blank or missing name both count as nothing to compare,
        // answered with 200 and not as an error.
        if (name.isEmpty()) {
            r.json(200, Json{{"status", "no_match"}});
            return;
        }
        // The first client with the same normalised name decides, even if a later namesake would
        // fit the typed data better. Typed "rossi srl" with city "Padova" against a stored "Rossi
        // SRL" in "Vicenza" gives "match_diff"; with no city typed and nothing else differing it
        // gives "match_same".
        for (const Json& cliente : registryRows(context, "clienti")) {
            if (normalised(stringOrEmpty(cliente.value("nome_ragione_sociale", Json()))) != name)
                continue;
            r.json(200, Json{{"status", differs(*body, cliente) ? "match_diff" : "match_same"},
                             {"existing", cliente}});
            return;
        }
        r.json(200, Json{{"status", "no_match"}});
    });

    router.patch("/api/webchat/clienti/:id", [&context](const HttpRequest& request, Responder r) {
        patchRow(context, request, r, "clienti", QStringLiteral("Cliente non trovato."), "cliente",
                 textsWithName(kClienteKeys, QStringLiteral("Dati del cliente mancanti.")));
    });

    router.del("/api/webchat/clienti/:id", [&context](const HttpRequest& request, Responder r) {
        if (!liveSession(context, request, r))
            return;
        Json& clienti = registryRows(context, "clienti");
        Json* cliente =
            registryRowOfPath(clienti, request, r, QStringLiteral("Cliente non trovato."));
        if (!cliente)
            return;
        // Copied now, because the address cleanup still needs it after the erase, when the pointer
        // no longer refers to this client.
        const qint64 id = cliente->value("id", qint64(0));
        // Both refusals come before the first change, so a client that is still referred to by a
        // site or a quote keeps its row and its addresses.
        for (const Json& cantiere : registryRows(context, "cantieri")) {
            if (cantiere.value("cliente_id", qint64(0)) == id) {
                r.error(409, QStringLiteral("Il cliente ha commesse collegate: eliminale o "
                                            "spostale prima di eliminarlo."));
                return;
            }
        }
        // Documents keep their client too: quotes name it and the service will not orphan them.
        const Json& quotes = context.store.area(QStringLiteral("preventivi"));
        for (const Json& quote : quotes.value("preventivi", Json::array())) {
            if (quote.is_object() && quote.value("cliente_id", qint64(0)) == id) {
                r.error(409, QStringLiteral("Il cliente ha preventivi collegati: non si può "
                                            "eliminare."));
                return;
            }
        }
        // erase() needs an iterator, so the row is found again by comparing values. The id is part
        // of the comparison, which separates clients whose other fields agree.
        clienti.erase(std::find(clienti.begin(), clienti.end(), *cliente));
        // The extra addresses go with their client, unlike sites and quotes, which block the
        // deletion. Left behind, they would point at an id that is no longer in the list.
        Json& emails = registryRows(context, "clienti_emails");
        emails.erase(std::remove_if(emails.begin(), emails.end(),
                                    [id](const Json& email) {
                                        return email.value("cliente_id", qint64(0)) == id;
                                    }),
                     emails.end());
        context.store.changed();
        r.json(200, Json{{"ok", true}});
    });

    router.get(
        "/api/webchat/clienti/:id/emails", [&context](const HttpRequest& request, Responder r) {
            if (!liveSession(context, request, r))
                return;
            const Json* cliente = registryRowOfPath(registryRows(context, "clienti"), request, r,
                                                    QStringLiteral("Cliente non trovato."));
            if (!cliente)
                return;
            const qint64 id = cliente->value("id", qint64(0));
            // An unknown client gives 404 from the lookup above, while a known client without
            // extra addresses gives an empty list.
            Json list = Json::array();
            for (const Json& email : registryRows(context, "clienti_emails")) {
                if (email.value("cliente_id", qint64(0)) == id)
                    list.push_back(email);
            }
            r.json(200, Json{{"emails", std::move(list)}});
        });

    router.post("/api/webchat/clienti/:id/emails", [&context](const HttpRequest& request,
                                                              Responder r) {
        if (!liveSession(context, request, r))
            return;
        const Json* cliente = registryRowOfPath(registryRows(context, "clienti"), request, r,
                                                QStringLiteral("Cliente non trovato."));
        if (!cliente)
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        static const QRegularExpression kAddress(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
        const QString address =
            body->is_object() ? stringOrEmpty(body->value("email", Json())).trimmed() : QString();
        // A body that is no object or has no "email" gives an empty address, which fails the
        // pattern too. Past this point the body is therefore an object, and reading "etichetta"
        // from it below cannot throw for its type.
        if (!kAddress.match(address).hasMatch()) {
            r.error(400, QStringLiteral("Indirizzo email non valido."));
            return;
        }
        const qint64 clienteId = cliente->value("id", qint64(0));
        Json& emails = registryRows(context, "clienti_emails");
        for (const Json& email : emails) {
            // The comparison ignores case but is limited to this client: the same address may
            // stand under two clients. It looks at the extra addresses only, not at the "email"
            // field of the client's own row.
            if (email.value("cliente_id", qint64(0)) == clienteId &&
                stringOrEmpty(email.value("email", Json())).compare(address, Qt::CaseInsensitive) ==
                    0) {
                r.error(409, QStringLiteral("Questo indirizzo è già tra quelli del cliente."));
                return;
            }
        }
        const Json& label = body->value("etichetta", Json());
        Json row = Json::object();
        row["id"] = context.store.nextId(kAnagraficheArea, QStringLiteral("clienti_emails"));
        row["cliente_id"] = clienteId;
        row["email"] = address.toStdString();
        // The label is optional: a blank one, or one that is no text, is stored as null instead of
        // being refused, and any other is kept as typed.
        row["etichetta"] =
            label.is_string() && !stringOrEmpty(label).trimmed().isEmpty() ? label : Json();
        emails.push_back(row);
        context.store.changed();
        r.json(201, Json{{"email", std::move(row)}});
    });

    // An address is deleted by its own id, without naming the client. The path has one segment
    // more than the client's delete route, so the router cannot take "emails" for a client id.
    router.del(
        "/api/webchat/clienti/emails/:id", [&context](const HttpRequest& request, Responder r) {
            if (!liveSession(context, request, r))
                return;
            Json& emails = registryRows(context, "clienti_emails");
            const Json* email =
                registryRowOfPath(emails, request, r, QStringLiteral("Indirizzo non trovato."));
            if (!email)
                return;
            // Two addresses may share their text under different clients, but the comparison
            // covers the whole row, id and client included.
            emails.erase(std::find(emails.begin(), emails.end(), *email));
            context.store.changed();
            r.json(200, Json{{"ok", true}});
        });
}

// ---- Suppliers -------------------------------------------------------------------------------

void fornitoriRoutes(ServiceContext& context) {
    Router& router = context.router;

    router.get("/api/webchat/fornitori", [&context](const HttpRequest& request, Responder r) {
        if (liveSession(context, request, r))
            r.json(200, Json{{"fornitori", registryRows(context, "fornitori")}});
    });

    router.post("/api/webchat/fornitori", [&context](const HttpRequest& request, Responder r) {
        if (!liveSession(context, request, r))
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        Json row = blankRow(0, kFornitoreKeys, kAnagraficaOrder);
        // Checked before applyTexts, which would find no known key in such a body and leave
        // hasName to complain about the name instead.
        if (!body->is_object()) {
            r.error(400, QStringLiteral("Dati del fornitore mancanti."));
            return;
        }
        if (!applyTexts(*body, kFornitoreKeys, row, r) || !hasName(row, r))
            return;
        // Taken after validation, like the client's, and written over the 0 that blankRow put in
        // first place.
        row["id"] = context.store.nextId(kAnagraficheArea, QStringLiteral("fornitori"));
        row["created_at"] = row["updated_at"] = isoNow();
        registryRows(context, "fornitori").push_back(row);
        context.store.changed();
        r.json(201, Json{{"fornitore", std::move(row)}});
    });

    router.patch("/api/webchat/fornitori/:id", [&context](const HttpRequest& request, Responder r) {
        patchRow(context, request, r, "fornitori", QStringLiteral("Fornitore non trovato."),
                 "fornitore",
                 textsWithName(kFornitoreKeys, QStringLiteral("Dati del fornitore mancanti.")));
    });

    router.del("/api/webchat/fornitori/:id", [&context](const HttpRequest& request, Responder r) {
        if (!liveSession(context, request, r))
            return;
        Json& fornitori = registryRows(context, "fornitori");
        const Json* fornitore =
            registryRowOfPath(fornitori, request, r, QStringLiteral("Fornitore non trovato."));
        if (!fornitore)
            return;
        // A supplier named by a purchase invoice stays, with a 409. The test comes before the
        // erase, so a refusal changes nothing.
        if (linked(context, "fatture_acquisto", "fornitore_id",
                   fornitore->value("id", qint64(0)))) {
            r.error(409, QStringLiteral("Il fornitore ha fatture di acquisto registrate: non può "
                                        "essere eliminato."));
            return;
        }
        fornitori.erase(std::find(fornitori.begin(), fornitori.end(), *fornitore));
        context.store.changed();
        r.json(200, Json{{"ok", true}});
    });
}

// ---- Building sites --------------------------------------------------------------------------

// Checks and applies a site body: "clienteId" must name a client, "stato" be a known word.
bool applyCantiere(ServiceContext& context, const Json& body, Json& row, Responder& r) {
    // Serves both the new row of a POST and the copied row of a PATCH, so the body is applied
    // first and the required fields are then checked on the resulting row. It may leave the row
    // half changed when it gives false; both callers discard the row in that case.
    if (!body.is_object()) {
        r.error(400, QStringLiteral("Dati della commessa mancanti."));
        return false;
    }
    // A missing "clienteId" leaves the row's client alone, which a PATCH relies on. A null is not
    // the same: it is no integer, so it is refused and a site cannot be detached from its client.
    if (const auto clienteId = body.find("clienteId"); clienteId != body.end()) {
        if (!clienteId->is_number_integer() ||
            !registryRowById(registryRows(context, "clienti"), clienteId->get<qint64>())) {
            r.error(400, QStringLiteral("Scegli un cliente esistente."));
            return false;
        }
        row["cliente_id"] = clienteId->get<qint64>();
    }
    if (!applyTexts(body, kCantiereKeys, row, r))
        return false;
    // Covers a new site without a state and also a PATCH with "stato" blank or null, which
    // applyTexts has just stored as null: both end as "attivo". It has to come before the check of
    // known words, which would refuse an empty state.
    if (row.value("stato", Json()).is_null())
        row["stato"] = "attivo";
    if (!kStatiCantiere.contains(stringOrEmpty(row["stato"]))) {
        r.error(400, QStringLiteral("Stato non valido: %1.").arg(stringOrEmpty(row["stato"])));
        return false;
    }
    // No trimming is needed for a name from the body, since applyTexts has already turned a blank
    // one into null, which reads as empty here.
    if (stringOrEmpty(row.value("nome", Json())).isEmpty()) {
        r.error(400, QStringLiteral("Indica il nome della commessa."));
        return false;
    }
    // Catches a POST that never mentioned "clienteId": its row still holds the null it was built
    // with. On a PATCH the stored client normally satisfies it.
    if (!row.value("cliente_id", Json()).is_number_integer()) {
        r.error(400, QStringLiteral("Scegli un cliente esistente."));
        return false;
    }
    return true;
}

void cantieriRoutes(ServiceContext& context) {
    Router& router = context.router;

    router.get("/api/webchat/cantieri", [&context](const HttpRequest& request, Responder r) {
        if (!liveSession(context, request, r))
            return;
        const std::optional<QString> filter = request.query(QStringLiteral("clienteId"));
        // Stays empty when the query has no "clienteId", and then every site is listed. A value
        // that cannot be read is refused with 400, so a mistyped filter does not pass for a client
        // without sites.
        std::optional<qint64> clienteId;
        if (filter) {
            clienteId = wholeNumber(*filter);
            if (!clienteId) {
                r.error(400, QStringLiteral("clienteId non valido."));
                return;
            }
        }
        Json list = Json::array();
        for (const Json& cantiere : registryRows(context, "cantieri")) {
            if (!clienteId || cantiere.value("cliente_id", qint64(0)) == *clienteId)
                list.push_back(cantiere);
        }
        r.json(200, Json{{"cantieri", std::move(list)}});
    });

    router.post("/api/webchat/cantieri", [&context](const HttpRequest& request, Responder r) {
        if (!liveSession(context, request, r))
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        Json row = Json::object();
        row["id"] = 0;
        // Written out here instead of through blankRow because "cliente_id" is not in
        // kCantiereKeys and belongs right after the name. The nulls also give the checks in
        // applyCantiere something to find when the body leaves a field out.
        for (const char* key : {"nome", "cliente_id", "via", "citta", "provincia", "cap", "stato",
                                "data_inizio_lavori", "note"})
            row[key] = nullptr;
        if (!applyCantiere(context, *body, row, r))
            return;
        row["id"] = context.store.nextId(kAnagraficheArea, QStringLiteral("cantieri"));
        row["created_at"] = row["updated_at"] = isoNow();
        registryRows(context, "cantieri").push_back(row);
        context.store.changed();
        r.json(201, Json{{"cantiere", std::move(row)}});
    });

    router.patch("/api/webchat/cantieri/:id", [&context](const HttpRequest& request, Responder r) {
        patchRow(context, request, r, "cantieri", QStringLiteral("Commessa non trovata."),
                 "cantiere", [&context](const Json& body, Json& row, Responder& responder) {
                     return applyCantiere(context, body, row, responder);
                 });
    });

    router.del("/api/webchat/cantieri/:id", [&context](const HttpRequest& request, Responder r) {
        if (!liveSession(context, request, r))
            return;
        Json& cantieri = registryRows(context, "cantieri");
        const Json* cantiere =
            registryRowOfPath(cantieri, request, r, QStringLiteral("Commessa non trovata."));
        if (!cantiere)
            return;
        const qint64 id = cantiere->value("id", qint64(0));
        // Work days and price list rows each block the deletion on their own; the second list is
        // searched only when the first has no link.
        if (linked(context, "giornate_lavoro", "cantiere_id", id) ||
            linked(context, "tariffario_righe", "cantiere_id", id)) {
            r.error(409, QStringLiteral("La commessa ha giornate di lavoro o righe di tariffario "
                                        "collegate: non può essere eliminata."));
            return;
        }
        cantieri.erase(std::find(cantieri.begin(), cantieri.end(), *cantiere));
        context.store.changed();
        r.json(200, Json{{"ok", true}});
    });

    // The site's folder in its client's tree on the caller's first Microsoft 365 account (where
    // the site's receipts are filed), made when missing; without an account the service says so
    // in "error" rather than failing.
    router.get(
        "/api/webchat/cantieri/:id/onedrive-folder-url",
        [&context](const HttpRequest& request, Responder r) {
            // Needs the full caller, not just a live session, because linked accounts are kept
            // under the user's key. It also means a session whose user is not in the demo data
            // gets a 401 here.
            const std::optional<Caller> caller = callerOf(context, request, r);
            if (!caller)
                return;
            const Json* cantiere = registryRowOfPath(registryRows(context, "cantieri"), request, r,
                                                     QStringLiteral("Commessa non trovata."));
            if (!cantiere)
                return;
            // A copy, so it is unaffected by what ensureSiteFolder does to the store further down.
            const Json accounts = accountsOf(context, "microsoft365", *caller);
            if (!accounts.is_array() || accounts.empty()) {
                r.json(200, Json{{"error",
                                  "Nessun account Microsoft 365 collegato: collegalo dai "
                                  "Connettori."}});
                return;
            }
            // The first account in the list is used, and its id goes back as "connectorId" so the
            // caller knows which account the path belongs to.
            const qint64 account = accounts.front().value("id", qint64(0));
            const Json& clienteId = cantiere->value("cliente_id", Json());
            // A site whose client cannot be found does not stop the request: the folder is asked
            // for with an empty client name.
            const Json* cliente =
                clienteId.is_number_integer()
                    ? registryRowById(registryRows(context, "clienti"), clienteId.get<qint64>())
                    : nullptr;
            const QString path = ensureSiteFolder(
                context, account,
                cliente ? stringOrEmpty(cliente->value("nome_ragione_sociale", Json())) : QString(),
                stringOrEmpty(cantiere->value("nome", Json())));
            r.json(200, Json{{"path", path.toStdString()}, {"connectorId", account}});
        });
}

// ---- Municipalities --------------------------------------------------------------------------

// Digits search the postal codes from their start, in postal-code order; words search the
// names: the whole name first, then names that begin with the text, then names with a word that
// does, then names that hold it anywhere, alphabetical within each group; at most kMaxComuni.
Json searchComuni(const Json& comuni, const QString& typed) {
    // The typed text and the names go through the same folding, so " DONÀ " and "dona" search
    // alike. Anything shorter than two characters after that gives an empty list.
    const QString query = folded(typed.simplified());
    Json results = Json::array();
    if (query.size() < 2)
        return results;
    // One character that is no digit turns the whole query into a name search: "35" looks for
    // postal codes such as "35010", while "35a" looks for names.
    const bool byCap = std::all_of(query.begin(), query.end(), [](QChar c) { return c.isDigit(); });
    // Holds pointers into `comuni`, so that list has to stay in place until the results are built;
    // only the rows that make the cut are copied.
    std::vector<std::pair<int, const Json*>> found;
    for (const Json& comune : comuni) {
        if (!comune.is_object())
            continue;
        if (byCap) {
            // All postal code hits share rank 0, which leaves their order to the code comparison
            // in the sort below.
            if (stringOrEmpty(comune.value("cap", Json())).startsWith(query))
                found.emplace_back(0, &comune);
            continue;
        }
        const QString name = folded(stringOrEmpty(comune.value("comune", Json())));
        // Stays -1 when nothing fits, and such a row is left out. The tests run from the strictest
        // to the loosest and the first that holds decides: for "adige", a name ending in
        // "all'Adige" gets rank 2 through the apostrophe, not 3.
        int rank = -1;
        if (name == query)
            rank = 0;
        else if (name.startsWith(query))
            rank = 1;
        else if (name.contains(QLatin1Char(' ') + query) ||
                 name.contains(QLatin1Char('\'') + query) ||
                 name.contains(QLatin1Char('-') + query))
            rank = 2;
        else if (name.contains(query))
            rank = 3;
        if (rank >= 0)
            found.emplace_back(rank, &comune);
    }
    // Rank comes first, then the code in a digit search, then the folded name. Rows equal in all
    // of these keep the order of the data, because the sort is stable.
    std::stable_sort(found.begin(), found.end(), [byCap](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (byCap) {
            const QString capA = stringOrEmpty(a.second->value("cap", Json()));
            const QString capB = stringOrEmpty(b.second->value("cap", Json()));
            if (capA != capB)
                return capA < capB;
        }
        // Accents folded, so the order is the same whatever the machine's locale.
        return folded(stringOrEmpty(a.second->value("comune", Json()))) <
               folded(stringOrEmpty(b.second->value("comune", Json())));
    });
    // The limit is applied after sorting, so with 50 hits the 20 best remain and not the first 20
    // of the data.
    for (const auto& [rank, comune] : found) {
        if (int(results.size()) == kMaxComuni)
            break;
        results.push_back(Json{{"comune", comune->value("comune", Json())},
                               {"cap", comune->value("cap", Json())},
                               {"provincia_sigla", comune->value("provincia_sigla", Json())}});
    }
    return results;
}

// ---- Module display preferences --------------------------------------------------------------

// The member `key` of an object, null when absent or when `object` is no object; reading
// never adds anything to the store.
const Json& member(const Json& object, const std::string& key) {
    // Being static, it can be returned by reference, so lookups can be chained: a missing outer
    // level gives null, and asking null for an inner key gives null again.
    static const Json null;
    if (!object.is_object())
        return null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

std::string sessionUserKey(const Session& session) {
    // Object keys in JSON are texts, so user 7 keeps the preferences under "7". Reading and
    // writing both use this function and so agree on the key.
    return std::to_string(session.data.value("user_id", qint64(0)));
}

bool isTextList(const Json& value) {
    // An empty list passes, so a user can store the choice of no fields at all, which differs from
    // null, the value that clears the choice.
    return value.is_array() && std::all_of(value.begin(), value.end(),
                                           [](const Json& item) { return item.is_string(); });
}

void moduleUiRoutes(ServiceContext& context) {
    Router& router = context.router;

    router.get("/api/webchat/module-ui-prefs/:module",
               [&context](const HttpRequest& request, Responder r) {
                   const Session* session = liveSession(context, request, r);
                   if (!session)
                       return;
                   const std::string module = request.param("module").toStdString();
                   // The const view picks the const overload of area(), so this read cannot insert
                   // keys on the way, as the non-const operator[] used by the POST does.
                   const Json& area = std::as_const(context.store).area(kAnagraficheArea);
                   Json answer = Json::object();
                   answer["module"] = module;
                   // Walks from the preferences to the user's key to the module name, for example
                   // "module_ui_prefs", "7", "clienti"; any missing step ends in null.
                   const Json& prefs = member(
                       member(member(area, "module_ui_prefs"), sessionUserKey(*session)), module);
                   // The "prefs" key is left out, not sent empty, when the user has no choices.
                   // This also covers a user who has cleared the last one, since the POST leaves
                   // an empty object behind.
                   if (prefs.is_object() && !prefs.empty())
                       answer["prefs"] = prefs;
                   const Json& schema = member(member(area, "module_ui_schemas"), module);
                   // Unlike "prefs", the schema is always present in the answer, as an empty
                   // object when the module has none.
                   answer["schema"] = schema.is_object() ? schema : Json::object();
                   r.json(200, answer);
               });

    router.post("/api/webchat/module-ui-prefs/:module", [&context](const HttpRequest& request,
                                                                   Responder r) {
        const Session* session = liveSession(context, request, r);
        if (!session)
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        const QString prefKey =
            body->is_object() ? stringOrEmpty(body->value("prefKey", Json())) : QString();
        // A body without "value" reads as null, so it clears the preference just as an explicit
        // null does.
        const Json value = body->is_object() ? body->value("value", Json()) : Json();
        // The type depends on the key: "title" and "density" take a text, "fields" and "widgets" a
        // list of texts, and all four take null. An unknown key is refused by name before its
        // value is judged.
        bool valid = false;
        if (prefKey == QStringLiteral("title") || prefKey == QStringLiteral("density"))
            valid = value.is_string() || value.is_null();
        else if (prefKey == QStringLiteral("fields") || prefKey == QStringLiteral("widgets"))
            valid = isTextList(value) || value.is_null();
        else {
            r.error(400, QStringLiteral("Preferenza sconosciuta: %1.").arg(prefKey));
            return;
        }
        if (!valid) {
            r.error(400, QStringLiteral("Valore non valido per %1.").arg(prefKey));
            return;
        }
        // operator[] creates the levels that do not exist yet, so it runs only after the checks: a
        // refused request leaves no empty user or module entry. A new entry starts as null, which
        // the next step turns into an object.
        Json& prefs =
            context.store.area(kAnagraficheArea)["module_ui_prefs"][sessionUserKey(*session)]
                                                [request.param("module").toStdString()];
        if (!prefs.is_object())
            prefs = Json::object();
        // Clearing a choice brings back the schema's default.
        if (value.is_null() || (value.is_string() && stringOrEmpty(value).trimmed().isEmpty()))
            prefs.erase(prefKey.toStdString());
        else
            prefs[prefKey.toStdString()] = value;
        context.store.changed();
        // Sends back all the choices left for this module, not just the changed one, so the caller
        // can replace what it holds.
        r.json(200, Json{{"ok", true}, {"prefs", prefs}});
    });
}

// Constructing this object during static initialisation is what registers the routes. The lambda
// captures nothing, as it must to convert to the plain function pointer that RouteModule stores.
const RouteModule kAnagraficheRoutes("anagrafiche", [](ServiceContext& context) {
    clientiRoutes(context);
    fornitoriRoutes(context);
    cantieriRoutes(context);
    moduleUiRoutes(context);

    context.router.get("/api/webchat/comuni/search", [&context](const HttpRequest& request,
                                                                Responder r) {
        if (!liveSession(context, request, r))
            return;
        // The municipalities are an area of their own, read through a const store. Without a "q"
        // the search gets an empty text and answers with an empty list, not an error.
        const Json& comuni = std::as_const(context.store).area(QStringLiteral("comuni"));
        r.json(200, Json{{"results",
                          searchComuni(comuni.value("comuni", Json::array()),
                                       request.query(QStringLiteral("q")).value_or(QString()))}});
    });

    // Only where the control path is served: it replaces the demo clients by generated ones.
    const auto* service = qobject_cast<const StandInService*>(&context.owner);
    if (!service || !service->options().testControl)
        return;
    context.router.post(
        "/__test/anagrafiche/clienti", [&context](const HttpRequest& request, Responder r) {
            const std::optional<Json> body = readJsonBody(request, r);
            if (!body)
                return;
            // value() returns a copy, and binding it to a const reference keeps that copy alive to
            // the end of the handler. A body that is no object gives null, which fails the integer
            // test below.
            const Json& count = body->is_object() ? body->value("count", Json()) : Json();
            // The type is tested first because get() would throw on a text. The range is checked
            // in 64 bits, so a huge number is refused here and is not cut down by the conversion
            // to int; 0 and 100000 both pass.
            if (!count.is_number_integer() || count.get<qint64>() < 0 ||
                count.get<qint64>() > kMaxGenerated) {
                r.error(400, QStringLiteral("count: da 0 a %1.").arg(kMaxGenerated));
                return;
            }
            fillClienti(context.store, int(count.get<qint64>()));
            r.json(200, Json{{"ok", true}, {"count", count}});
        });
});

}  // namespace

}  // namespace vellutara::service
