#pragma once

// The request log: one line per request through the "vellutara.service" category. It names the
// method and the path only: bodies, cookies, Authorization headers and query values can carry
// codes and tokens, so they never reach it.

#include <QByteArray>
#include <QLoggingCategory>

namespace vellutara::service {

Q_DECLARE_LOGGING_CATEGORY(lcService)

void logRequest(const QByteArray& method, const QByteArray& rawPath, const QByteArray& outcome,
                qint64 milliseconds);

}  // namespace vellutara::service
