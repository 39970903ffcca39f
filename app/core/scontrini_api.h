#pragma once

// The client of the expense receipts: one month of receipts at a time (or one client's, or one
// site's), the registration of a new receipt with its file, the link of a file already on
// OneDrive, and the deletion. Receipts stay the service's JSON objects, read as Rec (camelCase
// keys), or held compactly where a month lists them; the helpers below read the keys whose
// meaning is more than their value.
//
//   mese_ = container.watch(scontriniMeseProvider(_keyOf(month_)), [this] { update(); });
//   const auto api = container.read(scontriniApiProvider);
//   const EsitoScontrino esito = co_await api->registra(body);

#include "kit/providers.h"
#include "models/money.h"
#include "models/rec.h"
#include "models/scontrino.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellutara {

// Which receipts to list. The screen asks a month; the hour sheet one client's month; the
// receipt proposal one client's site with no dates.
struct ScontriniQuery {
    std::optional<QString> dataInizio;
    std::optional<QString> dataFine;
    std::optional<qint64> clienteId;
    std::optional<qint64> cantiereId;
};

// The answer of a registration or a link: "ok" true, or the service's "error". A refusal
// without an "error" text carries none, so the caller can put its own sentence.
struct EsitoScontrino {
    bool ok = false;
    std::optional<QString> error;

    bool operator==(const EsitoScontrino&) const = default;
};

namespace scontrino {

// "rimborsabile" true or the number 1; the text "1", 0 and false are not.
bool rimborsabile(const Rec& receipt);
// Made from a purchase invoice: "origine" is "fattura".
bool daFattura(const Rec& receipt);
// A file the drive can give back: an account, and the Google file id or the OneDrive path.
bool haFile(const Rec& receipt);
// On Google Drive ("provider" "google-drive"); OneDrive otherwise.
bool suGoogleDrive(const Rec& receipt);

}  // namespace scontrino

struct GruppoCantiere {
    // 0 for receipts without a site.
    qint64 cantiereId = 0;
    std::vector<Scontrino> scontrini;
    Money totale;
};

struct GruppoCliente {
    // 0 for receipts without a client.
    qint64 clienteId = 0;
    std::vector<GruppoCantiere> cantieri;
    int conteggio = 0;
    Money totale;
};

// The month's receipts by client and then by site, in the order the list first names them,
// with counts and totals.
std::vector<GruppoCliente> raggruppaScontrini(const std::vector<Scontrino>& scontrini);

// One month of receipts as its page shows them: in the service's order, and grouped.
struct MeseScontrini {
    std::vector<Scontrino> scontrini;
    std::vector<GruppoCliente> gruppi;
};

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here.
class ScontriniApi {
public:
    explicit ScontriniApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The receipts the query names, in the service's order; an answer without "scontrini" is
    // an empty list.
    QCoro::Task<std::vector<Rec>> elenco(ScontriniQuery query) const;
    // As elenco, held compactly and grouped by client and site, for a month that can run to
    // a hundred thousand receipts: read, checked and grouped away from the window's thread.
    QCoro::Task<std::shared_ptr<const MeseScontrini>> mese(ScontriniQuery query) const;
    // The service moves the receipt's file to the OneDrive bin.
    QCoro::Task<> elimina(qint64 id) const;
    // A new receipt with its file inside the body, base64.
    QCoro::Task<EsitoScontrino> registra(Json body) const;
    // Links a OneDrive file to receipt `id`.
    QCoro::Task<EsitoScontrino> collegaFile(qint64 id, Json body) const;
    // The entries of a OneDrive folder of the account, as the service lists them under
    // "value" ("id", "name", "folder", "webUrl", "file"), in its order.
    QCoro::Task<std::vector<Rec>> cartellaOnedrive(qint64 accountId, QString path) const;
    // The id of the first Microsoft 365 account, none when no account is linked.
    QCoro::Task<std::optional<qint64>> primoAccountMicrosoft() const;

private:
    kit::Ref ref_;
};

// The one ScontriniApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const ScontriniApi>> scontriniApiProvider;

// One month of receipts per month key (_keyOf of registro_api.h), never null. A month seen
// before is shown again at once, so members are kept when nothing watches them; they are reset
// with the session, so another user or company never sees the receipts of the one before.
extern const kit::FutureProviderFamily<QString, std::shared_ptr<const MeseScontrini>>
    scontriniMeseProvider;

}  // namespace vellutara
