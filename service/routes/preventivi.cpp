// The quotes, from demo/preventivi.json, for the signed-in user: the lists, one quote with its
// edit lock, the next free number, locks, server drafts, creation, update, status moves,
// acceptance and deletion. A lock held by another user refuses the lock request with the
// holder's lock in the body; a status move that is not allowed is answered as a success
// carrying "error", as the real service does.

#include "decimal_amount.h"
#include "route_module.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace vellutara::service {

namespace {

// Serves quotes out of one area of the store, whose arrays "preventivi", "locks", "voci" and
// "commesse" the handlers read and edit in place. A handler first asks for the session, then finds
// the quote where the path names one, then reads the body, and stops at the first step that fails.
// A lock is a separate row tied to its quote by "preventivo_id", so the quote itself carries no
// trace of it. Handlers that write call changed() after their last edit and before they answer.
const QString kPreventiviArea = QStringLiteral("preventivi");

// Answers the request with 401 itself when there is no session, so a caller that gets null must
// return without answering again.
Session* sessionOf(ServiceContext& context, const HttpRequest& request, Responder& responder) {
    if (Session* session = context.sessions.find(request))
        return session;
    responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
    return nullptr;
}

// A session without "user_id" counts as user 0.
qint64 userIdOf(const Session& session) {
    return session.data.value("user_id", qint64(0));
}

// Gives an empty string for an unknown user. A missing "users" falls back to a null Json, over
// which the loop simply runs zero times.
QString emailOf(ServiceContext& context, qint64 userId) {
    for (const Json& user : context.store.area(QStringLiteral("auth")).value("users", Json()))
        if (user.is_object() && user.value("id", qint64(0)) == userId)
            return QString::fromStdString(user.value("email", std::string()));
    return QString();
}

// Returns the live array, not a copy, so edits through the reference change the store. A key that
// is absent or holds something other than an array is first set to an empty array, which spares
// the callers a check of their own.
Json& preventiviList(ServiceContext& context, const char* key) {
    Json& area = context.store.area(kPreventiviArea);
    if (!area.contains(key) || !area[key].is_array())
        area[key] = Json::array();
    return area[key];
}

// Finds the quote named by ":id" and returns a pointer into the stored array. The pointer holds
// only while that array neither grows nor shrinks, so take what you need from it before adding or
// erasing quotes. On null the 404 has already been sent.
Json* quoteOfPath(ServiceContext& context, const HttpRequest& request, Responder& responder) {
    bool whole = false;
    // The flag tells a real number from text: "12x" fails to convert and ends in the same 404 as
    // an id that no quote has.
    const qint64 id = request.param("id").toLongLong(&whole);
    if (whole) {
        for (Json& quote : preventiviList(context, "preventivi"))
            if (quote.is_object() && quote.value("id", qint64(0)) == id)
                return &quote;
    }
    responder.error(404, QStringLiteral("Preventivo non trovato."));
    return nullptr;
}

// A row without an id counts as 0, the value numberTaken is given when no quote is to be left out.
qint64 quoteId(const Json& quote) {
    return quote.value("id", qint64(0));
}

// The lock on a quote, or null.
Json lockOf(ServiceContext& context, qint64 id) {
    // Returns a copy, so a caller may go on reading the lock after dropLock has erased the row.
    for (const Json& lock : preventiviList(context, "locks"))
        if (lock.value("preventivo_id", qint64(0)) == id)
            return lock;
    return Json();
}

// Erases whatever rows name this quote and does nothing when there are none. It leaves the call to
// changed() to its callers, which have more to write or to decide.
void dropLock(ServiceContext& context, qint64 id) {
    Json& locks = preventiviList(context, "locks");
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [id](const Json& lock) {
                                   return lock.value("preventivo_id", qint64(0)) == id;
                               }),
                locks.end());
}

// Either sign is enough: the flag "lavoro_in_corso", or a non-empty "working_draft" text.
// Discarding a draft must therefore clear both, or the quote stays in the list of work in
// progress.
bool hasDraft(const Json& quote) {
    const Json draft = quote.value("working_draft", Json());
    return quote.value("lavoro_in_corso", false) ||
           (draft.is_string() && !draft.get<std::string>().empty());
}

// Builds the answer from copies of the rows, in stored order; with onlyInProgress set it keeps
// just those hasDraft accepts.
Json quotes(ServiceContext& context, bool onlyInProgress) {
    Json list = Json::array();
    for (const Json& quote : preventiviList(context, "preventivi")) {
        if (!onlyInProgress || hasDraft(quote))
            list.push_back(quote);
    }
    return Json{{"preventivi", std::move(list)}};
}

// What the service reports as the quote's amount, as the editor computes its total: quantity ×
// price summed over the lines with every decimal kept, less the discount (the euro one when
// given, else the per cent one), never below zero, and rounded to cents only at the end.
Json amountOf(const Json& lines, const Json& discountValue, const Json& discountPercent) {
    // The lines in 10⁻¹² euro (two factors of six decimals), held within 10¹⁶ euro and the per
    // cent within ±10 000 %, so that no quote, however made, overflows the sums below.
    constexpr __int128 kLimit = __int128(10'000'000'000'000'000) * 1'000'000'000'000;
    // Ten thousand per cent in millionths of a per cent is 10¹⁰. Times the largest subtotal, 10²⁸,
    // that makes 10³⁸, still below the 1.7 × 10³⁸ or so that a signed 128-bit integer holds, even
    // with the 10³⁶ of the scaled subtotal added.
    constexpr qint64 kPercentLimit = 10'000 * decimal::kMillion;
    __int128 subtotal = 0;
    for (const Json& line : lines) {
        // A quantity or price that yields no number counts as 0, so its line adds nothing. For 2 ×
        // 10 euro the factors are 2 000 000 and 10 000 000, and their product 2 × 10¹³ is 20 euro
        // in units of 10⁻¹².
        const qint64 quantity = decimal::millionths(line.value("quantita", Json())).value_or(0);
        const qint64 price = decimal::millionths(line.value("prezzoUnitario", Json())).value_or(0);
        // Clamping at each line, not after the loop, keeps the running sum in range however many
        // lines there are. One product of two 64-bit factors stays under 10³⁸, so adding it to a
        // clamped subtotal cannot overflow.
        subtotal = std::clamp(subtotal + __int128(quantity) * price, -kLimit, kLimit);
    }
    // In 10⁻²⁰ euro, where a per cent of six decimals of the subtotal is exact.
    constexpr __int128 kPerEuro = __int128(100'000'000'000) * 1'000'000'000;
    // The factor 10⁸ moves from 10⁻¹² to 10⁻²⁰ euro. It equals 100 per cent written in millionths,
    // so subtotal × per cent below lands in the same unit without a division: 20 euro less 10 % is
    // 2 × 10²¹ − 2 × 10¹³ × 10⁷ = 1.8 × 10²¹, or 18 euro.
    __int128 total = subtotal * 100'000'000;
    // The presence of a euro value decides, not its size: once it converts, even to zero, the per
    // cent is ignored.
    if (const auto value = decimal::millionths(discountValue))
        total -= __int128(*value) * (kPerEuro / decimal::kMillion);
    else if (const auto percent = decimal::millionths(discountPercent))
        total -= subtotal * std::clamp(*percent, -kPercentLimit, kPercentLimit);
    // A discount larger than the subtotal ends at 0 here. Dividing by 10¹⁸ turns units of 10⁻²⁰
    // euro into cents, so 1.8 × 10²¹ becomes 1800; this is the one place where precision is given
    // up.
    return decimal::euro(decimal::roundedQuotient(std::max<__int128>(total, 0), kPerEuro / 100));
}

// Reads the digits that end the number, allowing spaces after them: "2025/007" gives 7. Text
// without final digits, or digits too large for an int, gives 0, which leaves the highest number
// found so far as it was.
int lastSequence(const QString& numero) {
    static const QRegularExpression trailing(QStringLiteral("(\\d+)\\s*$"));
    const QRegularExpressionMatch match = trailing.match(numero);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// A number is taken only within its year, so the same text may be used again in another one. The
// comparison is exact, letter case and spaces included. The quote whose id is except is passed
// over.
bool numberTaken(ServiceContext& context, const QString& numero, qint64 anno, qint64 except) {
    for (const Json& quote : preventiviList(context, "preventivi"))
        if (quoteId(quote) != except && stringOrEmpty(quote.value("numero", Json())) == numero &&
            quote.value("anno", qint64(0)) == anno)
            return true;
    return false;
}

// Maps each status to those it may move to. "accettato" is in nobody's list, so the status route
// cannot reach it and only the acceptance route sets it; its own empty list makes it final for the
// status route. No status lists itself, so a move to the current one is refused as well.
const std::map<QString, QStringList>& allowedMoves() {
    static const std::map<QString, QStringList> moves{
        {QStringLiteral("bozza"), {QStringLiteral("inviato")}},
        {QStringLiteral("inviato"), {QStringLiteral("bozza"), QStringLiteral("rifiutato")}},
        {QStringLiteral("rifiutato"), {QStringLiteral("bozza"), QStringLiteral("inviato")}},
        {QStringLiteral("accettato"), {}}};
    return moves;
}

// Declared ahead because the module below calls it as its last step, while its body comes after.
void lockedRoutes(ServiceContext& context);

const RouteModule kPreventiviRoutes("preventivi", [](ServiceContext& context) {
    // The fixed paths go first, so that no id pattern takes them.
    context.router.get("/api/webchat/preventivi",
                       [&context](const HttpRequest& request, Responder responder) {
                           if (sessionOf(context, request, responder))
                               responder.json(200, quotes(context, false));
                       });
    context.router.get("/api/webchat/preventivi/lavoro-in-corso",
                       [&context](const HttpRequest& request, Responder responder) {
                           if (sessionOf(context, request, responder))
                               responder.json(200, quotes(context, true));
                       });
    context.router.get("/api/webchat/preventivi/voci-ricorrenti",
                       [&context](const HttpRequest& request, Responder responder) {
                           if (sessionOf(context, request, responder))
                               responder.json(200, Json{{"voci", preventiviList(context, "voci")}});
                       });
    context.router.get(
        "/api/webchat/preventivi/prossimo-numero",
        [&context](const HttpRequest& request, Responder responder) {
            if (!sessionOf(context, request, responder))
                return;
            bool whole = false;
            // A missing year becomes an empty string, which fails to convert just as a word does,
            // so both get the 400.
            const qint64 anno =
                request.query(QStringLiteral("anno")).value_or(QString()).toLongLong(&whole);
            if (!whole) {
                responder.error(400, QStringLiteral("Anno non valido."));
                return;
            }
            // Only quotes of the requested year count, and starting from 0 makes the first number
            // of a year end in 001.
            int highest = 0;
            for (const Json& quote : preventiviList(context, "preventivi"))
                if (quote.value("anno", qint64(0)) == anno)
                    highest = std::max(highest,
                                       lastSequence(stringOrEmpty(quote.value("numero", Json()))));
            // Three digits are a minimum width: after 7 comes "2025/008", after 999 comes
            // "2025/1000". Nothing is reserved here, so two users may be offered the same number;
            // the check made on creation settles who gets it.
            const QString numero =
                QStringLiteral("%1/%2").arg(anno).arg(highest + 1, 3, 10, QLatin1Char('0'));
            responder.json(200, Json{{"anno", anno}, {"numero", numero.toStdString()}});
        });
    context.router.post(
        "/api/webchat/preventivi", [&context](const HttpRequest& request, Responder responder) {
            if (!sessionOf(context, request, responder))
                return;
            const std::optional<Json> body = readJsonBody(request, responder);
            if (!body)
                return;
            // A body that is not an object leaves these values empty, so the one check below
            // refuses it together with missing fields.
            const QString numero =
                body->is_object() ? stringOrEmpty(body->value("numero", Json())) : QString();
            const QString cliente =
                body->is_object() ? stringOrEmpty(body->value("clienteNome", Json())) : QString();
            const Json anno = body->is_object() ? body->value("anno", Json()) : Json();
            // The year must be a JSON integer: 2025 passes, while "2025" and 2025.5 do not. Past
            // this check the body is known to be an object, which the value() calls further down
            // rely on.
            if (numero.trimmed().isEmpty() || cliente.trimmed().isEmpty() ||
                !anno.is_number_integer()) {
                responder.error(400, QStringLiteral("Numero, anno e cliente sono obbligatori."));
                return;
            }
            // The new quote has no id yet, hence 0 as the one to leave out.
            if (numberTaken(context, numero, anno.get<qint64>(), 0)) {
                responder.error(409, QStringLiteral("Il numero %1 è già usato nel %2.")
                                         .arg(numero)
                                         .arg(anno.get<qint64>()));
                return;
            }
            Json quote = Json::object();
            // The id comes from the store before the row is added, and quoteOfPath later finds the
            // quote by it.
            quote["id"] = context.store.nextId(kPreventiviArea, QStringLiteral("preventivi"));
            quote["numero"] = numero.toStdString();
            quote["anno"] = anno;
            quote["cliente_nome"] = cliente.toStdString();
            quote["cliente_id"] = body->value("clienteId", Json());
            quote["titolo"] = body->value("titolo", Json(""));
            quote["status"] = "bozza";
            quote["data"] = QDate::currentDate().toString(Qt::ISODate).toStdString();
            // Stays 0 until an update computes the amount from the lines; lines sent with the
            // creation are not read.
            quote["importo"] = 0;
            // The list gets a copy, which leaves the local object free to be moved into the answer
            // afterwards.
            preventiviList(context, "preventivi").push_back(quote);
            context.store.changed();
            responder.json(201, Json{{"preventivo", std::move(quote)}});
        });
    lockedRoutes(context);
});

// Registers the routes whose path holds an ":id". Patterns of this shape would also match words
// such as "lavoro-in-corso", so new fixed paths belong in the module above, before the call to
// this function.
void lockedRoutes(ServiceContext& context) {
    Router& router = context.router;

    router.get(
        "/api/webchat/preventivi/:id", [&context](const HttpRequest& request, Responder responder) {
            if (!sessionOf(context, request, responder))
                return;
            // "lockStatus" is an array with a single entry for the quote, and its "lock" is null
            // when nobody holds one.
            if (Json* quote = quoteOfPath(context, request, responder))
                responder.json(
                    200, Json{{"preventivo", *quote},
                              {"lockStatus",
                               Json::array({Json{{"type", "preventivo"},
                                                 {"lock", lockOf(context, quoteId(*quote))}}})}});
        });

    router.post("/api/webchat/preventivi/:id/lock", [&context](const HttpRequest& request,
                                                               Responder responder) {
        Session* session = sessionOf(context, request, responder);
        if (!session)
            return;
        Json* quote = quoteOfPath(context, request, responder);
        if (!quote)
            return;
        // Only somebody else's lock refuses. The holder may ask again, for example to change the
        // label, and goes on below.
        const Json held = lockOf(context, quoteId(*quote));
        if (held.is_object() && held.value("locked_by_user_id", qint64(0)) != userIdOf(*session)) {
            responder.json(423, Json{{"error", "locked"}, {"lock", held}});
            return;
        }
        // Removing the caller's earlier lock before adding the new one keeps a single row for the
        // quote; otherwise lockOf would go on returning the older row, since it stops at the first
        // match.
        dropLock(context, quoteId(*quote));
        const std::optional<Json> body = readJsonBody(request, responder);
        const Json label = body && body->is_object() ? body->value("actionLabel", Json()) : Json();
        preventiviList(context, "locks")
            .push_back(Json{{"preventivo_id", quoteId(*quote)},
                            {"locked_by_user_id", userIdOf(*session)},
                            {"locked_by_email", emailOf(context, userIdOf(*session)).toStdString()},
                            {"action_label", label}});
        context.store.changed();
        responder.json(200, Json{{"ok", true}});
    });

    router.post("/api/webchat/preventivi/:id/release", [&context](const HttpRequest& request,
                                                                  Responder responder) {
        Session* session = sessionOf(context, request, responder);
        if (!session)
            return;
        Json* quote = quoteOfPath(context, request, responder);
        if (!quote)
            return;
        const Json held = lockOf(context, quoteId(*quote));
        // Only the holder's own lock is removed. With no lock, or with another user's, nothing
        // changes and the answer is still ok, so releasing twice does no harm.
        if (held.is_object() && held.value("locked_by_user_id", qint64(0)) == userIdOf(*session)) {
            dropLock(context, quoteId(*quote));
            context.store.changed();
        }
        responder.json(200, Json{{"ok", true}});
    });

    router.post("/api/webchat/preventivi/:id/draft", [&context](const HttpRequest& request,
                                                                Responder responder) {
        if (!sessionOf(context, request, responder))
            return;
        Json* quote = quoteOfPath(context, request, responder);
        if (!quote)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        // The draft must be an object. It is stored as serialized text, the form hasDraft looks
        // for, beside the time in milliseconds and the flag; the quote's own fields, amount
        // included, stay untouched.
        const Json content = body->is_object() ? body->value("content", Json()) : Json();
        if (!content.is_object()) {
            responder.error(400, QStringLiteral("Bozza mancante."));
            return;
        }
        (*quote)["working_draft"] = content.dump();
        (*quote)["working_draft_updated_at"] = QDateTime::currentMSecsSinceEpoch();
        (*quote)["lavoro_in_corso"] = true;
        context.store.changed();
        responder.json(200, Json{{"ok", true}});
    });

    router.post("/api/webchat/preventivi/:id/draft/scarta",
                [&context](const HttpRequest& request, Responder responder) {
                    if (!sessionOf(context, request, responder))
                        return;
                    Json* quote = quoteOfPath(context, request, responder);
                    if (!quote)
                        return;
                    // Erasing a key that is not there does nothing, so discarding works on a quote
                    // without a draft too. The flag is reset below for the sake of hasDraft.
                    quote->erase("working_draft");
                    quote->erase("working_draft_updated_at");
                    (*quote)["lavoro_in_corso"] = false;
                    context.store.changed();
                    responder.json(200, Json{{"ok", true}});
                });

    router.patch("/api/webchat/preventivi/:id", [&context](const HttpRequest& request,
                                                           Responder responder) {
        Session* session = sessionOf(context, request, responder);
        if (!session)
            return;
        Json* quote = quoteOfPath(context, request, responder);
        if (!quote)
            return;
        // A lock is not required for saving: with none, the update goes ahead, and only another
        // user's lock stops it. The check comes before the body is read, so a refused update
        // changes nothing.
        const Json held = lockOf(context, quoteId(*quote));
        if (held.is_object() && held.value("locked_by_user_id", qint64(0)) != userIdOf(*session)) {
            responder.json(423, Json{{"message", "Il preventivo è in modifica da un altro utente."},
                                     {"lock", held}});
            return;
        }
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        if (!body->is_object()) {
            responder.error(400, QStringLiteral("Dati del preventivo mancanti."));
            return;
        }
        // From here on the update is partial: a field absent from the body keeps its stored value,
        // and a list or group of the wrong JSON type is passed over, not reported.
        Json& q = *quote;
        if (body->contains("titolo"))
            q["titolo"] = stringOrEmpty((*body)["titolo"]).toStdString();
        if (body->contains("righe") && (*body)["righe"].is_array())
            q["righe_json"] = (*body)["righe"].dump();
        if (body->contains("ubicazione") && (*body)["ubicazione"].is_object()) {
            const Json& place = (*body)["ubicazione"];
            // Each part of the address is handled alone and stored flat, "via" as
            // "ubicazione_via", so sending only the city leaves the street as it was.
            for (const char* key : {"via", "citta", "provincia", "cap", "paese"})
                if (place.contains(key))
                    q[std::string("ubicazione_") + key] = stringOrEmpty(place[key]).toStdString();
        }
        if (body->contains("sconto") && (*body)["sconto"].is_object()) {
            const Json& discount = (*body)["sconto"];
            // Both discounts are stored with the JSON type they came in, and either can be sent
            // without the other; amountOf chooses between them when the amount is computed.
            if (discount.contains("scontoPercentuale"))
                q["sconto_percentuale"] = discount["scontoPercentuale"];
            if (discount.contains("scontoValore"))
                q["sconto_valore"] = discount["scontoValore"];
            // Only the JSON value true switches it on; 1 or "true" compares unequal and stores
            // false.
            if (discount.contains("mostraSconto"))
                q["mostra_sconto"] = discount["mostraSconto"] == true;
        }
        if (body->contains("pianoPagamenti") && (*body)["pianoPagamenti"].is_array())
            q["piano_pagamenti_json"] = (*body)["pianoPagamenti"].dump();
        if (body->contains("modalitaPagamentoTesto"))
            q["modalita_pagamento_testo"] =
                stringOrEmpty((*body)["modalitaPagamentoTesto"]).toStdString();
        // The amount is computed from the stored lines, not from the body, so an update that sends
        // only a discount still gets the right total. Parsing without exceptions turns malformed
        // text into a value that is no array, which the next step treats as no lines.
        const Json lines = q.contains("righe_json")
                               ? Json::parse(q["righe_json"].get<std::string>(), nullptr, false)
                               : Json::array();
        q["importo"] =
            amountOf(lines.is_array() ? lines : Json::array(), q.value("sconto_valore", Json()),
                     q.value("sconto_percentuale", Json()));
        // Comes after the amount is set, so that what is announced as changed already has lines,
        // discount and amount in agreement.
        context.store.changed();
        responder.json(200, Json{{"preventivo", q}});
    });

    router.post("/api/webchat/preventivi/:id/stato", [&context](const HttpRequest& request,
                                                                Responder responder) {
        if (!sessionOf(context, request, responder))
            return;
        Json* quote = quoteOfPath(context, request, responder);
        if (!quote)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        const QString target =
            body->is_object() ? stringOrEmpty(body->value("nuovoStato", Json())) : QString();
        const QString current = stringOrEmpty(quote->value("status", Json()));
        // A stored status unknown to the table has no moves at all, and a missing target matches
        // none, so both take the refusal, which reports the current status.
        const auto moves = allowedMoves().find(current);
        if (moves == allowedMoves().end() || !moves->second.contains(target)) {
            responder.json(200, Json{{"error", "transizione_non_consentita"},
                                     {"statoAttuale", current.toStdString()}});
            return;
        }
        (*quote)["status"] = target.toStdString();
        context.store.changed();
        responder.json(200, Json{{"preventivo", *quote}});
    });

    router.post("/api/webchat/preventivi/:id/accetta", [&context](const HttpRequest& request,
                                                                  Responder responder) {
        if (!sessionOf(context, request, responder))
            return;
        Json* quote = quoteOfPath(context, request, responder);
        if (!quote)
            return;
        // Acceptance needs a payment plan with at least one entry. An absent plan reads as empty
        // text, which does not parse to an array and so gets the same 400 as "[]".
        const QString plan = stringOrEmpty(quote->value("piano_pagamenti_json", Json()));
        const Json decoded = Json::parse(plan.toStdString(), nullptr, false);
        if (!decoded.is_array() || decoded.empty()) {
            responder.json(400, Json{{"error", "piano_pagamenti_mancante"}});
            return;
        }
        // Checked after the plan, so an accepted quote whose plan is missing is answered with 400
        // and not 409. This check keeps a second request from creating another "commesse" row for
        // the same quote.
        if (stringOrEmpty(quote->value("status", Json())) == QLatin1String("accettato")) {
            responder.json(409, Json{{"error", "gia_accettato"}});
            return;
        }
        (*quote)["status"] = "accettato";
        const QString title = stringOrEmpty(quote->value("titolo", Json()));
        // The new row takes the quote's title as its name, or the client's name when the title is
        // empty, and keeps the quote's id as the link back.
        Json commessa{
            {"id", context.store.nextId(kPreventiviArea, QStringLiteral("commesse"))},
            {"nome", (title.isEmpty() ? stringOrEmpty(quote->value("cliente_nome", Json())) : title)
                         .toStdString()},
            {"cliente_id", quote->value("cliente_id", Json())},
            {"preventivo_id", quoteId(*quote)}};
        // A copy is stored first; the local object is then moved into the answer, so the two steps
        // cannot change places.
        preventiviList(context, "commesse").push_back(commessa);
        context.store.changed();
        responder.json(200, Json{{"commessa", std::move(commessa)}});
    });

    router.del("/api/webchat/preventivi/:id",
               [&context](const HttpRequest& request, Responder responder) {
                   if (!sessionOf(context, request, responder))
                       return;
                   Json* quote = quoteOfPath(context, request, responder);
                   if (!quote)
                       return;
                   // The id is copied out because erasing shifts the rows of the array, after
                   // which the quote pointer no longer refers to this quote.
                   const qint64 id = quoteId(*quote);
                   Json& list = preventiviList(context, "preventivi");
                   list.erase(std::remove_if(list.begin(), list.end(),
                                             [id](const Json& row) { return quoteId(row) == id; }),
                              list.end());
                   // The lock lives in its own array and would otherwise outlast the quote it
                   // names.
                   dropLock(context, id);
                   context.store.changed();
                   responder.json(200, Json{{"ok", true}});
               });
}

}  // namespace

}  // namespace vellutara::service
