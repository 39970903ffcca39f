#include "screens/scontrini/scontrini_mese.h"

#include "core/formatting.h"
#include "core/scontrini_api.h"

#include <algorithm>

namespace vellutara {

qint64 clienteDi(const Rec& scontrino) {
    return scontrino.iN("clienteId").value_or(0);
}

qint64 cantiereDiScontrino(const Rec& scontrino) {
    return scontrino.iN("cantiereId").value_or(0);
}

std::vector<GruppoCliente> raggruppaScontrini(const std::vector<Rec>& scontrini) {
    std::vector<GruppoCliente> gruppi;
    QHash<qint64, size_t> clienti;
    for (const Rec& scontrino : scontrini) {
        // Read once here, so a whole-number key of another kind fails the month as a whole
        // instead of a row half built.
        scontrino.id();
        scontrino.iN("fatturaId");
        scontrino.iN("connectorId");
        const qint64 clienteId = clienteDi(scontrino);
        auto found = clienti.constFind(clienteId);
        if (found == clienti.cend()) {
            found = clienti.insert(clienteId, gruppi.size());
            gruppi.push_back({.clienteId = clienteId});
        }
        GruppoCliente& cliente = gruppi[*found];
        const qint64 cantiereId = cantiereDiScontrino(scontrino);
        auto cantiere = std::find_if(
            cliente.cantieri.begin(), cliente.cantieri.end(),
            [cantiereId](const GruppoCantiere& g) { return g.cantiereId == cantiereId; });
        if (cantiere == cliente.cantieri.end()) {
            cliente.cantieri.push_back({.cantiereId = cantiereId});
            cantiere = cliente.cantieri.end() - 1;
        }
        const Money importo = Money::fromDouble(scontrino.dbl("importo"));
        cantiere->scontrini.push_back(scontrino);
        cantiere->totale += importo;
        cliente.totale += importo;
        ++cliente.conteggio;
    }
    return gruppi;
}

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
    if (scontrino::daFattura(scontrino) && scontrino.iN("fatturaId"))
        return AzioneScontrino::apriFattura;
    return scontrino::haFile(scontrino) ? AzioneScontrino::visualizza
                                        : AzioneScontrino::collegaFile;
}

}  // namespace vellutara
