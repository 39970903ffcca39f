#pragma once

// The client of the signed-in user's own account: the profile record, its data, the password,
// two-factor sign-in, passkeys, the e-mail notification switch, and the request for a new
// password made from the sign-in page.
//
//   const auto api = kit::ProviderScope::of(this).read(profiloApiProvider);
//   co_await api->cambiaPassword(current, next);

#include "kit/providers.h"
#include "models/rec.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at
// the time of the call; a failed request raises its ApiError. Nothing is caught here.
class ProfiloApi {
public:
    explicit ProfiloApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // GET "/api/webchat/profile" as one record.
    QCoro::Task<Rec> profilo() const;
    // Sends {"name", "email"} as given.
    QCoro::Task<> aggiornaDati(QString name, QString email) const;
    QCoro::Task<> cambiaPassword(QString currentPassword, QString newPassword) const;

    // Starts enrolling: the record with "otpauthUrl" and "secretBase32".
    QCoro::Task<Rec> avviaTotp() const;
    QCoro::Task<> confermaTotp(QString code) const;
    QCoro::Task<> disattivaTotp(QString password) const;

    // The records under "passkeys".
    QCoro::Task<std::vector<Rec>> passkeys() const;
    QCoro::Task<> eliminaPasskey(qint64 id) const;

    QCoro::Task<> impostaNotificheEmail(bool enabled) const;

    // Asks for a reset link; the answer as it came (some services send "resetLink").
    QCoro::Task<Json> passwordDimenticata(Json body) const;

private:
    kit::Ref ref_;
};

// The one ProfiloApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const ProfiloApi>> profiloApiProvider;

}  // namespace vellutara
