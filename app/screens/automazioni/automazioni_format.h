#pragma once

// The words and times of the automations page: the label of each kind of automation, the
// line that says a kind runs by itself while active, the service's epoch values as local
// times, and the planned instant typed in the schedule editor.

#include "models/rec.h"

#include <QString>

#include <optional>

namespace vellutara::automazioni {

// The label of an automation's type; a type the App does not know shows its key.
QString automationTypeLabel(const QString& type);

// For the types the service runs continuously while they are active: the hint that says so.
std::optional<QString> alwaysActiveHint(const QString& type);

// An epoch value of the service as local day/month/year, hours:minutes:seconds
// ("05/03/2026, 09:07:05"). Below 100,000,000,000 it counts as seconds, from there on as
// milliseconds; absent or not a number, as 0.
QString _dt(const Json& value);

// The instant, in milliseconds since the epoch, of an ISO date and a time typed as H:MM or
// HH:MM, read as local time; nothing when the two do not make a real date and time.
std::optional<qint64> plannedInstant(const QString& isoDate, const QString& time);

}  // namespace vellutara::automazioni
