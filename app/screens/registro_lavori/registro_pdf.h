#pragma once

// The two documents of the work register drawn on the user's machine:
// - the monthly register of the company: a landscape table with one row per entry of the month
//   and an empty row for each day without one, closed by the month's totals;
// - a client's hour sheet: a portrait page with one row per day summing the day's hours and
//   kilometres and naming its sites and places, the totals and the two signature boxes.
// The amounts are printed as the service computed them; nothing is recomputed here.
//
//   const QByteArray registro = co_await generaRegistroMensilePdf(
//       entries, company, clientNames, siteNames, QDate(2025, 3, 1));
//
// Each generator draws on the UI thread (the fonts' engines belong to it) and has the file
// written on the background pool. The draw* functions are the drawing alone, on a document
// given, so that what is drawn can be read back from its recorded operations.

#include "core/api_client.h"
#include "core/pdf_helpers.h"
#include "models/rec.h"
#include "models/session.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

class JsPdf;

// Names by id: the clients' "nome_ragione_sociale", the sites' "nome".
using NomiPerId = QHash<qint64, QString>;

// One row of the monthly register.
struct RigaRegistro {
    // An ISO date.
    QString data;
    QString cliente;
    QString commessa;
    double oreLavoro = 0;
    double tariffaLavoro = 0;
    double compensoLavoro = 0;
    double oreViaggio = 0;
    double tariffaViaggio = 0;
    double compensoViaggio = 0;
    double km = 0;
    double rimborsoKm = 0;
    double totaleGiornata = 0;
};

// The register's rows in table order: each day of the month's entries sorted by client name
// (lower case, ties in the service's order), an empty row for a day without entries. An entry
// whose "data" does not name a day of the month is left out.
std::vector<RigaRegistro> buildRigheRegistroMensile(const std::vector<Rec>& entries,
                                                    const NomiPerId& clienti,
                                                    const NomiPerId& cantieri, const QDate& month);

// "LUN - 03" for a Monday the 3rd. Throws DataError when the date is not three whole numbers
// separated by hyphens.
QString _fmtData(const QString& isoDate);

// The height of the register's rows and their font: the rows share the room left on the page,
// within 3.2 to 5.8 mm, and the font follows the height within 5.5 to 8 pt.
struct RegistroRowLayout {
    double height = 0;
    double fontSize = 0;
};
RegistroRowLayout registroRowLayout(double available, std::size_t rows);

// Draws the register of `month` on a landscape document of one page. Rows that do not fit
// even at the smallest height continue on further pages under the header row again, the
// totals with at least the last row. Throws DataError as _fmtData does.
void drawRegistroMensile(JsPdf& pdf, const std::vector<RigaRegistro>& rows,
                         const UserCompany& company, const std::optional<ImageAsset>& logo,
                         const QDate& month);

// The monthly register's PDF file (the company's logo from its data URL, when it has one).
QCoro::Task<QByteArray> generaRegistroMensilePdf(std::vector<Rec> entries, UserCompany company,
                                                 NomiPerId clienti, NomiPerId cantieri,
                                                 QDate month);

// What the hour sheet says of one day.
struct DayAgg {
    double oreLavoro = 0;
    double oreViaggio = 0;
    double km = 0;
    // The day's site names in the order first met, each once.
    QStringList cantieri;
    // The day's places ("tipo_luogo") in entry order, repetitions kept, "altro" left out.
    QStringList luoghi;
};

// The days of the entries, by day of the month as "data" gives it (days beyond the month
// included; an unreadable day or day 0 left out).
std::map<int, DayAgg> aggregaModuloOre(const std::vector<Rec>& entries, const NomiPerId& cantieri);

// The day's text under "TRATTA / LUOGO / COMMESSA", before it is cut to its column: the sites
// (the head office dropped when the day also has another), " — ", the places.
QString trattaLuogo(const DayAgg& day);

// Draws the hour sheet on a portrait document: the days 1 to `daysInMonth` and their totals.
void drawModuloOre(JsPdf& pdf, const std::map<int, DayAgg>& days, const UserCompany& company,
                   const std::optional<ImageAsset>& logo,
                   const std::optional<ImageAsset>& signature, const Cliente& client,
                   const QString& monthLabel, int daysInMonth);

// The hour sheet's PDF file of `entries` (a client's entries of the month, or a site's), with
// the operator's signature looked up through `api` with the session's lookup, or on the
// Microsoft 365 account's OneDrive when one is given.
QCoro::Task<QByteArray> generaModuloOrePdf(ApiClient* api, std::shared_ptr<SignatureLookup> lookup,
                                           std::vector<Rec> entries, UserCompany company,
                                           Cliente client, NomiPerId cantieri, QString monthLabel,
                                           int daysInMonth,
                                           std::optional<qint64> microsoftAccountId);

}  // namespace vellutara
