// Invoicing, from demo/fatture.json, for the signed-in user: the sales and purchase invoices
// with their exchange (SdI) states, corrections, PDFs and collection marks; the invoicing
// status and the pull of new invoices; the queue of sales drafts with provisional numbers,
// checks, validation, preview, sending, swaps and moves; the editor's look-ups (rates, billing
// data, next number, instalments, work-register months and the lines made from one month);
// the links between an invoice and an expense receipt. Changes stay in the store for the run.
// Invoices go out with snake_case keys, drafts and everything else with camelCase keys.
//
// Amounts are kept as the JSON numbers the demo data and the App send; the service's own
// arithmetic (totals, instalments, hours × rate) runs in whole cents.

#include "account_scope.h"
#include "decimal_amount.h"
#include "route_module.h"
#include "routes/drive_samples.h"
#include "routes/receipt_folders.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

namespace vellutara::service {

namespace {

// The first area holds invoices, drafts, numbering, rates and the work register; the second holds
// the client and site lists that are looked up here. Billing data edited through these routes is
// saved in the first area, so the client's own record is left as it is.
const QString kFattureArea = QStringLiteral("fatture");
const QString kInvoiceClientsArea = QStringLiteral("anagrafiche");

const QString kFatturaNonTrovata = QStringLiteral("Fattura non trovata.");
const QString kBozzaNonTrovata = QStringLiteral("Bozza non trovata.");

// Milliseconds since the start of 1970 in UTC, the form of the created_at, updated_at and
// sdi_state_at fields.
qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Gives UTF-8, which the JSON library expects in its strings: dumping a string that is not valid
// UTF-8 throws.
std::string str(const QString& value) {
    return value.toStdString();
}

// Euro as whole cents, read as the decimal they are written as (the demo data and the App send
// amounts already in cents).
qint64 inCents(const Json& value) {
    // A missing, null or text amount counts as 0 cents, so one odd line does not stop a whole
    // total.
    return value.is_number() ? decimal::cents(value) : 0;
}

// The way back from inCents. Sums stay in cents until this call, so the JSON number is made once,
// from the finished result.
Json inEuro(qint64 cents) {
    return decimal::euro(cents);
}

// Hours or kilometres of a register line in millionths, so a month's sum is exact.
qint64 quantitaDi(const Json& riga, const char* key) {
    // value() returns a copy, and binding it to a const reference keeps that copy alive to the end
    // of the function.
    const Json& value = riga.value(key, Json());
    // Two cases give 0: a field that is not a number, and a number for which decimal::millionths
    // has no result. 7.5 hours become 7500000.
    return value.is_number() ? decimal::millionths(value).value_or(0) : 0;
}

// A quantity summed in millionths, as the number the service sends.
double numeroDi(qint64 millionths) {
    // Floating point enters after the summing is over: 7500000 millionths become 7.5. Money is
    // worked out from the integer, not from this value.
    return double(millionths) / double(decimal::kMillion);
}

// Returns a reference into the store, so a write through it changes the stored data directly. A
// missing list, or a value of another type, is replaced by an empty array, which lets callers loop
// or push without a test. It does not call store.changed(); that is left to the handlers.
Json& listIn(ServiceContext& context, const QString& area, const char* name) {
    Json& list = context.store.area(area)[name];
    if (!list.is_array())
        list = Json::array();
    return list;
}

// The same as listIn for JSON objects, but tied to the invoicing area. A missing object becomes an
// empty one, so value() can be called on the result with a default.
Json& object(ServiceContext& context, const char* name) {
    Json& value = context.store.area(kFattureArea)[name];
    if (!value.is_object())
        value = Json::object();
    return value;
}

// Linear search that returns a pointer into the list itself. The pointer is good until the list
// grows or shrinks, so callers copy the id out before an erase and search again after a push.
Json* findRecord(Json& list, qint64 id) {
    for (Json& row : list) {
        // The object test has to come first, because value() throws on a JSON value that is not an
        // object. The integer test then protects the get() that follows it.
        if (row.is_object() && row.value("id", Json()).is_number_integer() &&
            row["id"].get<qint64>() == id)
            return &row;
    }
    // Null means no row has this id. It is an ordinary result that callers must test before use.
    return nullptr;
}

// The row under the path's ":id", or nothing after answering 404.
Json* rowNamedByPath(Json& list, const HttpRequest& request, Responder& responder,
                     const QString& notFound) {
    // An id that is not a whole number and an id that matches no row end the same way, in a 404.
    // Once null is returned the answer has been sent, so the handler must return without replying
    // again.
    const std::optional<qint64> id = wholeNumber(request.param("id"));
    Json* row = id ? findRecord(list, *id) : nullptr;
    if (!row)
        responder.error(404, notFound);
    return row;
}

// A missing parameter and one that is not a whole number both give nothing. For an optional filter
// such as cantiereId, that means no filter.
std::optional<qint64> queryWhole(const HttpRequest& request, const char* key) {
    const std::optional<QString> value = request.query(QString::fromLatin1(key));
    return value ? wholeNumber(*value) : std::nullopt;
}

// Null when the client is unknown. Draft bodies are refused in that case, while the checks on a
// stored draft turn it into a blocking entry.
Json* cliente(ServiceContext& context, qint64 id) {
    return findRecord(listIn(context, kInvoiceClientsArea, "clienti"), id);
}

// Null when the site is unknown; the lines made from the register then leave out the name of the
// place.
Json* cantiere(ServiceContext& context, qint64 id) {
    return findRecord(listIn(context, kInvoiceClientsArea, "cantieri"), id);
}

// ---- Numbering ----

// "FV 2026/121": the prefix, the year and the last number given are in "numerazione".
QString numeroFattura(ServiceContext& context, qint64 progressivo) {
    // Prefix and year fall back to "FV " and 2026 when the store does not give them. progressivoDi
    // compares texts built here with stored ones, so a change of format makes the provisional
    // numbers already in the drafts unrecognised until rinumera runs.
    const Json& numerazione = object(context, "numerazione");
    return QStringLiteral("%1%2/%3")
        .arg(stringOrEmpty(numerazione.value("prefisso", Json("FV "))))
        .arg(numerazione.value("anno", qint64(2026)))
        .arg(progressivo);
}

// The last number of the unbroken run: this one and those below it count as issued. With nothing
// stored it is 0, so the first free number is 1.
qint64 ultimoNumero(ServiceContext& context) {
    return object(context, "numerazione").value("ultimo", qint64(0));
}

// A draft is issued under the number it was shown with, which need not be the next one: the
// numbers above "ultimo" already issued are kept in "fuoriOrdine" until the ones before them
// are issued too, and waiting drafts are never given them.
bool numeroEmesso(ServiceContext& context, qint64 progressivo) {
    // With "ultimo" at 120 and "fuoriOrdine" holding 122, the numbers up to 120 and 122 itself are
    // taken, while 121 and 123 are free.
    if (progressivo <= ultimoNumero(context))
        return true;
    // JSON integers compare by value here, whether they are held as signed or unsigned, so numbers
    // read from a file match the ones built in code.
    const Json fuori = object(context, "numerazione").value("fuoriOrdine", Json::array());
    return std::find(fuori.begin(), fuori.end(), Json(progressivo)) != fuori.end();
}

// The first free number above the given one, which is itself skipped even when free. With "ultimo"
// at 120 and 122 issued out of order, 120 leads to 121 and 121 leads to 123.
qint64 liberoDopo(ServiceContext& context, qint64 progressivo) {
    do {
        ++progressivo;
    } while (numeroEmesso(context, progressivo));
    return progressivo;
}

// Every issued number first goes into "fuoriOrdine", then the loop moves into "ultimo" whatever
// now continues the run. That way issuing in order and out of order share one path.
void segnaEmesso(ServiceContext& context, qint64 progressivo) {
    Json& numerazione = object(context, "numerazione");
    Json fuori = numerazione.value("fuoriOrdine", Json::array());
    fuori.push_back(progressivo);
    qint64 ultimo = ultimoNumero(context);
    // With "ultimo" at 120, issuing 122 finds no 121, so the list stays [122]. Issuing 121 later
    // makes it [122, 121]: 121 is absorbed, then 122, and the result is "ultimo" 122 with an empty
    // list. The search starts afresh after each erase because erasing invalidates the iterator.
    for (auto next = std::find(fuori.begin(), fuori.end(), Json(ultimo + 1)); next != fuori.end();
         next = std::find(fuori.begin(), fuori.end(), Json(ultimo + 1))) {
        fuori.erase(next);
        ++ultimo;
    }
    // Both fields are written back together. Storing one without the other would make an issued
    // number look free, or leave a number in the list that "ultimo" already covers.
    numerazione["ultimo"] = ultimo;
    numerazione["fuoriOrdine"] = std::move(fuori);
}

// The progressive of a draft's provisional number, when it is one this numbering still owes.
std::optional<qint64> progressivoDi(ServiceContext& context, const Json& numero) {
    // A sent draft has null here, and a draft may have no number yet; both give nothing, and the
    // caller picks a free number.
    if (!numero.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(numero.get<std::string>());
    // The part after the last slash: "FV 2026/121" gives 121.
    const std::optional<qint64> progressivo = wholeNumber(text.section(QLatin1Char('/'), -1));
    // Rebuilding the full text and comparing it rejects a number with another prefix, year or way
    // of writing the digits. The issued test keeps one number from being given to two invoices.
    if (!progressivo || numeroEmesso(context, *progressivo) ||
        numeroFattura(context, *progressivo) != text)
        return std::nullopt;
    return progressivo;
}

// The queue in order of place; provisional numbers follow the place among waiting drafts.
std::vector<Json*> codaOrdinata(ServiceContext& context) {
    // The pointers lead into the stored list, so writing through them changes the drafts. The list
    // must not grow or shrink while the vector is in use.
    std::vector<Json*> coda;
    for (Json& bozza : listIn(context, kFattureArea, "bozze")) coda.push_back(&bozza);
    // The stored array keeps its own order; the pointers alone are sorted. The sort must be stable
    // because new drafts share the place 1000000: two added together keep the order in which they
    // were pushed.
    std::stable_sort(coda.begin(), coda.end(), [](const Json* a, const Json* b) {
        return a->value("posizione", qint64(0)) < b->value("posizione", qint64(0));
    });
    return coda;
}

// A draft without a state counts as waiting. So does one in "errore": it keeps a provisional
// number, and any test for waiting drafts made through this function includes it.
bool bozzaInviata(const Json& bozza) {
    return stringOrEmpty(bozza.value("stato", Json("bozza"))) == QLatin1String("inviata");
}

// Must run after each change to the queue's members, their order or the issued numbers. It turns
// temporary places such as -1 or 1000000 into 1, 2, 3 and so on, and hands out the free numbers in
// that order.
void rinumera(ServiceContext& context) {
    qint64 posizione = 1;
    // With "ultimo" at 120 and 122 already issued, three waiting drafts get 121, 123 and 124.
    qint64 prossimo = liberoDopo(context, ultimoNumero(context));
    for (Json* bozza : codaOrdinata(context)) {
        (*bozza)["posizione"] = posizione++;
        // Sent drafts stay in the queue and take up a place, but they use no number, so the
        // waiting drafts around them are numbered without a gap.
        if (bozzaInviata(*bozza)) {
            (*bozza)["numeroProvvisorio"] = nullptr;
        } else {
            (*bozza)["numeroProvvisorio"] = str(numeroFattura(context, prossimo));
            // Moves on after a number has been given out, so the step is skipped for sent drafts.
            prossimo = liberoDopo(context, prossimo);
        }
    }
}

// The number a draft added at the end of the queue would be given.
qint64 prossimoInCoda(ServiceContext& context) {
    // The same walk as rinumera without the writing: start at the first free number and step once
    // for each waiting draft. With "ultimo" at 120 and two drafts waiting, it goes 121, 122 and
    // returns 123.
    qint64 prossimo = liberoDopo(context, ultimoNumero(context));
    for (const Json* bozza : codaOrdinata(context)) {
        if (!bozzaInviata(*bozza))
            prossimo = liberoDopo(context, prossimo);
    }
    return prossimo;
}

// Adds up the "voce" lines in cents; a line without a type counts as one. Text and "art15" lines
// are left out even if they carry an amount. Something that is not an array totals 0.
qint64 totaleRighe(const Json& righe) {
    qint64 totale = 0;
    if (righe.is_array()) {
        for (const Json& riga : righe) {
            if (riga.is_object() &&
                stringOrEmpty(riga.value("tipo", Json("voce"))) == QLatin1String("voce"))
                totale += inCents(riga.value("importo", Json(0)));
        }
    }
    return totale;
}

// ---- Draft bodies ----

const char* const kBozzaKeys[] = {
    "clienteId",         "cantiereId",    "modalitaPagamento",
    "terminiPagamento",  "dataEmissione", "periodoInizio",
    "periodoFine",       "righe",         "rateGiorni",
    "riferimentoOrdine", "aiNote",        "tipoDocumento",
    "collegataNumero",   "collegataData", "noteInterne",
    "numeroForzato",
};

// Copies the known keys of `body` into the draft; a message for the first wrong value.
std::optional<QString> applicaBozza(ServiceContext& context, const Json& body, Json& bozza) {
    // The draft is changed step by step as the checks go on, so after a refusal it may be half
    // updated. Callers therefore pass a new draft or a copy, and store it after success.
    if (!body.is_object())
        return QStringLiteral("Dati della bozza non validi.");
    // Copying by a fixed list means a caller cannot set the id, state, place or provisional
    // number, which belong to the service. A key absent from the body keeps its old value, so the
    // same function serves creation and partial edits.
    for (const char* key : kBozzaKeys) {
        const auto found = body.find(key);
        if (found != body.end())
            bozza[key] = *found;
    }
    // A null client is accepted, so a draft can be saved before the client is chosen; controlliDi
    // then blocks it from being sent. A value that is not null must be the integer id of a known
    // client.
    const Json& clienteId = bozza.value("clienteId", Json());
    if (!clienteId.is_null()) {
        Json* row =
            clienteId.is_number_integer() ? cliente(context, clienteId.get<qint64>()) : nullptr;
        if (!row)
            return QStringLiteral("Scegli un cliente esistente.");
        // The name is copied into the draft from the client's record, so it follows the id and not
        // whatever the caller may have sent.
        bozza["clienteNome"] = row->value("nome_ragione_sociale", Json(""));
    }
    const Json& righe = bozza.value("righe", Json::array());
    if (!righe.is_array())
        return QStringLiteral("Le righe della fattura non sono valide.");
    // Later code calls value() on each line, which throws for anything but an object, so a
    // malformed line is stopped here.
    for (const Json& riga : righe) {
        if (!riga.is_object())
            return QStringLiteral("Le righe della fattura non sono valide.");
    }
    // TD01 is an ordinary invoice and TD04 a credit note. A draft without the key is taken as
    // TD01.
    const QString tipo = stringOrEmpty(bozza.value("tipoDocumento", Json("TD01")));
    if (tipo != QLatin1String("TD01") && tipo != QLatin1String("TD04"))
        return QStringLiteral("Tipo di documento non valido.");
    // A credit note's total is negative on the invoice list; the draft keeps its lines' sum.
    bozza["totale"] = inEuro(totaleRighe(righe));
    return std::nullopt;
}

// ---- Billing data ----

Json datiFatturazione(ServiceContext& context, qint64 clienteId, const Json& anagrafica) {
    // Data saved for the client replaces what its record says as a whole, not field by field.
    // Until something is saved, the answer is built from the record on each call. The saved
    // entries are keyed by the id as text, since JSON object keys are strings.
    const Json& salvati = object(context, "datiFatturazione");
    const std::string key = std::to_string(clienteId);
    if (salvati.contains(key)) {
        Json dati = salvati[key];
        // The id is not kept inside the saved entry, so it is put back for the answer.
        dati["id"] = clienteId;
        return dati;
    }
    // Anything but a string becomes an empty string, so the result has text in these fields and
    // mancanti can report the blanks.
    const auto field = [&anagrafica](const char* k) {
        const Json& value = anagrafica.value(k, Json());
        return value.is_string() ? value : Json("");
    };
    // The two payment fields do not come from the client's record: they start at 30 days and MP05
    // until data is saved.
    return Json{{"id", clienteId},
                {"denominazione", field("nome_ragione_sociale")},
                {"piva", field("codice_fiscale_piva")},
                {"indirizzo", field("via")},
                {"cap", field("cap")},
                {"comune", field("citta")},
                {"provincia", field("provincia")},
                {"codiceDestinatario", field("sdi_codice")},
                {"pec", field("sdi_pec")},
                {"terminiPagamento", "30"},
                {"modalitaPagamento", "MP05"}};
}

// Returns the labels of the blank fields, ready to be shown to the user. A value made of spaces
// counts as blank.
Json mancanti(const Json& dati) {
    Json missing = Json::array();
    const std::pair<const char*, const char*> required[] = {
        {"denominazione", "Denominazione"},
        {"piva", "Partita IVA o codice fiscale"},
        {"indirizzo", "Indirizzo"},
        {"cap", "CAP"},
        {"comune", "Comune"},
        {"provincia", "Provincia"},
    };
    for (const auto& [key, label] : required) {
        if (stringOrEmpty(dati.value(key, Json())).trimmed().isEmpty())
            missing.push_back(label);
    }
    // The exchange can deliver by recipient code or by certified mail, so one of the two is
    // enough; the label is added when both are blank.
    if (stringOrEmpty(dati.value("codiceDestinatario", Json())).trimmed().isEmpty() &&
        stringOrEmpty(dati.value("pec", Json())).trimmed().isEmpty())
        missing.push_back("Codice destinatario o PEC");
    return missing;
}

// ---- Checks ----

Json controlliDi(ServiceContext& context, const Json& bozza) {
    // Sorts the findings by weight. Entries in "errori" and "bloccanti" both stop validation and
    // sending, "avvisi" are for information, and "ok" lists what passed. Nothing in the draft is
    // changed.
    Json errori = Json::array();
    Json avvisi = Json::array();
    Json bloccanti = Json::array();
    Json ok = Json::array();
    const Json& righe = bozza.value("righe", Json::array());
    // One "voce" line is enough, whatever its amount. A draft with text lines alone gets the
    // error.
    bool voci = false;
    for (const Json& riga : righe) {
        if (stringOrEmpty(riga.value("tipo", Json("voce"))) == QLatin1String("voce"))
            voci = true;
    }
    if (!voci)
        errori.push_back("La fattura non ha righe con un importo.");
    else
        ok.push_back("Righe e importi presenti.");
    const Json& clienteId = bozza.value("clienteId", Json());
    Json* anagrafica =
        clienteId.is_number_integer() ? cliente(context, clienteId.get<qint64>()) : nullptr;
    // No client chosen, or one no longer in the list. Without a record there is no billing data to
    // look at, so that check is skipped.
    if (!anagrafica) {
        bloccanti.push_back("Scegli il cliente della fattura.");
    } else {
        // Goes through datiFatturazione, so data saved on the billing route counts at once, even
        // if the client's own record is still incomplete.
        const Json dati = datiFatturazione(context, clienteId.get<qint64>(), *anagrafica);
        const Json missing = mancanti(dati);
        for (const Json& label : missing)
            bloccanti.push_back("Dati di fatturazione mancanti: " + label.get<std::string>() + ".");
        if (missing.empty())
            ok.push_back("Dati di fatturazione del cliente completi.");
    }
    // A future date gives a warning and does not stop the sending. A draft without a date gives
    // none: fatturaDaBozza will use today's date.
    const QDate emissione =
        QDate::fromString(stringOrEmpty(bozza.value("dataEmissione", Json())), Qt::ISODate);
    if (emissione.isValid() && emissione > QDate::currentDate())
        avvisi.push_back("La data di emissione è nel futuro.");
    // A credit note has to name the invoice it corrects. Drafts made by nuovaBozza get that number
    // from the original; those made by hand must supply it.
    if (stringOrEmpty(bozza.value("tipoDocumento", Json("TD01"))) == QLatin1String("TD04") &&
        stringOrEmpty(bozza.value("collegataNumero", Json())).isEmpty())
        errori.push_back("Indica la fattura a cui si riferisce la nota di credito.");
    return Json{{"errori", errori},
                {"avvisi", avvisi},
                {"correzioni", Json::array()},
                {"bloccanti", bloccanti},
                {"ok", ok}};
}

// ---- Instalments ----

struct Termine {
    // Days added to the invoice date first, before the other two fields apply.
    int giorni = 0;
    // Moves the date to the last day of the month it has reached.
    bool fineMese = false;
    // Days added after the move to the end of the month; 0 when the terms have no "+" part.
    int extra = 0;
};

// "30", "30/60", "30FM", "30+10" (end of month, then ten days), "0" (at sight).
std::optional<std::vector<Termine>> termini(const QString& expression) {
    // One part of the terms: one to three digits, an optional FM in either case, and an optional
    // plus with one or two digits. The expression is static, so it is compiled once and reused.
    static const QRegularExpression one(QStringLiteral("^(\\d{1,3})(FM)?(?:\\+(\\d{1,2}))?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    std::vector<Termine> result;
    // An empty text still yields one empty part, which does not match, so it is refused. One bad
    // part refuses the whole expression: "30/abc" gives nothing, not a single instalment.
    for (const QString& part : expression.split(QLatin1Char('/'))) {
        const QRegularExpressionMatch match = one.match(part.trimmed());
        if (!match.hasMatch())
            return std::nullopt;
        Termine termine{match.captured(1).toInt(), !match.captured(2).isEmpty(),
                        match.captured(3).toInt()};
        // "30+10" means end of month and then ten days, as Italian terms are written.
        if (!match.captured(3).isEmpty())
            termine.fineMese = true;
        result.push_back(termine);
    }
    // A returned list has at least one entry, which the scadenze route relies on when it divides
    // the total by the number of parts.
    return result.empty() ? std::nullopt : std::optional(result);
}

// The order of the steps decides the date. For 15 January 2026 and "30+10": 30 days lead to 14
// February, the end of that month is the 28th, and ten more days give 10 March. With "30FM" the
// result stays at 28 February.
QDate scadenza(const QDate& data, const Termine& termine) {
    QDate due = data.addDays(termine.giorni);
    if (termine.fineMese)
        due = QDate(due.year(), due.month(), due.daysInMonth());
    return due.addDays(termine.extra);
}

// ---- Work register ----

QString meseDi(const Json& riga) {
    // The first seven characters of an ISO date, so "2026-05-14" gives "2026-05", the key used for
    // months throughout. A missing date gives an empty month.
    return stringOrEmpty(riga.value("data", Json())).left(7);
}

// With no site asked for, every line passes, including those without a site. With one, a line
// needs that exact integer id.
bool stessoCantiere(const Json& riga, std::optional<qint64> cantiereId) {
    if (!cantiereId)
        return true;
    const Json& id = riga.value("cantiereId", Json());
    return id.is_number_integer() && id.get<qint64>() == *cantiereId;
}

// The register lines of one client, optionally for one site and one month, oldest first. An empty
// month means all months. The pointers lead into the stored register, so they must not outlive a
// change to it.
std::vector<const Json*> righeRegistro(ServiceContext& context, qint64 clienteId,
                                       std::optional<qint64> cantiereId, const QString& mese = {}) {
    std::vector<const Json*> rows;
    for (const Json& riga : listIn(context, kFattureArea, "registro")) {
        if (riga.value("clienteId", qint64(0)) == clienteId && stessoCantiere(riga, cantiereId) &&
            (mese.isEmpty() || meseDi(riga) == mese))
            rows.push_back(&riga);
    }
    // ISO dates sort as text in calendar order. The da-registro route takes the start and end of
    // the period from the first and last row, so it depends on this sort.
    std::stable_sort(rows.begin(), rows.end(), [](const Json* a, const Json* b) {
        return stringOrEmpty(a->value("data", Json())) < stringOrEmpty(b->value("data", Json()));
    });
    return rows;
}

// "2026-05" becomes "maggio 2026".
QString meseItaliano(const QString& mese) {
    static const char* const nomi[] = {"gennaio",   "febbraio", "marzo",    "aprile",
                                       "maggio",    "giugno",   "luglio",   "agosto",
                                       "settembre", "ottobre",  "novembre", "dicembre"};
    // Text that is not a number converts to 0, so it fails the range test along with months above
    // 12 and is returned unchanged, before the table is indexed.
    const int numero = mese.mid(5, 2).toInt();
    if (numero < 1 || numero > 12)
        return mese;
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(nomi[numero - 1]), mese.left(4));
}

// Hours × rate in cents, the hours in millionths and the rate given in euro; exact, and half
// away from zero.
qint64 importo(qint64 quantita, const Json& prezzo) {
    // 7.5 hours at 32.50 euro are 7500000 and 32500000 millionths, which give 24375 cents, or
    // 243.75 euro. A rate that is not a number counts as 0.
    const qint64 tariffa = prezzo.is_number() ? decimal::millionths(prezzo).value_or(0) : 0;
    return decimal::productInCents(quantita, tariffa);
}

// Picks the rate for the exact site when there is one, otherwise the client's general rate, the
// row whose cantiereId is null or absent. With neither, the result is an empty object, and callers
// supply their own defaults.
Json tariffaDi(ServiceContext& context, qint64 clienteId, std::optional<qint64> cantiereId) {
    const Json* generale = nullptr;
    for (const Json& tariffa : listIn(context, kFattureArea, "tariffe")) {
        if (tariffa.value("clienteId", qint64(0)) != clienteId)
            continue;
        const Json& sito = tariffa.value("cantiereId", Json());
        // An exact site match ends the search at once, so it wins over a general rate wherever the
        // two stand in the list.
        if (cantiereId && sito.is_number_integer() && sito.get<qint64>() == *cantiereId)
            return tariffa;
        // Only remembered, not returned, because a row for the exact site may still follow. If a
        // client has several general rows, the last one is used.
        if (sito.is_null())
            generale = &tariffa;
    }
    return generale ? *generale : Json::object();
}

// ---- Invoices made here ----

Json fatturaDaBozza(ServiceContext& context, const Json& bozza, const QString& numero) {
    // Lines and draft total stay positive in a credit note; the sign is turned once, when the
    // invoice record is made. Lines worth 100.00 euro give an invoice amount of -100.00.
    const bool notaCredito =
        stringOrEmpty(bozza.value("tipoDocumento", Json("TD01"))) == QLatin1String("TD04");
    const qint64 totale = totaleRighe(bozza.value("righe", Json::array()));
    const qint64 now = nowMs();
    // An empty or missing issue date becomes today's date by the local clock.
    const QString emissione = stringOrEmpty(bozza.value("dataEmissione", Json())).isEmpty()
                                  ? QDate::currentDate().toString(Qt::ISODate)
                                  : stringOrEmpty(bozza.value("dataEmissione", Json()));
    const QDate scade = QDate::fromString(emissione, Qt::ISODate).addDays(30);
    // Builds the record without storing it, though it does use up an invoice id. The state
    // "emessa" is the one segna-incassata asks for, and "SENT" is what makes the delete route
    // refuse the invoice and the correction route advise waiting. The lines are stored as JSON
    // text, which nuovaBozza parses again.
    return Json{
        {"id", context.store.nextId(kFattureArea, QStringLiteral("fatture"))},
        {"numero", str(numero)},
        {"anno", object(context, "numerazione").value("anno", qint64(2026))},
        {"tipo", "vendita"},
        {"importo", inEuro(notaCredito ? -totale : totale)},
        {"stato", "emessa"},
        {"cliente_nome", bozza.value("clienteNome", Json())},
        {"cliente_id", bozza.value("clienteId", Json())},
        {"data_emissione", str(emissione)},
        {"data_scadenza", str(scade.toString(Qt::ISODate))},
        {"periodo_inizio", bozza.value("periodoInizio", Json())},
        {"periodo_fine", bozza.value("periodoFine", Json())},
        {"sdi_state", "SENT"},
        {"sdi_state_at", now},
        {"updated_at", now},
        {"created_at", now},
        {"righe_json", bozza.value("righe", Json::array()).dump()},
    };
}

// Makes a draft from an existing invoice, for a resend, a credit note or a replacement. The draft
// is not yet in the queue: the caller pushes it and runs rinumera, which gives it a real place and
// a provisional number.
Json nuovaBozza(ServiceContext& context, const Json& fattura, const char* tipoDocumento) {
    Json righe = Json::array();
    // The lines are kept in the invoice as JSON text. If that text is missing, unreadable or not
    // an array, the draft starts with no lines, and controlliDi will not let it be sent until some
    // are added.
    if (const std::optional<Json> parsed =
            parseJson(stringOrEmpty(fattura.value("righe_json", Json())).toUtf8());
        parsed && parsed->is_array())
        righe = *parsed;
    // The argument is a char pointer, so both sides are wrapped to compare the text and not the
    // addresses.
    const bool nota = QLatin1String(tipoDocumento) == QLatin1String("TD04");
    // The place 1000000 puts the draft behind those already numbered from 1, until rinumera
    // replaces it. The issue date is today, not that of the original, while the client and the
    // period are carried over.
    Json bozza{{"id", context.store.nextId(kFattureArea, QStringLiteral("bozze"))},
               {"stato", "bozza"},
               {"origine", "manuale"},
               {"clienteId", fattura.value("cliente_id", Json())},
               {"clienteNome", fattura.value("cliente_nome", Json())},
               {"modalitaPagamento", "MP05"},
               {"terminiPagamento", "30"},
               {"posizione", 1'000'000},
               {"dataEmissione", str(QDate::currentDate().toString(Qt::ISODate))},
               {"periodoInizio", fattura.value("periodo_inizio", Json())},
               {"periodoFine", fattura.value("periodo_fine", Json())},
               {"righe", righe},
               {"totale", inEuro(totaleRighe(righe))},
               {"rateGiorni", Json::array({30})},
               {"tipoDocumento", tipoDocumento}};
    // The number and date of the original are recorded for credit notes alone; controlliDi refuses
    // to send one without the number.
    if (nota) {
        bozza["collegataNumero"] = fattura.value("numero", Json(""));
        bozza["collegataData"] = fattura.value("data_emissione", Json());
    }
    return bozza;
}

// Copies of the drafts in queue order, which may differ from their order in the store. Call it
// after rinumera, or the copies show old places and numbers.
Json risposteBozze(ServiceContext& context) {
    Json list = Json::array();
    for (Json* bozza : codaOrdinata(context)) list.push_back(*bozza);
    return list;
}

// The handlers here and in the other install functions hold the context by reference, so it must
// outlive the router they are added to.
void installInvoices(ServiceContext& context) {
    context.router.get("/api/webchat/fatture", [&context](const HttpRequest& request, Responder r) {
        // Each handler starts with this test and returns on false, before it reads or changes
        // anything in the store.
        if (!hasSession(context, request, r))
            return;
        const QString tipo = request.query(QStringLiteral("tipo")).value_or(QString());
        if (tipo != QLatin1String("vendita") && tipo != QLatin1String("acquisto")) {
            r.error(400, QStringLiteral("Tipo di fattura non valido."));
            return;
        }
        Json list = Json::array();
        // An invoice without a type is listed among the sales.
        for (const Json& fattura : listIn(context, kFattureArea, "fatture")) {
            if (stringOrEmpty(fattura.value("tipo", Json("vendita"))) == tipo)
                list.push_back(fattura);
        }
        r.json(200, Json{{"fatture", std::move(list)}});
    });

    context.router.get(
        "/api/webchat/fatture/:id", [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            if (Json* fattura = rowNamedByPath(listIn(context, kFattureArea, "fatture"), request, r,
                                               kFatturaNonTrovata))
                r.json(200, Json{{"fattura", *fattura}});
        });

    context.router.del(
        "/api/webchat/fatture/:id", [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            Json& fatture = listIn(context, kFattureArea, "fatture");
            Json* fattura = rowNamedByPath(fatture, request, r, kFatturaNonTrovata);
            if (!fattura)
                return;
            // A sale in state SENT or DONE has gone to the exchange and can be undone only with a
            // credit note. Sales in other states, such as ERROR, and purchase invoices can be
            // deleted.
            const QString sdi = stringOrEmpty(fattura->value("sdi_state", Json()));
            if (stringOrEmpty(fattura->value("tipo", Json())) == QLatin1String("vendita") &&
                (sdi == QLatin1String("SENT") || sdi == QLatin1String("DONE"))) {
                r.error(409, QStringLiteral("Una fattura consegnata allo SdI non si può eliminare: "
                                            "emetti una nota di credito."));
                return;
            }
            // The id is copied out first, because remove_if moves the rows about and the pointer
            // no longer leads to the same invoice.
            const qint64 id = fattura->value("id", qint64(0));
            fatture.erase(
                std::remove_if(fatture.begin(), fatture.end(),
                               [id](const Json& row) { return row.value("id", qint64(0)) == id; }),
                fatture.end());
            // Receipts tied to the deleted invoice are freed. If they kept the old id they would
            // belong to no existing invoice, would not be offered as candidates and could not be
            // linked to another one.
            for (Json& scontrino : companyReceipts(context)) {
                if (scontrino.value("fatturaId", Json()) == Json(id))
                    scontrino["fatturaId"] = nullptr;
            }
            context.store.changed();
            r.json(200, Json{{"ok", true}});
        });

    context.router.get("/api/webchat/fatture/:id/pdf", [&context](const HttpRequest& request,
                                                                  Responder r) {
        if (!hasSession(context, request, r))
            return;
        Json* fattura = rowNamedByPath(listIn(context, kFattureArea, "fatture"), request, r,
                                       kFatturaNonTrovata);
        if (!fattura)
            return;
        // A received invoice whose PDF the exchange has not made yet has an empty body.
        const Json& senzaPdf = listIn(context, kFattureArea, "pdfNonDisponibili");
        // The list holds bare invoice ids. The answer is still a 200 with the PDF type, so a
        // caller must look at the body's length to tell that there is no document.
        if (std::find(senzaPdf.begin(), senzaPdf.end(), fattura->value("id", Json())) !=
            senzaPdf.end()) {
            r.send(200, QByteArray(), "application/pdf");
            return;
        }
        // The other party's name is under a different key for each kind of invoice: the supplier
        // for purchases, the client for the rest.
        const QString controparte = stringOrEmpty(fattura->value(
            stringOrEmpty(fattura->value("tipo", Json())) == QLatin1String("acquisto")
                ? "fornitore_nome"
                : "cliente_nome",
            Json()));
        // The amount is printed as the JSON number's own text, with no rounding or Italian
        // formatting.
        r.send(
            200,
            simplePdf(
                {QStringLiteral("Fattura %1").arg(stringOrEmpty(fattura->value("numero", Json()))),
                 controparte,
                 QStringLiteral("Data: %1")
                     .arg(stringOrEmpty(fattura->value("data_emissione", Json()))),
                 QStringLiteral("Totale: %1 EUR")
                     .arg(QString::fromStdString(fattura->value("importo", Json(0)).dump()))}),
            "application/pdf");
    });

    context.router.get(
        "/api/webchat/fatture/:id/correzione", [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            Json* fattura = rowNamedByPath(listIn(context, kFattureArea, "fatture"), request, r,
                                           kFatturaNonTrovata);
            if (!fattura)
                return;
            // Corrections concern sales, which this service issues. For a purchase the answer is
            // an empty object, so the caller finds no "azione".
            if (stringOrEmpty(fattura->value("tipo", Json())) != QLatin1String("vendita")) {
                r.json(200, Json::object());
                return;
            }
            // The advice follows the exchange state: ERROR allows a resend, NEW and SENT mean
            // waiting, and whatever is left, a missing state included, leads to a credit note.
            const QString sdi = stringOrEmpty(fattura->value("sdi_state", Json()));
            if (sdi == QLatin1String("ERROR")) {
                r.json(200, Json{{"azione", "rinvio"},
                                 {"testo",
                                  "La fattura è stata scartata dallo SdI: correggila e "
                                  "rinviala con lo stesso numero entro 5 giorni."}});
            } else if (sdi == QLatin1String("NEW") || sdi == QLatin1String("SENT")) {
                r.json(200, Json{{"azione", "attesa"},
                                 {"testo",
                                  "La fattura è in consegna allo SdI: attendi l'esito "
                                  "prima di correggerla."}});
            } else {
                r.json(200, Json{{"azione", "nota_credito"},
                                 {"testo",
                                  "La fattura è stata consegnata: per correggerla emetti "
                                  "una nota di credito ed eventualmente una nuova fattura."}});
            }
        });

    context.router.post("/api/webchat/fatture/:id/correzione",
                        [&context](const HttpRequest& request, Responder r) {
                            if (!hasSession(context, request, r))
                                return;
                            Json* fattura = rowNamedByPath(listIn(context, kFattureArea, "fatture"),
                                                           request, r, kFatturaNonTrovata);
                            if (!fattura)
                                return;
                            const std::optional<Json> body = readJsonBody(request, r);
                            if (!body)
                                return;
                            const QString modo = stringOrEmpty(body->value("modo", Json()));
                            // The order of this list is the order of the new drafts in the queue.
                            // With both kinds, the credit note comes first and gets the lower
                            // provisional number.
                            std::vector<const char*> tipi;
                            if (modo == QLatin1String("rinvia_scartata"))
                                tipi = {"TD01"};
                            else if (modo == QLatin1String("nota_di_credito"))
                                tipi = {"TD04"};
                            else if (modo == QLatin1String("nota_di_credito_e_nuova"))
                                tipi = {"TD04", "TD01"};
                            if (tipi.empty()) {
                                r.error(400, QStringLiteral("Modo di correzione non valido."));
                                return;
                            }
                            // A copy, so the drafts are built from a fixed value while the store
                            // is being changed. The original invoice is not modified by a
                            // correction.
                            const Json origine = *fattura;
                            Json create = Json::array();
                            Json& bozze = listIn(context, kFattureArea, "bozze");
                            for (const char* tipo : tipi) {
                                bozze.push_back(nuovaBozza(context, origine, tipo));
                                // Ids are collected, not pointers, since the next push may move
                                // the rows already in the list.
                                create.push_back(bozze.back()["id"]);
                            }
                            // Has to come before the answer is built: until then the new drafts
                            // have the place 1000000 and no provisional number.
                            rinumera(context);
                            context.store.changed();
                            Json answer = Json::array();
                            // The drafts are read again by id to pick up what rinumera wrote. They
                            // were just added and renumbering removes nothing, so the search finds
                            // them.
                            for (const Json& id : create)
                                answer.push_back(*findRecord(bozze, id.get<qint64>()));
                            r.json(200, Json{{"bozze", answer}});
                        });

    // Builds a handler that moves an invoice of one kind from one state to the next, so the two
    // marking routes differ in their texts alone. The four pointers are copied into the handler
    // and used at each request, so they must lead to strings that live as long as the router;
    // literals do.
    const auto segna = [&context](const char* tipo, const char* da, const char* a,
                                  const char* rifiuto) {
        return [&context, tipo, da, a, rifiuto](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            Json* fattura = rowNamedByPath(listIn(context, kFattureArea, "fatture"), request, r,
                                           kFatturaNonTrovata);
            if (!fattura)
                return;
            // The starting state must match exactly, so marking the same invoice twice gives a 409
            // the second time and leaves updated_at alone.
            if (stringOrEmpty(fattura->value("tipo", Json())) != QLatin1String(tipo) ||
                stringOrEmpty(fattura->value("stato", Json())) != QLatin1String(da)) {
                r.error(409, QString::fromUtf8(rifiuto));
                return;
            }
            (*fattura)["stato"] = a;
            (*fattura)["updated_at"] = nowMs();
            context.store.changed();
            r.json(200, Json{{"ok", true}});
        };
    };
    context.router.post("/api/webchat/fatture/:id/segna-incassata",
                        segna("vendita", "emessa", "incassata",
                              "Solo una fattura di vendita emessa si può segnare incassata."));
    context.router.post("/api/webchat/fatture/:id/segna-pagata",
                        segna("acquisto", "ricevuta", "pagata",
                              "Solo una fattura di acquisto ricevuta si può segnare pagata."));
}

void installStatus(ServiceContext& context) {
    context.router.get("/api/webchat/fatturazione/stato",
                       [&context](const HttpRequest& request, Responder r) {
                           if (!hasSession(context, request, r))
                               return;
                           // A copy: the defaults added below go into the answer and not into the
                           // store. Without stored status, invoicing is shown as connected with no
                           // settings missing.
                           Json stato = object(context, "stato");
                           if (!stato.contains("collegata"))
                               stato["collegata"] = true;
                           if (!stato.contains("impostazioniMancanti"))
                               stato["impostazioniMancanti"] = Json::array();
                           r.json(200, stato);
                       });

    context.router.post("/api/webchat/fatturazione/sync", [&context](const HttpRequest& request,
                                                                     Responder r) {
        if (!hasSession(context, request, r))
            return;
        // A missing flag counts as connected, in line with the default in the status answer.
        if (!object(context, "stato").value("collegata", true)) {
            r.error(409, QStringLiteral("Openapi non è collegato: collegalo dalle impostazioni."));
            return;
        }
        Json& inArrivo = listIn(context, kFattureArea, "daSincronizzare");
        Json& fatture = listIn(context, kFattureArea, "fatture");
        // Counted before the rows are moved and the list is emptied; afterwards the number would
        // be lost.
        const qint64 nuove = qint64(inArrivo.size());
        for (Json& fattura : inArrivo) {
            // Purchases pulled in here and sales made from drafts take their ids from the same
            // counter, so an id is unique across the one list that holds both.
            fattura["id"] = context.store.nextId(kFattureArea, QStringLiteral("fatture"));
            fattura["updated_at"] = nowMs();
            fatture.push_back(std::move(fattura));
        }
        // The rows were moved out and left empty shells behind. Clearing the list keeps the next
        // sync from adding those to the invoices; with nothing new waiting it answers 0.
        inArrivo = Json::array();
        context.store.changed();
        r.json(200, Json{{"nuove", nuove}});
    });

    context.router.get(
        "/api/webchat/fatturazione/prossimo-numero",
        [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            // A new draft joins the queue at its end, and is shown the number it would get there.
            r.json(200, Json{{"numero", str(numeroFattura(context, prossimoInCoda(context)))}});
        });

    context.router.get(
        "/api/webchat/fatturazione/tariffa", [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            const std::optional<qint64> clienteId = queryWhole(request, "clienteId");
            if (!clienteId) {
                r.error(400, QStringLiteral("Indica il cliente."));
                return;
            }
            // Without a usable cantiereId the client's general rate is returned, not a site's.
            const Json tariffa = tariffaDi(context, *clienteId, queryWhole(request, "cantiereId"));
            Json answer = Json::object();
            // Only the fields present in the rate are sent. A client with no rate gets an empty
            // object with status 200, not an error.
            for (const char* key : {"lavoro", "viaggio", "km", "fonte"}) {
                if (tariffa.contains(key))
                    answer[key] = tariffa[key];
            }
            r.json(200, answer);
        });

    context.router.get(
        "/api/webchat/fatturazione/scadenze", [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            const std::optional<std::vector<Termine>> parti =
                termini(request.query(QStringLiteral("termini")).value_or(QString()));
            const QDate data = QDate::fromString(
                request.query(QStringLiteral("data")).value_or(QString()), Qt::ISODate);
            // The total is read as a JSON number, so "1220.50" is accepted, while "1.220,50" does
            // not parse and ends in the 400 below.
            const std::optional<Json> totale =
                parseJson(request.query(QStringLiteral("totale")).value_or(QString()).toUtf8());
            if (!parti || !data.isValid() || !totale || !totale->is_number()) {
                r.error(400, QStringLiteral("Termini di pagamento non validi."));
                return;
            }
            // Equal instalments in cents; the last takes what the division leaves.
            const qint64 tutto = inCents(*totale);
            const qint64 n = qint64(parti->size());
            Json rate = Json::array();
            qint64 assegnato = 0;
            for (qint64 i = 0; i < n; ++i) {
                // 100.00 euro in three parts: 10000 / 3 gives 3333 cents twice, and the last takes
                // 10000 - 6666 = 3334. The parts add up to the exact total, for a negative one
                // too, as the division drops the remainder towards zero.
                const qint64 quota = i + 1 == n ? tutto - assegnato : tutto / n;
                assegnato += quota;
                rate.push_back(
                    Json{{"giorni", (*parti)[i].giorni},
                         {"scadenza", str(scadenza(data, (*parti)[i]).toString(Qt::ISODate))},
                         {"importo", inEuro(quota)}});
            }
            r.json(200, Json{{"rate", rate}});
        });
}

void installBillingData(ServiceContext& context) {
    context.router.get(
        "/api/webchat/clienti/:id/fatturazione",
        [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            Json* anagrafica = rowNamedByPath(listIn(context, kInvoiceClientsArea, "clienti"),
                                              request, r, QStringLiteral("Cliente non trovato."));
            if (!anagrafica)
                return;
            // Saved data or, failing that, data drawn from the client's record. The list of
            // missing fields is worked out from the same object, so the two parts of the answer
            // agree.
            const Json dati =
                datiFatturazione(context, anagrafica->value("id", qint64(0)), *anagrafica);
            r.json(200, Json{{"cliente", dati},
                             {"mancanti", mancanti(dati)},
                             {"modalita", object(context, "modalita")},
                             {"terminiPreset", listIn(context, kFattureArea, "terminiPreset")}});
        });

    context.router.put("/api/webchat/clienti/:id/fatturazione", [&context](
                                                                    const HttpRequest& request,
                                                                    Responder r) {
        if (!hasSession(context, request, r))
            return;
        Json* anagrafica = rowNamedByPath(listIn(context, kInvoiceClientsArea, "clienti"), request,
                                          r, QStringLiteral("Cliente non trovato."));
        if (!anagrafica)
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        if (!body->is_object()) {
            r.error(400, QStringLiteral("Dati di fatturazione non validi."));
            return;
        }
        const qint64 id = anagrafica->value("id", qint64(0));
        // Starts from the full current set, so a body with a few keys changes those and keeps the
        // others. The first save thus fixes the remaining fields as they were in the client's
        // record at that moment; later changes to the record no longer show through.
        Json dati = datiFatturazione(context, id, *anagrafica);
        for (const char* key : {"denominazione", "piva", "indirizzo", "cap", "comune", "provincia",
                                "codiceDestinatario", "pec", "terminiPagamento"}) {
            const auto found = body->find(key);
            if (found == body->end())
                continue;
            // Refuses the whole request. The edits so far are in the local copy, so nothing has
            // reached the store.
            if (!found->is_string()) {
                r.error(400, QStringLiteral("Valore non valido per %1.").arg(QLatin1String(key)));
                return;
            }
            // Trimmed before the checks below, so a name made of spaces is treated as empty and
            // spaces around a recipient code do not count towards its seven characters.
            dati[key] = QString::fromStdString(found->get<std::string>()).trimmed().toStdString();
        }
        // The name is the one field that must be filled to save. Other blanks are accepted here,
        // listed by mancanti, and block the sending of an invoice.
        if (stringOrEmpty(dati["denominazione"]).isEmpty()) {
            r.error(400, QStringLiteral("Indica la denominazione del cliente."));
            return;
        }
        if (stringOrEmpty(dati["codiceDestinatario"]).size() > 7) {
            r.error(400, QStringLiteral("Il codice destinatario ha al massimo 7 caratteri."));
            return;
        }
        // The same parser the instalment route uses, so terms saved for a client can be turned
        // into due dates. An empty text is refused.
        if (!termini(stringOrEmpty(dati["terminiPagamento"]))) {
            r.error(400, QStringLiteral("Termini di pagamento non validi."));
            return;
        }
        // The key of the entry already is the id, and datiFatturazione adds the field again on
        // reading.
        dati.erase("id");
        object(context, "datiFatturazione")[std::to_string(id)] = dati;
        context.store.changed();
        r.json(200, Json{{"ok", true}});
    });
}

void installDrafts(ServiceContext& context) {
    context.router.get("/api/webchat/fatture-bozze",
                       [&context](const HttpRequest& request, Responder r) {
                           if (!hasSession(context, request, r))
                               return;
                           r.json(200, Json{{"bozze", risposteBozze(context)}});
                       });

    context.router.get("/api/webchat/fatture-bozze/:id",
                       [&context](const HttpRequest& request, Responder r) {
                           if (!hasSession(context, request, r))
                               return;
                           if (Json* bozza = rowNamedByPath(listIn(context, kFattureArea, "bozze"),
                                                            request, r, kBozzaNonTrovata))
                               r.json(200, Json{{"bozza", *bozza}});
                       });

    context.router.post(
        "/api/webchat/fatture-bozze", [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            const std::optional<Json> body = readJsonBody(request, r);
            if (!body)
                return;
            // The id 0 holds the place until the body is accepted. The other values are defaults,
            // and those listed in kBozzaKeys, such as rateGiorni and tipoDocumento, can be
            // replaced by the body.
            Json bozza{{"id", 0},
                       {"stato", "bozza"},
                       {"origine", "manuale"},
                       {"posizione", 1'000'000},
                       {"rateGiorni", Json::array({30})},
                       {"tipoDocumento", "TD01"}};
            if (const std::optional<QString> problem = applicaBozza(context, *body, bozza)) {
                r.error(400, *problem);
                return;
            }
            // Taken after the checks, so a refused body does not use up an id. It is also copied
            // to a variable, because the draft itself is moved into the list just below.
            bozza["id"] = context.store.nextId(kFattureArea, QStringLiteral("bozze"));
            const qint64 id = bozza["id"].get<qint64>();
            Json& bozze = listIn(context, kFattureArea, "bozze");
            bozze.push_back(std::move(bozza));
            // Turns the place 1000000 into the end of the queue and gives the draft its number.
            // The answer is then read from the list, so it shows both.
            rinumera(context);
            context.store.changed();
            r.json(200, Json{{"bozza", *findRecord(bozze, id)}});
        });

    context.router.patch("/api/webchat/fatture-bozze/:id", [&context](const HttpRequest& request,
                                                                      Responder r) {
        if (!hasSession(context, request, r))
            return;
        Json* bozza =
            rowNamedByPath(listIn(context, kFattureArea, "bozze"), request, r, kBozzaNonTrovata);
        if (!bozza)
            return;
        // A sent draft is closed, since its invoice already exists with the lines it had then.
        if (stringOrEmpty(bozza->value("stato", Json())) == QLatin1String("inviata")) {
            r.error(409, QStringLiteral("La bozza è già stata inviata: non si può modificare."));
            return;
        }
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        // The edits go into a copy that replaces the draft only when they are valid, so a refused
        // change leaves the stored draft intact.
        Json changed = *bozza;
        if (const std::optional<QString> problem = applicaBozza(context, *body, changed)) {
            r.error(400, *problem);
            return;
        }
        // A draft that failed to send waits again once changed.
        if (stringOrEmpty(changed.value("stato", Json())) == QLatin1String("errore"))
            changed["stato"] = "bozza";
        *bozza = std::move(changed);
        // No renumbering is needed: an edit cannot touch the place, and moving from "errore" to
        // "bozza" leaves the draft among the waiting ones, so the provisional numbers stand.
        context.store.changed();
        r.json(200, Json{{"bozza", *bozza}});
    });

    context.router.del(
        "/api/webchat/fatture-bozze/:id", [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            Json& bozze = listIn(context, kFattureArea, "bozze");
            Json* bozza = rowNamedByPath(bozze, request, r, kBozzaNonTrovata);
            if (!bozza)
                return;
            // Copied before the erase, which would leave the pointer without a valid target.
            const qint64 id = bozza->value("id", qint64(0));
            bozze.erase(
                std::remove_if(bozze.begin(), bozze.end(),
                               [id](const Json& row) { return row.value("id", qint64(0)) == id; }),
                bozze.end());
            // The drafts behind the deleted one move up and take lower provisional numbers. The
            // invoice issued from a sent draft is a separate record and is not touched.
            rinumera(context);
            context.store.changed();
            r.json(200, Json{{"ok", true}});
        });

    context.router.get("/api/webchat/fatture-bozze/:id/controlli",
                       [&context](const HttpRequest& request, Responder r) {
                           if (!hasSession(context, request, r))
                               return;
                           if (Json* bozza = rowNamedByPath(listIn(context, kFattureArea, "bozze"),
                                                            request, r, kBozzaNonTrovata))
                               r.json(200, controlliDi(context, *bozza));
                       });

    context.router.post("/api/webchat/fatture-bozze/:id/valida",
                        [&context](const HttpRequest& request, Responder r) {
                            if (!hasSession(context, request, r))
                                return;
                            Json* bozza = rowNamedByPath(listIn(context, kFattureArea, "bozze"),
                                                         request, r, kBozzaNonTrovata);
                            if (!bozza)
                                return;
                            // Reads the same checks as sending does, but stores nothing. Sending
                            // runs them again, since the draft or the client's data may change in
                            // between.
                            const Json controlli = controlliDi(context, *bozza);
                            Json errori = controlli["errori"];
                            // Blocking entries join the errors in one list, because here both mean
                            // the same to the caller. A failed validation is still a 200, with
                            // "ok" set to false.
                            for (const Json& b : controlli["bloccanti"]) errori.push_back(b);
                            if (!errori.empty()) {
                                r.json(200,
                                       Json{{"ok", false},
                                            {"error", "validazione"},
                                            {"message", "La fattura non supera la validazione."},
                                            {"errori", errori}});
                                return;
                            }
                            r.json(200, Json{{"ok", true},
                                             {"numero", bozza->value("numeroProvvisorio", Json())},
                                             {"message", "La fattura è pronta per l'invio."},
                                             {"errori", Json::array()}});
                        });

    context.router.get(
        "/api/webchat/fatture-bozze/:id/pdf", [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            Json* bozza = rowNamedByPath(listIn(context, kFattureArea, "bozze"), request, r,
                                         kBozzaNonTrovata);
            if (!bozza)
                return;
            // The preview shows the provisional number, which may change until the draft is sent,
            // then the client, one line of text per invoice line and the total.
            QStringList lines{QStringLiteral("Anteprima %1 %2")
                                  .arg(stringOrEmpty(bozza->value("tipoDocumento", Json("TD01"))) ==
                                               QLatin1String("TD04")
                                           ? QStringLiteral("nota di credito")
                                           : QStringLiteral("fattura"),
                                       stringOrEmpty(bozza->value("numeroProvvisorio", Json()))),
                              stringOrEmpty(bozza->value("clienteNome", Json()))};
            for (const Json& riga : bozza->value("righe", Json::array()))
                lines << stringOrEmpty(riga.value("descrizione", Json()));
            lines << QStringLiteral("Totale: %1 EUR")
                         .arg(QString::fromStdString(bozza->value("totale", Json(0)).dump()));
            r.send(200, simplePdf(lines), "application/pdf");
        });

    context.router.post(
        "/api/webchat/fatture-bozze/:id/invia",
        [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            Json* bozza = rowNamedByPath(listIn(context, kFattureArea, "bozze"), request, r,
                                         kBozzaNonTrovata);
            if (!bozza)
                return;
            const std::optional<Json> body = readJsonBody(request, r);
            if (!body)
                return;
            // The comparison is with the JSON value true, so a missing key, the text "true" or the
            // number 1 does not count as a confirmation.
            if (body->value("confermato", Json()) != Json(true)) {
                r.error(400, QStringLiteral("Conferma l'invio della fattura."));
                return;
            }
            // Stops a second invoice from being made out of the same draft, for example when the
            // caller repeats a request.
            if (stringOrEmpty(bozza->value("stato", Json())) == QLatin1String("inviata")) {
                r.error(409, QStringLiteral("La bozza è già stata inviata."));
                return;
            }
            // All refusals happen before a number is marked as issued, so a draft that cannot be
            // sent leaves the numbering unchanged.
            const Json controlli = controlliDi(context, *bozza);
            if (!controlli["errori"].empty() || !controlli["bloccanti"].empty()) {
                // One message is sent, the first error or, if there are none, the first blocking
                // entry. The full list comes from the validation and checks routes.
                const Json& primo = controlli["errori"].empty() ? controlli["bloccanti"][0]
                                                                : controlli["errori"][0];
                r.error(422, QString::fromStdString(primo.get<std::string>()));
                return;
            }
            // The number the user was shown and confirmed.
            const qint64 progressivo =
                progressivoDi(context, bozza->value("numeroProvvisorio", Json()))
                    .value_or(liberoDopo(context, ultimoNumero(context)));
            // The number was worked out before this call on purpose: once marked, progressivoDi
            // would refuse it as issued. When the draft's own number was not usable, the first
            // free one has been taken instead.
            segnaEmesso(context, progressivo);
            // Equal to the provisional text when that was accepted, because progressivoDi compares
            // against this same format.
            const QString numero = numeroFattura(context, progressivo);
            Json fattura = fatturaDaBozza(context, *bozza, numero);
            // Read before the record is moved into the list, for use in the answer.
            const qint64 fatturaId = fattura["id"].get<qint64>();
            listIn(context, kFattureArea, "fatture").push_back(std::move(fattura));
            (*bozza)["stato"] = "inviata";
            (*bozza)["numeroAssegnato"] = str(numero);
            (*bozza)["errore"] = nullptr;
            // With "ultimo" at 120 and drafts shown as 121, 122 and 123, sending the second issues
            // 122 and the others keep 121 and 123. It must follow both segnaEmesso and the change
            // of state; otherwise a waiting draft could be given 122 again, or the sent one a new
            // number.
            rinumera(context);
            context.store.changed();
            // For tests of a transmission whose answer is lost: the exchange took the invoice,
            // the caller never hears it. A count in the store, spent one send at a time.
            Json& perse = context.store.area(kFattureArea)["inviiSenzaRisposta"];
            // By now the invoice is stored and the draft is marked as sent, so a caller who tries
            // again after the lost answer gets the 409 above and not a second invoice.
            if (perse.is_number_integer() && perse.get<qint64>() > 0) {
                perse = perse.get<qint64>() - 1;
                r.drop();
                return;
            }
            r.json(200, Json{{"ok", true}, {"numero", str(numero)}, {"fatturaId", fatturaId}});
        });

    context.router.post(
        "/api/webchat/fatture-bozze/scambia", [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            const std::optional<Json> body = readJsonBody(request, r);
            if (!body)
                return;
            Json& bozze = listIn(context, kFattureArea, "bozze");
            const Json& idA = body->value("idA", Json());
            const Json& idB = body->value("idB", Json());
            Json* a = idA.is_number_integer() ? findRecord(bozze, idA.get<qint64>()) : nullptr;
            Json* b = idB.is_number_integer() ? findRecord(bozze, idB.get<qint64>()) : nullptr;
            // Both drafts must exist before anything is changed. An id that is not an integer is
            // treated like an unknown one.
            if (!a || !b) {
                r.error(404, kBozzaNonTrovata);
                return;
            }
            // Exchanging the places is enough; rinumera then hands out the numbers to match. Of
            // three waiting drafts at 121, 122 and 123, swapping the first and the last exchanges
            // 121 and 123 and leaves the middle one alone.
            std::swap((*a)["posizione"], (*b)["posizione"]);
            rinumera(context);
            context.store.changed();
            r.json(200, Json{{"bozze", risposteBozze(context)}});
        });

    context.router.post("/api/webchat/fatture-bozze/:id/sposta",
                        [&context](const HttpRequest& request, Responder r) {
                            if (!hasSession(context, request, r))
                                return;
                            Json* bozza = rowNamedByPath(listIn(context, kFattureArea, "bozze"),
                                                         request, r, kBozzaNonTrovata);
                            if (!bozza)
                                return;
                            const std::optional<Json> body = readJsonBody(request, r);
                            if (!body)
                                return;
                            const QString verso = stringOrEmpty(body->value("verso", Json()));
                            // Numbered places start at 1, so -1 sorts before them and 1000000
                            // after them; rinumera then makes them consecutive again. Moving the
                            // last of three to the start gives it place 1, and the others become 2
                            // and 3.
                            if (verso == QLatin1String("inizio")) {
                                (*bozza)["posizione"] = -1;
                            } else if (verso == QLatin1String("fine")) {
                                (*bozza)["posizione"] = 1'000'000;
                            } else {
                                // Answered before any write, so an unknown direction leaves the
                                // queue as it was.
                                r.error(400, QStringLiteral("Verso non valido."));
                                return;
                            }
                            rinumera(context);
                            context.store.changed();
                            r.json(200, Json{{"ok", true}});
                        });
}

void installRegister(ServiceContext& context) {
    context.router.get(
        "/api/webchat/fatture-bozze/registro-mesi",
        [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            const std::optional<qint64> clienteId = queryWhole(request, "clienteId");
            if (!clienteId) {
                r.error(400, QStringLiteral("Indica il cliente."));
                return;
            }
            const std::optional<qint64> cantiereId = queryWhole(request, "cantiereId");
            struct Mese {
                // A set of dates, so two register lines on the same day count as one day worked.
                std::set<QString> giorni;
                qint64 oreLavoro = 0;
                qint64 oreViaggio = 0;
                qint64 km = 0;
            };
            // Keyed by "yyyy-MM" and sorted downwards, so the newest month comes first in the
            // answer.
            std::map<QString, Mese, std::greater<>> mesi;
            for (const Json* riga : righeRegistro(context, *clienteId, cantiereId)) {
                Mese& mese = mesi[meseDi(*riga)];
                mese.giorni.insert(stringOrEmpty(riga->value("data", Json())));
                // Summed as integers, so adding many fractions of an hour brings no drift; the
                // conversion to a plain number comes once, when the row is built.
                mese.oreLavoro += quantitaDi(*riga, "oreLavoro");
                mese.oreViaggio += quantitaDi(*riga, "oreViaggio");
                mese.km += quantitaDi(*riga, "km");
            }
            Json list = Json::array();
            for (const auto& [mese, somma] : mesi) {
                Json row{{"mese", str(mese)},
                         {"giornate", qint64(somma.giorni.size())},
                         {"oreLavoro", numeroDi(somma.oreLavoro)},
                         {"oreViaggio", numeroDi(somma.oreViaggio)},
                         {"km", numeroDi(somma.km)},
                         {"fatturato", false}};
                // Marks the months listed as invoiced for this client and adds the invoice's
                // number. The row starts at false, so a month without an entry needs nothing more.
                for (const Json& fatto : listIn(context, kFattureArea, "mesiFatturati")) {
                    if (fatto.value("clienteId", qint64(0)) == *clienteId &&
                        stringOrEmpty(fatto.value("mese", Json())) == mese) {
                        row["fatturato"] = true;
                        row["fatturaNumero"] = fatto.value("fatturaNumero", Json());
                    }
                }
                // A draft covers the month in which its period begins, provided it belongs to this
                // client and is not sent. If several do, the last in the list is named. The key is
                // absent when there is none.
                for (const Json& bozza : listIn(context, kFattureArea, "bozze")) {
                    if (bozza.value("clienteId", Json()) == Json(*clienteId) &&
                        stringOrEmpty(bozza.value("stato", Json())) != QLatin1String("inviata") &&
                        stringOrEmpty(bozza.value("periodoInizio", Json())).left(7) == mese)
                        row["inBozzaId"] = bozza.value("id", Json());
                }
                list.push_back(std::move(row));
            }
            r.json(200, Json{{"mesi", list}});
        });

    context.router.post("/api/webchat/fatture-bozze/da-registro", [&context](
                                                                      const HttpRequest& request,
                                                                      Responder r) {
        if (!hasSession(context, request, r))
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        // Works out the lines and returns them; no draft is created and the store is not marked as
        // changed. The caller saves them with a draft request if they are wanted.
        const Json& clienteJson = body->value("clienteId", Json());
        const Json& cantiereJson = body->value("cantiereId", Json());
        const QString mese = stringOrEmpty(body->value("mese", Json()));
        // Requires two digits for the month, from 01 to 12, so "2026-5" and "2026-13" are refused.
        // The same form is compared with the start of the register's dates, so a looser one would
        // match nothing.
        static const QRegularExpression meseValido(QStringLiteral("^\\d{4}-(0[1-9]|1[0-2])$"));
        if (!clienteJson.is_number_integer() ||
            !(cantiereJson.is_null() || cantiereJson.is_number_integer()) ||
            !meseValido.match(mese).hasMatch()) {
            r.error(400, QStringLiteral("Indica cliente e mese del registro."));
            return;
        }
        const qint64 clienteId = clienteJson.get<qint64>();
        // A null or missing site means the client's lines for all sites.
        const std::optional<qint64> cantiereId =
            cantiereJson.is_null() ? std::nullopt : std::optional(cantiereJson.get<qint64>());
        const std::vector<const Json*> righe = righeRegistro(context, clienteId, cantiereId, mese);
        // An empty month is a normal answer with a notice, not an error. Returning here also
        // protects the front() and back() calls at the end, which need at least one row.
        if (righe.empty()) {
            r.json(200, Json{{"righe", Json::array()},
                             {"avvisi", Json::array({"Nessuna giornata nel registro per " +
                                                     str(meseItaliano(mese)) + "."})}});
            return;
        }
        std::set<QString> giorni;
        qint64 oreLavoro = 0;
        qint64 oreViaggio = 0;
        qint64 km = 0;
        Json avvisi = Json::array();
        for (const Json* riga : righe) {
            const QString data = stringOrEmpty(riga->value("data", Json()));
            giorni.insert(data);
            oreLavoro += quantitaDi(*riga, "oreLavoro");
            oreViaggio += quantitaDi(*riga, "oreViaggio");
            km += quantitaDi(*riga, "km");
            // Hours that are missing or not a number count as 0 as well. The day is still
            // included, with its travel and kilometres; the notice just lets the user look at it.
            if (quantitaDi(*riga, "oreLavoro") == 0)
                avvisi.push_back(
                    "Il " +
                    str(QDate::fromString(data, Qt::ISODate).toString(QStringLiteral("dd/MM"))) +
                    " non ha ore di lavoro registrate.");
        }
        const Json tariffa = tariffaDi(context, clienteId, cantiereId);
        QString luogo;
        // The place is named when a site was asked for and is found; in the other cases the
        // sentence reads on without it.
        if (cantiereId) {
            if (const Json* sito = cantiere(context, *cantiereId))
                luogo = QStringLiteral(" presso il cantiere ") +
                        stringOrEmpty(sito->value("nome", Json()));
        }
        // The order of the pushes is the order on the invoice: a description, the priced lines,
        // then the note on expenses. Lines of type "testo" and "art15" do not enter the total, as
        // totaleRighe adds up "voce" lines alone.
        Json lines = Json::array();
        lines.push_back(Json{{"tipo", "testo"},
                             {"descrizione", str(QStringLiteral("Lavori eseguiti%1 nel mese di %2.")
                                                     .arg(luogo, meseItaliano(mese)))}});
        // Adds one priced line for a month's sum. The amount is worked out once on the whole sum
        // and so is rounded once, not once per day. For example, 10.25 hours at 30 euro give
        // 307.50.
        const auto voce = [&lines, &tariffa](const char* descrizione, qint64 quantita,
                                             const char* unita, const char* rate) {
            // No line for something that did not occur, such as travel in a month without any.
            if (quantita == 0)
                return;
            // A rate that is missing gives a price of 0. The line still appears with its quantity,
            // so the hours are visible and a price can be filled in.
            const Json prezzo = tariffa.value(rate, Json(0));
            lines.push_back(Json{{"tipo", "voce"},
                                 {"descrizione", descrizione},
                                 {"quantita", numeroDi(quantita)},
                                 {"unita", unita},
                                 {"prezzo", prezzo},
                                 {"importo", inEuro(importo(quantita, prezzo))}});
        };
        voce("Manodopera", oreLavoro, "ore", "lavoro");
        voce("Viaggio", oreViaggio, "ore", "viaggio");
        voce("Rimborso chilometrico", km, "km", "km");
        lines.push_back(Json{{"tipo", "art15"},
                             {"descrizione",
                              "Spese anticipate in nome e per conto del cliente "
                              "escluse dalla base imponibile (art. 15 DPR 633/72)."}});
        // The rows are sorted by date, so the first and last give the days actually worked at the
        // ends of the period, not the first and last day of the month.
        r.json(200, Json{{"righe", lines},
                         {"periodoInizio", righe.front()->value("data", Json())},
                         {"periodoFine", righe.back()->value("data", Json())},
                         {"avvisi", avvisi},
                         {"riepilogo", Json{{"giornate", qint64(giorni.size())},
                                            {"oreLavoro", numeroDi(oreLavoro)},
                                            {"oreViaggio", numeroDi(oreViaggio)}}}});
    });
}

void installReceipts(ServiceContext& context) {
    // The short form of a receipt shown next to an invoice: these five fields, each when present,
    // and nothing else from the record.
    const auto mini = [](const Json& scontrino) {
        Json row = Json::object();
        for (const char* key : {"id", "data", "importo", "descrizione", "origine"}) {
            if (scontrino.contains(key))
                row[key] = scontrino[key];
        }
        return row;
    };

    context.router.get(
        "/api/webchat/fatture/:id/scontrino",
        [&context, mini](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            Json* fattura = rowNamedByPath(listIn(context, kFattureArea, "fatture"), request, r,
                                           kFatturaNonTrovata);
            if (!fattura)
                return;
            const Json id = fattura->value("id", Json());
            Json collegato;
            Json candidati = Json::array();
            for (const Json& scontrino : companyReceipts(context)) {
                // Three cases: linked to this invoice, free and so a candidate, or linked to
                // another invoice and left out of the answer.
                const Json& legato = scontrino.value("fatturaId", Json());
                if (legato == id)
                    collegato = mini(scontrino);
                else if (legato.is_null())
                    candidati.push_back(mini(scontrino));
            }
            // "collegato" is null when there is no link, and only then are the candidates sent. An
            // invoice that has a receipt must be unlinked, or linked to another by id, to change
            // it.
            Json answer{{"collegato", collegato}};
            if (collegato.is_null())
                answer["candidati"] = candidati;
            r.json(200, answer);
        });

    context.router.post(
        "/api/webchat/fatture/:id/scontrino", [&context](const HttpRequest& request, Responder r) {
            if (!hasSession(context, request, r))
                return;
            Json* fattura = rowNamedByPath(listIn(context, kFattureArea, "fatture"), request, r,
                                           kFatturaNonTrovata);
            if (!fattura)
                return;
            const std::optional<Json> body = readJsonBody(request, r);
            if (!body)
                return;
            const Json& scontrinoId = body->value("scontrinoId", Json());
            Json& scontrini = companyReceipts(context);
            // An id that is not an integer leads to the same 404 as one that matches no receipt.
            Json* scontrino = scontrinoId.is_number_integer()
                                  ? findRecord(scontrini, scontrinoId.get<qint64>())
                                  : nullptr;
            if (!scontrino) {
                r.error(404, QStringLiteral("Scontrino non trovato."));
                return;
            }
            const Json id = fattura->value("id", Json());
            // A receipt belongs to one invoice at most. Linking it again to the same invoice
            // passes, and the result is the same as before.
            if (!scontrino->value("fatturaId", Json()).is_null() &&
                scontrino->value("fatturaId", Json()) != id) {
                r.error(409, QStringLiteral("Lo scontrino è già collegato a un'altra fattura."));
                return;
            }
            // An invoice keeps one receipt, so a former one is freed. This has to come after the
            // refusals, so that a failed request does not lose the old link, and before the new
            // link is written, since the loop would clear that as well.
            for (Json& other : scontrini) {
                if (other.value("fatturaId", Json()) == id)
                    other["fatturaId"] = nullptr;
            }
            (*scontrino)["fatturaId"] = id;
            context.store.changed();
            r.json(200, Json{{"ok", true}});
        });

    context.router.del("/api/webchat/fatture/:id/scontrino",
                       [&context](const HttpRequest& request, Responder r) {
                           if (!hasSession(context, request, r))
                               return;
                           Json* fattura = rowNamedByPath(listIn(context, kFattureArea, "fatture"),
                                                          request, r, kFatturaNonTrovata);
                           if (!fattura)
                               return;
                           const Json id = fattura->value("id", Json());
                           // Looks through the receipts because the link is stored there and not
                           // in the invoice. With nothing linked the answer is still ok, so the
                           // request can be repeated.
                           for (Json& scontrino : companyReceipts(context)) {
                               if (scontrino.value("fatturaId", Json()) == id)
                                   scontrino["fatturaId"] = nullptr;
                           }
                           context.store.changed();
                           r.json(200, Json{{"ok", true}});
                       });
}

// The lambda captures nothing and works on the context it is given, so the six groups of routes
// meet only in that context's store: what the drafts routes issue, for example, is what the
// invoice routes then list.
const RouteModule kFattureRoutes("fatture", [](ServiceContext& context) {
    installInvoices(context);
    installStatus(context);
    installBillingData(context);
    installDrafts(context);
    installRegister(context);
    installReceipts(context);
});

}  // namespace

}  // namespace vellutara::service
