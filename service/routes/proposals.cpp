// The service's proposals, from demo/proposals.json: client master data found on OneDrive,
// OneDrive folder order, order mails for the accountant and receipt photos to archive. Each
// proposal is acted on once: pending, then applied, sent or dismissed; a second action is
// refused. Applying one changes the registry, the sites or the receipts as the real service
// would. The file also holds the notifications that announce them, served by the
// notifications' routes.

#include "account_scope.h"
#include "drive_samples.h"
#include "json_body.h"
#include "notification_list.h"
#include "receipt_folders.h"
#include "route_module.h"

#include <QByteArray>
#include <QDate>

#include <array>
#include <utility>

namespace vellutara::service {

namespace {

// Each route goes through the same steps: the caller is checked, then the body where the action
// has one, then pendingProposal finds the row or answers, then the action's own checks run. Only
// after these does a route write to the clients, sites or receipts and call handled(), which
// closes the proposal, drops its notification and reports the change to the store. Every refusal
// returns before handled(), so the proposal stays pending and can be tried again. The functions
// share no state but the store: the proposals, registry and receipts are JSON areas edited in
// place through pointers and references, which hold only while their array neither grows nor
// shrinks.
const QString kProposalsArea = QStringLiteral("proposals");
const QString kProposedClientsArea = QStringLiteral("anagrafiche");
const QString kFatture = QStringLiteral("fatture");

// The one status that can still be acted on. The closing statuses differ by route: "applied",
// "dismissed", and for order mails "inviata" and "scartata".
const std::string kPending = "pending";

// The proposed fields of a client as the registry names them.
constexpr std::array<std::pair<const char*, const char*>, 11> kClientFields{{
    {"nomeRagioneSociale", "nome_ragione_sociale"},
    {"codiceFiscalePiva", "codice_fiscale_piva"},
    {"via", "via"},
    {"citta", "citta"},
    {"provincia", "provincia"},
    {"cap", "cap"},
    {"telefono", "telefono"},
    {"email", "email"},
    {"pec", "sdi_pec"},
    {"codiceSdi", "sdi_codice"},
    {"note", "note"},
}};

// Turns a field name used by the page into the registry's column, for example "pec" into
// "sdi_pec". The null result for an unknown name is what keeps resolveClient from writing
// arbitrary keys onto a client.
const char* registryKey(const std::string& field) {
    for (const auto& [proposed, registry] : kClientFields) {
        if (field == proposed)
            return registry;
    }
    return nullptr;
}

// The pointer leads into the list itself, so a write through it changes the store. It must not be
// used after rows are added to or removed from that list.
Json* rowWithId(Json& list, qint64 id) {
    // A collection that is absent comes in as null, because operator[] on a JSON object creates
    // the key; it counts as an empty list here.
    if (!list.is_array())
        return nullptr;
    for (Json& row : list) {
        // The comparison is between JSON values, so a row without an id yields null and matches no
        // number, and a text id "7" does not match 7.
        if (row.is_object() && row.value("id", Json()) == Json(id))
            return &row;
    }
    return nullptr;
}

// The proposal of `collection` the route's ":id" names, still pending; nothing after answering
// 404 (no such proposal) or 409 (already handled).
Json* pendingProposal(ServiceContext& context, const char* collection, const HttpRequest& request,
                      Responder& r) {
    // An ":id" that wholeNumber does not accept ends in the same 404 as an id that matches no
    // proposal.
    const std::optional<qint64> id = wholeNumber(request.param("id"));
    Json* proposal = id ? rowWithId(context.store.area(kProposalsArea)[collection], *id) : nullptr;
    if (!proposal) {
        r.error(404, QStringLiteral("Proposta non trovata."));
        return nullptr;
    }
    // A proposal without a status compares as null and is refused as already handled, so new demo
    // data must carry "pending" explicitly.
    if (proposal->value("status", Json()) != Json(kPending)) {
        r.error(409, QStringLiteral("Questa proposta è già stata gestita."));
        return nullptr;
    }
    return proposal;
}

// A body that must be a JSON object; nothing after answering 400.
std::optional<Json> objectBody(const HttpRequest& request, Responder& r) {
    // Two refusals are possible: readJsonBody has already answered when it returns nothing, while
    // valid JSON of another kind, such as an array, is answered here. Callers just return in both
    // cases. The object check matters because value() on anything but an object throws.
    std::optional<Json> body = readJsonBody(request, r);
    if (!body)
        return std::nullopt;
    if (!body->is_object()) {
        r.error(400, QStringLiteral("Corpo della richiesta non valido."));
        return std::nullopt;
    }
    return body;
}

// A handled proposal's notification goes, as the service drops it: the page that re-reads its
// list after the action would otherwise offer a proposal that can no longer be acted on.
void handled(ServiceContext& context, Json& proposal, const char* status) {
    // Callers make their own changes first and call this last: it holds the only changed() call of
    // these routes, so it must cover both the proposal and whatever was applied.
    proposal["status"] = status;
    proposal["handled_at"] = isoNow();
    // Copied once, so that the loop compares every notification with the same value.
    const Json id = proposal.value("id", Json());
    Json& notifications = notification_list::all(context);
    // The end is read again on each pass and the iterator is taken from erase(), since removing an
    // element invalidates the iterators from that point on.
    for (auto it = notifications.begin(); it != notifications.end();) {
        const Json& payload = it->value("payload", Json::object());
        // Both conditions are needed: the type must end in "_proposta" and the payload must carry
        // this id, so another kind of notification that happens to hold the same number stays.
        const bool announces = it->value("type", std::string()).ends_with("_proposta") &&
                               payload.is_object() && payload.value("proposalId", Json()) == id;
        it = announces ? notifications.erase(it) : std::next(it);
    }
    context.store.changed();
}

// Shared by the four dismiss routes, which differ in the collection and the final status. It needs
// no body, and a second dismissal gets the 409 of pendingProposal.
void dismiss(ServiceContext& context, const char* collection, const HttpRequest& request,
             Responder r, const char* status = "dismissed") {
    if (!callerOf(context, request, r))
        return;
    Json* proposal = pendingProposal(context, collection, request, r);
    if (!proposal)
        return;
    handled(context, *proposal, status);
    r.json(200, Json{{"ok", true}});
}

// ---- Client master data ---------------------------------------------------------------------

void applyClient(ServiceContext& context, const HttpRequest& request, Responder r) {
    if (!callerOf(context, request, r))
        return;
    Json* proposal = pendingProposal(context, "clienteAnagrafica", request, r);
    if (!proposal)
        return;
    // A copy, so the proposed values do not depend on the proposal row while the registry and the
    // proposal are being changed.
    const Json fields = proposal->value("proposedFields", Json::object());
    const QString name = stringOrEmpty(fields.value("nomeRagioneSociale", Json())).trimmed();
    // The name is the key the client is searched by, so without one there is nothing to match or
    // create. The proposal stays pending.
    if (name.isEmpty()) {
        r.error(422, QStringLiteral("La proposta non indica la ragione sociale."));
        return;
    }
    Json& clienti = context.store.area(kProposedClientsArea)["clienti"];
    // Clients are matched by name alone, ignoring case and outer spaces: " ROSSI SRL " and "Rossi
    // Srl" are the same client. The first match decides the answer, and a new row is added only
    // when the loop ends without one.
    for (Json& existing : clienti) {
        if (!existing.is_object() || stringOrEmpty(existing.value("nome_ragione_sociale", Json()))
                                             .trimmed()
                                             .compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The same client with other data is for the user to settle on the clients' page.
        for (const auto& [proposed, registry] : kClientFields) {
            // Only proposed values that are filled in can conflict; an empty one says nothing
            // about the client. The registry side has no such exception: a proposed cap "20100"
            // against a stored null is a conflict, because null differs from the text.
            const Json& value = fields.value(proposed, Json());
            if (!value.is_null() && !stringOrEmpty(value).isEmpty() &&
                existing.value(registry, Json()) != value) {
                // Sent as a JSON answer with a fixed code instead of a sentence. Nothing has been
                // changed at this point and the proposal is still pending.
                r.json(409, Json{{"error", "cliente_conflict"}});
                return;
            }
        }
        // The registry already agrees with every filled-in field, so the proposal is closed
        // without adding a duplicate or touching the client.
        handled(context, *proposal, "applied");
        r.json(200, Json{{"cliente", existing}});
        return;
    }
    Json row = Json::object();
    row["id"] = context.store.nextId(kProposedClientsArea, QStringLiteral("clienti"));
    // Every column gets a value even when the proposal lacks the field: empty text, missing fields
    // and values that are not text all become null, so a new row has the full set of keys.
    for (const auto& [proposed, registry] : kClientFields) {
        const Json& value = fields.value(proposed, Json());
        row[registry] =
            value.is_string() && !value.get_ref<const std::string&>().empty() ? value : Json();
    }
    row["paese"] = nullptr;
    row["created_at"] = row["updated_at"] = isoNow();
    // Pushed as a copy, because the answer below moves the row away.
    clienti.push_back(row);
    handled(context, *proposal, "applied");
    r.json(200, Json{{"cliente", std::move(row)}});
}

void resolveClient(ServiceContext& context, const HttpRequest& request, Responder r) {
    if (!callerOf(context, request, r))
        return;
    const std::optional<Json> body = objectBody(request, r);
    if (!body)
        return;
    Json* proposal = pendingProposal(context, "clienteAnagrafica", request, r);
    if (!proposal)
        return;
    // At least one choice is required; an empty object would otherwise close the proposal without
    // deciding anything.
    const Json& resolutions = body->value("resolutions", Json());
    if (!resolutions.is_object() || resolutions.empty()) {
        r.error(400, QStringLiteral("Nessuna scelta indicata."));
        return;
    }
    // This route changes the client the proposal points to by "clienteId"; unlike applyClient it
    // does not search by name.
    Json* cliente = rowWithId(context.store.area(kProposedClientsArea)["clienti"],
                              proposal->value("clienteId", qint64(0)));
    if (!cliente) {
        r.error(404, QStringLiteral("Il cliente della proposta non esiste più."));
        return;
    }
    // The choices go onto a copy that replaces the client only after the whole loop has passed.
    // With two choices, the first valid and the second unknown, the 400 leaves the client exactly
    // as it was.
    Json updated = *cliente;
    for (const auto& [field, value] : resolutions.items()) {
        const char* key = registryKey(field);
        if (!key || !value.is_string()) {
            r.error(400,
                    QStringLiteral("Campo non valido: %1.").arg(QString::fromStdString(field)));
            return;
        }
        // An empty text is a deliberate choice to clear the field and is stored as null, the same
        // form applyClient gives an empty field.
        updated[key] = value.get<std::string>().empty() ? Json() : value;
    }
    updated["updated_at"] = isoNow();
    *cliente = updated;
    handled(context, *proposal, "applied");
    r.json(200, Json{{"cliente", std::move(updated)}});
}

// ---- OneDrive organisation ------------------------------------------------------------------

Json proposalRefused(const QString& error) {
    // Callers send this with status 200, so the page tells a refusal by "ok": false and shows the
    // "error" text. They return without handled(), which keeps the proposal open.
    return Json{{"ok", false}, {"error", error.toStdString()}};
}

void applyOrganization(ServiceContext& context, const HttpRequest& request, Responder r) {
    if (!callerOf(context, request, r))
        return;
    const std::optional<Json> body = objectBody(request, r);
    if (!body)
        return;
    // Only the key's presence is checked, for all proposal types; null passes. It also protects
    // the read in the receipt branch, since operator[] on a const JSON object requires the key to
    // exist.
    if (!body->contains("cantiereId")) {
        r.error(400, QStringLiteral("Valore \"cantiereId\" mancante."));
        return;
    }
    Json* proposal = pendingProposal(context, "onedriveOrganization", request, r);
    if (!proposal)
        return;
    // The type selects one of the branches below. Each either closes the proposal and answers, or
    // refuses and leaves it pending; a missing type reads as empty text and reaches the refusal at
    // the end.
    const std::string type = proposal->value("proposalType", std::string());
    Json& anagrafiche = context.store.area(kProposedClientsArea);
    if (type == "nuovo_cantiere") {
        const std::string nome = proposal->value("cartellaNome", std::string());
        // The site takes its name from the folder and its client from the proposal; the body's
        // "cantiereId" plays no part here.
        Json row{{"id", context.store.nextId(kProposedClientsArea, QStringLiteral("cantieri"))},
                 {"nome", nome},
                 {"cliente_id", proposal->value("clienteId", Json())}};
        anagrafiche["cantieri"].push_back(std::move(row));
        handled(context, *proposal, "applied");
        r.json(200,
               Json{{"ok", true}, {"message", "Commessa \"" + nome + "\" censita in anagrafica."}});
        return;
    }
    if (type == "riclassifica_scontrino") {
        const Json& chosen = (*body)["cantiereId"];
        // The choice must be among the sites listed in the proposal itself, so a receipt cannot be
        // moved to a site that was not offered. With sites 4 and 9 offered, 9 passes and 5 is
        // refused.
        bool offered = false;
        for (const Json& site : proposal->value("cantieriDisponibili", Json::array())) {
            // Without the integer test, a null choice would equal the null read from a listed site
            // that has no id.
            if (chosen.is_number_integer() && site.value("id", Json()) == chosen)
                offered = true;
        }
        if (!offered) {
            r.json(200, proposalRefused(QStringLiteral("Scegli una commessa del cliente.")));
            return;
        }
        // The receipt gets client and site together, so the two stay consistent with each other.
        // If the receipt is gone, there is nothing to assign and the proposal is still closed.
        if (Json* receipt =
                rowWithId(companyReceipts(context), proposal->value("scontrinoId", qint64(0)))) {
            (*receipt)["clienteId"] = proposal->value("clienteId", Json());
            (*receipt)["cantiereId"] = chosen;
        }
        handled(context, *proposal, "applied");
        r.json(200, Json{{"ok", true}, {"message", "Scontrino assegnato alla commessa."}});
        return;
    }
    if (type == "cartella_fuori_posto") {
        // Only a literal true counts as empty; a missing or null "isEmpty" is treated as a folder
        // with files and refused.
        if (proposal->value("isEmpty", Json()) != Json(true)) {
            r.json(200,
                   proposalRefused(QStringLiteral("La cartella contiene ancora dei file: "
                                                  "svuotala da OneDrive prima di rimuoverla.")));
            return;
        }
        handled(context, *proposal, "applied");
        r.json(200, Json{{"ok", true}, {"message", "Cartella spostata nel cestino di OneDrive."}});
        return;
    }
    if (type == "riclassifica_documento") {
        // Only the proposal changes in this branch; the suggested site's name is used for the
        // message.
        handled(context, *proposal, "applied");
        r.json(200, Json{{"ok", true},
                         {"message", "Documento spostato nella commessa \"" +
                                         proposal->value("cantiereSuggeritoNome", std::string()) +
                                         "\"."}});
        return;
    }
    r.json(200, proposalRefused(QStringLiteral("Tipo di proposta non gestito.")));
}

// ---- Order mail to the accountant -----------------------------------------------------------

void loadOrder(ServiceContext& context, const HttpRequest& request, Responder r) {
    if (!callerOf(context, request, r))
        return;
    const std::optional<qint64> id = wholeNumber(request.param("id"));
    // Looked up directly instead of through pendingProposal, so a draft already sent or discarded
    // can still be opened, with its status and the "sent" data.
    const Json* proposal =
        id ? rowWithId(context.store.area(kProposalsArea)["ordiniFatturazione"], *id) : nullptr;
    if (!proposal) {
        r.error(404, QStringLiteral("Bozza non trovata."));
        return;
    }
    r.json(200, Json{{"proposal", *proposal}});
}

void sendOrder(ServiceContext& context, const HttpRequest& request, Responder r) {
    if (!callerOf(context, request, r))
        return;
    const std::optional<Json> body = objectBody(request, r);
    if (!body)
        return;
    Json* proposal = pendingProposal(context, "ordiniFatturazione", request, r);
    if (!proposal)
        return;
    // Recipient and subject are trimmed before the check, so text made of spaces is refused; the
    // trimmed form is also what gets stored.
    const QString to = stringOrEmpty(body->value("to", Json())).trimmed();
    const QString subject = stringOrEmpty(body->value("subject", Json())).trimmed();
    const Json& attachments = body->value("attachments", Json());
    if (to.isEmpty() || subject.isEmpty()) {
        r.error(400, QStringLiteral("Indica destinatario e oggetto."));
        return;
    }
    // An order without its document is refused, so at least one attachment must be listed. The
    // entries themselves are stored as they come.
    if (!attachments.is_array() || attachments.empty()) {
        r.error(400, QStringLiteral("L'ordine deve essere allegato."));
        return;
    }
    (*proposal)["sent"] = Json{{"to", to.toStdString()},
                               {"subject", subject.toStdString()},
                               {"body", body->value("body", Json(""))},
                               {"attachments", attachments}};
    // The message was recorded under "sent" just above, so the status and the message are reported
    // to the store together.
    handled(context, *proposal, "inviata");
    r.json(200, Json{{"ok", true}});
}

// ---- Receipt photos -------------------------------------------------------------------------

void archiveReceipt(ServiceContext& context, const HttpRequest& request, Responder r) {
    if (!callerOf(context, request, r))
        return;
    const std::optional<Json> body = objectBody(request, r);
    if (!body)
        return;
    Json* proposal = pendingProposal(context, "scontrini", request, r);
    if (!proposal)
        return;
    const Json& importo = body->value("importo", Json());
    const QString data = stringOrEmpty(body->value("data", Json()));
    const QString descrizione = stringOrEmpty(body->value("descrizione", Json()));
    // Zero is a valid amount, a negative one is not. The date must exist in the calendar:
    // "2024-02-30" is refused. The description is trimmed only for this check and stored as typed.
    if (!importo.is_number() || importo.get<double>() < 0 ||
        !QDate::fromString(data, Qt::ISODate).isValid() || descrizione.trimmed().isEmpty()) {
        r.error(400, QStringLiteral("Importo, data o descrizione non validi."));
        return;
    }
    // The demo receipts join first, so the new one's id is above theirs.
    Json& receipts = companyReceipts(context);
    // The amount, date and description come from the user's body, while the client, the site and
    // all the file's details come from the proposal, so the request cannot attach the receipt to
    // another site or file.
    Json row{{"id", context.store.nextId(kFatture, QStringLiteral("scontrini"))},
             {"data", data.toStdString()},
             {"importo", importo},
             {"categoria", nullptr},
             {"descrizione", descrizione.toStdString()},
             {"rimborsabile", false},
             {"clienteId", proposal->value("clienteId", Json())},
             {"cantiereId", proposal->value("cantiereId", Json())},
             {"origine", "scontrino"},
             {"fatturaId", nullptr},
             {"provider", "onedrive"},
             {"connectorId", proposal->value("accountId", Json())},
             {"onedriveItemId", proposal->value("itemId", Json())},
             {"onedrivePath", proposal->value("path", Json())},
             {"fileName", proposal->value("fileName", Json())},
             {"mimeType", proposal->value("mimeType", Json())}};
    // Taken before the next line moves the row away; the answer needs it.
    const Json id = row["id"];
    receipts.push_back(std::move(row));
    handled(context, *proposal, "applied");
    r.json(200, Json{{"ok", true}, {"scontrinoId", id}});
}

void linkReceipt(ServiceContext& context, const HttpRequest& request, Responder r) {
    if (!callerOf(context, request, r))
        return;
    const std::optional<Json> body = objectBody(request, r);
    if (!body)
        return;
    Json* proposal = pendingProposal(context, "scontrini", request, r);
    if (!proposal)
        return;
    // An id that is not a whole number is answered like an unknown receipt, and the check also
    // keeps get() from throwing on text.
    const Json& scontrinoId = body->value("scontrinoId", Json());
    Json* receipt = scontrinoId.is_number_integer()
                        ? rowWithId(companyReceipts(context), scontrinoId.get<qint64>())
                        : nullptr;
    if (!receipt) {
        r.error(404, QStringLiteral("Scontrino non trovato."));
        return;
    }
    // Both the client and the site must agree. Missing values read as null on either side, so a
    // receipt without a site matches a proposal without one.
    if (receipt->value("clienteId", Json()) != proposal->value("clienteId", Json()) ||
        receipt->value("cantiereId", Json()) != proposal->value("cantiereId", Json())) {
        r.error(400, QStringLiteral("Lo scontrino è di un'altra commessa."));
        return;
    }
    // A receipt holds a single file, and "connectorId" is the sign that it has one; missing and
    // null both mean free. The check comes before the fields are overwritten, so an existing link
    // is never replaced.
    if (!receipt->value("connectorId", Json()).is_null()) {
        r.error(409, QStringLiteral("Lo scontrino ha già un file."));
        return;
    }
    (*receipt)["provider"] = "onedrive";
    (*receipt)["connectorId"] = proposal->value("accountId", Json());
    (*receipt)["onedriveItemId"] = proposal->value("itemId", Json());
    (*receipt)["onedrivePath"] = proposal->value("path", Json());
    (*receipt)["fileName"] = proposal->value("fileName", Json());
    (*receipt)["mimeType"] = proposal->value("mimeType", Json());
    handled(context, *proposal, "applied");
    r.json(200, Json{{"ok", true}});
}

// The handlers capture the context by reference, so it must outlive the router. Each one passes a
// fixed collection name, and that name must match the key in the proposals' data.
const RouteModule kProposalRoutes("proposals", [](ServiceContext& context) {
    auto& router = context.router;
    const QByteArray clienti = "/api/webchat/cliente-anagrafica-proposals/:id";
    router.post(clienti + "/apply", [&context](const HttpRequest& request, Responder r) {
        applyClient(context, request, std::move(r));
    });
    router.post(clienti + "/resolve", [&context](const HttpRequest& request, Responder r) {
        resolveClient(context, request, std::move(r));
    });
    router.post(clienti + "/dismiss", [&context](const HttpRequest& request, Responder r) {
        dismiss(context, "clienteAnagrafica", request, std::move(r));
    });

    const QByteArray onedrive = "/api/webchat/onedrive-organization-proposals/:id";
    router.post(onedrive + "/apply", [&context](const HttpRequest& request, Responder r) {
        applyOrganization(context, request, std::move(r));
    });
    router.post(onedrive + "/dismiss", [&context](const HttpRequest& request, Responder r) {
        dismiss(context, "onedriveOrganization", request, std::move(r));
    });

    const QByteArray ordini = "/api/webchat/ordini-fatturazione/:id";
    router.get(ordini, [&context](const HttpRequest& request, Responder r) {
        loadOrder(context, request, std::move(r));
    });
    router.post(ordini + "/send", [&context](const HttpRequest& request, Responder r) {
        sendOrder(context, request, std::move(r));
    });
    router.post(ordini + "/dismiss", [&context](const HttpRequest& request, Responder r) {
        // The only dismissal with its own status, which goes with the "inviata" of a sent order.
        dismiss(context, "ordiniFatturazione", request, std::move(r), "scartata");
    });

    const QByteArray scontrini = "/api/webchat/scontrini-proposals/:id";
    router.post(scontrini + "/apply", [&context](const HttpRequest& request, Responder r) {
        archiveReceipt(context, request, std::move(r));
    });
    router.post(scontrini + "/link", [&context](const HttpRequest& request, Responder r) {
        linkReceipt(context, request, std::move(r));
    });
    router.post(scontrini + "/dismiss", [&context](const HttpRequest& request, Responder r) {
        dismiss(context, "scontrini", request, std::move(r));
    });
});

}  // namespace

}  // namespace vellutara::service
