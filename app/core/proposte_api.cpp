/*
 * Carries out the user's decisions on the service's proposals, each method as one HTTP request
 * built from a base path, the proposal's id and an action word. The methods that return something
 * check the answer's shape before converting it; the others await the request and drop the answer.
 * `ref_` is the only state, and it is used just to look up the client before the first co_await.
 * After that the methods touch only their own locals, so their work no longer depends on the
 * object.
 */
#include "core/proposte_api.h"

#include "core/api_answers.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "models/app_error.h"

namespace vellutara {

namespace {

using detail::_object;

// The base paths end in a slash because `_propostaPath` appends the id directly to them.
const QString kClientiProposals = QStringLiteral("/api/webchat/cliente-anagrafica-proposals/");
const QString kOrganizzazione = QStringLiteral("/api/webchat/onedrive-organization-proposals/");
const QString kOrdini = QStringLiteral("/api/webchat/ordini-fatturazione/");
const QString kScontriniProposals = QStringLiteral("/api/webchat/scontrini-proposals/");

// `_propostaPath(kOrdini, 7, "send")` gives "/api/webchat/ordini-fatturazione/7/send". Without a
// tail the path stops at the id, with no closing slash, which is the form `ordine` loads from.
QString _propostaPath(const QString& base, qint64 id, const char* tail = nullptr) {
    QString path = base + QString::number(id);
    if (tail)
        path += QLatin1Char('/') + QLatin1String(tail);
    return path;
}

// The answer's "cliente", which the panels name in their toast: anything but an object means
// the action cannot be told as done.
Cliente clienteOf(const Json& answer, const char* what) {
    // A missing "cliente" becomes null here, so it fails the object test below just as a value of
    // the wrong type does. `what` names the calling operation in the error.
    const Json& cliente = _object(answer, what).value("cliente", Json());
    if (!cliente.is_object())
        throw DataError(QString::fromLatin1(what) +
                        QStringLiteral(": \"cliente\" is not an object"));
    return Cliente::of(cliente);
}

// A missing key, a value that is not a string and an empty string all come out as no text, so a
// caller has one case to handle instead of three.
std::optional<QString> nonEmptyText(const Json& object, const char* key) {
    const Json& value = object.value(key, Json());
    if (!value.is_string() || value.get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

}  // namespace

QCoro::Task<Cliente> ProposteApi::applicaCliente(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_propostaPath(kClientiProposals, id, "apply"));
    const Json answer = co_await std::move(request);
    co_return clienteOf(answer, "applicaCliente");
}

// `resolutions` is wrapped under its own key and otherwise sent as the caller built it; nothing
// here checks the field names.
QCoro::Task<Cliente> ProposteApi::risolviCliente(qint64 id, Json resolutions) const {
    Json body = Json::object();
    body["resolutions"] = std::move(resolutions);
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_propostaPath(kClientiProposals, id, "resolve"), std::move(body));
    const Json answer = co_await std::move(request);
    co_return clienteOf(answer, "risolviCliente");
}

QCoro::Task<> ProposteApi::scartaCliente(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_propostaPath(kClientiProposals, id, "dismiss"));
    // The answer is dropped but the await still matters: it is where a failed request raises its
    // error to the caller.
    co_await std::move(request);
}

QCoro::Task<EsitoOrganizzazione> ProposteApi::applicaOrganizzazione(
    qint64 id, std::optional<qint64> cantiereId) const {
    Json body = Json::object();
    // The test is on presence, not on value: 12 is sent as 12 and 0 as 0, while only an absent id
    // becomes null.
    body["cantiereId"] = cantiereId ? Json(*cantiereId) : Json();
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_propostaPath(kOrganizzazione, id, "apply"), std::move(body));
    const Json answer = co_await std::move(request);
    const Json& object = _object(answer, "applicaOrganizzazione");
    EsitoOrganizzazione esito;
    // Only the JSON value true counts as success. A missing "ok", a 1 or the text "true" is taken
    // as a refusal, and the text is then looked up under "error".
    esito.ok = object.value("ok", Json()) == Json(true);
    esito.text = nonEmptyText(object, esito.ok ? "message" : "error");
    co_return esito;
}

QCoro::Task<> ProposteApi::scartaOrganizzazione(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_propostaPath(kOrganizzazione, id, "dismiss"));
    co_await std::move(request);
}

QCoro::Task<Rec> ProposteApi::ordine(qint64 id) const {
    QCoro::Task<Json> request = ref_.read(apiClientProvider)->get(_propostaPath(kOrdini, id));
    const Json answer = co_await std::move(request);
    const Json& proposal = _object(answer, "ordine").value("proposal", Json());
    // Attachments that are not a list count as none; in a list, each is drawn as a record.
    const Json attachments = proposal.is_object() ? proposal.value("attachments", Json()) : Json();
    // The list built here is discarded; callers get the attachments inside the returned record.
    if (attachments.is_array())
        Rec::list(attachments);
    // A "proposal" that is missing or not an object gives an empty record, while an answer that is
    // itself not an object has already been rejected by `_object`.
    co_return Rec::of(proposal.is_object() ? proposal : Json::object());
}

QCoro::Task<> ProposteApi::inviaOrdine(qint64 id, MailOrdine mail) const {
    Json body = Json::object();
    body["to"] = mail.to.toStdString();
    body["subject"] = mail.subject.toStdString();
    body["body"] = mail.body.toStdString();
    // `mail` was taken by value, so its attachments can be moved out without touching the caller's
    // copy.
    body["attachments"] = std::move(mail.attachments);
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_propostaPath(kOrdini, id, "send"), std::move(body));
    co_await std::move(request);
}

QCoro::Task<> ProposteApi::scartaOrdine(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_propostaPath(kOrdini, id, "dismiss"));
    co_await std::move(request);
}

// The amount travels as a JSON number, the date and description as the texts received; their
// format is the caller's duty.
QCoro::Task<> ProposteApi::archiviaScontrino(qint64 id, double importo, QString data,
                                             QString descrizione) const {
    Json body = Json::object();
    body["importo"] = importo;
    body["data"] = data.toStdString();
    body["descrizione"] = descrizione.toStdString();
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_propostaPath(kScontriniProposals, id, "apply"), std::move(body));
    co_await std::move(request);
}

// Sends to the same proposal as `archiviaScontrino` but with "link": `id` is the proposal in the
// path, `scontrinoId` the receipt in the body, and both are qint64, so their order matters.
QCoro::Task<> ProposteApi::collegaScontrino(qint64 id, qint64 scontrinoId) const {
    Json body = Json::object();
    body["scontrinoId"] = scontrinoId;
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)
            ->post(_propostaPath(kScontriniProposals, id, "link"), std::move(body));
    co_await std::move(request);
}

QCoro::Task<> ProposteApi::scartaScontrino(qint64 id) const {
    QCoro::Task<Json> request =
        ref_.read(apiClientProvider)->post(_propostaPath(kScontriniProposals, id, "dismiss"));
    co_await std::move(request);
}

// Keeping one instance does not pin a client, since each call reads `apiClientProvider` again.
const kit::Provider<std::shared_ptr<const ProposteApi>> proposteApiProvider(
    [](kit::Ref ref) { return std::make_shared<const ProposteApi>(ref); }, {.keepAlive = true});

}  // namespace vellutara
