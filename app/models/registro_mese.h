#pragma once

// One month of the work register as the page shows it, derived from the month's entries
// without I/O: the entries by day, the totals by client and site in the order they first
// occur, the month's totals, the calendar's cells, and the Italian date texts of the page.

#include "models/rec.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellutara {

struct Totali {
    double oreLavoro = 0;
    double oreViaggio = 0;
    double importo = 0;

    void add(const Rec& voce);
    bool operator==(const Totali&) const = default;
};

// The hours (work and travel) and the amount of a set of entries.
struct Giornata {
    double ore = 0;
    double importo = 0;

    static Giornata of(const std::vector<Rec>& voci);
};

struct TotaliCantiere {
    qint64 cantiereId = 0;
    Totali totali;
    bool operator==(const TotaliCantiere&) const = default;
};

struct TotaliCliente {
    qint64 clienteId = 0;
    Totali totali;
    // In the order each site first occurs; 0 for entries without a site.
    std::vector<TotaliCantiere> cantieri;

    const Totali* cantiere(qint64 id) const;
    bool operator==(const TotaliCliente&) const = default;
};

// What a day's cell shows of it: its hours and amount, and its clients in the order they
// first occur.
struct GiornoInBreve {
    Giornata giornata;
    QList<qint64> clienti;
};

struct MeseLavori {
    std::vector<Rec> voci;
    QHash<QString, std::vector<Rec>> perGiorno;
    // Summed as the month is grouped: a calendar drawn again reads no entry.
    QHash<QString, GiornoInBreve> inBreve;
    std::vector<TotaliCliente> clienti;
    Totali totali;

    static MeseLavori of(std::vector<Rec> voci);
    // The entries of an ISO day, in the service's order; empty when none.
    const std::vector<Rec>& giorno(const QString& iso) const;
    // The summary of an ISO day; empty when none.
    const GiornoInBreve& giornoInBreve(const QString& iso) const;
};

// The calendar's cells of a month: blanks before the first day up to its weekday (weeks start
// on Monday), every day as an ISO text, blanks up to a whole number of weeks.
std::vector<std::optional<QString>> celleCalendario(QDate month);

// The date of an ISO day text, from its first ten characters; invalid when unreadable.
QDate _parse(const QString& iso);
// "lunedì" ... "domenica".
QString _giornoNome(QDate day);
// "lunedì 3 marzo 2025".
QString _dataLunga(const QString& iso);
// "3 mar 2025".
QString _dataBreve(const QString& iso);

// A client's or site's name for an id: the known name, else "#" and the id.
QString nomeOppureId(const QHash<qint64, QString>& nomi, qint64 id);

// The entry's site id; 0 for an entry without a site.
qint64 cantiereDi(const Rec& voce);

}  // namespace vellutara
