/*
 * Opens, looks up and ends sessions held in a map keyed by their token. start puts a new token in
 * both the map and the cookie, find leads from the request's cookie back to the entry and renews
 * its expiry, and end erases the entry. No timer sweeps the map: an expired entry stays, and is
 * counted, until find meets its token or it is removed otherwise.
 */
#include "sessions.h"

#include <QRandomGenerator>

#include <array>

namespace vellutara::service {

namespace {

QByteArray newToken() {
    std::array<quint32, 8> words{};  // 256 bits
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()),
                      static_cast<qsizetype>(words.size() * sizeof(quint32)))
        .toHex();
}

QByteArray cookieAttributes() {
    return "; Path=/; HttpOnly; SameSite=Lax";
}

}  // namespace

Session& Sessions::start(Responder& responder, Json data) {
    QByteArray token = newToken();
    while (sessions_.contains(token)) token = newToken();
    Session& session = sessions_[token];
    session.token = token;
    session.data = std::move(data);
    session.expiry = QDeadlineTimer(lifetime_);
    responder.addHeader("Set-Cookie", QByteArray(kCookieName) + '=' + token + cookieAttributes());
    return session;
}

Session* Sessions::find(const HttpRequest& request) {
    const std::optional<QByteArray> token = request.cookie(kCookieName);
    if (!token)
        return nullptr;
    const auto found = sessions_.find(*token);
    if (found == sessions_.end())
        return nullptr;
    if (found->second.expiry.hasExpired()) {
        sessions_.erase(found);
        return nullptr;
    }
    found->second.expiry = QDeadlineTimer(lifetime_);
    return &found->second;
}

void Sessions::end(const HttpRequest& request, Responder& responder) {
    if (const std::optional<QByteArray> token = request.cookie(kCookieName)) {
        sessions_.erase(*token);
    }
    // Sent even when no session was found, so a stale cookie goes too. Name and path must match
    // those used in start, or the browser would keep the old cookie.
    responder.addHeader("Set-Cookie", QByteArray(kCookieName) +
                                          "=; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT" +
                                          cookieAttributes());
}

}  // namespace vellutara::service
