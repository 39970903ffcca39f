#pragma once

// One parsed HTTP request as the stand-in service received it: the path stays percent-encoded
// exactly as sent, so routes can tell a "%2F" inside a segment from a separator.

#include "service_export.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vellutara::service {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Decodes one query component with form rules: "+" is a blank, "%2B" is a "+".
VELLUTARA_SERVICE_EXPORT QString decodeFormComponent(QByteArrayView encoded);

// Splits a raw query string ("a=1&b=x+y") into decoded name-value pairs, in order.
VELLUTARA_SERVICE_EXPORT QList<QPair<QString, QString>> parseFormQuery(QByteArrayView rawQuery);

// A decimal whole number, as ids come in path parameters and query values; nothing for any
// other text, which the routes answer as an unknown id or a bad filter.
inline std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

class VELLUTARA_SERVICE_EXPORT HttpRequest {
public:
    QByteArray method;
    QByteArray rawPath;   // percent-encoded, as on the request line
    QByteArray rawQuery;  // without the "?", still encoded
    QByteArray version;   // "HTTP/1.1" or "HTTP/1.0"
    HeaderList headers;   // in arrival order, names as sent
    QByteArray body;
    // Parameters of the matched route pattern ("/clienti/:id"), raw, set by the router.
    QList<QPair<QByteArray, QByteArray>> params;

    // First value of a header, names compared without case.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // All values of a header joined with ", ", as HTTP allows for repeated fields.
    QByteArray headerValue(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const { return header(name).has_value(); }

    QString path() const;  // decoded, for display and logs
    QList<QPair<QString, QString>> queryItems() const { return parseFormQuery(rawQuery); }
    std::optional<QString> query(const QString& name) const;
    QStringList queryValues(const QString& name) const;

    std::optional<QByteArray> cookie(QByteArrayView name) const;

    // A route parameter kept as sent ...
    QByteArray rawParam(QByteArrayView name) const;
    // ... and percent-decoded as UTF-8 ("+" stays a "+": paths have no form rules).
    QString param(QByteArrayView name) const;
    bool hasParam(QByteArrayView name) const;
};

}  // namespace vellutara::service
