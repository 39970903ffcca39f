/*
 * Turns operations on quotes into HTTP calls and their JSON answers into typed records. A single
 * quote goes from the raw answer through an object check, then the lookup of its "preventivo" key,
 * and last the field and figure checks, so a caller gets it only after all of them. The quote
 * lists take a separate path that checks compact records one by one. Requests that only write wait
 * for the answer and drop it, so an exception is their only sign of failure. The methods read ref_
 * before their first co_await and touch no member after it.
 */
#include "core/preventivi_api.h"

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/records_away.h"
#include "core/session_scoped.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

// The path comes by value because it is needed again after the co_await, for the error text. The
// key is a bare pointer kept across that wait, so pass a string literal. A missing key hands a
// null Json to Rec::list instead of raising.
QCoro::Task<std::vector<Rec>> _recordsAt(kit::Ref ref, QString path, const char* key) {
    QCoro::Task<Json> request = ref.read(apiClientProvider)->get(path);
    const Json answer = co_await std::move(request);
    if (!answer.is_object())
        throw DataError(QStringLiteral("%1: the answer is not an object").arg(path));
    co_return Rec::list(answer.contains(key) ? answer[key] : Json());
}

// A recurring item's price, summed into the quote it is added to, real when given.
const FigureKeys kFigureKeysVoceRicorrente{.optionalAmounts = {"prezzo_unitario"}};

// The tail brings its own leading slash: 101 with "/lock" gives
// "/api/webchat/preventivi/101/lock", and no tail gives the path of the quote itself.
QString _quotePath(qint64 id, const char* tail = "") {
    return QStringLiteral("/api/webchat/preventivi/") + QString::number(id) +
           QString::fromLatin1(tail);
}

// Stops arrays, texts and null before the callers look up keys in the answer. The path serves only
// to name the request in the error.
Json _quoteAnswer(const Json& answer, const QString& path) {
    if (!answer.is_object())
        throw DataError(QStringLiteral("%1: the answer is not an object").arg(path));
    return answer;
}

// Unlike the lists, where a missing key counts as empty, a missing or non-object value here is an
// error, because the caller has no record to go on with. It returns a copy, so the result does not
// depend on the answer's lifetime.
Json _recordUnder(const Json& answer, const char* key, const QString& path) {
    const auto found = answer.find(key);
    if (found == answer.end() || !found->is_object())
        throw DataError(QStringLiteral("%1: no object under \"%2\"").arg(path, QLatin1String(key)));
    return *found;
}

// Used by reading, creation and status change alike, so a quote meets the same checks whichever
// request brought it.
Preventivo _quoteUnder(const Json& answer, const QString& path) {
    Preventivo quote = Preventivo::of(_recordUnder(answer, "preventivo", path));
    quote.expect(interiPreventivo());
    expectFiguresAperto(quote);
    return quote;
}

// A firm's quotes run to tens of thousands: read and checked away from the window, straight
// from the answer's text into compact records.
QCoro::Task<std::vector<PreventivoInElenco>> _quotesAt(kit::Ref ref, QString path) {
    // This is a plain function that returns the task, so the client is read at once, in the
    // caller's turn. The check captures nothing and so holds no reference to the caller's objects
    // while it runs elsewhere.
    return compactRecordsReadAway<PreventivoInElenco>(
        ref.read(apiClientProvider), std::move(path), {}, "preventivi",
        [](const PreventivoInElenco& quote) {
            quote.expect(interiPreventivo());
            expectFigures(quote, kFigureKeysPreventivo);
        });
}

}  // namespace

QCoro::Task<std::vector<PreventivoInElenco>> PreventiviApi::preventivi() const {
    return _quotesAt(ref_, QStringLiteral("/api/webchat/preventivi"));
}

QCoro::Task<std::vector<PreventivoInElenco>> PreventiviApi::lavoroInCorso() const {
    return _quotesAt(ref_, QStringLiteral("/api/webchat/preventivi/lavoro-in-corso"));
}

QCoro::Task<std::vector<Rec>> PreventiviApi::vociRicorrenti() const {
    QCoro::Task<std::vector<Rec>> reading =
        _recordsAt(ref_, QStringLiteral("/api/webchat/preventivi/voci-ricorrenti"), "voci");
    co_return expectFiguresOfEach(co_await std::move(reading), kFigureKeysVoceRicorrente);
}

// The quote is read before the lock, so an answer without a quote raises and its lock is never
// looked at. A missing "lockStatus" reaches lockPreventivo as null.
QCoro::Task<PreventivoDettaglio> PreventiviApi::preventivo(qint64 id) const {
    const QString path = _quotePath(id);
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(path);
    const Json answer = _quoteAnswer(co_await std::move(request), path);
    PreventivoDettaglio detail;
    detail.preventivo = _quoteUnder(answer, path);
    detail.lock = lockPreventivo(answer.value("lockStatus", Json()));
    co_return detail;
}

// The year returned is the one in the answer, not a copy of the argument.
QCoro::Task<ProssimoNumero> PreventiviApi::prossimoNumero(qint64 anno) const {
    const QString path = QStringLiteral("/api/webchat/preventivi/prossimo-numero");
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->get(path, {{QStringLiteral("anno"), QString::number(anno)}});
    const Rec answer = Rec::of(_quoteAnswer(co_await std::move(request), path));
    co_return ProssimoNumero{answer.i("anno"), answer.s("numero")};
}

QCoro::Task<> PreventiviApi::lock(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_quotePath(id, "/lock"), Json{{"actionLabel", "modifica preventivo da UI"}});
    co_await std::move(request);
}

QCoro::Task<> PreventiviApi::release(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_quotePath(id, "/release"), Json::object());
    co_await std::move(request);
}

QCoro::Task<> PreventiviApi::salvaBozza(qint64 id, Json formMap) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_quotePath(id, "/draft"), Json{{"content", std::move(formMap)}});
    co_await std::move(request);
}

QCoro::Task<> PreventiviApi::scartaBozza(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(_quotePath(id, "/draft/scarta"));
    co_await std::move(request);
}

QCoro::Task<Preventivo> PreventiviApi::crea(Json body) const {
    const QString path = QStringLiteral("/api/webchat/preventivi");
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(path, std::move(body));
    const Json answer = _quoteAnswer(co_await std::move(request), path);
    co_return _quoteUnder(answer, path);
}

QCoro::Task<> PreventiviApi::aggiorna(qint64 id, Json body) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->patch(_quotePath(id), std::move(body));
    co_await std::move(request);
}

// A refusal arrives as a normal answer, so "error" is looked for first: asking for the quote first
// would turn a refusal without one into a DataError. With {"error": "x", "statoAttuale": "y"} the
// outcome holds both texts and no quote. `preventivo` is set only on the accepted path, so it
// tells the two outcomes apart.
QCoro::Task<EsitoStato> PreventiviApi::cambiaStato(qint64 id, QString nuovoStato) const {
    const QString path = _quotePath(id, "/stato");
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(path, Json{{"nuovoStato", nuovoStato.toStdString()}});
    const Json answer = _quoteAnswer(co_await std::move(request), path);
    EsitoStato outcome;
    const Rec read = Rec::of(answer);
    if (const std::optional<QString> error = read.n("error")) {
        outcome.errore = *error;
        outcome.statoAttuale = read.s("statoAttuale");
        co_return outcome;
    }
    outcome.preventivo = _quoteUnder(answer, path);
    co_return outcome;
}

// The work order comes back as a generic Rec; here it is only required to be an object.
QCoro::Task<Rec> PreventiviApi::accetta(qint64 id) const {
    const QString path = _quotePath(id, "/accetta");
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->post(path);
    const Json answer = _quoteAnswer(co_await std::move(request), path);
    co_return Rec::of(_recordUnder(answer, "commessa", path));
}

QCoro::Task<> PreventiviApi::elimina(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->del(_quotePath(id));
    co_await std::move(request);
}

const kit::Provider<std::shared_ptr<const PreventiviApi>> preventiviApiProvider(
    [](kit::Ref ref) { return std::make_shared<const PreventiviApi>(ref); }, {.keepAlive = true});

// The local `api` shares ownership of the client object and so keeps it alive until the awaited
// reading ends.
const kit::FutureProvider<std::vector<Rec>> vociRicorrentiProvider(
    [](kit::Ref ref) -> QCoro::Task<std::vector<Rec>> {
        const auto api = ref.read(preventiviApiProvider);
        QCoro::Task<std::vector<Rec>> task = api->vociRicorrenti();
        co_return co_await std::move(task);
    },
    {.tags = {kSessionScoped}});

}  // namespace vellutara
