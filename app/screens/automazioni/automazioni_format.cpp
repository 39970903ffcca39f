/*
 * Turns automation type keys into Italian wording, and converts between the service's epoch
 * values, typed schedule text and local time. The two lookups use the same keys but answer an
 * unknown one differently: the label falls back to the key itself, the hint to nothing. Apart from
 * the constant tables, built on first use, the functions keep no state, so they can be called in
 * any order.
 */
#include "screens/automazioni/automazioni_format.h"

#include "models/shared_records.h"

#include <QDateTime>
#include <QHash>

namespace vellutara::automazioni {

// Keys match exactly, case included. Three types have a label here but no entry in the hints of
// alwaysActiveHint: fattura_scadenza_reminder, ordini_fatturazione_flow and
// documenti_scadenze_scan. A new type that runs continuously needs an entry in both tables.
QString automationTypeLabel(const QString& type) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("fattura_scadenza_reminder"),
         QStringLiteral("Promemoria fatture in scadenza")},
        {QStringLiteral("ordini_fatturazione_flow"),
         QStringLiteral("Ordini clienti → commercialista → fatture")},
        {QStringLiteral("documenti_scadenze_scan"),
         QStringLiteral("Scadenzario documenti (corsi, patentini, assicurazioni)")},
        {QStringLiteral("onedrive_clienti_sync"),
         QStringLiteral("Sincronizzazione Clienti ↔ OneDrive")},
        {QStringLiteral("registro_lavori_sync"),
         QStringLiteral("Import Registro Lavori da Excel (OneDrive)")},
        {QStringLiteral("mail_importanza"), QStringLiteral("Filtro mail non importanti (AI)")},
        {QStringLiteral("scontrini_watch"), QStringLiteral("Analisi AI scontrini (OneDrive)")},
        {QStringLiteral("onedrive_drive_scan"),
         QStringLiteral("Scansione struttura drive OneDrive")},
        {QStringLiteral("onedrive_organization_watch"),
         QStringLiteral("Ordine cartelle Clienti/Commesse (OneDrive)")},
        {QStringLiteral("registro_lavoro_mensile_pdf"),
         QStringLiteral("Registro lavoro mensile (PDF su OneDrive)")},
        {QStringLiteral("commercialista_mail_analysis"),
         QStringLiteral("Analisi AI mail commercialista")},
    };
    // The second argument is the fallback, so an unlisted type comes back unchanged instead of as
    // an empty label.
    return labels.value(type, type);
}

std::optional<QString> alwaysActiveHint(const QString& type) {
    static const QHash<QString, QString> hints{
        {QStringLiteral("onedrive_clienti_sync"),
         QStringLiteral("Sempre attiva in automatico: reagisce subito a "
                        "creazione/modifica/eliminazione di un cliente, più un controllo di "
                        "OneDrive ogni ~10 minuti — non serve pianificarla.")},
        {QStringLiteral("registro_lavori_sync"),
         QStringLiteral("Sempre attiva in automatico: controlla il file Excel su OneDrive ogni "
                        "~10 minuti e importa solo se cambiato — non serve pianificarla.")},
        {QStringLiteral("mail_importanza"),
         QStringLiteral("Sempre attiva in automatico: classifica ogni mail nuova allo stesso "
                        "giro che genera le notifiche (~3 minuti) — non serve pianificarla.")},
        {QStringLiteral("scontrini_watch"),
         QStringLiteral("Sempre attiva in automatico: controlla la cartella Scontrini di ogni "
                        "cliente/commessa ogni ~10 minuti, propone i nuovi scontrini trovati — "
                        "non serve pianificarla.")},
        {QStringLiteral("onedrive_drive_scan"),
         QStringLiteral("Sempre attiva in automatico: controlla l'intero drive ogni ~10 minuti, "
                        "aggiorna la memoria solo se nota cambiamenti — non serve "
                        "pianificarla.")},
        {QStringLiteral("onedrive_organization_watch"),
         QStringLiteral("Sempre attiva in automatico: mantiene la struttura "
                        "Clienti/Commesse/anno ogni ~10 minuti, crea le cartelle mancanti da "
                        "sola e propone (con notifica) le decisioni che richiedono conferma — "
                        "non serve pianificarla.")},
        {QStringLiteral("registro_lavoro_mensile_pdf"),
         QStringLiteral("Sempre attiva in automatico: controlla ogni ~10 minuti se è l'ultimo "
                        "giorno del mese e genera/sostituisce il PDF \"Registro Lavoro\" del "
                        "mese su OneDrive (Registro Lavori/<anno>/<mese>/) — una volta sola "
                        "per mese, non si confonde con eventuali generazioni manuali dal "
                        "pulsante in Registro Lavori — non serve pianificarla.")},
        {QStringLiteral("commercialista_mail_analysis"),
         QStringLiteral("Sempre attiva in automatico: analizza ogni mail nuova dall'indirizzo "
                        "del commercialista allo stesso giro che genera le notifiche (~3 "
                        "minuti) — non serve pianificarla.")},
    };
    // One lookup both tests for the key and reaches its text; a plain value() would give an empty
    // string for a missing type, which a caller could not tell from a hint.
    const auto found = hints.constFind(type);
    if (found == hints.constEnd())
        return std::nullopt;
    return *found;
}

// A missing value is not left blank: it becomes 0 and is drawn as the start of 1970 in local time,
// so a caller that wants no date shown has to test for that first. In the pattern MM is the month
// and mm the minutes.
QString _dt(const Json& value) {
    return epochTime(jsonWhole(value).value_or(0)).toString(QStringLiteral("dd/MM/yyyy, HH:mm:ss"));
}

// Padding to five characters lets an hour of one digit through: "2026-03-05" with "9:05" becomes
// "2026-03-05T09:05:00". Longer text is not cut, and "9:5" turns into "009:5", so both fail to
// parse.
std::optional<qint64> plannedInstant(const QString& isoDate, const QString& time) {
    const QString text = isoDate + QLatin1Char('T') + time.rightJustified(5, QLatin1Char('0')) +
                         QStringLiteral(":00");
    // The whole text has to fit the pattern and name a real moment: 30 February or 25:00 gives an
    // invalid value, as does an empty date or time.
    const QDateTime instant = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!instant.isValid())
        return std::nullopt;
    // The count is in UTC while the text was read in the machine's zone: 09:00 typed at UTC+1
    // gives the instant 08:00 UTC.
    return instant.toMSecsSinceEpoch();
}

}  // namespace vellutara::automazioni
