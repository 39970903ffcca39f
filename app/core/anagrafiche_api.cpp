/*
 * Sends the requests for clients, suppliers, sites, municipalities and module preferences, and
 * makes records of the answers. The three long lists are read on the pool through readAway or
 * readAnswerAway; the other calls start a request, await its decoded Json and pick from it with
 * _object or _under. AnagraficheApi holds just a Ref and looks the ApiClient up before any wait,
 * so nothing after a co_await touches the object. The providers at the end cache reads; a write
 * here leaves those caches as they are.
 */
#include "core/anagrafiche_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"
#include "core/session_scoped.h"
#include "kit/url_encoding.h"

namespace vellutara {

namespace {

using detail::_object;
using detail::_under;

const QString kClientiPath = QStringLiteral("/api/webchat/clienti");
const QString kFornitori = QStringLiteral("/api/webchat/fornitori");
const QString kCantieri = QStringLiteral("/api/webchat/cantieri");
const QString kModuleUiPrefs = QStringLiteral("/api/webchat/module-ui-prefs/");

// `tail` brings its own slash: base "/api/webchat/clienti", id 42 and tail "/emails" give
// "/api/webchat/clienti/42/emails".
QString _anagraficaPath(const QString& base, qint64 id, const QString& tail = {}) {
    return base + QLatin1Char('/') + QString::number(id) + tail;
}

// A module key is one path segment whatever it holds; custom modules bring keys of their own.
QString _moduleUiPath(const QString& module) {
    // ApiClient::request sends a path exactly as given and encodes only the query, so the key has
    // to be encoded here, and just once.
    return kModuleUiPrefs + kit::percentEncoded(module);
}

std::vector<Cliente> _clientiOf(const ApiClient::Answer& answer) {
    return expectEach(compactRecordsOf<Cliente>(answer, "clienti"), {"id"});
}

}  // namespace

ComuneOption ComuneOption::fromJson(const Json& row) {
    const Rec rec = Rec::of(row);
    // Filled by position: the values must stay in the order ComuneOption declares its members. All
    // three are QString, so a swap would still compile.
    return ComuneOption{rec.s("comune"), rec.s("cap"), rec.s("provincia_sigla")};
}

ModuleUi ModuleUi::fromJson(const Json& answer) {
    const Rec rec = Rec::of(_object(answer, "module-ui-prefs"));
    ModuleUi ui;
    if (const std::optional<Rec> prefs = rec.o("prefs")) {
        const auto list = [&prefs](const char* key) -> std::optional<QStringList> {
            // Null means nothing was chosen; an empty list is a choice of its own and is kept as a
            // list with no entries.
            if (prefs->raw(key).is_null())
                return std::nullopt;
            return prefs->strs(key);
        };
        ui.fields = list("fields");
        ui.blocks = list("widgets");
        ui.density = prefs->n("density");
        ui.title = prefs->n("title");
    }
    // Anything but an object leaves the default empty object in place, so `schema` can be searched
    // for keys without a test first.
    if (const Json& schema = rec.raw("schema"); schema.is_object())
        ui.schema = schema;
    return ui;
}

// The longest list the App reads (ten thousand clients and more): read from the answer's text
// straight into the records, since a tree of it would take several times the records' room
// for a moment and leave the heap that much larger; an answer of another shape goes through
// the tree, which tells what is wrong with it. Thousands of clients take the UI thread tens of
// milliseconds to read: they are read on the pool.
QCoro::Task<std::vector<Cliente>> AnagraficheApi::clienti() const {
    return readAway<std::vector<Cliente>>(ref_.read(apiClientProvider), kClientiPath, {},
                                          _clientiOf);
}

QCoro::Task<Cliente> AnagraficheApi::creaCliente(Json body) const {
    // QCoro tasks start at once, so the request leaves on this line; the co_await below waits for
    // the answer and raises what went wrong.
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kClientiPath, std::move(body));
    const Json answer = co_await std::move(request);
    // `answer` is const, so this is the _under that returns a reference into it; a missing
    // "cliente" reaches Cliente::of as null.
    Cliente cliente = Cliente::of(_under(answer, "cliente", "creaCliente"));
    // The forms that created it go on with its id once the answer is in.
    cliente.expect({"id"});
    co_return cliente;
}

QCoro::Task<Cliente> AnagraficheApi::aggiornaCliente(qint64 id, Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_anagraficaPath(kClientiPath, id), std::move(body));
    const Json answer = co_await std::move(request);
    Cliente cliente = Cliente::of(_under(answer, "cliente", "aggiornaCliente"));
    cliente.expect({"id"});
    co_return cliente;
}

// The answer is not looked at, but the request is still awaited, since that is where its ApiError
// surfaces. A 204 without a body passes: an empty body decodes to null.
QCoro::Task<> AnagraficheApi::eliminaCliente(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->del(_anagraficaPath(kClientiPath, id));
    co_await std::move(request);
}

QCoro::Task<Rec> AnagraficheApi::checkClienteConflitto(Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(kClientiPath + QStringLiteral("/check-conflitto"), std::move(body));
    Json answer = co_await std::move(request);
    // Checked before the move below gives the whole tree to the record. An answer without
    // "existing" is a normal one, and then no id is asked for.
    _object(answer, "checkClienteConflitto");
    Rec check = Rec::of(std::move(answer));
    // The client found is offered to merge with, by its id.
    if (const std::optional<Rec> existing = check.o("existing"))
        existing->expect({"id"});
    co_return check;
}

QCoro::Task<std::vector<Rec>> AnagraficheApi::emailsCliente(qint64 clienteId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(_anagraficaPath(kClientiPath, clienteId, QStringLiteral("/emails")));
    // Must not be const: std::move would then select the const overload of _under, and the list
    // would be copied.
    Json answer = co_await std::move(request);
    // Each chip's removal is bound to its id as the list is drawn.
    co_return expectEach(Rec::list(_under(std::move(answer), "emails", "emailsCliente")), {"id"});
}

QCoro::Task<> AnagraficheApi::aggiungiEmailCliente(qint64 clienteId, QString email) const {
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["etichetta"] = nullptr;
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_anagraficaPath(kClientiPath, clienteId, QStringLiteral("/emails")),
                   std::move(body));
    co_await std::move(request);
}

// An address is deleted by its own id, with no client in the path: emailId 7 gives
// "/api/webchat/clienti/emails/7", while adding one to client 7 posts to
// "/api/webchat/clienti/7/emails".
QCoro::Task<> AnagraficheApi::eliminaEmailCliente(qint64 emailId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->del(_anagraficaPath(kClientiPath + QStringLiteral("/emails"), emailId));
    co_await std::move(request);
}

// Suppliers and sites run to thousands as clients do: read, checked and freed on the pool.
QCoro::Task<std::vector<Rec>> AnagraficheApi::fornitori() const {
    // Unlike in clienti, the function passed here gets the decoded tree. It runs on a pool thread,
    // so it captures nothing and works on its argument alone; keep it that way.
    return readAnswerAway<std::vector<Rec>>(
        ref_.read(apiClientProvider), kFornitori, {}, [](Json&& answer) {
            return expectEach(
                Rec::list(documentFreedAway(_under(std::move(answer), "fornitori", "fornitori"))),
                {"id"});
        });
}

QCoro::Task<Rec> AnagraficheApi::creaFornitore(Json body) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kFornitori, std::move(body));
    const Json answer = co_await std::move(request);
    // No id is asked of the record here, unlike in creaCliente, so a caller that goes on with the
    // id has to look for it.
    co_return Rec::of(_under(answer, "fornitore", "creaFornitore"));
}

QCoro::Task<Rec> AnagraficheApi::aggiornaFornitore(qint64 id, Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_anagraficaPath(kFornitori, id), std::move(body));
    const Json answer = co_await std::move(request);
    co_return Rec::of(_under(answer, "fornitore", "aggiornaFornitore"));
}

QCoro::Task<> AnagraficheApi::eliminaFornitore(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_anagraficaPath(kFornitori, id));
    co_await std::move(request);
}

QCoro::Task<std::vector<Cantiere>> AnagraficheApi::cantieri(std::optional<qint64> clienteId) const {
    // Presence decides, not the value, so an id of 0 is still sent. Client 7 asks for
    // "?clienteId=7"; without a client the query stays empty and the path gets no "?".
    ApiQuery query;
    if (clienteId)
        query.emplace_back(QStringLiteral("clienteId"), QString::number(*clienteId));
    return readAnswerAway<std::vector<Cantiere>>(
        ref_.read(apiClientProvider), kCantieri, std::move(query), [](Json&& answer) {
            // A site must name its client as well; the answer spells that key "cliente_id", where
            // requests say "clienteId".
            return expectEach(Cantiere::list(documentFreedAway(
                                  _under(std::move(answer), "cantieri", "cantieri"))),
                              {"id", "cliente_id"});
        });
}

QCoro::Task<Cantiere> AnagraficheApi::creaCantiere(qint64 clienteId, Json body) const {
    // For client 7 and a body {"nome": "A", "clienteId": 9} this sends {"clienteId": 9, "nome":
    // "A"}. A body that is not an object adds nothing, so {"clienteId": 7} goes out alone.
    Json sent = Json::object();
    sent["clienteId"] = clienteId;
    if (body.is_object()) {
        // Assigning to an existing key keeps its place, so "clienteId" stays first.
        for (auto& [key, value] : body.items()) sent[key] = std::move(value);
    }
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(kCantieri, std::move(sent));
    const Json answer = co_await std::move(request);
    co_return Cantiere::of(_under(answer, "cantiere", "creaCantiere"));
}

QCoro::Task<Cantiere> AnagraficheApi::aggiornaCantiere(qint64 id, Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_anagraficaPath(kCantieri, id), std::move(body));
    const Json answer = co_await std::move(request);
    co_return Cantiere::of(_under(answer, "cantiere", "aggiornaCantiere"));
}

QCoro::Task<> AnagraficheApi::eliminaCantiere(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_anagraficaPath(kCantieri, id));
    co_await std::move(request);
}

QCoro::Task<std::vector<ComuneOption>> AnagraficheApi::comuni(QString text) const {
    // As a query value the text is percent-encoded by the client, so a "&" typed by the user stays
    // part of it; an empty text still sends "q=".
    ApiQuery query{{QStringLiteral("q"), std::move(text)}};
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(QStringLiteral("/api/webchat/comuni/search"), std::move(query));
    Json answer = co_await std::move(request);
    std::vector<ComuneOption> options;
    // One bad row fails the whole search: its DataError leaves the loop and the options gathered
    // so far are dropped.
    for (const Rec& row : Rec::list(_under(std::move(answer), "results", "comuni")))
        options.push_back(ComuneOption::fromJson(row.json()));
    co_return options;
}

// Posts to the same path moduleUiProvider reads, one preference at a time; `value` goes out as it
// is, null included.
QCoro::Task<Rec> AnagraficheApi::setModuleUiPref(QString module, QString prefKey,
                                                 Json value) const {
    Json body = Json::object();
    body["prefKey"] = prefKey.toStdString();
    body["value"] = std::move(value);
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_moduleUiPath(module), std::move(body));
    Json answer = co_await std::move(request);
    _object(answer, "setModuleUiPref");
    co_return Rec::of(std::move(answer));
}

QCoro::Task<Rec> AnagraficheApi::cartellaOnedriveCantiere(qint64 cantiereId) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->get(_anagraficaPath(kCantieri, cantiereId, QStringLiteral("/onedrive-folder-url")));
    Json answer = co_await std::move(request);
    _object(answer, "cartellaOnedriveCantiere");
    Rec folder = Rec::of(std::move(answer));
    folder.expect({"connectorId"});
    co_return folder;
}

const kit::Provider<std::shared_ptr<const AnagraficheApi>> anagraficheApiProvider(
    [](kit::Ref ref) { return std::make_shared<const AnagraficheApi>(ref); }, {.keepAlive = true});

const kit::FutureProvider<std::vector<Cliente>> clientiProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Cliente>> {
        // Held in the coroutine's frame, `api` keeps the object alive until the list is in.
        const auto api = ref.read(anagraficheApiProvider);
        QCoro::Task<std::vector<Cliente>> task = api->clienti();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

const kit::FutureProvider<std::vector<Rec>> fornitoriProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(anagraficheApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->fornitori();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

// Each key has its own request and its own cached list: a site of client 7 can sit both in member
// 7 and in the member without an id, so a change to it concerns both.
const kit::FutureProviderFamily<std::optional<qint64>, std::vector<Cantiere>> cantieriProvider(
    [](kit::Ref ref, std::optional<qint64> clienteId) -> QCoro::Task<std::vector<Cantiere>> {
        const auto api = ref.read(anagraficheApiProvider);
        QCoro::Task<std::vector<Cantiere>> task = api->cantieri(clienteId);
        co_return co_await std::move(task);
    },
    {.keepAlive = true, .tags = {kSessionScoped}});

const kit::FutureProviderFamily<QString, ModuleUi> moduleUiProvider(
    [](kit::Ref ref, QString module) -> QCoro::Task<ModuleUi> {
        // Use this pointer only before the wait: the provider may hold another client by the time
        // the answer is in.
        ApiClient* client = ref.read(apiClientProvider);
        QCoro::Task<Json> request = client->get(_moduleUiPath(module));
        const Json answer = co_await std::move(request);
        co_return ModuleUi::fromJson(answer);
    },
    {.keepAlive = true, .tags = {kSessionScoped}});

}  // namespace vellutara
