/*
 * Turns dates, elapsed times, amounts and counts into Italian text, and reads a typed number back
 * into a value. The functions keep no state between calls. Those that show a value answer a
 * missing or unusable one with a dash or a short phrase, so a screen can print the result without
 * checking it first.
 */
#include "core/formatting.h"

#include "kit/number_text.h"
#include "kit/saturating.h"
#include "models/figures.h"

#include <QDate>

#include <cmath>

namespace vellutara {

namespace {

const QString _dash = QStringLiteral("—");

}  // namespace

QString dataIt(const std::optional<QString>& iso) {
    if (!iso || iso->size() < 10)
        return _dash;
    // Only the first 10 characters count, so "2026-03-05T10:00" gives "05/03/2026" and its time is
    // dropped.
    const QStringList pieces = iso->left(10).split(QLatin1Char('-'));
    if (pieces.size() != 3)
        return *iso;
    // A day that is not on the calendar (30 February, month 13, year 0) would pass for one.
    if (!isCalendarDate(iso->left(10)))
        return QStringLiteral("data non valida");
    return pieces[2] + QLatin1Char('/') + pieces[1] + QLatin1Char('/') + pieces[0];
}

QString dateTimeIt(const QDateTime& moment) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    const auto two = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return two(date.day()) + QLatin1Char('/') + two(date.month()) + QLatin1Char('/') +
           QString::number(date.year()) + QStringLiteral(", ") + two(time.hour()) +
           QLatin1Char(':') + two(time.minute()) + QLatin1Char(':') + two(time.second());
}

QString agoIt(const QDateTime& moment, const QDateTime& now) {
    const qint64 seconds =
        kit::saturatingSub(now.toMSecsSinceEpoch(), moment.toMSecsSinceEpoch()) / 1000;
    // A moment later than `now` gives a negative figure and lands here too.
    if (seconds < 45)
        return QStringLiteral("meno di un minuto fa");
    // Minutes, hours and days are each rounded from the seconds, not from one another: 89 seconds
    // are 1 minute, 90 are 2, and 44 minutes 30 seconds round to 45 and so read as about 1 hour.
    const auto rounded = [seconds](double unit) {
        return qint64(std::round(seconds / unit));
    };
    const qint64 minutes = rounded(60);
    if (minutes < 2)
        return QStringLiteral("1 minuto fa");
    if (minutes < 45)
        return QString::number(minutes) + QStringLiteral(" minuti fa");
    const qint64 hours = rounded(3600);
    if (hours < 2)
        return QStringLiteral("circa 1 ora fa");
    if (hours < 24)
        return QStringLiteral("circa ") + QString::number(hours) + QStringLiteral(" ore fa");
    const qint64 days = rounded(86400);
    if (days < 2)
        return QStringLiteral("1 giorno fa");
    if (days < 30)
        return QString::number(days) + QStringLiteral(" giorni fa");
    const qint64 months = qint64(std::round(days / 30.0));
    if (months < 2)
        return QStringLiteral("circa 1 mese fa");
    return QString::number(months) + QStringLiteral(" mesi fa");
}

QString eur(std::optional<double> amount) {
    // NaN has to stop here, since it compares false with the limit below and would go on to be
    // printed.
    if (!amount || !std::isfinite(*amount))
        return _dash;
    // Beyond any real amount the figure would print as the end of the range, or whole.
    if (std::abs(*amount) > kMaxAmountEuro)
        return QStringLiteral("importo non valido");
    return italianDigits(decimalParts(*amount, 2, 2)) + QStringLiteral(" €");
}

QString eurOrNotStated(std::optional<double> amount) {
    // Only an absent amount gets the words; one that is present but not finite still shows as a
    // dash.
    return amount ? eur(amount) : QStringLiteral("importo non indicato");
}

QString joinPresent(const QStringList& parts, const QString& separator) {
    QStringList present;
    for (const QString& part : parts) {
        // Trimming serves the test alone: a part that is kept goes in with its own blanks.
        if (!part.trimmed().isEmpty())
            present << part;
    }
    return present.join(separator);
}

QString num2(double value) {
    if (!std::isfinite(value))
        return _dash;
    return italianDigits(decimalParts(value, 2, 2));
}

QString countPhrase(qint64 count, const QString& one, const QString& many) {
    // Only "%1": a phrase without it keeps any later marker for the caller's own arg().
    QString phrase = count == 1 ? one : many;
    return phrase.replace(QStringLiteral("%1"), QString::number(count));
}

std::optional<double> parseDecimal(const QString& text) {
    QString cleaned = text.trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    const qsizetype comma = cleaned.lastIndexOf(QLatin1Char(','));
    const qsizetype dot = cleaned.lastIndexOf(QLatin1Char('.'));
    // The mark furthest right is the decimal one and the other kind is dropped as grouping:
    // "1.234,56" and "1,234.56" both become "1234.56". A single mark is thus always decimal, so
    // "1.234" is read as a little over one, not as a thousand.
    if (comma > dot) {
        cleaned.remove(QLatin1Char('.'));
        cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (dot > comma) {
        cleaned.remove(QLatin1Char(','));
    }
    return parseDotDecimal(cleaned);
}

QString isoToday() {
    return QDate::currentDate().toString(Qt::ISODate);
}

}  // namespace vellutara
