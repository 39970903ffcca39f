/*
 * Turns counts, ids and receipt records into the short texts and choices a receipts list shows;
 * each function works from its arguments alone.
 */
#include "screens/scontrini/scontrini_mese.h"

#include "core/formatting.h"
#include "core/scontrini_api.h"

namespace vellutara {

QString conteggioScontrini(int conteggio) {
    return countPhrase(conteggio, QStringLiteral("%1 scontrino · "),
                       QStringLiteral("%1 scontrini · "));
}

QString nomeScontrini(const QHash<qint64, QString>& nomi, qint64 id) {
    const auto found = nomi.constFind(id);
    return found != nomi.cend() ? *found : QStringLiteral("#") + QString::number(id);
}

std::optional<QString> badgeFattura(const Rec& scontrino) {
    if (scontrino::daFattura(scontrino))
        return QStringLiteral("Da fattura");
    if (scontrino.iN("fatturaId"))
        return QStringLiteral("Fattura collegata");
    return std::nullopt;
}

AzioneScontrino azioneScontrino(const Rec& scontrino) {
    // Both tests count: a receipt made from an invoice but without a fatturaId has nothing to
    // open, so it goes on to the file test like an ordinary one.
    if (scontrino::daFattura(scontrino) && scontrino.iN("fatturaId"))
        return AzioneScontrino::apriFattura;
    return scontrino::haFile(scontrino) ? AzioneScontrino::visualizza
                                        : AzioneScontrino::collegaFile;
}

}  // namespace vellutara
