/*
 * Builds the list of quotes in memory from the loop index and then moves it into the store's
 * "preventivi" area, where it takes the place of the list kept there. Other members of that area
 * are left alone.
 */
#include "routes/preventivi_generator.h"

#include "store.h"

#include <QDate>

#include <string>

namespace vellutara::service {

void fillPreventivi(Store& store, int count) {
    const char* statuses[] = {"bozza", "inviato", "accettato", "rifiutato"};
    // A day of this month, so the pages that open on this month list every quote.
    const QDate today = QDate::currentDate();
    Json list = Json::array();
    for (int index = 0; index < count; ++index) {
        // The remainder keeps the day inside the month for a large count: in a 30-day month index
        // 29 gives day 30 and index 30 starts again at day 1.
        const QDate day(today.year(), today.month(), 1 + index % today.daysInMonth());
        list.push_back(
            Json{{"id", 1'000'000 + index},
                 {"numero", "2026/" + std::to_string(100'000 + index)},
                 {"anno", 2026},
                 {"cliente_id", 1},
                 {"cliente_nome", "Condominio Le Betulle"},
                 {"titolo", "Lavori di manutenzione straordinaria, lotto " + std::to_string(index)},
                 {"status", statuses[index % 4]},
                 {"data", day.toString(Qt::ISODate).toStdString()},
                 {"righe_json", R"([{"descrizione": "Ponteggio", "quantita": 10, )"
                                R"("prezzoUnitario": 12.5, "unita": "mq"}])"},
                 {"importo", 1000.0 + index * 13.5}});
    }
    // A count of zero or less skips the loop, so the stored list becomes an empty array.
    store.area(QStringLiteral("preventivi"))["preventivi"] = std::move(list);
}

}  // namespace vellutara::service
