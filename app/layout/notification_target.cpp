/*
 * Turns a notification into an in-app path by testing its type and payload, specific cases first.
 * A type with its own page is sent there only when the payload holds the numeric id that page
 * needs; otherwise control falls through to the category test and, for mail, to the mail page.
 */
#include "layout/notification_target.h"

#include "kit/url_encoding.h"

namespace vellutara {

namespace detail {

std::optional<QString> textAt(const Json& payload, const char* key) {
    if (!payload.is_object() || !payload.contains(key) || !payload[key].is_string())
        return std::nullopt;
    return QString::fromStdString(payload[key].get<std::string>());
}

bool hasValue(const Json& payload, const char* key) {
    return payload.is_object() && payload.contains(key) && !payload[key].is_null();
}

bool isNumber(const Json& payload, const char* key) {
    return payload.is_object() && payload.contains(key) && payload[key].is_number();
}

}  // namespace detail

namespace {

using detail::hasValue;
using detail::isNumber;

// Does not check the member itself, so callers must have passed isNumber first.
QString numberText(const Json& payload, const char* key) {
    return jsonText(payload[key]);
}

}  // namespace

QString _target(const AppNotification& notification) {
    const Json payload = notification.payload.json();
    const QString id = QString::number(notification.id);
    const QString& type = notification.type;
    if (type == QLatin1String("fattura_ricevuta") && isNumber(payload, "fatturaId"))
        return QStringLiteral("/fatture-acquisto?openId=") + numberText(payload, "fatturaId") +
               QStringLiteral("&notif=") + id;
    // The draft wins when a failed sending carries both ids: bozzaId 7 with fatturaId 9 gives
    // /fatture?bozza=7.
    if ((type == QLatin1String("fattura_bozza_pronta") ||
         type == QLatin1String("fattura_errore_invio")) &&
        isNumber(payload, "bozzaId"))
        return QStringLiteral("/fatture?bozza=") + numberText(payload, "bozzaId");
    if (type == QLatin1String("fattura_errore_invio") && isNumber(payload, "fatturaId"))
        return QStringLiteral("/fatture?openId=") + numberText(payload, "fatturaId");
    if (notification.category != QLatin1String("mail"))
        return QStringLiteral("/notifications?openId=") + id;
    if (!hasValue(payload, "mailId") || !hasValue(payload, "connectorId"))
        return QStringLiteral("/mail");
    // The ids may be text, since hasValue accepts non-null values of other types too; encoding
    // keeps an "&" inside one from splitting the query.
    return QStringLiteral("/mail?openMailId=") + kit::percentEncoded(jsonText(payload["mailId"])) +
           QStringLiteral("&accountId=") + kit::percentEncoded(jsonText(payload["connectorId"]));
}

}  // namespace vellutara
