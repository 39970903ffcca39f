#pragma once

// The client of the service's registry: clients and their extra e-mail addresses, suppliers,
// building sites, the duplicate check for a new client, the municipality search and the
// per-module display preferences, each answer turned into records. The providers cache the
// lists that many modules read.
//
//   clienti_ = kit::ProviderScope::of(this).watch(clientiProvider, [this] { update(); });
//   const auto api = kit::ProviderScope::of(this).read(anagraficheApiProvider);
//   const Cliente saved = co_await api->creaCliente(body);

#include "kit/providers.h"
#include "models/rec.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

// One municipality found by the search.
struct ComuneOption {
    QString comune;
    QString cap;
    // Two-letter province code.
    QString provinciaSigla;

    // From one row of the search answer; a row that is not an object is a DataError.
    static ComuneOption fromJson(const Json& row);
    bool operator==(const ComuneOption&) const = default;
};

// The display preferences of one module: what the user chose, and the module's schema of what
// can be chosen.
struct ModuleUi {
    // Keys of the fields to show, in order; nothing when the user chose none.
    std::optional<QStringList> fields;
    // Keys of the blocks ("widgets") to show, in order; nothing when the user chose none.
    std::optional<QStringList> blocks;
    std::optional<QString> density;
    // The module's title chosen by the user.
    std::optional<QString> title;
    // Empty when the answer has none.
    Json schema = Json::object();

    bool compact() const { return density == QStringLiteral("compatta"); }

    // From the answer of GET "/api/webchat/module-ui-prefs/<module>"; an answer that is not an
    // object, or a "fields" or "widgets" that is not a list, is a DataError.
    static ModuleUi fromJson(const Json& answer);
};

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape (not
// an object, a list key that holds no list) a DataError. Nothing is caught here.
class AnagraficheApi {
public:
    explicit AnagraficheApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // Clients: "/api/webchat/clienti".
    QCoro::Task<std::vector<Cliente>> clienti() const;
    // The record under "cliente", an empty one when absent.
    QCoro::Task<Cliente> creaCliente(Json body) const;
    QCoro::Task<Cliente> aggiornaCliente(qint64 id, Json body) const;
    QCoro::Task<> eliminaCliente(qint64 id) const;
    // The whole answer object: "status", and "existing" when a client of that name exists.
    QCoro::Task<Rec> checkClienteConflitto(Json body) const;

    // A client's extra e-mail addresses.
    QCoro::Task<std::vector<Rec>> emailsCliente(qint64 clienteId) const;
    // Sends {"email": email, "etichetta": null}.
    QCoro::Task<> aggiungiEmailCliente(qint64 clienteId, QString email) const;
    QCoro::Task<> eliminaEmailCliente(qint64 emailId) const;

    // Suppliers: "/api/webchat/fornitori".
    QCoro::Task<std::vector<Rec>> fornitori() const;
    QCoro::Task<Rec> creaFornitore(Json body) const;
    QCoro::Task<Rec> aggiornaFornitore(qint64 id, Json body) const;
    QCoro::Task<> eliminaFornitore(qint64 id) const;

    // Building sites: "/api/webchat/cantieri", filtered by client only when one is given.
    QCoro::Task<std::vector<Cantiere>> cantieri(std::optional<qint64> clienteId = {}) const;
    // Sends "clienteId" first, then every entry of `body` (whose own "clienteId" wins).
    QCoro::Task<Cantiere> creaCantiere(qint64 clienteId, Json body) const;
    QCoro::Task<Cantiere> aggiornaCantiere(qint64 id, Json body) const;
    QCoro::Task<> eliminaCantiere(qint64 id) const;

    // Municipalities matching the text as typed (the service decides how).
    QCoro::Task<std::vector<ComuneOption>> comuni(QString text) const;

    // Stores one preference ("title", "fields", "widgets", "density"); the answer object.
    QCoro::Task<Rec> setModuleUiPref(QString module, QString prefKey, Json value) const;

    // ---- Suppliers, sites: what their pages add ----
    // The site's folder on OneDrive: the whole answer, "path" and "connectorId", or "error"
    // (a text for the user) when the service has no folder to give.
    QCoro::Task<Rec> cartellaOnedriveCantiere(qint64 cantiereId) const;

private:
    kit::Ref ref_;
};

// The one AnagraficheApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const AnagraficheApi>> anagraficheApiProvider;

// The client list; released when no screen watches it.
extern const kit::FutureProvider<std::vector<Cliente>> clientiProvider;
// The supplier list; released when no screen watches it.
extern const kit::FutureProvider<std::vector<Rec>> fornitoriProvider;
// Sites by client; the member without an id lists every site. Members are kept for the process.
extern const kit::FutureProviderFamily<std::optional<qint64>, std::vector<Cantiere>>
    cantieriProvider;
// Display preferences by module key ("clienti", "cantieri", ...), kept for the process.
extern const kit::FutureProviderFamily<QString, ModuleUi> moduleUiProvider;

}  // namespace vellutara
