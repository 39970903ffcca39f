#pragma once

// The client of the service's proposals: the client master data found on OneDrive (create,
// settle the differences, dismiss), the OneDrive folder order (apply, dismiss), the order mail
// to the accountant (load, send, dismiss) and the receipt photo found on OneDrive (archive,
// link to a receipt entered by hand, dismiss). Every request names the proposal by its id.
//
//   const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
//   const Rec cliente = co_await api->applicaCliente(id);

#include "kit/providers.h"
#include "models/rec.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vellutara {

// The answer of a OneDrive apply: the service may refuse without an HTTP error.
struct EsitoOrganizzazione {
    bool ok = false;
    // "message" on success, "error" on refusal; none when the answer has no text for it.
    std::optional<QString> text;

    bool operator==(const EsitoOrganizzazione&) const = default;
};

// What the user sends of the order mail; the attachments go back as the service gave them.
struct MailOrdine {
    QString to;
    QString subject;
    QString body;
    Json attachments = Json::array();
};

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here.
class ProposteApi {
public:
    explicit ProposteApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // The client the service created, or updated, from its proposal: the answer's "cliente",
    // which must be an object.
    QCoro::Task<Cliente> applicaCliente(qint64 id) const;
    // `resolutions`: field name to the value chosen for it, only the fields chosen.
    QCoro::Task<Cliente> risolviCliente(qint64 id, Json resolutions) const;
    QCoro::Task<> scartaCliente(qint64 id) const;

    // "cantiereId" is always sent: the site chosen for a receipt, else null.
    QCoro::Task<EsitoOrganizzazione> applicaOrganizzazione(qint64 id,
                                                           std::optional<qint64> cantiereId) const;
    QCoro::Task<> scartaOrganizzazione(qint64 id) const;

    // The order mail as the service prepared it: the answer's "proposal" (an empty record
    // when absent).
    QCoro::Task<Rec> ordine(qint64 id) const;
    QCoro::Task<> inviaOrdine(qint64 id, MailOrdine mail) const;
    QCoro::Task<> scartaOrdine(qint64 id) const;

    // A new receipt from the photo, with what the user confirmed.
    QCoro::Task<> archiviaScontrino(qint64 id, double importo, QString data,
                                    QString descrizione) const;
    // The photo given to receipt `scontrinoId`, entered earlier without one.
    QCoro::Task<> collegaScontrino(qint64 id, qint64 scontrinoId) const;
    QCoro::Task<> scartaScontrino(qint64 id) const;

private:
    kit::Ref ref_;
};

// The one ProposteApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const ProposteApi>> proposteApiProvider;

}  // namespace vellutara
