/*
 * Finds out for whom a request speaks by following its session to a user in the "auth" demo data
 * and from there to a company slug. callerOf() and hasSession() answer 401 themselves, so a route
 * must stop when they give nothing or false, while companyOfRequest() stays silent and gives an
 * empty text. The account lookups then use the caller's user id as the key into the connector
 * data.
 */
#include "account_scope.h"

namespace vellutara::service {

namespace {

// The pointer goes into the "auth" data itself, so it holds only while that list is left
// unchanged.
const Json* callerUser(const Json& auth, qint64 id) {
    const auto users = auth.find("users");
    if (users == auth.end() || !users->is_array())
        return nullptr;
    for (const Json& user : *users) {
        if (user.value("id", qint64(0)) == id)
            return &user;
    }
    return nullptr;
}

std::string firstCompanySlug(const Json& auth, const Json& user) {
    const Json memberships = user.value("companies", Json::array());
    if (memberships.empty())
        return {};
    // Memberships carry ids, so the slug is looked up in the company list; a first membership that
    // names no listed company gives an empty text, and later ones are not tried.
    const qint64 first = memberships.front().value("id", qint64(0));
    for (const Json& company : auth.value("companies", Json::array())) {
        if (company.value("id", qint64(0)) == first)
            return company.value("slug", std::string());
    }
    return {};
}

std::string companyOf(const Json& auth, const Session& session, const Json& user) {
    const Json chosen = session.data.value("active_company", Json());
    // A company chosen in the session wins as soon as it is a text; it is not checked against the
    // user's memberships here.
    return chosen.is_string() ? chosen.get<std::string>() : firstCompanySlug(auth, user);
}

}  // namespace

std::optional<Caller> callerOf(ServiceContext& context, const HttpRequest& request,
                               Responder& responder) {
    const Session* session = context.sessions.find(request);
    const Json& auth = context.store.area(QStringLiteral("auth"));
    const qint64 userId = session ? session->data.value("user_id", qint64(0)) : 0;
    const Json* user = session ? callerUser(auth, userId) : nullptr;
    if (!user) {
        responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
        return std::nullopt;
    }
    // A user is looked up only when there is a session, so past the check above both pointers are
    // set.
    return Caller{userId, std::to_string(userId), companyOf(auth, *session, *user)};
}

std::string companyOfRequest(ServiceContext& context, const HttpRequest& request) {
    const Session* session = context.sessions.find(request);
    if (!session)
        return {};
    const Json& auth = context.store.area(QStringLiteral("auth"));
    const Json* user = callerUser(auth, session->data.value("user_id", qint64(0)));
    return user ? companyOf(auth, *session, *user) : std::string();
}

bool hasSession(ServiceContext& context, const HttpRequest& request, Responder& responder) {
    if (context.sessions.find(request))
        return true;
    responder.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
    return false;
}

Json memberOr(const Json& byKey, const std::string& key, Json fallback) {
    if (!byKey.is_object())
        return fallback;
    const auto found = byKey.find(key);
    return found == byKey.end() ? fallback : *found;
}

Json accountsOf(ServiceContext& context, const char* provider, const Caller& caller) {
    return memberOr(context.store.area(QStringLiteral("connectors"))[provider].value(
                        "accounts", Json::object()),
                    caller.userKey, Json::array());
}

std::optional<std::string> ownAccount(ServiceContext& context, const char* provider,
                                      const Caller& caller, const HttpRequest& request,
                                      Responder& responder) {
    bool ok = false;
    const qint64 id = request.param("account").toLongLong(&ok);
    for (const Json& account : accountsOf(context, provider, caller)) {
        // A parameter that is no number leaves ok false and ends in the same 404 as someone else's
        // account. The key is built from the parsed number, so "007" comes back as "7".
        if (ok && account.value("id", qint64(0)) == id)
            return std::to_string(id);
    }
    responder.error(404, QStringLiteral("Account non trovato."));
    return std::nullopt;
}

}  // namespace vellutara::service
