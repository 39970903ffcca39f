/*
 * Splits patterns and paths on "/" and compares them segment by segment, keeping the best match
 * for the method and noting other methods whose pattern fits. dispatch() turns that result into a
 * 404, a 405 with an Allow header, or a call of the handler with a copy of the request that
 * carries the path parameters.
 */
#include "router.h"

namespace vellutara::service {

namespace {

bool isParameter(const QByteArray& segment) {
    return segment.startsWith(':');
}

// For every segment, whether the pattern has a literal there: the larger wins a tie.
std::vector<bool> specificity(const QByteArrayList& segments) {
    std::vector<bool> literal;
    literal.reserve(segments.size());
    for (const QByteArray& segment : segments) literal.push_back(!isParameter(segment));
    return literal;
}

}  // namespace

void Router::add(const QByteArray& method, const QByteArray& pattern, Handler handler) {
    Q_ASSERT_X(pattern.startsWith('/'), "Router::add", "patterns start with /");
    // Methods are stored in upper case and compared exactly in match(), so a request method has to
    // arrive in upper case.
    routes_.push_back({method.toUpper(), pattern.split('/'), std::move(handler)});
}

Router::Match Router::match(const QByteArray& method, const QByteArray& rawPath) const {
    const QByteArrayList segments = rawPath.split('/');
    Match best;
    std::vector<bool> bestSpecificity;
    for (const Route& route : routes_) {
        if (route.segments.size() != segments.size())
            continue;
        QList<QPair<QByteArray, QByteArray>> params;
        bool fits = true;
        for (qsizetype i = 0; i < segments.size() && fits; ++i) {
            const QByteArray& expected = route.segments[i];
            // An empty segment never fills a parameter: "/clienti/" does not match "/clienti/:id".
            if (isParameter(expected) && !segments[i].isEmpty()) {
                params.append({expected.sliced(1), segments[i]});
            } else {
                fits = expected == segments[i];
            }
        }
        if (!fits)
            continue;
        if (route.method != method) {
            if (!best.allowedMethods.contains(route.method))
                best.allowedMethods << route.method;
            continue;
        }
        std::vector<bool> routeSpecificity = specificity(route.segments);
        // Flags compare from the left, literal above parameter: "/clienti/nuovo" gives 1,1,1 and
        // beats "/clienti/:id" with 1,1,0, the first 1 being the empty text before the leading
        // slash. On equal flags the route added first stays.
        if (best.outcome == Outcome::Found && routeSpecificity <= bestSpecificity)
            continue;
        best.outcome = Outcome::Found;
        best.handler = route.handler;
        best.params = std::move(params);
        bestSpecificity = std::move(routeSpecificity);
    }
    if (best.outcome != Outcome::Found && !best.allowedMethods.isEmpty()) {
        best.outcome = Outcome::MethodNotAllowed;
    }
    return best;
}

void Router::dispatch(const HttpRequest& request, Responder responder) const {
    Match found = match(request.method, request.rawPath);
    switch (found.outcome) {
        case Outcome::NotFound:
            responder.error(404, QStringLiteral("Risorsa non trovata."));
            return;
        case Outcome::MethodNotAllowed:
            responder.addHeader("Allow", found.allowedMethods.join(", "));
            responder.error(405, QStringLiteral("Metodo non consentito."));
            return;
        case Outcome::Found:
            break;
    }
    HttpRequest routed = request;
    routed.params = std::move(found.params);
    found.handler(routed, std::move(responder));
}

}  // namespace vellutara::service
