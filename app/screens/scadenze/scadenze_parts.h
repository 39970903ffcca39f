#pragma once

// What the deadline and ledger pages draw alike: their fixed colours, the status badge of a
// deadline, plain and muted cell texts, and the amount of a currency field as Money.

#include "models/money.h"
#include "models/scadenze.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vellutara {

class ToneText;
struct VTokens;

// The deadline and ledger pages keep their meanings in fixed colours, whatever the theme, so
// "expiring" and "outflow" read the same on every palette.
namespace scadenze_colours {
inline constexpr QRgb kRosso = 0xFFEF4444;         // a document expiring within 30 days
inline constexpr QRgb kAmbra = 0xFFF59E0B;         // expiring within 90 days, a tax due soon
inline constexpr QRgb kDaVerificare = 0xFFD97706;  // a date the automation could not read
inline constexpr QRgb kEntrata = 0xFF059669;       // inflows, zero, the reconciled mark
inline constexpr QRgb kUscita = 0xFFDC2626;        // outflows
}  // namespace scadenze_colours

// The badge widget, at its natural width at the left of the cell.
QWidget* badgeScadenza(const BadgeScadenza& badge);

// One line of cell text; muted when `muted`, else in `colour` or the foreground.
QWidget* cellText(const QString& text, double size = 14, QFont::Weight weight = QFont::Normal,
                  bool muted = false, int maxLines = 1);
QWidget* colouredText(const QString& text, QRgb colour, double size = 14,
                      QFont::Weight weight = QFont::Normal);

QString euro(const Money& amount);
// The amount a currency field reported, exact; nothing while it holds no number.
std::optional<Money> moneyOf(std::optional<double> typed);

}  // namespace vellutara
