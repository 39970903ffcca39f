// The daily work register of the active company, from demo/registro.json. The demo entries are
// written relative to the month of the first request ("mese" months away, on day "giorno"), so
// the register always opens on a full month; the months listed in "mesiInErrore" answer 503,
// to show the page's failure. The pay, the kilometre refund and the day's total are computed
// here from the hours, kilometres and rates, in whole cents. A new site typed in a new entry
// joins the registry's sites. Changes stay in the store for the run.

#include "account_scope.h"
#include "decimal_amount.h"
#include "json_body.h"
#include "route_module.h"

#include <QDate>

namespace vellutara::service {

namespace {

// Four routes list, add, change and delete the entries of the caller's company. All of them reach
// the entries through vociOf, which builds the company's list from the demo templates the first
// time and returns the stored one afterwards. Adding and changing share apply(), which checks the
// body and copies it onto a row, and then computeTotals, which must run after it because the
// results depend on the hours, kilometres and rates just written. A row reaches the list only once
// its checks have passed, and changed() follows each write.
const QString kRegistroArea = QStringLiteral("registro");

// Body key on the left, stored column on the right. apply() gives all of them the same rule: null
// becomes 0, a negative number or another type is refused.
const char* const kImporti[][2] = {
    {"oreLavoro", "ore_lavoro"},
    {"tariffaLavoro", "tariffa_lavoro"},
    {"oreViaggio", "ore_viaggio"},
    {"tariffaViaggio", "tariffa_viaggio"},
    {"km", "km"},
    {"rimborsoKmUnitario", "rimborso_km_unitario"},
};

QDate isoDateOf(const Json& value) {
    const QString date = stringOrEmpty(value);
    // The length test is needed because Qt's ISO parsing also accepts a longer text that starts
    // with a date, such as "2024-03-05T10:00". With it, stored dates all have the same shape and
    // can be compared as text.
    return date.size() == 10 ? QDate::fromString(date, Qt::ISODate) : QDate();
}

// Hours × rate (or kilometres × refund) of the entry in whole cents, exact and half away from
// zero: 7,5 h at 19,99 € make 149,93 €, as the App's invoice line has it.
qint64 productOf(const Json& row, const char* quantity, const char* rate) {
    // A factor that is missing, not a number or not convertible counts as 0, so the whole product
    // is 0 instead of an error.
    const auto factor = [&row](const char* key) {
        const Json& value = row.value(key, Json());
        return value.is_number() ? decimal::millionths(value).value_or(0) : 0;
    };
    return decimal::productInCents(factor(quantity), factor(rate));
}

// The service's results, from what the entry holds; the day's total is the sum of its parts as
// shown.
void computeTotals(Json& row) {
    // Each part is rounded to cents before the sum. With 1,5 h of work at 30,33 € and 0,5 h of
    // travel at 20,01 €, the parts 45,495 and 10,005 become 45,50 and 10,01, and the day shows
    // 55,51; rounding only at the end would give 55,50 and not match the parts on the page.
    const qint64 lavoro = productOf(row, "ore_lavoro", "tariffa_lavoro");
    const qint64 viaggio = productOf(row, "ore_viaggio", "tariffa_viaggio");
    const qint64 rimborso = productOf(row, "km", "rimborso_km_unitario");
    row["compenso_lavoro"] = decimal::euro(lavoro);
    row["compenso_viaggio"] = decimal::euro(viaggio);
    row["rimborso_km_totale"] = decimal::euro(rimborso);
    row["totale_giornata"] = decimal::euro(lavoro + viaggio + rimborso);
}

// The demo templates of a company, dated from this month on first use.
Json materialiseModelli(const Json& modelli) {
    const QDate today = QDate::currentDate();
    // Counting months from the first day makes the offset independent of today's day and carries
    // over the year: in January, "mese" -1 gives December of the year before.
    const QDate first(today.year(), today.month(), 1);
    Json list = Json::array();
    for (const Json& modello : modelli) {
        if (!modello.is_object())
            continue;
        const QDate month = first.addMonths(modello.value("mese", 0));
        // The day is kept inside the month it lands in, so "giorno" 31 becomes 30 in April and 28
        // or 29 in February, and a value below 1 becomes 1. Without this the date could be invalid
        // and the entry would never be listed.
        const int day = std::clamp(modello.value("giorno", 1), 1, month.daysInMonth());
        Json row = Json::object();
        row["id"] = modello.value("id", qint64(0));
        row["data"] = QDate(month.year(), month.month(), day).toString(Qt::ISODate).toStdString();
        for (auto it = modello.begin(); it != modello.end(); ++it) {
            // The two relative keys have been turned into "data" and must not reach the page; "id"
            // is already set. Everything else is copied under its own name.
            if (it.key() != "mese" && it.key() != "giorno" && it.key() != "id")
                row[it.key()] = it.value();
        }
        // Runs after the copy, so results written in a template are replaced by computed ones.
        computeTotals(row);
        list.push_back(std::move(row));
    }
    return list;
}

// Each company has its own list, which keeps one company's entries out of another's requests. The
// reference leads into the store, so pushing or erasing through it changes the register.
Json& vociOf(ServiceContext& context, const Caller& caller) {
    Json& area = context.store.area(kRegistroArea);
    Json& byCompany = area["voci"];
    if (!byCompany.is_object())
        byCompany = Json::object();
    // The templates are dated once per company. Later calls find the key and skip this, so added,
    // changed and deleted entries are kept, and a list emptied by deletions is not filled again.
    if (!byCompany.contains(caller.company)) {
        const Json modelli =
            area.value("modelli", Json::object()).value(caller.company, Json::array());
        byCompany[caller.company] = materialiseModelli(modelli);
    }
    return byCompany[caller.company];
}

// Null stands both for an id that is not a number and for one not in the list, and the routes
// answer 404 to both. As the list is the caller's own, another company's entry is not found
// either. The pointer is valid until the list changes size.
Json* voceOfRequest(Json& list, const HttpRequest& request) {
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

// Whether the month starting on `inizio` is one the demo data fails on.
bool registroInErrore(const ServiceContext& context, const QDate& inizio) {
    const QDate today = QDate::currentDate();
    // The offsets are counted from the current month at each request. In March, -2 means 1
    // January, and only a period that starts exactly on that day fails; one starting on 2 January
    // does not.
    const QDate first(today.year(), today.month(), 1);
    for (const Json& offset :
         context.store.area(kRegistroArea).value("mesiInErrore", Json::array())) {
        if (offset.is_number_integer() && first.addMonths(offset.get<int>()) == inizio)
            return true;
    }
    return false;
}

// The body's keys on the row; false after answering 400. `creating` requires the client and
// the date.
bool apply(const Json& body, Json& row, bool creating, Responder& r) {
    // The row is written key by key, so a refusal can leave it half changed. Callers therefore
    // pass a row that is not in the store yet, or a copy, and drop it when this returns false.
    if (!body.is_object()) {
        r.error(400, QStringLiteral("Corpo della richiesta non valido."));
        return false;
    }
    // When changing an entry, an absent key leaves the column alone, but a key that is present
    // must be valid: a null "clienteId" is refused, not ignored.
    if (body.contains("clienteId") || creating) {
        const Json& cliente = body.value("clienteId", Json());
        if (!cliente.is_number_integer() || cliente.get<qint64>() <= 0) {
            r.error(400, QStringLiteral("Seleziona un cliente."));
            return false;
        }
        row["cliente_id"] = cliente;
    }
    if (body.contains("data") || creating) {
        // When creating, a missing "data" reads as null and fails here, so the access by key below
        // is reached only when the key exists.
        if (!isoDateOf(body.value("data", Json())).isValid()) {
            r.error(400, QStringLiteral("Data non valida."));
            return false;
        }
        row["data"] = body["data"];
    }
    for (const auto& [key, column] : kImporti) {
        if (!body.contains(key))
            continue;
        const Json& value = body[key];
        // A field emptied on the page arrives as null and is stored as 0, so the amounts stay
        // numbers for computeTotals.
        if (value.is_null()) {
            row[column] = 0;
        } else if (value.is_number() && value.get<double>() >= 0) {
            row[column] = value;
        } else {
            r.error(400,
                    QStringLiteral("Valore non valido: ") + QLatin1String(key) + QLatin1Char('.'));
            return false;
        }
    }
    for (const auto& [key, column] :
         {std::pair{"tipoLuogo", "tipo_luogo"}, std::pair{"note", "note"}}) {
        if (body.contains(key))
            row[column] = stringOrEmpty(body[key]).toStdString();
    }
    // Only a literal true marks the entry as paid; null, text or a number gives false instead of
    // an error.
    if (body.contains("pagato"))
        row["pagato"] = body["pagato"].is_boolean() && body["pagato"].get<bool>();
    if (body.contains("statoFatturazione")) {
        const QString stato = stringOrEmpty(body["statoFatturazione"]);
        if (stato != u"Da fatturare" && stato != u"Fatturato" && stato != u"Non fatturabile") {
            r.error(400, QStringLiteral("Stato di fatturazione non valido."));
            return false;
        }
        row["stato_fatturazione"] = stato.toStdString();
    }
    return true;
}

const RouteModule kRegistroRoutes("registro", [](ServiceContext& context) {
    context.router.get("/api/webchat/registro-lavori", [&context](const HttpRequest& request,
                                                                  Responder r) {
        const std::optional<Caller> caller = callerOf(context, request, r);
        if (!caller)
            return;
        const QDate inizio = QDate::fromString(
            request.query(QStringLiteral("dataInizio")).value_or(QString()), Qt::ISODate);
        const QDate fine = QDate::fromString(
            request.query(QStringLiteral("dataFine")).value_or(QString()), Qt::ISODate);
        // Both ends are required: a missing parameter becomes an empty text, which gives an
        // invalid date. An end before the start is not an error and simply lists nothing.
        if (!inizio.isValid() || !fine.isValid()) {
            r.error(400, QStringLiteral("Periodo non valido."));
            return;
        }
        if (registroInErrore(context, inizio)) {
            r.error(503, QStringLiteral("Il registro di questo mese non è disponibile in questo "
                                        "momento: riprova tra poco."));
            return;
        }
        // Pointers into the stored list, so sorting moves no entries and leaves the store's order
        // alone. They stay valid because nothing is added or removed before they are copied into
        // the answer.
        std::vector<const Json*> found;
        for (const Json& row : vociOf(context, *caller)) {
            // Both ends of the period are included; an entry without a valid date is left out.
            const QDate data = isoDateOf(row.value("data", Json()));
            if (data.isValid() && data >= inizio && data <= fine)
                found.push_back(&row);
        }
        // ISO dates sort as text in calendar order. The sort is stable, so entries of the same day
        // keep the order in which they were added.
        std::stable_sort(found.begin(), found.end(), [](const Json* a, const Json* b) {
            return stringOrEmpty(a->value("data", Json())) <
                   stringOrEmpty(b->value("data", Json()));
        });
        Json voci = Json::array();
        for (const Json* row : found) voci.push_back(*row);
        r.json(200, Json{{"voci", std::move(voci)}});
    });

    context.router.post("/api/webchat/registro-lavori", [&context](const HttpRequest& request,
                                                                   Responder r) {
        const std::optional<Caller> caller = callerOf(context, request, r);
        if (!caller)
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        // Starts with all the columns filled, so that fields absent from the body still have a
        // value of the right kind and the page finds the same keys on every entry.
        Json row{{"id", 0},          {"data", ""},
                 {"cliente_id", 0},  {"cantiere_id", nullptr},
                 {"ore_lavoro", 0},  {"tariffa_lavoro", 0},
                 {"ore_viaggio", 0}, {"tariffa_viaggio", 0},
                 {"km", 0},          {"rimborso_km_unitario", 0},
                 {"tipo_luogo", ""}, {"stato_fatturazione", "Da fatturare"},
                 {"pagato", false},  {"note", ""}};
        // Must come before the site is created below: a refused entry would otherwise leave a new
        // site behind in the registry. It also sets the client and the date that the site takes
        // over.
        if (!apply(*body, row, true, r))
            return;
        // A typed name takes precedence over "cantiereId". With neither, or with an id that is not
        // a whole number, the entry keeps a null site.
        const QString nuova = stringOrEmpty(body->value("cantiereNome", Json())).trimmed();
        if (!nuova.isEmpty()) {
            // A site named here for the first time joins the client's sites in the registry.
            Json& cantieri = context.store.area(QStringLiteral("anagrafiche"))["cantieri"];
            if (!cantieri.is_array())
                cantieri = Json::array();
            const qint64 id =
                context.store.nextId(QStringLiteral("anagrafiche"), QStringLiteral("cantieri"));
            const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
            cantieri.push_back(Json{{"id", id},
                                    {"nome", nuova.toStdString()},
                                    {"cliente_id", row["cliente_id"]},
                                    {"via", nullptr},
                                    {"citta", nullptr},
                                    {"provincia", nullptr},
                                    {"cap", nullptr},
                                    {"stato", "attivo"},
                                    {"data_inizio_lavori", row["data"]},
                                    {"note", nullptr},
                                    {"created_at", now.toStdString()},
                                    {"updated_at", now.toStdString()}});
            row["cantiere_id"] = id;
        } else if (const Json& sito = body->value("cantiereId", Json()); sito.is_number_integer()) {
            row["cantiere_id"] = sito;
        }
        // The company's demo entries first, so the new id is above theirs.
        vociOf(context, *caller);
        row["id"] = context.store.nextId(kRegistroArea, QStringLiteral("voci"));
        computeTotals(row);
        // A copy goes into the list, because the row itself is moved into the answer.
        vociOf(context, *caller).push_back(row);
        context.store.changed();
        r.json(201, Json{{"voce", std::move(row)}});
    });

    context.router.patch("/api/webchat/registro-lavori/:id",
                         [&context](const HttpRequest& request, Responder r) {
                             const std::optional<Caller> caller = callerOf(context, request, r);
                             if (!caller)
                                 return;
                             const std::optional<Json> body = readJsonBody(request, r);
                             if (!body)
                                 return;
                             Json* row = voceOfRequest(vociOf(context, *caller), request);
                             if (!row) {
                                 r.error(404, QStringLiteral("Lavorazione non trovata."));
                                 return;
                             }
                             // Checks and totals work on a copy, and the stored entry is replaced
                             // only when both are done, so a 400 on the last field leaves the
                             // entry untouched.
                             Json changed = *row;
                             if (!apply(*body, changed, false, r))
                                 return;
                             // All the results are recomputed whatever was changed: a new rate
                             // alone must also update the pay and the day's total.
                             computeTotals(changed);
                             *row = changed;
                             context.store.changed();
                             r.json(200, Json{{"voce", changed}});
                         });

    context.router.del("/api/webchat/registro-lavori/:id",
                       [&context](const HttpRequest& request, Responder r) {
                           const std::optional<Caller> caller = callerOf(context, request, r);
                           if (!caller)
                               return;
                           Json& voci = vociOf(context, *caller);
                           const Json* row = voceOfRequest(voci, request);
                           if (!row) {
                               r.error(404, QStringLiteral("Lavorazione non trovata."));
                               return;
                           }
                           // The pointer's distance from the first element is the entry's index,
                           // since a JSON array keeps its elements side by side: the third row
                           // gives 2. A found row also means the list is not empty, so taking the
                           // first element is valid. Neither the pointer nor the index may be used
                           // after the erase.
                           voci.erase(voci.begin() + (row - &voci[0]));
                           context.store.changed();
                           r.json(200, Json{{"ok", true}});
                       });
});

}  // namespace

}  // namespace vellutara::service
