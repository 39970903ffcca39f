/*
 * Derives what is shown of document deadlines, tax deadlines and a month's bank account: labels,
 * badges, the summary of what is still to pay, and balances. Functions that depend on the current
 * day take it as an argument and read no clock, so the same input gives the same result. Deadline
 * texts pass through dataIso and giorni, and a date that cannot be read becomes a neutral badge,
 * not an error. MeseConto::fromJson decodes the bank answer, and saldoMostrato then works on its
 * result.
 */
#include "models/scadenze.h"

#include "models/app_error.h"
#include "models/fatture_reading.h"
#include "models/figures.h"

#include <cmath>

namespace vellutara {

namespace {

// Scans the table in order, which is enough for a handful of rows. The caller picks the answer for
// an unknown key: the category, type and origin labels return the key itself, the source label an
// empty text.
QString labelOf(const Etichette& table, const QString& key, const QString& fallback) {
    for (const auto& [known, label] : table) {
        if (known == key)
            return label;
    }
    return fallback;
}

const Etichette& fonti() {
    static const Etichette table{
        {QStringLiteral("documento"), QStringLiteral("Dichiarata nel documento")},
        {QStringLiteral("normativa"), QStringLiteral("Dedotta dalla normativa — da verificare")},
        {QStringLiteral("stimata"), QStringLiteral("Stimata — da verificare")},
        {QStringLiteral("manuale"), QStringLiteral("Confermata a mano")},
    };
    return table;
}

const Etichette& origini() {
    static const Etichette table{
        {QStringLiteral("manuale"), QStringLiteral("Manuale")},
        {QStringLiteral("fattura_vendita"), QStringLiteral("Fattura di vendita")},
        {QStringLiteral("fattura_acquisto"), QStringLiteral("Fattura di acquisto")},
        {QStringLiteral("scontrino"), QStringLiteral("Scontrino")},
        {QStringLiteral("estratto_conto"), QStringLiteral("Estratto conto")},
        {QStringLiteral("scadenza_fiscale"), QStringLiteral("Scadenza fiscale")},
    };
    return table;
}

// Adds no wording for the past, so callers negate an overdue count before passing it.
QString giorniText(qint64 days) {
    return QString::number(days) + QStringLiteral(" gg");
}

}  // namespace

const Etichette& categorieDocumenti() {
    static const Etichette table{
        {QStringLiteral("corso"), QStringLiteral("Corso")},
        {QStringLiteral("patentino"), QStringLiteral("Patentino / abilitazione")},
        {QStringLiteral("visita_medica"), QStringLiteral("Visita medica")},
        {QStringLiteral("assicurazione"), QStringLiteral("Assicurazione")},
        {QStringLiteral("certificazione"), QStringLiteral("Certificazione")},
        {QStringLiteral("documento_identita"), QStringLiteral("Documento")},
        {QStringLiteral("altro"), QStringLiteral("Altro")},
    };
    return table;
}

QString categoriaLabel(const QString& key) {
    return labelOf(categorieDocumenti(), key, key);
}

QString fonteLabel(const QString& fonte) {
    return labelOf(fonti(), fonte, QString());
}

// Names the two sources that need no check; any other value, an empty or unknown one included,
// asks for verification.
bool daVerificare(const QString& fonte) {
    return fonte != u"documento" && fonte != u"manuale";
}

const Etichette& tipiScadenzeFiscali() {
    static const Etichette table{
        {QStringLiteral("inps"), QStringLiteral("INPS")},
        {QStringLiteral("imposta_sostitutiva"), QStringLiteral("Imposta sostitutiva")},
        {QStringLiteral("irpef"), QStringLiteral("IRPEF")},
        {QStringLiteral("iva"), QStringLiteral("IVA")},
        {QStringLiteral("camera_commercio"), QStringLiteral("Diritto camerale")},
        {QStringLiteral("altro"), QStringLiteral("Altro")},
    };
    return table;
}

QString tipoLabel(const QString& key) {
    return labelOf(tipiScadenzeFiscali(), key, key);
}

QString origineLabel(const QString& origine) {
    return labelOf(origini(), origine, origine);
}

// Ignores what follows the tenth character, so a timestamp gives its day. Short texts and
// impossible days such as 2025-02-30 give nothing.
std::optional<QDate> dataIso(const QString& iso) {
    if (iso.size() < 10)
        return std::nullopt;
    const QDate date = QDate::fromString(iso.left(10), Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QString isoDate(QDate date) {
    return date.toString(Qt::ISODate);
}

// Negative for a past date, 0 for today: seen from 2025-03-01, 2025-03-03 gives 2 and 2025-02-27
// gives -2.
std::optional<qint64> giorni(const QString& iso, QDate today) {
    const std::optional<QDate> date = dataIso(iso);
    if (!date)
        return std::nullopt;
    // Day numbers, not instants: a change of daylight-saving time between the two adds or
    // takes no day.
    return today.daysTo(*date);
}

// The state comes first: a renewed or archived document gets its neutral badge whatever its date.
// The tests on days then run in ascending order, each relying on the earlier returns, so
// reordering them would change the bands: past, today, 1 to 30, 31 to 90, and beyond.
BadgeScadenza badgeDocumento(const Rec& documento, QDate today) {
    const QString stato = documento.s("stato");
    if (stato == u"rinnovato")
        return {QStringLiteral("Rinnovato"), BadgeTono::neutro};
    if (stato == u"archiviato")
        return {QStringLiteral("Archiviato"), BadgeTono::neutro};
    const std::optional<qint64> days = giorni(documento.s("data_scadenza"), today);
    if (!days)
        return {QStringLiteral("Data da verificare"), BadgeTono::neutro};
    if (*days < 0)
        return {QStringLiteral("Scaduto da ") + giorniText(-*days), BadgeTono::distruttivo};
    if (*days == 0)
        return {QStringLiteral("Scade oggi"), BadgeTono::rosso};
    if (*days <= 30)
        return {QStringLiteral("Scade tra ") + giorniText(*days), BadgeTono::rosso};
    if (*days <= 90)
        return {QStringLiteral("Scade tra ") + giorniText(*days), BadgeTono::ambra};
    // A month counts as 30 days, rounded to the nearest: 100 days give 3 and 105 give 4. At least
    // 91 days remain here, so the count is never below 3.
    const long months = std::lround(double(*days) / 30.0);
    return {QStringLiteral("Valido (") + QString::number(months) + QStringLiteral(" mesi)"),
            BadgeTono::neutro};
}

// A paid deadline shows its payment date and ignores the due date. The unpaid bands differ from a
// document's: today and the next 30 days are both amber, and later dates stay in days with a
// neutral tone.
BadgeScadenza badgeFiscale(const Rec& scadenza, QDate today) {
    if (scadenza.s("stato") == u"pagata") {
        const QString il = scadenza.s("pagata_il");
        QString shown = QStringLiteral("—");
        // With no payment date the dash stays; a readable one is shown as 03/03/2025, and any
        // other text as it came.
        if (!il.isEmpty()) {
            const std::optional<QDate> date = dataIso(il);
            shown = date ? date->toString(QStringLiteral("dd/MM/yyyy")) : il;
        }
        return {QStringLiteral("Pagata il ") + shown, BadgeTono::primario};
    }
    const std::optional<qint64> days = giorni(scadenza.s("data_scadenza"), today);
    if (!days)
        return {QStringLiteral("Data da verificare"), BadgeTono::neutro};
    if (*days < 0)
        return {QStringLiteral("Scaduta da ") + giorniText(-*days), BadgeTono::distruttivo};
    if (*days == 0)
        return {QStringLiteral("Scade oggi"), BadgeTono::ambra};
    if (*days <= 30)
        return {QStringLiteral("Tra ") + giorniText(*days), BadgeTono::ambra};
    return {QStringLiteral("Tra ") + giorniText(*days), BadgeTono::neutro};
}

namespace {

// A template so that both record types follow one rule; it asks of them only s(key). Without
// anchePassati the state must be exactly "attivo", which hides a Rec that has no state. The
// category "tutte" switches the category test off.
template <class Record>
bool documentPasses(const Record& documento, const QString& categoria, bool anchePassati) {
    return (anchePassati || documento.s("stato") == u"attivo") &&
           (categoria == u"tutte" || documento.s("categoria") == categoria);
}

}  // namespace

bool documentoVisibile(const Rec& documento, const QString& categoria, bool anchePassati) {
    return documentPasses(documento, categoria, anchePassati);
}

bool documentoVisibile(const DocumentoScadenza& documento, const QString& categoria,
                       bool anchePassati) {
    return documentPasses(documento, categoria, anchePassati);
}

Money importoScadenza(const Rec& scadenza) {
    return detail::lenientMoney(scadenza.json(), "importo");
}

// Counts and sums the deadlines in state "da_pagare". Dates are not compared with today, so an
// overdue deadline can be the one in prossima.
RiepilogoFiscale riepilogoFiscale(const std::vector<Rec>& scadenze) {
    RiepilogoFiscale riepilogo;
    std::optional<QDate> prima;
    for (const Rec& scadenza : scadenze) {
        if (scadenza.s("stato") != u"da_pagare")
            continue;
        riepilogo.daPagare += importoScadenza(scadenza);
        ++riepilogo.aperte;
        const QString iso = scadenza.s("data_scadenza");
        // An unreadable date cannot become the next deadline, though its amount and count are
        // already added above. The strict comparison keeps the first of two equal dates.
        if (const std::optional<QDate> date = dataIso(iso); date && (!prima || *date < *prima)) {
            prima = date;
            riepilogo.prossima = iso.left(10);
        }
    }
    return riepilogo;
}

QString inizioMese(QDate month) {
    return isoDate(QDate(month.year(), month.month(), 1));
}

// The month's own length gives the last day, so any day of February 2024 leads to 2024-02-29.
QString fineMese(QDate month) {
    return isoDate(QDate(month.year(), month.month(), month.daysInMonth()));
}

bool meseCorrente(QDate month, QDate today) {
    return today.year() == month.year() && today.month() == month.month();
}

// The figures go through expectFigureValues before lenientMoney reads them, so the order of the
// two steps matters. Without a list of movements, movimenti stays empty.
MeseConto MeseConto::fromJson(const Json& answer) {
    const Json& object = detail::recordObject(answer, "contoBancario");
    expectFigureValues(
        [&object](const char* key) -> const Json& {
            // Static because the lambda returns a reference; a local null would be gone by the
            // time the caller read it.
            static const Json none;
            const auto found = object.find(key);
            return found == object.end() ? none : *found;
        },
        {.optionalAmounts = {"saldoApertura", "saldoFinale", "totaleEntrate", "totaleUscite"}});
    MeseConto mese;
    mese.saldoApertura = detail::lenientMoney(object, "saldoApertura");
    mese.saldoFinale = detail::lenientMoney(object, "saldoFinale");
    mese.totaleEntrate = detail::lenientMoney(object, "totaleEntrate");
    mese.totaleUscite = detail::lenientMoney(object, "totaleUscite");
    if (const Json* movimenti = detail::optionalList(object, "movimenti", "contoBancario"))
        mese.movimenti = expectFiguresOfEach(Movimento::list(*movimenti),
                                             {.amounts = {"importo"},
                                              .dates = {"data"},
                                              .optionalAmounts = {"saldoProgressivo"},
                                              .optionalDates = {"riconciliato_at"}});
    return mese;
}

Money importoMovimento(const Rec& movimento) {
    return detail::lenientMoney(movimento.json(), "importo");
}

// lenientMoney takes an object and a key, so the value is wrapped in an object with that one key.
Money importoMovimento(const Movimento& movimento) {
    // The one value, read by the rule a Rec's is read by.
    return detail::lenientMoney(Json{{"importo", movimento.raw("importo")}}, "importo");
}

Money saldoProgressivo(const Rec& movimento) {
    return detail::lenientMoney(movimento.json(), "saldoProgressivo");
}

// Any month but the current one shows the closing balance as received. For the current month the
// balance is rebuilt from the opening one with the movements dated up to and including today:
// opening at 1000, with -200 on the 3rd and 500 on the 20th, it shows 800 on the 10th. Amounts are
// simply added, so outgoing ones must carry a minus sign.
Money saldoMostrato(const MeseConto& mese, QDate month, QDate today) {
    if (!meseCorrente(month, today))
        return mese.saldoFinale;
    const QString oggi = isoDate(today);
    Money saldo = mese.saldoApertura;
    for (const Movimento& movimento : mese.movimenti) {
        // ISO dates order as texts; a date later in the month has not happened yet.
        if (movimento.s("data").left(10) <= oggi)
            saldo += importoMovimento(movimento);
    }
    return saldo;
}

// The direction alone decides the sign, and a sign typed by the user is dropped: for an outgoing
// movement both 50 and -50 give -50. This is the signed form that saldoMostrato adds up.
Money importoFirmato(bool entrata, Money typed) {
    return entrata ? typed.abs() : -typed.abs();
}

}  // namespace vellutara
