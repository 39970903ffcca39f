#pragma once

// How the App writes numbers, amounts, dates and times: the Italian way, in one place.
// Every screen calls these instead of formatting by itself.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellutara {

// An ISO date (or date-time) as day/month/year; "—" for nothing or a text under 10 characters;
// a text whose first 10 characters are not three hyphen-separated pieces comes back unchanged,
// and "data non valida" for three that are not a day of the calendar.
QString dataIt(const std::optional<QString>& iso);
// dd/MM/yyyy, HH:mm:ss of a local moment.
QString dateTimeIt(const QDateTime& moment);
// How long ago `moment` was, in Italian words ("3 minuti fa"); `now` is for tests.
QString agoIt(const QDateTime& moment, const QDateTime& now = QDateTime::currentDateTime());
// A euro amount: "1.234,05 €"; "—" for nothing; "importo non valido" beyond any real one.
QString eur(std::optional<double> amount);
// An amount a record may have been filed without: the euro amount, or "importo non indicato"
// in words where a bare "—" between a line's dashes would read as a glitch.
QString eurOrNotStated(std::optional<double> amount);
// The parts of a line that are there, joined by `separator`: an empty one leaves no gap
// between two separators, nor one at either end.
QString joinPresent(const QStringList& parts, const QString& separator = QStringLiteral(" — "));
// Two decimals with thousands dots: "1.234,50".
QString num2(double value);
// A number typed with either decimal mark ("1,5", "1.5", "1.234,56", "1,234.56").
std::optional<double> parseDecimal(const QString& text);
// Today's local date as an ISO date.
QString isoToday();
// A count in words that agree with it: `one` for exactly one, `many` for every other number,
// nought included, as Italian says it; "%1" in either stands for the number (other markers are
// left for the caller), and the rest of the phrase (adjective, participle, article) is written
// to agree.
//
//   countPhrase(n, QStringLiteral("%1 cliente totale."), QStringLiteral("%1 clienti totali."))
QString countPhrase(qint64 count, const QString& one, const QString& many);

}  // namespace vellutara
