#pragma once

// The session: AuthController, the notifier behind authProvider, holds who is signed in and
// offers every operation that changes it (the start-up reset, reading the session, sign-in
// with password, two-factor code or passkey, the change of company, sign-out), and ends a
// signed-in session on any answer with status 401. pendingCredSaveProvider holds the
// credentials the credentials prompt offers to save after a sign-in.
//
//   auto& auth = container.notifier(authProvider);
//   const LoginResult result = co_await auth.login(email.trimmed(), password);
//   if (const auto* code = std::get_if<LoginTotp>(&result)) showCodeStep(code->pendingId);

#include "kit/providers.h"
#include "models/session.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

namespace vellutara {

class ApiClient;

struct LoginOk {
    bool operator==(const LoginOk&) const = default;
};
// A one-time code of an enrolled authenticator is needed.
struct LoginTotp {
    QString pendingId;
    bool operator==(const LoginTotp&) const = default;
};
// The account requires two-factor authentication and has no authenticator yet.
struct LoginTotpSetup {
    QString pendingId;
    QString otpauthUri;
    bool operator==(const LoginTotpSetup&) const = default;
};
struct LoginFailed {
    QString message;  // Italian, ready to show
    bool operator==(const LoginFailed&) const = default;
};
using LoginResult = std::variant<LoginOk, LoginTotp, LoginTotpSetup, LoginFailed>;

class AuthController : public kit::Notifier<AuthState> {
public:
    // Empties the cookie store and signs out, so every start of the App begins signed out.
    void bootstrap();
    // Reads the session from the service. An ApiError (or a DataError for a malformed answer)
    // reaches the caller and leaves the state as it was. An answer that arrives after the
    // session was ended meanwhile is dropped.
    QCoro::Task<> refresh();
    // Sends the e-mail and password as given. Failures of the service become LoginFailed.
    QCoro::Task<LoginResult> login(QString email, QString password);
    // Nothing when signed in; otherwise the text to show.
    QCoro::Task<std::optional<QString>> loginTotp(QString pendingId, QString code, bool enrolling);
    QCoro::Task<std::optional<QString>> loginPasskey();
    // Posts the company's slug, then reads the session again; an ApiError reaches the caller.
    QCoro::Task<> setActiveCompany(QString slug);
    // Signs out even when the service cannot be told.
    QCoro::Task<> logout();

protected:
    AuthState build() override;

private:
    ApiClient& client() const;
    void signOut();
    void apply(AuthState next);
    void invalidateSessionData();

    QPointer<ApiClient> client_;
    // Counts the sign-outs: a read of the session that began before one is stale.
    quint64 signOuts_ = 0;
};

// Lives for the whole process.
extern const kit::NotifierProvider<AuthController> authProvider;

// The pair the credentials prompt offers to save; nothing when there is no offer.
class PendingCredSave : public kit::Notifier<std::optional<CredPair>> {
public:
    void set(CredPair pair) { setState(std::move(pair)); }
    void clear() { setState(std::nullopt); }

protected:
    std::optional<CredPair> build() override { return std::nullopt; }
};

// Lives for the whole process.
extern const kit::NotifierProvider<PendingCredSave> pendingCredSaveProvider;

}  // namespace vellutara
