/*
 * Answers the notifications page's fixed questions from tables and from a notification's payload:
 * how a category looks, whether a type is informational and where it leads, what text a row and
 * its detail show, and how many columns the cards get. The functions keep no state between calls.
 * Category lookups hand out references into a table built at first use, which stay valid for the
 * rest of the run.
 */
#include "screens/notifiche/notifiche_categories.h"

#include "models/rec.h"

#include <algorithm>
#include <array>

namespace vellutara {

namespace {

// "gestione" has to stay first: notificheCategory falls back to the front entry for a key it does
// not find, whatever order the cards are shown in.
const std::array<NotificheCategory, 3>& categories() {
    static const std::array<NotificheCategory, 3> known{{
        {QStringLiteral("gestione"), QStringLiteral("Sistema e gestione"),
         QStringLiteral("Blocchi liberati, promemoria, proposte anagrafiche, esiti automazioni."),
         QColor::fromRgba(0xFF2563EB)},
        {QStringLiteral("mail"), QStringLiteral("Mail"),
         QStringLiteral("Nuove email arrivate sugli account collegati."),
         QColor::fromRgba(0xFF7C3AED)},
        {QStringLiteral("errore"), QStringLiteral("Errori"),
         QStringLiteral("Risorse occupate, sblocchi forzati — richiedono attenzione."),
         QColor::fromRgba(0xFFDC2626)},
    }};
    return known;
}

}  // namespace

const QStringList& notificheCategoryKeys() {
    static const QStringList keys{QStringLiteral("errore"), QStringLiteral("gestione"),
                                  QStringLiteral("mail")};
    return keys;
}

const NotificheCategory& notificheCategory(const QString& key) {
    for (const NotificheCategory& category : categories()) {
        if (category.key == key)
            return category;
    }
    return categories().front();
}

bool isInformationalNotification(const QString& type) {
    static const QStringList informational{
        QStringLiteral("fattura_in_registrazione"),
        QStringLiteral("fattura_da_commercialista_registrata"),
        QStringLiteral("fattura_ricevuta"),
        QStringLiteral("documento_scadenza_reminder"),
        QStringLiteral("estratto_conto_importato"),
        QStringLiteral("fattura_acquisto_scadenza_reminder"),
        QStringLiteral("lock_released_can_retry"),
        QStringLiteral("override_forced"),
        QStringLiteral("lock_blocked"),
    };
    return informational.contains(type);
}

std::optional<InformationalLink> informationalLink(const AppNotification& notification) {
    const QString& type = notification.type;
    if (type == u"fattura_da_commercialista_registrata")
        return InformationalLink{QStringLiteral("Vai alle Fatture"), QStringLiteral("/fatture")};
    if (type == u"fattura_ricevuta") {
        const Json payload = notification.payload.json();
        const auto found = payload.find("fatturaId");
        // Only a numeric id opens one invoice: fatturaId 42 gives "/fatture-acquisto?openId=42",
        // while a missing, null or text id leads to the plain list.
        if (found != payload.end() && found->is_number())
            return InformationalLink{
                QStringLiteral("Apri la fattura"),
                QStringLiteral("/fatture-acquisto?openId=") + jsonText(*found)};
        return InformationalLink{QStringLiteral("Vai alle Fatture di acquisto"),
                                 QStringLiteral("/fatture-acquisto")};
    }
    if (type == u"documento_scadenza_reminder")
        return InformationalLink{QStringLiteral("Vai allo Scadenzario"),
                                 QStringLiteral("/scadenzario")};
    if (type == u"estratto_conto_importato")
        return InformationalLink{QStringLiteral("Vai al Conto Bancario"),
                                 QStringLiteral("/conto-bancario")};
    if (type == u"fattura_acquisto_scadenza_reminder")
        return InformationalLink{QStringLiteral("Vai alle Fatture di acquisto"),
                                 QStringLiteral("/fatture-acquisto")};
    return std::nullopt;
}

std::optional<QString> notificaMessage(const AppNotification& notification) {
    const Json payload = notification.payload.json();
    const auto found = payload.find("message");
    // A JSON null counts as no message, so notificaSummary goes on to the whole payload; an empty
    // string is still a message and is returned as it is.
    if (found == payload.end() || found->is_null())
        return std::nullopt;
    return jsonText(*found);
}

QString notificaSummary(const AppNotification& notification) {
    if (const std::optional<QString> message = notificaMessage(notification))
        return *message;
    return jsonText(notification.payload.json());
}

QString notificaTechnicalDetails(const AppNotification& notification) {
    const Json payload = notification.payload.json();
    QStringList lines;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (it.key() == "message")
            continue;
        lines << QString::fromStdString(it.key()) + QStringLiteral(": ") + jsonText(it.value());
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList notificheVisibleCategories(const std::optional<ModuleUi>& ui) {
    // A preference with an empty list of blocks is still a choice and gives no cards; the default
    // applies only when there is no preference or it holds no list.
    QStringList keys = ui && ui->blocks
                           ? *ui->blocks
                           : QStringList{QStringLiteral("gestione"), QStringLiteral("mail"),
                                         QStringLiteral("errore")};
    keys.removeAll(QStringLiteral("mail"));
    return keys;
}

// For example, 1200 by 600 with three cards gives 3 columns and 400 / 600 = 0.67; 900 by 600 gives
// 2 columns and 450 / 600 = 0.75, doubled to 1.5 because the third card needs a second row.
NotificheGridShape notificheGridShape(double width, double height, int cards) {
    int columns = 1;
    if (width >= 1100 && cards >= 3)
        columns = 3;
    else if (width >= 760)
        columns = std::clamp(cards, 1, 2);
    // A single column does not follow the height: its cells keep 1.5 and the page scrolls when
    // they do not fit.
    if (columns == 1)
        return {1, 1.5};
    double ratio = height > 0 ? (width / columns) / height : 1.5;
    if (cards > columns)
        ratio *= 2;
    return {columns, ratio};
}

}  // namespace vellutara
