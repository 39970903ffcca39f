/*
 * Holds the quote editor's state as typed text and derives JSON, totals and instalment figures
 * from it on demand. A saved quote or a draft enters as a form map through apply(), which
 * overwrites the fields, and leaves through formMap() for comparison or through the two request
 * bodies for sending. Numbers are parsed from the text at each use, so nothing computed is cached,
 * apart from the linked instalment fields, which are written back as text. Those are worked out
 * from the total of that moment, so later changes to lines or discount do not update them.
 */
#include "core/preventivo_form.h"

#include "core/formatting.h"
#include "kit/number_text.h"

#include <QDate>

#include <cmath>

namespace vellutara {

namespace {

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Json texts are UTF-8, which is what toStdString gives.
Json jsonOf(const QString& text) {
    return text.toStdString();
}

// A form-map number: whole values as integers, so a map read back from the service and the
// same map built from the fields give the same JSON text.
Json numberJson(double value) {
    // 2.0 becomes the integer 2, while 2.5 stays a real. The bound keeps the cast well inside
    // qint64 and in the range where a double holds whole numbers exactly.
    if (std::isfinite(value) && value == std::round(value) && std::abs(value) < 1e15)
        return qint64(value);
    // JSON has no way to write NaN or infinity, so they become 0.
    return std::isfinite(value) ? Json(value) : Json(0);
}

// A form-map value as text: texts as they are, numbers by their digits, missing as empty.
QString mapValueText(const Json& map, const char* key) {
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        return QString();
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return jsonText(*found);
}

// A number or numeric text; 0 otherwise.
double realOf(const Json& map, const char* key) {
    // Numbers inside a map are written with a dot, so texts are read with parseDotDecimal and not
    // with the parser for typed fields. Null, booleans and unreadable texts count as 0.
    const auto found = map.find(key);
    if (found == map.end())
        return 0;
    if (found->is_number())
        return found->get<double>();
    if (found->is_string())
        return parseDotDecimal(QString::fromStdString(found->get<std::string>())).value_or(0);
    return 0;
}

bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

}  // namespace

// Rejecting non-finite values here keeps NaN and infinity out of the sums and products built on
// it.
double decimaleCampo(const QString& text) {
    const std::optional<double> value = parseDecimal(text);
    return value && std::isfinite(*value) ? *value : 0;
}

// Also used for percentages, so that they add up exactly like amounts.
Money importoCampo(const QString& text) {
    return Money::fromDouble(decimaleCampo(text));
}

// Sets only the text fields. The free-unit choice keeps its default, and apply() sets it
// afterwards.
RigaPreventivo RigaPreventivo::nuova(const QString& descrizione, double qta, double prezzo,
                                     const QString& unita) {
    RigaPreventivo riga;
    riga.descrizione = descrizione;
    riga.quantita = numeroInCampo(qta);
    riga.prezzo = numeroInCampo(prezzo);
    riga.unita = unita;
    return riga;
}

ExactAmount RigaPreventivo::totale() const {
    return ExactAmount::product(importoCampo(prezzo), decimaleCampo(quantita));
}

// The free-unit fields are left out: they are display state that apply() works out again from
// "unita".
Json RigaPreventivo::toJson() const {
    Json line = Json::object();
    line["descrizione"] = jsonOf(descrizione);
    line["quantita"] = numberJson(decimaleCampo(quantita));
    line["prezzoUnitario"] = numberJson(decimaleCampo(prezzo));
    line["unita"] = jsonOf(unita);
    return line;
}

// An instalment made here starts as not collected; apply() restores the flag from the map.
RataPreventivo RataPreventivo::nuova(const QString& tipo, double perc, double importo,
                                     const QString& scadenza) {
    RataPreventivo rata;
    rata.tipo = tipo;
    rata.percentuale = numeroInCampo(perc);
    rata.importo = numeroInCampo(importo);
    rata.scadenza = scadenza;
    return rata;
}

Json RataPreventivo::toJson() const {
    Json instalment = Json::object();
    instalment["tipo"] = jsonOf(tipo);
    instalment["percentuale"] = numberJson(decimaleCampo(percentuale));
    instalment["importo"] = numberJson(decimaleCampo(importo));
    instalment["scadenza"] = jsonOf(scadenza);
    instalment["incassato"] = incassato;
    return instalment;
}

// Relies on `copre` as copertura() set it and does not judge the sums again. The total is the one
// exact figure here, so it is rounded to cents for display.
QString CoperturaRate::testo() const {
    if (copre)
        return QStringLiteral("Le rate coprono tutto il totale.");
    const QString percent = italianDigits(decimalParts(sommaPercentuali.toDouble(), 2, 0),
                                          /*groupFourDigits=*/false);
    return QStringLiteral("Le rate coprono ") + percent + QStringLiteral("% (") +
           eur(sommaImporti.toDouble()) + QStringLiteral(") del totale di ") +
           eur(totale.roundedToCents().toDouble()) + QStringLiteral(".");
}

// Zero or a negative year means today's year. The year field starts with that year as text.
PreventivoForm::PreventivoForm(int annoCorrente)
    : annoCorrente_(annoCorrente > 0 ? annoCorrente : QDate::currentDate().year()) {
    anno = QString::number(annoCorrente_);
}

// The round trip through a form applies the same defaults to the map as to the editor. A quote
// without lines, for example, gains the one starting row in both, so a freshly opened quote does
// not look changed. A clone differs only in its number and year; client, lines, discount and plan
// are carried over.
Json PreventivoForm::fromPreventivo(const Preventivo& quote, bool clone, int annoCorrente) {
    Json raw = Json::object();
    raw["numero"] = clone ? Json("") : jsonOf(quote.numero());
    raw["anno"] = clone ? qint64(annoCorrente) : quote.anno();
    raw["clienteNome"] = jsonOf(quote.clienteNome());
    raw["clienteId"] = quote.clienteId() ? Json(*quote.clienteId()) : Json();
    raw["titolo"] = jsonOf(quote.titolo());
    raw["righe"] = quote.righe();
    raw["via"] = jsonOf(quote.ubicazioneVia());
    raw["citta"] = jsonOf(quote.ubicazioneCitta());
    raw["provincia"] = jsonOf(quote.ubicazioneProvincia());
    raw["cap"] = jsonOf(quote.ubicazioneCap());
    raw["ubicazionePaese"] = jsonOf(quote.ubicazionePaese());
    // Discounts go in as field text, not as numbers, because the form map keeps them as typed.
    raw["scontoPercentuale"] = jsonOf(numeroInCampo(quote.scontoPercentuale()));
    raw["scontoValore"] = jsonOf(numeroInCampo(quote.scontoValore()));
    raw["mostraSconto"] = quote.mostraSconto();
    raw["pianoPagamenti"] = quote.pianoPagamenti();
    raw["modalitaPagamentoTesto"] = jsonOf(quote.modalitaPagamentoTesto());
    // Read through the form, so the map compares equal to the form it loads into.
    PreventivoForm form(annoCorrente);
    form.apply(raw);
    return form.formMap();
}

// Replaces the form and does not merge: a missing key empties its field or resets it to a default,
// so nothing of the previous quote remains. Anything but an object loads like an empty map.
void PreventivoForm::apply(const Json& formMap) {
    const Json& map = formMap.is_object() ? formMap : Json::object();
    numero = mapValueText(map, "numero");
    // Only a missing or null year gets the default. An empty text stays empty in the field, and
    // annoValue() supplies the year when it is needed.
    anno = map.contains("anno") && !map["anno"].is_null() ? mapValueText(map, "anno")
                                                          : QString::number(annoCorrente_);
    titolo = mapValueText(map, "titolo");

    clienteNome = mapValueText(map, "clienteNome");
    clienteId = map.contains("clienteId") ? jsonWhole(map["clienteId"]) : std::nullopt;

    via = mapValueText(map, "via");
    citta = mapValueText(map, "citta");
    provincia = mapValueText(map, "provincia");
    cap = mapValueText(map, "cap");
    paese = mapValueText(map, "ubicazionePaese");
    // Not stored in the map, so it is worked out from the country on every load.
    estero = !paese.isEmpty();

    scontoPercentuale = mapValueText(map, "scontoPercentuale");
    scontoValore = mapValueText(map, "scontoValore");
    // Only an explicit false hides the discount; a missing or null value shows it.
    mostraSconto = !(map.contains("mostraSconto") && map["mostraSconto"] == false);

    modalitaPagamentoTesto = mapValueText(map, "modalitaPagamentoTesto");
    modalitaPersonalizzata = !modalitaPagamentoTesto.isEmpty() &&
                             !modalitaPagamentoPreset().contains(modalitaPagamentoTesto);

    righe.clear();
    if (map.contains("righe") && map["righe"].is_array()) {
        for (const Json& item : map["righe"]) {
            // An item that is not an object still gives a row, so the rows match the array one for
            // one. A quantity missing from the map loads as 0, not as the 1 of a new row.
            const Json& line = item.is_object() ? item : Json::object();
            const QString unit = mapValueText(line, "unita");
            RigaPreventivo riga = RigaPreventivo::nuova(
                mapValueText(line, "descrizione"), realOf(line, "quantita"),
                realOf(line, "prezzoUnitario"),
                line.contains("unita") && line["unita"].is_string() && !unit.isEmpty() ? unit
                                                                                       : str("pz"));
            riga.unitaLiberaScelta = unitaLibera(unit);
            if (riga.unitaLiberaScelta)
                riga.unitaC = unit;
            righe.push_back(std::move(riga));
        }
    }
    // After a load the table has at least one row, so righe[0] exists. The payment plan has no
    // such minimum.
    if (righe.empty())
        righe.push_back(RigaPreventivo::nuova());

    rate.clear();
    if (map.contains("pianoPagamenti") && map["pianoPagamenti"].is_array()) {
        for (const Json& item : map["pianoPagamenti"]) {
            const Json& instalment = item.is_object() ? item : Json::object();
            RataPreventivo rata = RataPreventivo::nuova(
                mapValueText(instalment, "tipo"), realOf(instalment, "percentuale"),
                realOf(instalment, "importo"), mapValueText(instalment, "scadenza"));
            // Only the boolean true counts as collected; a missing value, null or the text "true"
            // does not.
            rata.incassato = instalment.value("incassato", Json()) == true;
            rate.push_back(std::move(rata));
        }
    }

    // Raised last, so whoever sees the new number finds the address fields already loaded.
    ++revisioneIndirizzo;
}

// Row numbers are normalised, so a quantity typed "2" or "2,0" gives the same map. The discounts
// stay as typed, so rewriting one in another form counts as a change. A missing client is written
// as null to keep the key present.
Json PreventivoForm::formMap() const {
    Json map = Json::object();
    map["numero"] = jsonOf(numero);
    map["anno"] = annoValue();
    map["clienteNome"] = jsonOf(clienteNome);
    map["clienteId"] = clienteId ? Json(*clienteId) : Json();
    map["titolo"] = jsonOf(titolo);
    Json lines = Json::array();
    for (const RigaPreventivo& riga : righe) lines.push_back(riga.toJson());
    map["righe"] = std::move(lines);
    map["via"] = jsonOf(via);
    map["citta"] = jsonOf(citta);
    map["provincia"] = jsonOf(provincia);
    map["cap"] = jsonOf(cap);
    map["ubicazionePaese"] = jsonOf(paese);
    map["scontoPercentuale"] = jsonOf(scontoPercentuale);
    map["scontoValore"] = jsonOf(scontoValore);
    map["mostraSconto"] = mostraSconto;
    Json plan = Json::array();
    for (const RataPreventivo& rata : rate) plan.push_back(rata.toJson());
    map["pianoPagamenti"] = std::move(plan);
    map["modalitaPagamentoTesto"] = jsonOf(modalitaPagamentoTesto);
    return map;
}

QString PreventivoForm::formMapText() const {
    return QString::fromStdString(formMap().dump());
}

// Carries only the heading of the quote; lines, discount, address and plan travel in updateBody().
// A missing client or title is left out, not sent as null.
Json PreventivoForm::createBody() const {
    Json body = Json::object();
    body["numero"] = jsonOf(numero);
    body["anno"] = annoValue();
    body["clienteNome"] = jsonOf(clienteNome);
    if (clienteId)
        body["clienteId"] = *clienteId;
    if (!titolo.isEmpty())
        body["titolo"] = jsonOf(titolo);
    return body;
}

// Number, year and client are not part of this body.
Json PreventivoForm::updateBody() const {
    Json body = Json::object();
    body["titolo"] = jsonOf(titolo);
    Json lines = Json::array();
    for (const RigaPreventivo& riga : righe) {
        // Rows without a description are not sent, though formMap() keeps them and totali() still
        // counts their amounts.
        if (!blank(riga.descrizione))
            lines.push_back(riga.toJson());
    }
    body["righe"] = std::move(lines);
    // The country goes too when empty: a site moved back to Italy must lose its old country.
    body["ubicazione"] = Json{{"via", jsonOf(via)},
                              {"citta", jsonOf(citta)},
                              {"provincia", jsonOf(provincia)},
                              {"cap", jsonOf(cap)},
                              {"paese", jsonOf(paese)}};
    Json discount = Json::object();
    // An empty field is sent as null and a typed "0" as 0, so clearing a discount and setting it
    // to zero stay distinct.
    discount["scontoPercentuale"] =
        scontoPercentuale.isEmpty() ? Json() : numberJson(decimaleCampo(scontoPercentuale));
    discount["scontoValore"] =
        scontoValore.isEmpty() ? Json() : numberJson(decimaleCampo(scontoValore));
    discount["mostraSconto"] = mostraSconto;
    body["sconto"] = std::move(discount);
    Json plan = Json::array();
    for (const RataPreventivo& rata : rate) plan.push_back(rata.toJson());
    body["pianoPagamenti"] = std::move(plan);
    body["modalitaPagamentoTesto"] = jsonOf(modalitaPagamentoTesto);
    return body;
}

// Empty text, letters, decimals and values too large for an int all give the current year.
int PreventivoForm::annoValue() const {
    bool whole = false;
    const int value = anno.trimmed().toInt(&whole);
    return whole ? value : annoCorrente_;
}

TotaliPreventivo PreventivoForm::totali() const {
    TotaliPreventivo totals;
    for (const RigaPreventivo& riga : righe) totals.subtotale += riga.totale();
    // A fixed discount wins over a percentage, and the choice depends on whether the field is
    // empty, not on its amount. With lines of 2 × 50 and 1 × 20 the subtotal is 120; 10 percent
    // takes off 12 and leaves 108, but a fixed 5 typed as well leaves 115 and the percentage is
    // ignored.
    if (!scontoValore.isEmpty())
        totals.sconto = ExactAmount::of(importoCampo(scontoValore));
    else if (!scontoPercentuale.isEmpty())
        totals.sconto = totals.subtotale.percent(decimaleCampo(scontoPercentuale));
    totals.totale = totals.subtotale - totals.sconto;
    // Only the total is held at zero. A discount of 150 on 120 is still reported as 150.
    if (totals.totale.isNegative())
        totals.totale = ExactAmount();
    return totals;
}

CoperturaRate PreventivoForm::copertura() const {
    CoperturaRate coverage;
    for (const RataPreventivo& rata : rate) {
        coverage.sommaPercentuali += importoCampo(rata.percentuale);
        coverage.sommaImporti += importoCampo(rata.importo);
    }
    coverage.totale = totali().totale;
    // Both sums must match, each with its own tolerance: percentages less than 0.01 away from 100,
    // amounts less than 0.02 away from the exact total. Three instalments at 33,33 make 99,99,
    // exactly 0.01 short, so they do not cover; 33,33, 33,33 and 33,34 do if the amounts match
    // too. A plan without instalments never covers.
    coverage.copre =
        (coverage.sommaPercentuali - Money::fromCents(100 * 100)).abs() < Money::fromCents(1) &&
        (ExactAmount::of(coverage.sommaImporti) - coverage.totale).abs() <
            ExactAmount::of(Money::fromCents(2));
    return coverage;
}

// Amounts, address and discount alone do not count as content; neither does text made only of
// spaces.
bool PreventivoForm::haContenuto() const {
    if (!blank(clienteNome) || !blank(titolo))
        return true;
    for (const RigaPreventivo& riga : righe) {
        if (!blank(riga.descrizione))
            return true;
    }
    return false;
}

// The percentage applies to the discounted total: 30 on a total of 250 writes 75 as the amount. An
// index past the end is ignored.
void PreventivoForm::setPercentualeRata(std::size_t index, const QString& text) {
    if (index >= rate.size())
        return;
    rate[index].percentuale = text;
    rate[index].importo =
        numeroInCampo(totali().totale.percent(decimaleCampo(text)).roundedToCents().toDouble());
}

void PreventivoForm::setImportoRata(std::size_t index, const QString& text) {
    if (index >= rate.size())
        return;
    rate[index].importo = text;
    // With a total of zero there is nothing to divide by, so the amount is kept and the percentage
    // stays as it was.
    const ExactAmount totale = totali().totale;
    if (totale <= ExactAmount())
        return;
    // Hundredths of a percent: amount / total × 100, rounded once.
    const std::optional<qint64> hundredths =
        ExactAmount::ratio(ExactAmount::of(importoCampo(text)), totale, 10000);
    // For 50 out of 150 the ratio gives 3333 hundredths, shown as 33,33. Since 33,33 percent of
    // 150 is 49.995, the amount is not recomputed from it and stays as typed. A ratio that gives
    // no value counts as 0.
    rate[index].percentuale = numeroInCampo(double(hundredths.value_or(0)) / 100.0);
}

// Due dates and collected flags of the previous plan are dropped with it. Each amount is rounded
// separately, so the sum can miss the total by a little: two halves of 100,01 are 50.005 each and
// end up one cent off together, which copertura() still accepts.
void PreventivoForm::applicaModello(const ModelloPiano& modello) {
    const ExactAmount totale = totali().totale;
    rate.clear();
    for (const auto& [tipo, percent] : modello.rate)
        rate.push_back(RataPreventivo::nuova(tipo, percent,
                                             totale.percent(percent).roundedToCents().toDouble()));
}

}  // namespace vellutara
