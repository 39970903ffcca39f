#pragma once

// What the connectors page knows of the chat engines: their labels, which ones the user may
// choose, whether an engine has a signed-in account, and the texts of the sign-in countdown
// and of the usage windows.

#include "kit/async_value.h"
#include "models/rec.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vellutara::motori {

// The service's built-in assistant.
inline const QString kMirasco = QStringLiteral("mirasco");
inline const QString kClaudeCode = QStringLiteral("claude-code");
inline const QString kAntigravity = QStringLiteral("antigravity");

// The label of an engine; an identifier outside the known three is shown as it is.
QString engineLabel(const QString& engine);
// The engines offered, in display order: the preference's "engines" texts, or the three known
// ones when that list is absent, empty or not a list.
QStringList offeredEngines(const Rec& preference);
// The preference's "engine", or the built-in one when absent or empty.
QString currentEngine(const Rec& preference);

// A list that has arrived and did not fail (while it is read again the last one counts) and
// holds at least one installation with the status "linked".
bool hasLinked(const kit::AsyncValue<std::vector<Rec>>& installations);
bool hasLinked(const std::vector<Rec>& installations);
// Whether `engine` may be chosen: the built-in one always; "claude-code" with a signed-in
// Claude Code account; any other with a signed-in Antigravity account.
bool linked(const QString& engine, const kit::AsyncValue<std::vector<Rec>>& claudeCode,
            const kit::AsyncValue<std::vector<Rec>>& antigravity);

// "Binario <binario> — <provider>/<model>" of one engine route.
QString routeText(const Rec& route);
// True only for the JSON true or the number 1.
bool routeTested(const Rec& route);

// The sign-in's time left as minutes and two-digit seconds ("9:59", "0:09").
QString countdownText(qint64 remainingMs);
// An attempt is over once less than a millisecond is left.
inline bool isExpired(qint64 remainingMs) {
    return remainingMs < 1;
}
// What is left of an attempt that expires at `expiresAtMs`, never below 0.
qint64 remainingMs(qint64 expiresAtMs, qint64 nowMs);
// What is left of the sign-in attempt the service answered, by its "expiresAt" (milliseconds
// since the epoch); a moment beyond the range of qint64 counts as its nearer end.
qint64 remainingMs(const Rec& attempt, qint64 nowMs);

// A moment in local time without the seconds: "05/03/2026, 09:07".
QString momentIt(const QDateTime& moment);
// The second line of an installation: the account's address and " — " when it has one, then
// since when it is signed in, its last error, or "non ancora collegata".
QString installationLine(const Rec& installation);

// The label of a usage window ("five_hour" → "Limite di sessione (5 ore)"); others unchanged.
QString windowLabel(const QString& key);
// "Si azzera: <reset> — rilevato <observed>", "—" for a moment that is absent.
QString windowLine(const Rec& window);
// The badge of a window: "disponibile" when its status is "allowed", else the status
// ("sconosciuto" when absent or empty).
QString windowBadge(const Rec& window);

}  // namespace vellutara::motori
