#pragma once

// The session: AuthController, the notifier behind authProvider, holds who is signed in and
// offers every operation that changes it (the start-up reset, reading the session, sign-in
// with password, two-factor code or passkey, the change of company, sign-out), and marks a
// signed-in session ended (AuthState::isExpired) on any answer with status 401. A sign-in made
// while it is ended resumes it when it is the same user, in the same company; anybody else is
// signed out. pendingCredSaveProvider holds the credentials the credentials prompt offers to
// save after a sign-in.
//
//   auto& auth = container.notifier(authProvider);
//   const LoginResult result = co_await auth.login(email.trimmed(), password);
//   if (const auto* code = std::get_if<LoginTotp>(&result)) showCodeStep(code->pendingId);
//   if (std::holds_alternative<LoginSessionUnread>(result)) offerRetry();  // resumeSession()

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
    // The session the service had opened for this sign-in is gone: the sign-in begins again
    // with the e-mail and password (a pending code would be refused).
    bool startOver = false;
    bool operator==(const LoginFailed&) const = default;
};
// The service accepted the sign-in, but its session could not be read afterwards. The cookie
// session is there, so reading it again (resumeSession) is all that is left: asking again for
// the password or the code would be refused, the pending sign-in being used up.
struct LoginSessionUnread {
    QString message;  // Italian, ready to show
    bool operator==(const LoginSessionUnread&) const = default;
};
using LoginResult =
    std::variant<LoginOk, LoginTotp, LoginTotpSetup, LoginFailed, LoginSessionUnread>;

class AuthController : public kit::Notifier<AuthState> {
public:
    // Empties the cookie store and signs out, so every start of the App begins signed out.
    void bootstrap();
    // Reads the session from the service. An ApiError (or a DataError for a malformed answer)
    // reaches the caller and leaves the state as it was. An answer that arrives after the
    // session was ended meanwhile is dropped. Over an ended session, the same user's session
    // is taken back to the company that was in use; another user's is signed out.
    QCoro::Task<> refresh();
    // The sign-in operations never throw: every failure becomes LoginFailed, or
    // LoginSessionUnread when only the read of the session after an accepted sign-in failed.
    //
    // Sends the e-mail and password as given.
    QCoro::Task<LoginResult> login(QString email, QString password);
    // The one-time code for the pending sign-in: LoginOk, LoginFailed or LoginSessionUnread.
    QCoro::Task<LoginResult> loginTotp(QString pendingId, QString code, bool enrolling);
    // LoginFailed with the passkey service's text when it refuses.
    QCoro::Task<LoginResult> loginPasskey();
    // Reads the session of a sign-in the service accepted: LoginOk; LoginSessionUnread when the
    // read failed and may be tried again; LoginFailed with startOver when the service answers
    // that there is no session (401).
    QCoro::Task<LoginResult> resumeSession();
    // Posts the company's slug, then reads the session again; an ApiError reaches the caller.
    QCoro::Task<> setActiveCompany(QString slug);
    // Signs out even when the service cannot be told.
    QCoro::Task<> logout();

protected:
    AuthState build() override;

private:
    ApiClient& client() const;
    void signOut();
    // The service answered 401 while signed in: the session is marked ended, not signed out.
    void expire();
    // After a sign-in over an ended session: `next` in the company the ended one was in, or
    // nothing when it belongs to someone else (then signed out).
    QCoro::Task<std::optional<AuthState>> resumeOwner(AuthState next, quint64 signOuts);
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
