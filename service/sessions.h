#pragma once

// Cookie sessions of the stand-in service: "vn_session" holds a random token, the session a
// little JSON (the signed-in user, later the active company). They live in memory only.

#include "responder.h"
#include "service_export.h"

#include <QDeadlineTimer>

#include <chrono>
#include <map>

namespace vellutara::service {

struct Session {
    QByteArray token;
    Json data = Json::object();
    QDeadlineTimer expiry;
};

class VELLUTARA_SERVICE_EXPORT Sessions {
public:
    static constexpr char kCookieName[] = "vn_session";

    // How long a session lasts after its last use.
    void setLifetime(std::chrono::milliseconds lifetime) { lifetime_ = lifetime; }

    // Opens a session and sets its cookie on the coming answer of `responder`. The reference
    // stays valid until the session ends.
    Session& start(Responder& responder, Json data = Json::object());
    // The live session whose cookie the request carries, or nothing; each use extends it.
    Session* find(const HttpRequest& request);
    // Ends the request's session, if any, and expires the cookie on the coming answer.
    void end(const HttpRequest& request, Responder& responder);
    void clear() { sessions_.clear(); }
    int count() const { return static_cast<int>(sessions_.size()); }

private:
    std::map<QByteArray, Session> sessions_;
    std::chrono::milliseconds lifetime_ = std::chrono::hours(12);
};

}  // namespace vellutara::service
