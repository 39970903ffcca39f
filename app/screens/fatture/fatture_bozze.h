#pragma once

// The rules of the sales page's drafts view and of the correction of an issued invoice: what a
// draft's cells say and what the correction dialog offers. The view itself and its actions are
// part of FattureScreen (fatture_bozze.cpp).

#include "models/fatture.h"
#include "models/rec.h"

#include <QColor>
#include <QString>

#include <optional>

namespace vellutara {

// "Nota di credito" for a credit note, else "Automatica da ordine" or "Manuale".
QString etichettaOrigine(const FatturaBozza& bozza);

// The state badge of a draft.
struct StatoBozzaLook {
    QString text;
    QColor colour;
    bool solid = false;
};
// "Errore" in red for a failed send, "Inviata" in green for a draft already sent, else
// "Da inviare" in slate.
StatoBozzaLook statoBozza(const FatturaBozza& bozza);

// "01/03/2025 – 31/03/2025", the start alone without an end, "—" without a start.
QString periodoBozza(const FatturaBozza& bozza);

// "Bozze", or "Bozze (N)" with drafts in the queue.
QString etichettaBozze(int count);

// What the correction dialog says and offers for the service's advice.
struct ConsiglioCorrezione {
    QString azione;  // "nessuna" when the advice has none
    QString testo;
    // The confirm button's label; empty when only "Annulla" is offered.
    QString conferma;
    // The mode sent when confirmed.
    QString modo;
};
ConsiglioCorrezione consiglioCorrezione(const Rec& advice);

// The toast once the drafts are prepared, for how many there are.
QString esitoCorrezione(int drafts);

}  // namespace vellutara
