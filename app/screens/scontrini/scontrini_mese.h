#pragma once

// One month of receipts as the receipts page shows it, derived without I/O: the receipts by
// client and then by site, in the order the service's list first names them, with counts and
// totals; and what a receipt row shows of a receipt (its invoice badge and its one file
// action).

#include "models/money.h"
#include "models/rec.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace vellutara {

struct GruppoCantiere {
    // 0 for receipts without a site.
    qint64 cantiereId = 0;
    std::vector<Rec> scontrini;
    Money totale;
};

struct GruppoCliente {
    // 0 for receipts without a client.
    qint64 clienteId = 0;
    std::vector<GruppoCantiere> cantieri;
    int conteggio = 0;
    Money totale;
};

// The month's receipts by client and site, walking the list once in its order. A whole-number
// key holding something else raises the DataError of Rec.
std::vector<GruppoCliente> raggruppaScontrini(const std::vector<Rec>& scontrini);

// "3 scontrini · ", "1 scontrino · ".
QString conteggioScontrini(int conteggio);

// A known name, else "#" and the id.
QString nomeScontrini(const QHash<qint64, QString>& nomi, qint64 id);

// The client and site ids of a receipt; 0 when absent.
qint64 clienteDi(const Rec& scontrino);
qint64 cantiereDiScontrino(const Rec& scontrino);

// The badge that tells where a receipt meets an invoice: "Da fattura" for one made from a
// purchase invoice, else "Fattura collegata" for one linked to an invoice; none otherwise.
std::optional<QString> badgeFattura(const Rec& scontrino);

// The one file button of a receipt row, the first that applies.
enum class AzioneScontrino { apriFattura, visualizza, collegaFile };
AzioneScontrino azioneScontrino(const Rec& scontrino);

}  // namespace vellutara
