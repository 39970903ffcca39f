#pragma once

// Percent-encoding of one URI component (a path segment, a query key or a query value), the
// one way the App writes service data into a path, a query or a route.
//
//   client.get(QStringLiteral("/api/webchat/module-ui-prefs/") + kit::percentEncoded(module));
//   router.go(QStringLiteral("/mail?openMailId=") + kit::percentEncoded(mailId));

#include <QString>
#include <QStringView>

namespace vellutara::kit {

// The text as UTF-8, every byte but the unreserved characters (A–Z a–z 0–9 - . _ ~) encoded as
// "%XX": a "/" cannot split a segment, a "+" is never read as a blank, a blank is "%20", and
// "&", "=", "?" and "#" cannot end a value.
QString percentEncoded(QStringView text);

// The valid "%XX" sequences decoded as UTF-8. A "%" that starts no valid sequence stays a
// literal "%", and "+" stays "+", as in QUrl's tolerant mode.
QString percentDecoded(QStringView text);

}  // namespace vellutara::kit
