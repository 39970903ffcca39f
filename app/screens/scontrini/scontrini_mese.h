#pragma once

// What the receipts page shows of a month, derived without I/O (the month's groups are made
// where it is read, raggruppaScontrini of scontrini_api.h): the count and name lines, and what a
// receipt row shows of a receipt (its invoice badge and its one file action).

#include "models/rec.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace vellutara {

// "3 scontrini · ", "1 scontrino · ".
QString conteggioScontrini(int conteggio);

// A known name, else "#" and the id.
QString nomeScontrini(const QHash<qint64, QString>& nomi, qint64 id);

// The badge that tells where a receipt meets an invoice: "Da fattura" for one made from a
// purchase invoice, else "Fattura collegata" for one linked to an invoice; none otherwise.
std::optional<QString> badgeFattura(const Rec& scontrino);

// The one file button of a receipt row, the first that applies.
enum class AzioneScontrino { apriFattura, visualizza, collegaFile };
AzioneScontrino azioneScontrino(const Rec& scontrino);

}  // namespace vellutara
