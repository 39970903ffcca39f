#pragma once

// The session's records: who is signed in (Me), the companies the user may act for
// (UserCompany), and the state of the session as a whole (AuthState), read from the answer of
// "/api/webchat/auth/me".

#include "models/rec.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellutara {

enum class AuthStatus { loading, authenticated, unauthenticated };

// The signed-in user.
struct Me {
    qint64 id = 0;
    QString email;
    QString name;

    // From the object "user"; a missing "id" is a DataError.
    static Me fromJson(const Json& object);
    bool operator==(const Me&) const = default;
};

// One company of the session.
struct UserCompany {
    QString slug;
    QString name;
    std::optional<QString> logoUrl;
    std::optional<QString> piva;
    std::optional<QString> sedeLegale;
    std::optional<QString> telefono;
    std::optional<QString> email;
    QString accessRole;

    // From one element of "companies"; a missing "id" is a DataError (the id is not kept).
    static UserCompany fromJson(const Json& object);
    bool operator==(const UserCompany&) const = default;
};

// The e-mail and password of a sign-in, as typed.
struct CredPair {
    QString email;
    QString password;

    bool operator==(const CredPair&) const = default;
};

// Where the session stands. Immutable: every change is a new state.
class AuthState {
public:
    static AuthState loading();
    static AuthState signedOut();
    static AuthState authenticated(Me user, std::vector<UserCompany> companies,
                                   std::optional<QString> activeCompanySlug);
    // From the answer of "/api/webchat/auth/me": "user" (required), "companies" (none when
    // absent), "activeCompanySlug" (text or null). A malformed answer is a DataError.
    static AuthState fromMe(const Json& answer);

    AuthStatus status() const { return status_; }
    const std::optional<Me>& user() const { return user_; }
    const std::vector<UserCompany>& companies() const { return companies_; }
    const std::optional<QString>& activeCompanySlug() const { return activeCompanySlug_; }

    // The company whose slug is the active one; else the first; none without companies.
    const UserCompany* activeCompany() const;

    // The service no longer knows this signed-in session (it answered 401). The user and the
    // pages stay as they are, with whatever was typed in them, until the same user signs in
    // again or leaves; the status stays authenticated meanwhile.
    bool isExpired() const { return expired_; }
    // This session, ended by the service; only an authenticated session can end so.
    AuthState ended() const;

    bool operator==(const AuthState&) const = default;

private:
    AuthState(AuthStatus status, std::optional<Me> user, std::vector<UserCompany> companies,
              std::optional<QString> activeCompanySlug);

    AuthStatus status_;
    std::optional<Me> user_;
    std::vector<UserCompany> companies_;
    std::optional<QString> activeCompanySlug_;
    bool expired_ = false;
};

}  // namespace vellutara
