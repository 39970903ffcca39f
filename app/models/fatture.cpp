/*
 * Turns the service's JSON objects into invoice, line, draft, billing-data and check records, and
 * writes lines and billing data back as JSON. Each fromJson first makes sure it holds an object,
 * then fills a default record key by key through the reading rules of models/fatture_reading. A
 * rule that asks for a type throws a DataError, so the half-filled local record is dropped and the
 * caller gets nothing. A draft reads its lines through the line's own fromJson, so one bad line
 * fails the whole draft.
 */
#include "models/fatture.h"

#include "models/fatture_reading.h"

#include <QRegularExpression>

namespace vellutara {

using detail::lenientMoney;
using detail::lenientWhole;
using detail::lenientWholeOf;
using detail::optionalList;
using detail::optionalMoney;
using detail::optionalReal;
using detail::optionalText;
using detail::optionalWhole;
using detail::recordObject;
using detail::textList;
using detail::textOr;

Fattura Fattura::fromJson(const Json& value) {
    constexpr const char* kRecord = "fattura";
    // Checked first because valueAt finds no key in a value that is not an object: an array would
    // otherwise read as an invoice made of defaults.
    const Json& o = recordObject(value, kRecord);
    Fattura f;
    f.id = lenientWhole(o, "id");
    f.numero = textOr(o, "numero");
    f.anno = lenientWhole(o, "anno");
    f.tipo = textOr(o, "tipo", QStringLiteral("vendita"));
    f.importo = lenientMoney(o, "importo");
    f.stato = textOr(o, "stato");
    f.clienteNome = optionalText(o, "cliente_nome", kRecord);
    f.clienteId = optionalWhole(o, "cliente_id", kRecord);
    f.fornitoreNome = optionalText(o, "fornitore_nome", kRecord);
    f.dataEmissione = optionalText(o, "data_emissione", kRecord);
    f.dataScadenza = optionalText(o, "data_scadenza", kRecord);
    f.periodoLavori = optionalText(o, "periodo_lavori", kRecord);
    f.periodoInizio = optionalText(o, "periodo_inizio", kRecord);
    f.sdiState = optionalText(o, "sdi_state", kRecord);
    f.sdiStateAt = optionalWhole(o, "sdi_state_at", kRecord);
    f.updatedAt = lenientWhole(o, "updated_at");
    // Kept as text and not parsed here; an array in place of the text is the wrong type and fails
    // the record.
    f.righeJson = optionalText(o, "righe_json", kRecord);
    return f;
}

// The open state depends on the kind: a purchase marked "emessa" is not open, nor is a sale marked
// "ricevuta". The comparison is exact, case included.
bool Fattura::daIncassare() const {
    return stato == (isAcquisto() ? QLatin1String("ricevuta") : QLatin1String("emessa"));
}

QString Fattura::controparte() const {
    return (isAcquisto() ? fornitoreNome : clienteNome).value_or(QString());
}

QString Fattura::numeroBase() const {
    // Matches from the blanks before "(Rata" to the end of the text, in upper or lower case: in
    // "2025/14 (Rata 2 di 3)" it starts at 7 and takes 14 characters. Static, so the pattern is
    // built once.
    static const QRegularExpression suffix(QStringLiteral("\\s*\\(Rata.*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString base = numero;
    const QRegularExpressionMatch match = suffix.match(base);
    if (match.hasMatch())
        base.remove(match.capturedStart(), match.capturedLength());
    return base.trimmed();
}

FatturaRiga FatturaRiga::fromJson(const Json& value) {
    constexpr const char* kRecord = "riga";
    const Json& o = recordObject(value, kRecord);
    FatturaRiga r;
    r.tipo = textOr(o, "tipo", QStringLiteral("voce"));
    r.descrizione = textOr(o, "descrizione");
    r.quantita = optionalReal(o, "quantita", kRecord);
    r.unita = optionalText(o, "unita", kRecord);
    r.prezzo = optionalMoney(o, "prezzo", kRecord);
    r.importo = optionalMoney(o, "importo", kRecord);
    return r;
}

// Only an absent quantity counts as 1; a quantity of 0 gives 0. A price of 12.50 with quantity 3
// gives 37.50, and with no quantity 12.50.
Money FatturaRiga::importoCalcolato() const {
    if (!isVoce())
        return Money();
    return prezzo.value_or(Money()).times(quantita.value_or(1.0));
}

// Json keeps keys in the order they are inserted, so the order of these assignments is the order
// of the keys sent.
Json FatturaRiga::toJson() const {
    Json json = Json::object();
    json["tipo"] = tipo.toStdString();
    json["descrizione"] = descrizione.toStdString();
    if (!isVoce())
        return json;
    json["quantita"] = quantita ? Json(*quantita) : Json();
    json["unita"] = unita ? Json(unita->toStdString()) : Json();
    json["prezzo"] = prezzo.value_or(Money()).toJson();
    // Worked out again from price and quantity, so a stored importo cannot disagree with a line
    // edited since it was read.
    json["importo"] = importoCalcolato().toJson();
    return json;
}

FatturaBozza FatturaBozza::fromJson(const Json& value) {
    constexpr const char* kRecord = "bozza";
    const Json& o = recordObject(value, kRecord);
    FatturaBozza b;
    b.id = lenientWhole(o, "id");
    b.stato = textOr(o, "stato", QStringLiteral("bozza"));
    b.origine = textOr(o, "origine", QStringLiteral("manuale"));
    b.clienteId = optionalWhole(o, "clienteId", kRecord);
    b.clienteNome = optionalText(o, "clienteNome", kRecord);
    b.cantiereId = optionalWhole(o, "cantiereId", kRecord);
    b.modalitaPagamento = optionalText(o, "modalitaPagamento", kRecord);
    b.terminiPagamento = optionalText(o, "terminiPagamento", kRecord);
    b.numeroProvvisorio = optionalText(o, "numeroProvvisorio", kRecord);
    b.posizione = optionalWhole(o, "posizione", kRecord);
    b.dataEmissione = optionalText(o, "dataEmissione", kRecord);
    b.periodoInizio = optionalText(o, "periodoInizio", kRecord);
    b.periodoFine = optionalText(o, "periodoFine", kRecord);
    if (const Json* righe = optionalList(o, "righe", kRecord)) {
        b.righe.reserve(righe->size());
        for (const Json& riga : *righe) b.righe.push_back(FatturaRiga::fromJson(riga));
    }
    b.totale = lenientMoney(o, "totale");
    if (const Json* giorni = optionalList(o, "rateGiorni", kRecord)) {
        // The default 30 must go before the list is read, or [30, 60] would become 30, 30, 60. An
        // empty array therefore leaves no days, while an absent one keeps the 30.
        b.rateGiorni.clear();
        for (const Json& element : *giorni) b.rateGiorni.push_back(lenientWholeOf(element));
    }
    b.riferimentoOrdine = optionalText(o, "riferimentoOrdine", kRecord);
    b.aiNote = optionalText(o, "aiNote", kRecord);
    b.errore = optionalText(o, "errore", kRecord);
    b.numeroAssegnato = optionalText(o, "numeroAssegnato", kRecord);
    b.tipoDocumento = textOr(o, "tipoDocumento", QStringLiteral("TD01"));
    b.collegataNumero = optionalText(o, "collegataNumero", kRecord);
    b.collegataData = optionalText(o, "collegataData", kRecord);
    return b;
}

ClienteFatturazione ClienteFatturazione::fromJson(const Json& value) {
    const Json& o = recordObject(value, "cliente");
    ClienteFatturazione c;
    c.id = lenientWhole(o, "id");
    c.denominazione = textOr(o, "denominazione");
    c.piva = textOr(o, "piva");
    c.indirizzo = textOr(o, "indirizzo");
    c.cap = textOr(o, "cap");
    c.comune = textOr(o, "comune");
    c.provincia = textOr(o, "provincia");
    c.codiceDestinatario = textOr(o, "codiceDestinatario");
    c.pec = textOr(o, "pec");
    // The default stands in for an absent or null key only; an empty text from the service stays
    // empty.
    c.terminiPagamento = textOr(o, "terminiPagamento", QStringLiteral("30"));
    c.modalitaPagamento = textOr(o, "modalitaPagamento", QStringLiteral("MP05"));
    return c;
}

Json ClienteFatturazione::toJson() const {
    Json json = Json::object();
    json["denominazione"] = denominazione.toStdString();
    json["piva"] = piva.toStdString();
    json["indirizzo"] = indirizzo.toStdString();
    json["cap"] = cap.toStdString();
    json["comune"] = comune.toStdString();
    json["provincia"] = provincia.toStdString();
    json["codiceDestinatario"] = codiceDestinatario.toStdString();
    json["pec"] = pec.toStdString();
    json["terminiPagamento"] = terminiPagamento.toStdString();
    return json;
}

ControlliBozza ControlliBozza::fromJson(const Json& value) {
    constexpr const char* kRecord = "controlli";
    const Json& o = recordObject(value, kRecord);
    ControlliBozza c;
    // A single text in place of the array fails the record; it is not taken as a list of one.
    c.errori = textList(o, "errori", kRecord);
    c.avvisi = textList(o, "avvisi", kRecord);
    c.correzioni = textList(o, "correzioni", kRecord);
    c.bloccanti = textList(o, "bloccanti", kRecord);
    return c;
}

}  // namespace vellutara
