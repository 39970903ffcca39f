/*
 * Writes one info line per request as method, path, outcome and milliseconds, putting "-" where
 * the method or path is empty so neither field vanishes.
 */
#include "request_log.h"

namespace vellutara::service {

Q_LOGGING_CATEGORY(lcService, "vellutara.service", QtInfoMsg)

void logRequest(const QByteArray& method, const QByteArray& rawPath, const QByteArray& outcome,
                qint64 milliseconds) {
    qCInfo(lcService, "%s %s %s %lld ms", method.isEmpty() ? "-" : method.constData(),
           rawPath.isEmpty() ? "-" : rawPath.constData(), outcome.constData(),
           static_cast<long long>(milliseconds));
}

}  // namespace vellutara::service
