// The bank ledger of the active company, from demo/banca.json: the statement lines and manual
// movements kept there, and the movements the other modules make by themselves — invoices
// marked collected or paid and receipts (the company's demo/fatture.json and
// demo/scontrini.json), tax deadlines marked paid
// (demo/scadenze.json). A month's answer carries its opening and closing balances, its totals
// and each movement's running balance, all summed in whole cents. Only manual movements can
// be added or deleted.

#include "account_scope.h"
#include "decimal_amount.h"
#include "json_body.h"
#include "receipt_folders.h"
#include "route_module.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cstdlib>

namespace vellutara::service {

namespace {

// Serves a company's bank statement over HTTP and lets manual entries be added to it or deleted.
// Each GET rebuilds the whole ledger: tutti gathers the stored rows, paid invoices, receipts and
// paid deadlines into one list sorted by day, and the handler walks it once to get the balances.
// POST and DELETE work straight on the stored list that manualiOf hands out, then tell the store
// it changed. Amounts are signed whole cents inside, negative for money out, and become euro
// values when a record or an answer is built.
const QString kBancaArea = QStringLiteral("banca");

// Movements made from other records get ids of their own range, apart from the manual ones.
constexpr qint64 kFatturaIds = 1'000'000;
// Receipt 42 is shown as 2000042 and invoice 42 as 1000042. The ranges stay apart while the source
// ids are below one million.
constexpr qint64 kScontrinoIds = 2'000'000;
constexpr qint64 kFiscaleIds = 3'000'000;

// The length test is needed because Qt's ISO parsing can accept more text after the day. The
// ledger compares dates as strings, so both ends of the period must be plain yyyy-MM-dd.
bool isIsoDate(const QString& date) {
    return date.size() == 10 && QDate::fromString(date, Qt::ISODate).isValid();
}

// Returns a reference into the store, so a push or erase on it changes the stored data. A missing
// or wrongly typed level is replaced by an empty one, which means that even a GET can create the
// company's empty list.
Json& manualiOf(ServiceContext& context, const Caller& caller) {
    Json& byCompany = context.store.area(kBancaArea)["movimenti"];
    if (!byCompany.is_object())
        byCompany = Json::object();
    Json& list = byCompany[caller.company];
    if (!list.is_array())
        list = Json::array();
    return list;
}

struct Movimento {
    // Kept as yyyy-MM-dd text, whose alphabetical order is also the order of time; sorting and the
    // period limits rely on this.
    QString data;
    qint64 importo = 0;  // cents
    // What the client receives. The two fields above repeat its day and amount in a form that can
    // be compared and summed.
    Json record;
};

// The day an invoice was marked: the service keeps the moment of its last change.
QString dataFattura(const Json& fattura) {
    const Json& updated = fattura.value("updated_at", Json());
    // The moment is in milliseconds and is turned into a day in the machine's local time: 22:30
    // UTC on 31 March counts as 1 April where the clock is two hours ahead. Without a number here,
    // the due date is used.
    if (updated.is_number())
        return QDateTime::fromMSecsSinceEpoch(updated.get<qint64>()).date().toString(Qt::ISODate);
    return stringOrEmpty(fattura.value("data_scadenza", Json())).left(10);
}

// Builds a new list on each call, with every movement whatever its date, because the balance at
// the start of a period depends on all that came before it.
std::vector<Movimento> tutti(ServiceContext& context, const Caller& caller) {
    // Taken first: bringing the demo receipts in may add to the store's documents.
    const Json receipts = companyReceipts(context);
    std::vector<Movimento> all;
    // Takes the amount already signed and stores it twice: as cents for the sums and as euros in
    // the record.
    const auto add = [&all](qint64 id, const QString& data, const QString& descrizione,
                            qint64 importo, const char* origine, const Json& riconciliato) {
        Json record{{"id", id},
                    {"data", data.toStdString()},
                    {"descrizione", descrizione.toStdString()},
                    {"importo", decimal::euro(importo)},
                    {"origine", origine}};
        if (!riconciliato.is_null())
            record["riconciliato_at"] = riconciliato;
        all.push_back({data, importo, std::move(record)});
    };
    for (const Json& row : manualiOf(context, caller)) {
        // A copy, since the GET handler adds a running balance to the record and moves it away;
        // the stored row must stay as it is.
        Json record = row;
        all.push_back({stringOrEmpty(row.value("data", Json())),
                       decimal::cents(row.value("importo", Json())), std::move(record)});
    }
    const Json& fatture = context.store.area(QStringLiteral("fatture"));
    for (const Json& fattura : fatture.value("fatture", Json::array())) {
        const QString stato = stringOrEmpty(fattura.value("stato", Json()));
        // The state alone tells a sale from a purchase, and with it the sign, the name shown and
        // the origin. An invoice in any state but these two has moved no money and is left out.
        const bool vendita = stato == u"incassata";
        if (!vendita && stato != u"pagata")
            continue;
        const qint64 importo = decimal::cents(fattura.value("importo", Json()));
        const QString controparte =
            stringOrEmpty(fattura.value(vendita ? "cliente_nome" : "fornitore_nome", Json()));
        add(kFatturaIds + fattura.value("id", qint64(0)), dataFattura(fattura),
            (vendita ? QStringLiteral("Incasso fattura ") : QStringLiteral("Pagamento fattura ")) +
                stringOrEmpty(fattura.value("numero", Json())) + QStringLiteral(" — ") +
                controparte,
            vendita ? importo : -importo, vendita ? "fattura_vendita" : "fattura_acquisto", Json());
    }
    // The absolute value makes a receipt money out however its amount was written: 12.50 and
    // -12.50 both become -1250 cents. Deadlines below follow the same rule, while invoices keep
    // the sign they were stored with.
    for (const Json& scontrino : receipts) {
        add(kScontrinoIds + scontrino.value("id", qint64(0)),
            stringOrEmpty(scontrino.value("data", Json())).left(10),
            QStringLiteral("Scontrino: ") + stringOrEmpty(scontrino.value("descrizione", Json())),
            -std::llabs(decimal::cents(scontrino.value("importo", Json()))), "scontrino", Json());
    }
    const Json& fiscali = context.store.area(QStringLiteral("scadenze")).value("fiscali", Json());
    // Deadlines are grouped by company; without such an object there are none to add.
    if (fiscali.is_object()) {
        for (const Json& scadenza : fiscali.value(caller.company, Json::array())) {
            if (stringOrEmpty(scadenza.value("stato", Json())) != u"pagata")
                continue;
            // The day of payment wins over the due date. Ten characters are kept, so
            // "2026-03-18T09:00" becomes "2026-03-18".
            const QString il = stringOrEmpty(scadenza.value("pagata_il", Json()));
            add(kFiscaleIds + scadenza.value("id", qint64(0)),
                il.isEmpty() ? stringOrEmpty(scadenza.value("data_scadenza", Json())).left(10)
                             : il.left(10),
                stringOrEmpty(scadenza.value("descrizione", Json())),
                -std::llabs(decimal::cents(scadenza.value("importo", Json()))), "scadenza_fiscale",
                Json());
        }
    }
    // The GET handler stops at the first movement past the period, so this order is required.
    // Being stable, the sort keeps movements of one day in the order they were added: manual,
    // invoices, receipts, deadlines. Without it their running balances could vary.
    std::stable_sort(all.begin(), all.end(),
                     [](const Movimento& a, const Movimento& b) { return a.data < b.data; });
    return all;
}

// The handlers hold the context by reference, so it must outlive the router's use of them.
const RouteModule kBancaRoutes("banca", [](ServiceContext& context) {
    context.router.get("/api/webchat/conto-bancario", [&context](const HttpRequest& request,
                                                                 Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const QString inizio = request.query(QStringLiteral("dataInizio")).value_or(QString());
        const QString fine = request.query(QStringLiteral("dataFine")).value_or(QString());
        if (!isIsoDate(inizio) || !isIsoDate(fine)) {
            responder.error(400, QStringLiteral("Periodo non valido."));
            return;
        }
        const Json iniziali = context.store.area(kBancaArea).value("saldoIniziale", Json::object());
        // A company without a saved opening balance starts from zero.
        qint64 saldo = decimal::cents(memberOr(iniziali, caller->company, 0));
        qint64 entrate = 0;
        qint64 uscite = 0;
        Json movimenti = Json::array();
        for (Movimento& movimento : tutti(context, *caller)) {
            // The list is sorted, so nothing after this point can fall in the period.
            if (movimento.data > fine)
                break;
            // Added before the start date is tested, so earlier movements count in the balance
            // without being listed. One with an empty date sorts first and is counted this way
            // too.
            saldo += movimento.importo;
            if (movimento.data < inizio)
                continue;
            (movimento.importo < 0 ? uscite : entrate) += movimento.importo;
            movimento.record["saldoProgressivo"] = decimal::euro(saldo);
            movimenti.push_back(std::move(movimento.record));
        }
        // Works back from the closing balance; uscite is zero or negative, so subtracting it adds
        // the money out again. With 800.00 before the period, then 500.00 in and 120.00 out:
        // 118000 - 50000 + 12000 = 80000 cents. If the start is after the end, nothing is listed
        // and both balances are equal.
        qint64 apertura = saldo - entrate - uscite;
        responder.json(200, Json{{"movimenti", std::move(movimenti)},
                                 {"saldoApertura", decimal::euro(apertura)},
                                 {"saldoFinale", decimal::euro(saldo)},
                                 {"totaleEntrate", decimal::euro(entrate)},
                                 {"totaleUscite", decimal::euro(-uscite)}});
    });

    context.router.post("/api/webchat/conto-bancario", [&context](const HttpRequest& request,
                                                                  Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const std::optional<Json> body = readJsonBody(request, responder);
        if (!body)
            return;
        // The object test comes first because the lookups after it need an object. The amount may
        // have either sign: a negative one is money out.
        if (!body->is_object() || !isIsoDate(stringOrEmpty(body->value("data", Json()))) ||
            stringOrEmpty(body->value("descrizione", Json())).isEmpty() ||
            !body->value("importo", Json()).is_number()) {
            responder.error(400, QStringLiteral("Data, descrizione e importo sono obbligatori."));
            return;
        }
        Json row{{"id", context.store.nextId(kBancaArea, QStringLiteral("movimenti"))},
                 {"data", (*body)["data"]},
                 {"descrizione", (*body)["descrizione"]},
                 // Kept in cents, as the ledger counts it.
                 {"importo", decimal::euro(decimal::cents((*body)["importo"]))},
                 {"origine", "manuale"}};
        manualiOf(context, *caller).push_back(row);
        context.store.changed();
        responder.json(201, Json{{"movimento", row}});
    });

    context.router.del("/api/webchat/conto-bancario/:id", [&context](const HttpRequest& request,
                                                                     Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        bool ok = false;
        // Text that is not a number leaves ok false, the loop does not run and the answer is 404.
        const qint64 id = request.param("id").toLongLong(&ok);
        Json& list = manualiOf(context, *caller);
        // Looks through the stored rows alone, so the id of a movement derived from an invoice,
        // receipt or deadline is normally not found and gets 404, not 409.
        for (auto it = list.begin(); ok && it != list.end(); ++it) {
            if (it->value("id", qint64(0)) != id)
                continue;
            // A stored row can also have another origin, such as a statement line; it is found but
            // refused.
            if (stringOrEmpty(it->value("origine", Json())) != u"manuale") {
                responder.error(409,
                                QStringLiteral("Solo i movimenti manuali si possono eliminare."));
                return;
            }
            // Erasing invalidates the iterator, so the handler must leave the loop right after.
            list.erase(it);
            context.store.changed();
            responder.json(200, Json{{"ok", true}});
            return;
        }
        responder.error(404, QStringLiteral("Movimento non trovato."));
    });
});

}  // namespace

}  // namespace vellutara::service
