/*
 * Turns each operation of the invoice module into an HTTP request and the JSON that comes back
 * into typed records. Answers pass through the helpers of the first unnamed namespace, which
 * demand the expected list or object, hold invoices, drafts and lines to their figure rules and
 * only then build the record; the fromJson readers check before they read in the same way. The
 * invoice list has a path of its own, where readAway fetches and _fattureOf reads, falling back to
 * the ordinary helpers when the compact reading finds no records. The only state is the provider
 * reference, so the operations share no data here and the code asks for no order among them.
 */
#include "core/fatture_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"
#include "models/app_error.h"
#include "models/compact_rec.h"
#include "models/fatture_reading.h"
#include "models/figures.h"
#include "models/json_decode.h"

#include <type_traits>

namespace vellutara {

namespace {

using detail::optionalList;
using detail::optionalMoney;
using detail::optionalObject;
using detail::optionalReal;
using detail::optionalText;
using detail::optionalWhole;
using detail::recordObject;
using detail::requiredMoney;
using detail::requiredReal;
using detail::requiredWhole;
using detail::textForm;
using detail::textList;
using detail::textOr;
using detail::valueAt;

// Ends in a slash because an id is appended to it directly. kBozze has none, as it also serves
// whole as the address for listing and creating drafts, so whatever follows it must bring its own
// slash.
const QString kFatture = QStringLiteral("/api/webchat/fatture/");
const QString kBozze = QStringLiteral("/api/webchat/fatture-bozze");
const QString kFatturazione = QStringLiteral("/api/webchat/fatturazione/");

// The tail must start with its own slash: id 7 with "/pdf" gives "/api/webchat/fatture/7/pdf", and
// without a tail the address of the invoice itself.
QString _fattura(qint64 id, const QString& tail = {}) {
    return kFatture + QString::number(id) + tail;
}

// Adds the slash that kBozze lacks: id 7 with "/valida" gives
// "/api/webchat/fatture-bozze/7/valida".
QString _bozza(qint64 id, const QString& tail = {}) {
    return kBozze + QLatin1Char('/') + QString::number(id) + tail;
}

// The list a required key holds; a DataError when the key is absent, null or not a list.
const Json& _requiredList(const Json& answer, const char* key, const char* operation) {
    // The reference returned points into `answer`, which must outlive every use of it. The same
    // holds for _requiredObject.
    const Json& object = recordObject(answer, operation);
    const Json* list = optionalList(object, key, operation);
    if (!list) {
        throw DataError(QStringLiteral("%1: manca \"%2\"")
                            .arg(QString::fromUtf8(operation), QString::fromUtf8(key)));
    }
    return *list;
}

// The object a required key holds; a DataError when absent, null or of another type.
const Json& _requiredObject(const Json& answer, const char* key, const char* operation) {
    const Json& object = recordObject(answer, operation);
    const Json* found = optionalObject(object, key, operation);
    if (!found) {
        throw DataError(QStringLiteral("%1: manca \"%2\"")
                            .arg(QString::fromUtf8(operation), QString::fromUtf8(key)));
    }
    return *found;
}

// A draft and the lines it carries, held to the figure rules.
void _expectFiguresOfBozza(const Json& bozza) {
    expectFiguresOfObject(bozza, kFigureKeysBozza);
    // For anything but an object the end iterator stands for "no lines", so the test below covers
    // both cases. A draft whose "righe" is absent or not a list passes this check with no line
    // examined.
    const auto righe = bozza.is_object() ? bozza.find("righe") : bozza.end();
    if (righe != bozza.end() && righe->is_array()) {
        for (const Json& riga : *righe) expectFiguresOfObject(riga, kFigureKeysRiga);
    }
}

// One record of an answer: an invoice, a draft or a line is first held to the figure rules of
// its kind, so that an amount or a day no real one holds fails the answer.
template <class Record>
Record _record(const Json& element) {
    // The branch is picked at compile time. Types not named here, such as MeseRegistro or
    // ScontrinoMini, go straight to fromJson, which applies figure rules itself where it has them.
    // A new record type with amounts or days needs either a branch here or a check of its own.
    if constexpr (std::is_same_v<Record, Fattura>)
        expectFiguresOfObject(element, kFigureKeysFattura);
    else if constexpr (std::is_same_v<Record, FatturaBozza>)
        _expectFiguresOfBozza(element);
    else if constexpr (std::is_same_v<Record, FatturaRiga>)
        expectFiguresOfObject(element, kFigureKeysRiga);
    return Record::fromJson(element);
}

// Keeps the order of the list, and an empty list gives an empty vector. The first element that
// fails raises out of the loop and the records already read are dropped, so a caller gets the full
// list or none of it.
template <class Record>
std::vector<Record> _records(const Json& list) {
    std::vector<Record> records;
    records.reserve(list.size());
    for (const Json& element : list) records.push_back(_record<Record>(element));
    return records;
}

// The whole answer as a record; a DataError when it is not an object.
Rec _answerObject(Json&& answer, const char* operation) {
    // Called for its exception alone. It has to come before the move, since the next line gives
    // the content of `answer` away.
    recordObject(answer, operation);
    return Rec::of(std::move(answer));
}

// The lines the panel shows and sums are written in the invoice as a text: a figure no real
// line holds fails the invoice as its own amount would. A text that is no list of lines gives
// the panel no lines and is left to it.
void _expectFiguresOfLines(const Fattura& fattura) {
    if (!fattura.righeJson)
        return;
    // The lines are JSON written inside a JSON string, so decoding the answer left them as plain
    // text and they need this second decoding.
    const std::optional<Json> lines = tryDecodeJson(fattura.righeJson->toUtf8());
    if (!lines || !lines->is_array())
        return;
    for (const Json& line : *lines) expectFiguresOfObject(line, kFigureKeysRiga);
}

// Client 12 with site 5 gives clienteId=12 and cantiereId=5. Without a site the second key is left
// out altogether rather than sent empty.
ApiQuery _clienteQuery(qint64 clienteId, std::optional<qint64> cantiereId) {
    ApiQuery query{{QStringLiteral("clienteId"), QString::number(clienteId)}};
    if (cantiereId)
        query.emplace_back(QStringLiteral("cantiereId"), QString::number(*cantiereId));
    return query;
}

}  // namespace

Tariffa Tariffa::fromJson(const Json& answer) {
    constexpr const char* kRecord = "tariffa";
    // recordObject runs first, so an answer that is no object is refused before its amounts are
    // examined. The three rates are listed as optional: a client without a price for travel is
    // valid, while a rate that is present still has to pass.
    const Json& o = expectFiguresOfObject(recordObject(answer, kRecord),
                                          {.optionalAmounts = {"lavoro", "viaggio", "km"}});
    Tariffa t;
    t.lavoro = optionalMoney(o, "lavoro", kRecord);
    t.viaggio = optionalMoney(o, "viaggio", kRecord);
    t.km = optionalMoney(o, "km", kRecord);
    t.fonte = textOr(o, "fonte", QStringLiteral("nessuno"));
    return t;
}

// Only "cliente" can fail the answer by being absent. Without "modalita" or "terminiPreset" the
// matching vector stays empty and the rest is still read.
DatiFatturazioneCliente DatiFatturazioneCliente::fromJson(const Json& answer) {
    constexpr const char* kRecord = "datiCliente";
    const Json& o = recordObject(answer, kRecord);
    DatiFatturazioneCliente dati;
    dati.cliente = ClienteFatturazione::fromJson(_requiredObject(o, "cliente", kRecord));
    dati.mancanti = textList(o, "mancanti", kRecord);
    if (const Json* modalita = optionalObject(o, "modalita", kRecord)) {
        // Each key of the object is a code and its value the label. They go into a vector of pairs
        // rather than a map, which keeps them in the order the object yields them.
        for (const auto& [code, label] : modalita->items())
            dati.modalita.emplace_back(QString::fromStdString(code), jsonText(label));
    }
    if (const Json* presets = optionalList(o, "terminiPreset", kRecord)) {
        for (const Json& preset : *presets) {
            // A preset that is not an object fails the whole answer; it is not skipped.
            const Json& p = recordObject(preset, "terminiPreset");
            dati.terminiPreset.push_back({textForm(p, "label"), textForm(p, "value")});
        }
    }
    return dati;
}

RigheDaRegistro RigheDaRegistro::fromJson(const Json& answer) {
    constexpr const char* kRecord = "daRegistro";
    const Json& o = expectFiguresOfObject(recordObject(answer, kRecord),
                                          {.optionalDates = {"periodoInizio", "periodoFine"}});
    RigheDaRegistro r;
    // Going through _records holds each line to the same figure rules as a line of a draft. An
    // absent list leaves no lines and is no failure.
    if (const Json* righe = optionalList(o, "righe", kRecord))
        r.righe = _records<FatturaRiga>(*righe);
    r.periodoInizio = textForm(o, "periodoInizio");
    r.periodoFine = textForm(o, "periodoFine");
    r.avvisi = textList(o, "avvisi", kRecord);
    if (const Json* riepilogo = optionalObject(o, "riepilogo", kRecord)) {
        r.giornate = optionalWhole(*riepilogo, "giornate", "riepilogo").value_or(0);
        r.oreLavoro = optionalReal(*riepilogo, "oreLavoro", "riepilogo").value_or(0);
        r.oreViaggio = optionalReal(*riepilogo, "oreViaggio", "riepilogo").value_or(0);
    }
    return r;
}

MeseRegistro MeseRegistro::fromJson(const Json& element) {
    constexpr const char* kRecord = "mese";
    // Here the three figures are required, unlike the rates of Tariffa: a month without its hours
    // or kilometres raises, and through _records that fails the whole list of months.
    const Json& o = expectFiguresOfObject(recordObject(element, kRecord),
                                          {.amounts = {"oreLavoro", "oreViaggio", "km"}});
    MeseRegistro m;
    m.mese = textForm(o, "mese");
    m.giornate = requiredWhole(o, "giornate", kRecord);
    m.oreLavoro = requiredReal(o, "oreLavoro", kRecord);
    m.oreViaggio = requiredReal(o, "oreViaggio", kRecord);
    m.km = requiredReal(o, "km", kRecord);
    const Json& fatturato = valueAt(o, "fatturato");
    // The type test must come first, because get<bool> throws on a value that is not a boolean.
    // With it a 1, a "true" or a missing key reads as not invoiced instead of failing the month.
    m.fatturato = fatturato.is_boolean() && fatturato.get<bool>();
    m.fatturaNumero = optionalText(o, "fatturaNumero", kRecord);
    m.inBozzaId = optionalWhole(o, "inBozzaId", kRecord);
    return m;
}

// The id is required, since a choice made in the editor is sent back by it; a missing name reads
// as empty text.
CantiereMini CantiereMini::fromJson(const Json& element) {
    const Json& o = recordObject(element, "cantiere");
    return CantiereMini{requiredWhole(o, "id", "cantiere"), textForm(o, "nome")};
}

ClienteMini ClienteMini::fromJson(const Json& element) {
    const Json& o = recordObject(element, "cliente");
    optionalText(o, "email", "cliente");  // a text or nothing; not kept
    return ClienteMini{requiredWhole(o, "id", "cliente"), textOr(o, "nome_ragione_sociale")};
}

// Reads both the receipt linked to an invoice and the candidates for a link. Only the id is
// required; an absent amount stays without a value, which keeps it distinct from a receipt of
// zero.
ScontrinoMini ScontrinoMini::fromJson(const Json& element) {
    constexpr const char* kRecord = "scontrino";
    // A receipt may come without its amount or day, as the receipts page shows them.
    const Json& o =
        expectFiguresOfObject(recordObject(element, kRecord),
                              {.optionalAmounts = {"importo"}, .optionalDates = {"data"}});
    ScontrinoMini s;
    s.id = requiredWhole(o, "id", kRecord);
    s.data = textOr(o, "data");
    s.importo = optionalMoney(o, "importo", kRecord);
    s.descrizione = textOr(o, "descrizione");
    s.origine = textOr(o, "origine", QStringLiteral("scontrino"));
    return s;
}

namespace {

// An invoice of the list as the answer's text holds it, on the way to its Fattura: the list is
// read into one block of these, never into a tree of the whole answer, which for a hundred
// thousand invoices takes several times the answer's room.
class FatturaInLista : public CompactRec {
public:
    // Ties the compact reading to the key "fatture". No value means the text could not be read
    // this way, which _fattureOf treats as a reason to take the slower path, not as a failure.
    static std::optional<std::vector<FatturaInLista>> listUnder(QByteArrayView text) {
        return compactListUnder<FatturaInLista>(text, "fatture");
    }
};

// The reading step that lista hands to readAway. The content type is lowered before the test, so
// "Application/JSON; charset=utf-8" counts as JSON too.
std::vector<Fattura> _fattureOf(const ApiClient::Answer& answer) {
    std::optional<std::vector<FatturaInLista>> records;
    if (answer.contentType.toLower().contains("json"))
        records = FatturaInLista::listUnder(answer.body);
    // Another shape, or none at all, is read as a tree, which tells what is wrong with it (and
    // an absent list from an empty one).
    if (!records || records->empty()) {
        // The decoded tree is a temporary that lives until the end of this statement, and
        // _requiredList returns a reference into it, so the records must be built within the same
        // expression. {"fatture": []} ends here as an empty vector, {} as a DataError.
        return _records<Fattura>(
            _requiredList(decodeAnswer(answer.body, answer.contentType), "fatture", "lista"));
    }
    std::vector<Fattura> fatture;
    fatture.reserve(records->size());
    // The JSON of each record is a temporary freed before the next one is made, so one invoice at
    // a time exists as a tree. Passing it through _record applies the same figure rules as the
    // other path.
    for (const FatturaInLista& record : *records)
        fatture.push_back(_record<Fattura>(record.json()));
    return fatture;
}

}  // namespace

// Years of invoicing run to a hundred thousand invoices: read and freed away from the window.
QCoro::Task<std::vector<Fattura>> FattureApi::lista(QString tipo) const {
    // Not a coroutine itself: it returns the task of readAway, with the client read from the
    // provider during the call. _fattureOf receives the raw body and content type, which the
    // compact reading needs, instead of a decoded tree.
    return readAway<std::vector<Fattura>>(ref_.read(apiClientProvider),
                                          QStringLiteral("/api/webchat/fatture"),
                                          {{QStringLiteral("tipo"), tipo}}, _fattureOf);
}

QCoro::Task<Fattura> FattureApi::dettaglio(qint64 id) const {
    // The temporaries of this expression end with the statement, before the coroutine suspends,
    // instead of living across the co_await below. The other requests are split in two steps in
    // the same way.
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(_fattura(id));
    const Json answer = co_await std::move(request);
    Fattura fattura = _record<Fattura>(_requiredObject(answer, "fattura", "dettaglio"));
    // Possible only once the Fattura exists, because the text of the lines is one of its fields.
    // The list does not make this check, so an invoice shown there can still fail when its detail
    // is opened.
    _expectFiguresOfLines(fattura);
    co_return fattura;
}

// Uses bytes where the other reads use get, so the body is handed on undecoded and none of the
// JSON checks apply.
QCoro::Task<QByteArray> FattureApi::pdf(qint64 id) const {
    QCoro::Task<QByteArray> request =
        ref_.read(apiClientProvider)->bytes(_fattura(id, QStringLiteral("/pdf")));
    co_return co_await std::move(request);
}

// Shares its address with creaCorrezione and differs by the HTTP method: GET asks which correction
// applies, POST has the drafts prepared.
QCoro::Task<Rec> FattureApi::correzione(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(_fattura(id, QStringLiteral("/correzione")));
    // Not const, unlike most answers here, because _answerObject takes it by rvalue and moves the
    // content into the Rec.
    Json answer = co_await std::move(request);
    co_return _answerObject(std::move(answer), "correzione");
}

QCoro::Task<std::vector<FatturaBozza>> FattureApi::creaCorrezione(qint64 id, QString modo) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_fattura(id, QStringLiteral("/correzione")), Json{{"modo", modo.toStdString()}});
    const Json answer = co_await std::move(request);
    // A list even when one draft is enough, since a credit note with a new invoice makes more than
    // one.
    co_return _records<FatturaBozza>(_requiredList(answer, "bozze", "creaCorrezione"));
}

QCoro::Task<> FattureApi::elimina(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_fattura(id));
    // Awaited although the JSON is dropped: a refusal by the service reaches the caller as an
    // exception from this line.
    co_await std::move(request);
}

// Posts without a body, as the address alone says which invoice changes and how. The changed
// invoice is not returned, so a caller that shows it has to read it again.
QCoro::Task<> FattureApi::segnaIncassata(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_fattura(id, QStringLiteral("/segna-incassata")));
    co_await std::move(request);
}

QCoro::Task<> FattureApi::segnaPagata(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_fattura(id, QStringLiteral("/segna-pagata")));
    co_await std::move(request);
}

QCoro::Task<Rec> FattureApi::stato() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kFatturazione + QStringLiteral("stato"));
    Json answer = co_await std::move(request);
    co_return _answerObject(std::move(answer), "stato");
}

QCoro::Task<Rec> FattureApi::sync() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(kFatturazione + QStringLiteral("sync"));
    Json answer = co_await std::move(request);
    Rec outcome = _answerObject(std::move(answer), "sync");
    // The counts the page's message is made of, once the answer is in.
    outcome.expect({"nuove", "create"});
    co_return outcome;
}

QCoro::Task<std::vector<FatturaBozza>> FattureApi::bozze() const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(kBozze);
    const Json answer = co_await std::move(request);
    // The first "bozze" is the key looked up, the second the operation named in the error, which
    // would read: bozze: manca "bozze".
    co_return _records<FatturaBozza>(_requiredList(answer, "bozze", "bozze"));
}

QCoro::Task<FatturaBozza> FattureApi::bozza(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(_bozza(id));
    const Json answer = co_await std::move(request);
    co_return _record<FatturaBozza>(_requiredObject(answer, "bozza", "bozza"));
}

// The result is read from the answer, not from `body`, so it shows the draft as the service holds
// it, with its lines checked by _record.
QCoro::Task<FatturaBozza> FattureApi::creaBozza(Json body) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kBozze, std::move(body));
    const Json answer = co_await std::move(request);
    co_return _record<FatturaBozza>(_requiredObject(answer, "bozza", "creaBozza"));
}

// Patches the draft at its own address, where creaBozza posts to the collection; both find the
// draft under "bozza" in the answer.
QCoro::Task<FatturaBozza> FattureApi::aggiornaBozza(qint64 id, Json body) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->patch(_bozza(id), std::move(body));
    const Json answer = co_await std::move(request);
    co_return _record<FatturaBozza>(_requiredObject(answer, "bozza", "aggiornaBozza"));
}

QCoro::Task<> FattureApi::eliminaBozza(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_bozza(id));
    co_await std::move(request);
}

QCoro::Task<ControlliBozza> FattureApi::controlli(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(_bozza(id, QStringLiteral("/controlli")));
    const Json answer = co_await std::move(request);
    // The checks are the answer itself and not an object under a key, so it goes to fromJson
    // without _requiredObject.
    co_return ControlliBozza::fromJson(answer);
}

// Returning normally does not mean the draft is valid: the verdict is in the keys of the answer,
// and only a failed request or an answer that is no object raises.
QCoro::Task<Rec> FattureApi::valida(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_bozza(id, QStringLiteral("/valida")));
    Json answer = co_await std::move(request);
    co_return _answerObject(std::move(answer), "valida");
}

QCoro::Task<QByteArray> FattureApi::anteprimaBozza(qint64 id) const {
    QCoro::Task<QByteArray> request =
        ref_.read(apiClientProvider)->bytes(_bozza(id, QStringLiteral("/pdf")));
    co_return co_await std::move(request);
}

// The confirmation is a constant sent with each call. Nothing is asked here, so any question to
// the user has to come before the call.
QCoro::Task<Rec> FattureApi::invia(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_bozza(id, QStringLiteral("/invia")), Json{{"confermato", true}});
    Json answer = co_await std::move(request);
    co_return _answerObject(std::move(answer), "invia");
}

// Posts to the collection because two drafts are involved: ids 4 and 9 travel as {"idA": 4, "idB":
// 9}.
QCoro::Task<std::vector<FatturaBozza>> FattureApi::scambia(qint64 idA, qint64 idB) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kBozze + QStringLiteral("/scambia"), Json{{"idA", idA}, {"idB", idB}});
    const Json answer = co_await std::move(request);
    co_return _records<FatturaBozza>(_requiredList(answer, "bozze", "scambia"));
}

// Gives back no queue, unlike scambia, so the new order has to be fetched with bozze.
QCoro::Task<> FattureApi::sposta(qint64 id, QString verso) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_bozza(id, QStringLiteral("/sposta")), Json{{"verso", verso.toStdString()}});
    co_await std::move(request);
}

QCoro::Task<std::vector<ClienteMini>> FattureApi::clienti() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(QStringLiteral("/api/webchat/clienti"));
    const Json answer = co_await std::move(request);
    co_return _records<ClienteMini>(_requiredList(answer, "clienti", "clienti"));
}

QCoro::Task<std::vector<CantiereMini>> FattureApi::cantieri(qint64 clienteId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(QStringLiteral("/api/webchat/cantieri"), _clienteQuery(clienteId, {}));
    const Json answer = co_await std::move(request);
    co_return _records<CantiereMini>(_requiredList(answer, "cantieri", "cantieri"));
}

QCoro::Task<Tariffa> FattureApi::tariffa(qint64 clienteId, std::optional<qint64> cantiereId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(kFatturazione + QStringLiteral("tariffa"), _clienteQuery(clienteId, cantiereId));
    const Json answer = co_await std::move(request);
    // Having no rates is an ordinary result, with three empty amounts and "nessuno" as the source,
    // not an error to catch.
    co_return Tariffa::fromJson(answer);
}

QCoro::Task<DatiFatturazioneCliente> FattureApi::datiCliente(qint64 clienteId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(QStringLiteral("/api/webchat/clienti/%1/fatturazione").arg(clienteId));
    const Json answer = co_await std::move(request);
    co_return DatiFatturazioneCliente::fromJson(answer);
}

// Puts to the address datiCliente reads from. The answer is dropped, so the saved data and what is
// still missing have to be read with datiCliente afterwards.
QCoro::Task<> FattureApi::salvaDatiCliente(qint64 clienteId, ClienteFatturazione dati) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->put(QStringLiteral("/api/webchat/clienti/%1/fatturazione").arg(clienteId),
                  dati.toJson());
    co_await std::move(request);
}

QCoro::Task<QString> FattureApi::prossimoNumero() const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kFatturazione + QStringLiteral("prossimo-numero"));
    const Json answer = co_await std::move(request);
    // An answer that is no object still raises; only the key may be missing.
    co_return textForm(recordObject(answer, "prossimoNumero"), "numero");
}

QCoro::Task<std::vector<RataCalcolata>> FattureApi::scadenze(QString termini, QString data,
                                                             Money totale) const {
    ApiQuery query{{QStringLiteral("termini"), std::move(termini)},
                   {QStringLiteral("data"), std::move(data)},
                   {QStringLiteral("totale"), totale.text()}};
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(kFatturazione + QStringLiteral("scadenze"), query);
    const Json answer = co_await std::move(request);
    std::vector<RataCalcolata> rate;
    // Read in a loop of its own because _record has no rule set for instalments, so
    // kFigureKeysRata is applied here. The list is a reference into `answer`, a local that stays
    // alive for the whole loop.
    for (const Json& element : _requiredList(answer, "rate", "scadenze")) {
        const Json& o = expectFiguresOfObject(recordObject(element, "rata"), kFigureKeysRata);
        requiredReal(o, "giorni", "rata");  // must be a number; not kept
        rate.push_back({textForm(o, "scadenza"), requiredMoney(o, "importo", "rata")});
    }
    co_return rate;
}

QCoro::Task<std::vector<MeseRegistro>> FattureApi::mesiRegistro(
    qint64 clienteId, std::optional<qint64> cantiereId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(kBozze + QStringLiteral("/registro-mesi"), _clienteQuery(clienteId, cantiereId));
    const Json answer = co_await std::move(request);
    // No month is filtered out: one already invoiced or held by a draft comes through with its
    // marks, and the caller decides whether to offer it.
    co_return _records<MeseRegistro>(_requiredList(answer, "mesi", "mesiRegistro"));
}

QCoro::Task<RigheDaRegistro> FattureApi::importaDaRegistro(qint64 clienteId,
                                                           std::optional<qint64> cantiereId,
                                                           QString mese) const {
    Json body = Json::object();
    body["clienteId"] = clienteId;
    // Json() is the JSON null, so the key is in the body either way, whereas _clienteQuery leaves
    // it out when there is no site.
    body["cantiereId"] = cantiereId ? Json(*cantiereId) : Json();
    body["mese"] = mese.toStdString();
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kBozze + QStringLiteral("/da-registro"), std::move(body));
    const Json answer = co_await std::move(request);
    co_return RigheDaRegistro::fromJson(answer);
}

QCoro::Task<ScontrinoDiFattura> FattureApi::scontrinoDiFattura(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(_fattura(id, QStringLiteral("/scontrino")));
    const Json answer = co_await std::move(request);
    constexpr const char* kOperation = "scontrinoDiFattura";
    const Json& o = recordObject(answer, kOperation);
    ScontrinoDiFattura result;
    // Both parts are optional: an answer of {} gives no linked receipt and no candidates. A part
    // that is present is read in full, and a receipt without an id fails the answer.
    if (const Json* collegato = optionalObject(o, "collegato", kOperation))
        result.collegato = ScontrinoMini::fromJson(*collegato);
    if (const Json* candidati = optionalList(o, "candidati", kOperation))
        result.candidati = _records<ScontrinoMini>(*candidati);
    co_return result;
}

// One address serves three operations: GET reads the link, POST sets it and DELETE removes it.
QCoro::Task<> FattureApi::collegaScontrino(qint64 id, qint64 scontrinoId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_fattura(id, QStringLiteral("/scontrino")), Json{{"scontrinoId", scontrinoId}});
    co_await std::move(request);
}

// Names no receipt, since the id of the invoice is enough to identify the link.
QCoro::Task<> FattureApi::scollegaScontrino(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->del(_fattura(id, QStringLiteral("/scontrino")));
    co_await std::move(request);
}

// The object is given the ref and not a client, so when apiClientProvider comes to hold another
// client the next call uses it and this provider need not be rebuilt. It is shared as const, which
// suits it because its operations change nothing in it.
const kit::Provider<std::shared_ptr<const FattureApi>> fattureApiProvider(
    [](kit::Ref ref) { return std::make_shared<const FattureApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
