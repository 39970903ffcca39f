#pragma once

// Routes by method and path pattern ("/api/clienti/:id"). Patterns match the raw path, split
// on "/" only, so "%2F" inside a segment stays inside that segment's parameter.

#include "responder.h"
#include "service_export.h"

#include <vector>

namespace vellutara::service {

class VELLUTARA_SERVICE_EXPORT Router {
public:
    enum class Outcome { Found, NotFound, MethodNotAllowed };
    struct Match {
        Outcome outcome = Outcome::NotFound;
        Handler handler;
        QList<QPair<QByteArray, QByteArray>> params;  // raw, still encoded
        QByteArrayList allowedMethods;                // for a 405
    };

    // Where several patterns match, the one with a literal segment where the others have a
    // parameter wins ("/clienti/nuovo" before "/clienti/:id"), whatever the order of adding.
    void add(const QByteArray& method, const QByteArray& pattern, Handler handler);
    void get(const QByteArray& pattern, Handler handler) {
        add("GET", pattern, std::move(handler));
    }
    void post(const QByteArray& pattern, Handler handler) {
        add("POST", pattern, std::move(handler));
    }
    void put(const QByteArray& pattern, Handler handler) {
        add("PUT", pattern, std::move(handler));
    }
    void patch(const QByteArray& pattern, Handler handler) {
        add("PATCH", pattern, std::move(handler));
    }
    void del(const QByteArray& pattern, Handler handler) {
        add("DELETE", pattern, std::move(handler));
    }

    Match match(const QByteArray& method, const QByteArray& rawPath) const;
    // Runs the matching handler, or answers 404 / 405 with a JSON message.
    void dispatch(const HttpRequest& request, Responder responder) const;

private:
    struct Route {
        QByteArray method;
        QByteArrayList segments;
        Handler handler;
    };
    std::vector<Route> routes_;
};

}  // namespace vellutara::service
