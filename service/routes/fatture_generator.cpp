/*
 * Turns a seed into a repeatable run of sales invoice rows and swaps them into the store's
 * "fatture" area. The generator builds rows without touching the store, drawing from one random
 * sequence, so the order and number of draws decide what a seed yields. The fill step then keeps
 * the stored purchase rows, appends the generated ones behind them and reports the change to the
 * store.
 */
#include "routes/fatture_generator.h"

#include "store.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

namespace vellutara::service {

namespace {

const QStringList kClienti{
    QStringLiteral("Condominio Le Betulle"),
    QStringLiteral("Rossi Marco"),
    QStringLiteral("Immobiliare Adda S.r.l."),
    QStringLiteral("Parrocchia San Martino"),
    QStringLiteral("Residenza I Platani S.r.l."),
    QStringLiteral("Edil Brianza Costruzioni S.r.l. - Divisione Ristrutturazioni Residenziali"),
    QStringLiteral("Condominio Villa Serena"),
    QStringLiteral("Bianchi & Figli S.n.c."),
    QStringLiteral("Comune di Treviglio"),
    QStringLiteral("Ferrari Giulia"),
    QStringLiteral("Albergo Lago d'Iseo S.a.s."),
    QStringLiteral("Scuola dell'Infanzia Santa Chiara"),
};

const QStringList kMonthNames{
    QStringLiteral("gennaio"), QStringLiteral("febbraio"), QStringLiteral("marzo"),
    QStringLiteral("aprile"),  QStringLiteral("maggio"),   QStringLiteral("giugno"),
    QStringLiteral("luglio"),  QStringLiteral("agosto"),   QStringLiteral("settembre"),
    QStringLiteral("ottobre"), QStringLiteral("novembre"), QStringLiteral("dicembre")};

// Repeated entries act as weights for a uniform pick: "DONE" takes four of the seven slots, the
// other states one each.
const char* const kSdi[] = {"DONE", "DONE", "DONE", "DONE", "SENT", "NEW", "ERROR"};

std::string iso(const QDate& date) {
    return date.toString(Qt::ISODate).toStdString();
}

}  // namespace

Json generateFatture(int count, quint32 seed) {
    QRandomGenerator random(seed);
    Json rows = Json::array();
    const QDate first(2020, 1, 1);
    // The span is 2,540 days. With a count of 10, row 1 falls 254 days in, on 2020-09-11, and row
    // 9 at day 2,286, so the end date itself is never reached.
    const int days = int(first.daysTo(QDate(2026, 12, 15)));
    QHash<int, int> progressivi;
    for (int i = 0; i < count; ++i) {
        // Spread evenly over the years, so each year holds a few thousand at most.
        const QDate emissione = first.addDays(qint64(i) * days / std::max(count, 1));
        const int anno = emissione.year();
        // A missing year starts at 0, so numbering begins at 1 each year. Dates never go backwards
        // as i grows, which keeps the numbers in date order.
        const int numero = ++progressivi[anno];
        const bool nota = random.bounded(30) == 0;
        // Whole cents from 5,000 to 2,504,999, that is 50.00 to 25,049.99; the division by 100
        // waits until the row is written.
        const qint64 cents = 5'000 + qint64(random.bounded(2'500'000));
        const bool senzaPeriodo = random.bounded(20) == 0;
        // The work period is the month before issue: an invoice of January 2021 gets 2020-12-01.
        const QDate inizio = QDate(emissione.year(), emissione.month(), 1).addMonths(-1);
        const QDate scadenza = emissione.addDays(random.bounded(2) == 0 ? 30 : 60);
        // The last draw happens only when the first two tests pass. Reordering these conditions
        // would shift the random sequence and change the later rows for the same seed.
        const bool incassata = !nota && scadenza < QDate(2026, 11, 1) && random.bounded(10) != 0;
        const qint64 at = QDateTime(emissione, QTime(9, 0)).toMSecsSinceEpoch();
        Json row{
            {"id", 10'001 + i},
            {"numero", QStringLiteral("%1/%2").arg(numero).arg(anno).toStdString()},
            {"anno", anno},
            {"tipo", "vendita"},
            {"importo", double(nota ? -cents : cents) / 100.0},
            {"stato", incassata ? "incassata" : "emessa"},
            {"cliente_nome", kClienti[int(random.bounded(kClienti.size()))].toStdString()},
            {"cliente_id", 1 + random.bounded(8)},
            {"fornitore_nome", nullptr},
            {"data_emissione", iso(emissione)},
            {"data_scadenza", iso(scadenza)},
            {"periodo_lavori", senzaPeriodo
                                   ? Json()
                                   : Json((kMonthNames[inizio.month() - 1] + QLatin1Char(' ') +
                                           QString::number(inizio.year()))
                                              .toStdString())},
            {"periodo_inizio", senzaPeriodo ? Json() : Json(iso(inizio))},
            {"sdi_state", kSdi[random.bounded(int(std::size(kSdi)))]},
            {"sdi_state_at", at},
            {"updated_at", at},
            {"righe_json", "[]"},
        };
        rows.push_back(std::move(row));
    }
    return rows;
}

void fillFatture(Store& store, int count, quint32 seed) {
    Json& fatture = store.area(QStringLiteral("fatture"))["fatture"];
    Json kept = Json::array();
    if (fatture.is_array()) {
        for (const Json& row : fatture) {
            // Rows that are not objects, or whose "tipo" is missing or different, are dropped here
            // along with the old sales invoices.
            if (row.is_object() && row.value("tipo", Json()) == Json("acquisto"))
                kept.push_back(row);
        }
    }
    for (Json& row : generateFatture(count, seed)) kept.push_back(std::move(row));
    fatture = std::move(kept);
    store.changed();
}

}  // namespace vellutara::service
