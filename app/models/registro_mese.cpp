/*
 * Groups a month's work entries in one pass and formats the dates and names shown with them.
 * MeseLavori::of files each entry under its day and adds it to the totals of the month, the day,
 * the client and the client's site. Its hash tables hold positions in the result vectors, which
 * keeps first-occurrence order and stays valid while the vectors grow. The day lookups afterwards
 * return references into the finished month, or to a shared empty value.
 */
#include "models/registro_mese.h"

#include <QSet>

#include <utility>

namespace vellutara {

namespace {

// Indexed from 0, so callers subtract 1 from the month number.
const QStringList& _mesi() {
    static const QStringList mesi{
        QStringLiteral("gennaio"), QStringLiteral("febbraio"), QStringLiteral("marzo"),
        QStringLiteral("aprile"),  QStringLiteral("maggio"),   QStringLiteral("giugno"),
        QStringLiteral("luglio"),  QStringLiteral("agosto"),   QStringLiteral("settembre"),
        QStringLiteral("ottobre"), QStringLiteral("novembre"), QStringLiteral("dicembre")};
    return mesi;
}

}  // namespace

// Work and travel hours stay apart here, while Giornata adds them: 8 and 1.5 make a day of 9.5. A
// missing figure counts as 0.
void Totali::add(const Rec& voce) {
    oreLavoro += voce.dbl("ore_lavoro");
    oreViaggio += voce.dbl("ore_viaggio");
    importo += voce.dbl("totale_giornata");
}

Giornata Giornata::of(const std::vector<Rec>& voci) {
    Giornata giornata;
    for (const Rec& voce : voci) {
        giornata.ore += voce.dbl("ore_lavoro") + voce.dbl("ore_viaggio");
        giornata.importo += voce.dbl("totale_giornata");
    }
    return giornata;
}

// The pointer leads into cantieri and is good until that vector changes; null means no entry named
// the site. Id 0 finds the entries without one.
const Totali* TotaliCliente::cantiere(qint64 id) const {
    for (const TotaliCantiere& sito : cantieri) {
        if (sito.cantiereId == id)
            return &sito.totali;
    }
    return nullptr;
}

qint64 cantiereDi(const Rec& voce) {
    return voce.iN("cantiere_id").value_or(0);
}

MeseLavori MeseLavori::of(std::vector<Rec> voci) {
    MeseLavori mese;
    QHash<qint64, std::size_t> clienteAt;
    // Each site by its client and its own id: a month whose client names a site per entry
    // looked each one up among all the sites before it.
    QHash<std::pair<qint64, qint64>, std::size_t> sitoAt;
    // Lists a client once per day: entries for clients 5, 7, 5 on one day give 5, 7.
    QSet<std::pair<QString, qint64>> clientiDelGiorno;
    for (const Rec& voce : voci) {
        const QString giorno = voce.s("data");
        // Copying the record shares its document, so the JSON is not duplicated. The key is the
        // whole "data" text, and giorno finds the day by exactly that text.
        mese.perGiorno[giorno].push_back(voce);
        mese.totali.add(voce);
        const qint64 clienteId = voce.i("cliente_id");
        GiornoInBreve& inBreve = mese.inBreve[giorno];
        inBreve.giornata.ore += voce.dbl("ore_lavoro") + voce.dbl("ore_viaggio");
        inBreve.giornata.importo += voce.dbl("totale_giornata");
        if (!clientiDelGiorno.contains({giorno, clienteId})) {
            clientiDelGiorno.insert({giorno, clienteId});
            inBreve.clienti << clienteId;
        }
        auto found = clienteAt.constFind(clienteId);
        if (found == clienteAt.constEnd()) {
            // The size before the push is the position the new client is about to take.
            found = clienteAt.insert(clienteId, mese.clienti.size());
            mese.clienti.push_back({.clienteId = clienteId});
        }
        // Bound after the push, which may move the vector's elements; clienti does not grow again
        // in this round.
        TotaliCliente& cliente = mese.clienti[*found];
        cliente.totali.add(voce);
        const qint64 sitoId = cantiereDi(voce);
        auto sito = sitoAt.constFind({clienteId, sitoId});
        if (sito == sitoAt.constEnd()) {
            // The position counts within this client's own cantieri, so it means nothing without
            // the client id in the key.
            sito = sitoAt.insert({clienteId, sitoId}, cliente.cantieri.size());
            cliente.cantieri.push_back({.cantiereId = sitoId});
        }
        cliente.cantieri[*sito].totali.add(voce);
    }
    // Moved last, because the loop reads its entries from voci.
    mese.voci = std::move(voci);
    return mese;
}

const std::vector<Rec>& MeseLavori::giorno(const QString& iso) const {
    static const std::vector<Rec> none;
    const auto found = perGiorno.constFind(iso);
    return found == perGiorno.constEnd() ? none : *found;
}

const GiornoInBreve& MeseLavori::giornoInBreve(const QString& iso) const {
    static const GiornoInBreve none;
    const auto found = inBreve.constFind(iso);
    return found == inBreve.constEnd() ? none : *found;
}

// Monday is day 1, so the blanks number dayOfWeek - 1. March 2025 starts on a Saturday: 5 blanks
// and 31 days make 36 cells, and 6 more blanks fill 42, six weeks. Only the year and month of the
// argument count.
std::vector<std::optional<QString>> celleCalendario(QDate month) {
    const QDate first(month.year(), month.month(), 1);
    std::vector<std::optional<QString>> cells(std::size_t(first.dayOfWeek() - 1));
    for (int day = 1; day <= first.daysInMonth(); ++day)
        cells.emplace_back(first.addDays(day - 1).toString(Qt::ISODate));
    while (cells.size() % 7 != 0) cells.emplace_back();
    return cells;
}

// Reads fixed positions, so a time after the tenth character is ignored. An impossible day such as
// 2025-02-30 passes the number checks but gives an invalid QDate, which callers test for.
QDate _parse(const QString& iso) {
    const QString head = iso.left(10);
    if (head.size() != 10 || head[4] != QLatin1Char('-') || head[7] != QLatin1Char('-'))
        return {};
    bool y = false, m = false, d = false;
    const int year = head.left(4).toInt(&y);
    const int month = head.mid(5, 2).toInt(&m);
    const int day = head.mid(8, 2).toInt(&d);
    return y && m && d ? QDate(year, month, day) : QDate();
}

QString _giornoNome(QDate day) {
    static const QStringList giorni{QStringLiteral("lunedì"),    QStringLiteral("martedì"),
                                    QStringLiteral("mercoledì"), QStringLiteral("giovedì"),
                                    QStringLiteral("venerdì"),   QStringLiteral("sabato"),
                                    QStringLiteral("domenica")};
    return day.isValid() ? giorni[day.dayOfWeek() - 1] : QString();
}

// A text that is no date is returned unchanged, so the reader still sees what was stored.
QString _dataLunga(const QString& iso) {
    const QDate day = _parse(iso);
    if (!day.isValid())
        return iso;
    return _giornoNome(day) + QLatin1Char(' ') + QString::number(day.day()) + QLatin1Char(' ') +
           _mesi()[day.month() - 1] + QLatin1Char(' ') + QString::number(day.year());
}

QString _dataBreve(const QString& iso) {
    const QDate day = _parse(iso);
    if (!day.isValid())
        return iso;
    return QString::number(day.day()) + QLatin1Char(' ') + _mesi()[day.month() - 1].left(3) +
           QLatin1Char(' ') + QString::number(day.year());
}

QString nomeOppureId(const QHash<qint64, QString>& nomi, qint64 id) {
    const auto found = nomi.constFind(id);
    return found != nomi.constEnd() ? *found : QLatin1Char('#') + QString::number(id);
}

}  // namespace vellutara
