#pragma once

// Opening in the system's browser an address the service gave (a sign-in page, a consent
// page). Shared by the sections of the connectors page.

#include <QString>

namespace vellutara {

// Asks the system to open `address` in the external browser, never inside the App, and tells
// whether it did.
//
// Opened only: an address that parses as a URL with a host and the scheme "https", or
// "http" to a loopback host ("localhost", 127.0.0.0/8, ::1) for a local service. Anything
// else (text that does not parse, "file:", "javascript:", another scheme, http to any other
// host) is not handed to the system at all, since the system would give it to whatever local
// program claims it.
//
// False: the address was refused here, the system said it could not open it, or there is no
// system service for opening addresses. The caller reports false to the user (with
// kOpenUrlFailure in its sentence) and does not go on as if the browser were open.
//
//   if (!openUrl(pending.s("url")))
//       toast(this, QStringLiteral("Impossibile avviare l'accesso: ") + kOpenUrlFailure +
//                       QLatin1Char('.'), {.error = true});
bool openUrl(const QString& address);

// The reason a caller gives when openUrl answered false.
inline const QString kOpenUrlFailure =
    QStringLiteral("il browser non ha aperto l'indirizzo (serve un link https valido)");

}  // namespace vellutara
