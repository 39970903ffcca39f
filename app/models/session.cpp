/*
 * Builds the session's state from the decoded answer and answers questions about it. fromMe checks
 * the answer's shape, reads the companies and then the user, and hands them to authenticated(). A
 * DataError from a record leaves fromMe as it is, so no half-read session comes out. The factories
 * share one private constructor, and later changes are made on a copy.
 */
#include "models/session.h"

#include "models/app_error.h"

namespace vellutara {

namespace {

// The service's ids are whole JSON numbers; an id that is missing makes the record unusable.
qint64 _requiredId(const Rec& rec, const char* what) {
    if (rec.raw("id").is_null())
        throw DataError(QStringLiteral("%1 senza \"id\"").arg(QLatin1String(what)));
    return rec.i("id");
}

std::optional<QString> _optionalText(const Rec& rec, const char* key) {
    // Null becomes nothing, while an empty text in the answer stays a value that is present.
    if (rec.raw(key).is_null())
        return std::nullopt;
    return rec.s(key);
}

}  // namespace

Me Me::fromJson(const Json& object) {
    const Rec rec = Rec::of(object);
    return Me{
        .id = _requiredId(rec, "user"),
        .email = rec.s("email"),
        .name = rec.s("name"),
    };
}

UserCompany UserCompany::fromJson(const Json& object) {
    const Rec rec = Rec::of(object);
    // Called only for its check: the id is dropped, but a company without one stops the reading.
    _requiredId(rec, "company");
    return UserCompany{
        .slug = rec.s("slug"),
        .name = rec.s("name"),
        .logoUrl = _optionalText(rec, "logo_url"),
        .piva = _optionalText(rec, "piva"),
        .sedeLegale = _optionalText(rec, "sede_legale"),
        .telefono = _optionalText(rec, "telefono"),
        .email = _optionalText(rec, "email"),
        .accessRole = rec.s("access_role"),
    };
}

AuthState::AuthState(AuthStatus status, std::optional<Me> user, std::vector<UserCompany> companies,
                     std::optional<QString> activeCompanySlug)
    : status_(status),
      user_(std::move(user)),
      companies_(std::move(companies)),
      activeCompanySlug_(std::move(activeCompanySlug)) {}

AuthState AuthState::loading() {
    return AuthState(AuthStatus::loading, std::nullopt, {}, std::nullopt);
}

AuthState AuthState::signedOut() {
    return AuthState(AuthStatus::unauthenticated, std::nullopt, {}, std::nullopt);
}

AuthState AuthState::authenticated(Me user, std::vector<UserCompany> companies,
                                   std::optional<QString> activeCompanySlug) {
    return AuthState(AuthStatus::authenticated, std::move(user), std::move(companies),
                     std::move(activeCompanySlug));
}

AuthState AuthState::fromMe(const Json& answer) {
    const Rec rec = Rec::of(answer);
    const Json& user = rec.raw("user");
    // Checked before the companies are read, so a missing user is the error reported even when a
    // company is bad too.
    if (!user.is_object())
        throw DataError(QStringLiteral("sessione senza \"user\""));
    std::vector<UserCompany> companies;
    const Json& list = rec.raw("companies");
    if (!list.is_null() && !list.is_array())
        throw DataError(QStringLiteral("\"companies\" non è un elenco"));
    if (list.is_array()) {
        companies.reserve(list.size());
        // One malformed company fails the whole session; it is not skipped.
        for (const Json& company : list) companies.push_back(UserCompany::fromJson(company));
    }
    return authenticated(Me::fromJson(user), std::move(companies),
                         _optionalText(rec, "activeCompanySlug"));
}

// The pointer leads into this state's own vector, so it must not be used after this AuthState is
// gone.
const UserCompany* AuthState::activeCompany() const {
    if (companies_.empty())
        return nullptr;
    // A slug that matches no company falls through to the first: with companies "a" and "b" and
    // the slug "c", the result is "a".
    if (activeCompanySlug_) {
        for (const UserCompany& company : companies_) {
            if (company.slug == *activeCompanySlug_)
                return &company;
        }
    }
    return &companies_.front();
}

AuthState AuthState::ended() const {
    AuthState copy = *this;
    // Assigned from the status, so a loading or signed-out state stays unexpired. The flag takes
    // part in ==, so the ended state differs from the one it was copied from.
    copy.expired_ = status_ == AuthStatus::authenticated;
    return copy;
}

}  // namespace vellutara
