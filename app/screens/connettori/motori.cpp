/*
 * Turns the service's loosely typed engine, installation and usage records into the choices and
 * Italian texts of the connectors page. The functions keep no state: the current time and the
 * loaded lists come in as arguments. Values are checked for their JSON type before they are read,
 * and those that do not fit lead to a fallback text or a plain default. The countdown takes two
 * steps, remainingMs for the time left and countdownText for its display.
 */
#include "screens/connettori/motori.h"

#include "core/formatting.h"
#include "kit/saturating.h"

#include <algorithm>

namespace vellutara::motori {

namespace {

const QString kDash = QStringLiteral(" — ");

// Anything but a JSON number gives no moment, a date written as text included. Fractions of a
// millisecond are cut off: 1500.7 becomes 1500.
std::optional<QDateTime> _millis(const Json& value) {
    if (!value.is_number())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(value.get<double>()));
}

QString _momentOr(const std::optional<QDateTime>& moment) {
    return moment ? momentIt(*moment) : QStringLiteral("—");
}

}  // namespace

QString engineLabel(const QString& engine) {
    if (engine == kMirasco)
        return QStringLiteral("Assistente Vellutara (predefinito)");
    if (engine == kClaudeCode)
        return QStringLiteral("Claude Code");
    if (engine == kAntigravity)
        return QStringLiteral("Antigravity (Google)");
    return engine;
}

QStringList offeredEngines(const Rec& preference) {
    QStringList engines;
    const Json& listed = preference.raw("engines");
    if (listed.is_array()) {
        // Entries that are not texts are skipped, the rest keep their order. ["claude-code", 5]
        // offers one engine, while [5] leaves the list empty and so brings back the three defaults
        // below.
        for (const Json& engine : listed) {
            if (engine.is_string())
                engines << QString::fromStdString(engine.get<std::string>());
        }
    }
    if (engines.isEmpty())
        engines = {kMirasco, kClaudeCode, kAntigravity};
    return engines;
}

QString currentEngine(const Rec& preference) {
    return preference.n("engine").value_or(kMirasco);
}

bool hasLinked(const std::vector<Rec>& installations) {
    return std::any_of(installations.begin(), installations.end(), [](const Rec& installation) {
        return installation.s("status") == u"linked";
    });
}

bool hasLinked(const kit::AsyncValue<std::vector<Rec>>& installations) {
    // A failed read counts as no account even if an older list is still held. The value is tested
    // before it is dereferenced, since a list still loading has none.
    return !installations.hasError() && installations.value() && hasLinked(*installations.value());
}

bool linked(const QString& engine, const kit::AsyncValue<std::vector<Rec>>& claudeCode,
            const kit::AsyncValue<std::vector<Rec>>& antigravity) {
    // Answered before either list is looked at, so the built-in engine can be chosen while they
    // load or after they failed.
    if (engine == kMirasco)
        return true;
    return hasLinked(engine == kClaudeCode ? claudeCode : antigravity);
}

QString routeText(const Rec& route) {
    return QStringLiteral("Binario ") + route.s("binario") + kDash + route.s("provider") +
           QLatin1Char('/') + route.s("model");
}

bool routeTested(const Rec& route) {
    const Json& tested = route.raw("testedEndToEnd");
    if (tested.is_boolean())
        return tested.get<bool>();
    return tested.is_number() && tested.get<double>() == 1.0;
}

// Parts of a second are dropped: 125,999 ms gives "2:05". Minutes do not roll over into hours, so
// an hour reads "60:00". With 999 ms left the text is already "0:00", although isExpired still
// says no.
QString countdownText(qint64 remainingMs) {
    const qint64 left = std::max<qint64>(0, remainingMs);
    const qint64 seconds = (left % 60'000) / 1000;
    return QString::number(left / 60'000) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
}

qint64 remainingMs(qint64 expiresAtMs, qint64 nowMs) {
    // A plain subtraction could overflow when the expiry sits at an end of qint64, which the
    // overload below can produce.
    return std::max<qint64>(0, kit::saturatingSub(expiresAtMs, nowMs));
}

qint64 remainingMs(const Rec& attempt, qint64 nowMs) {
    return remainingMs(kit::saturatingInt64(attempt.dbl("expiresAt")), nowMs);
}

QString momentIt(const QDateTime& moment) {
    // dateTimeIt ends in ":ss".
    return dateTimeIt(moment.toLocalTime()).chopped(3);
}

QString installationLine(const Rec& installation) {
    QString line;
    const std::optional<QString> email = installation.n("accountEmail");
    if (email)
        line = *email + kDash;
    const QString status = installation.s("status");
    const std::optional<QDateTime> linkedAt = _millis(installation.raw("linkedAt"));
    const std::optional<QString> lastError = installation.n("lastError");
    // Both the status and its detail are needed. A "linked" record without a numeric linkedAt, or
    // an "error" without a lastError, falls through to the last text.
    if (status == u"linked" && linkedAt)
        return line + QStringLiteral("dall'accesso del ") + momentIt(*linkedAt);
    if (status == u"error" && lastError)
        return line + *lastError;
    return line + QStringLiteral("non ancora collegata");
}

QString windowLabel(const QString& key) {
    if (key == u"five_hour")
        return QStringLiteral("Limite di sessione (5 ore)");
    if (key == u"seven_day")
        return QStringLiteral("Limite settimanale");
    if (key == u"daily")
        return QStringLiteral("Limite giornaliero");
    return key;
}

QString windowLine(const Rec& window) {
    std::optional<QDateTime> resetsAt;
    // resetsAt comes in seconds and observedAt, below, in milliseconds, so only this one is
    // multiplied: 1.5 becomes 1500.
    if (const Json& seconds = window.raw("resetsAt"); seconds.is_number())
        resetsAt = QDateTime::fromMSecsSinceEpoch(qint64(seconds.get<double>() * 1000.0));
    return QStringLiteral("Si azzera: ") + _momentOr(resetsAt) + QStringLiteral(" — rilevato ") +
           _momentOr(_millis(window.raw("observedAt")));
}

QString windowBadge(const Rec& window) {
    const QString status = window.s("status");
    if (status == u"allowed")
        return QStringLiteral("disponibile");
    return status.isEmpty() ? QStringLiteral("sconosciuto") : status;
}

}  // namespace vellutara::motori
