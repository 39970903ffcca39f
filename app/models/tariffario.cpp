#include "models/tariffario.h"

#include "kit/number_text.h"

#include <algorithm>

namespace vellutara {

namespace {

// The index of the list with that level and id, appended when new.
std::size_t _listaDi(std::vector<ListaTariffario>& liste, LivelloTariffario livello, qint64 id) {
    for (std::size_t at = 0; at < liste.size(); ++at) {
        if (liste[at].livello == livello && liste[at].id == id)
            return at;
    }
    liste.push_back({livello, id, {}});
    return liste.size() - 1;
}

}  // namespace

LivelloTariffario livelloVoce(const Rec& voce) {
    if (voce.iN("cantiere_id"))
        return LivelloTariffario::cantiere;
    if (voce.iN("cliente_id"))
        return LivelloTariffario::cliente;
    return LivelloTariffario::generale;
}

std::vector<ListaTariffario> listeTariffario(const std::vector<Rec>& voci) {
    std::vector<ListaTariffario> clienti;
    std::vector<ListaTariffario> cantieri;
    ListaTariffario generale;
    for (const Rec& voce : voci) {
        switch (livelloVoce(voce)) {
            case LivelloTariffario::generale:
                generale.voci.push_back(voce);
                break;
            case LivelloTariffario::cliente:
                clienti[_listaDi(clienti, LivelloTariffario::cliente, *voce.iN("cliente_id"))]
                    .voci.push_back(voce);
                break;
            case LivelloTariffario::cantiere:
                cantieri[_listaDi(cantieri, LivelloTariffario::cantiere, *voce.iN("cantiere_id"))]
                    .voci.push_back(voce);
                break;
        }
    }
    std::vector<ListaTariffario> liste{std::move(generale)};
    for (auto* part : {&clienti, &cantieri})
        std::move(part->begin(), part->end(), std::back_inserter(liste));
    return liste;
}

std::vector<GruppoVoci> perCategoria(const std::vector<Rec>& voci) {
    std::vector<GruppoVoci> gruppi;
    for (const Rec& voce : voci) {
        const QString categoria = voce.s("categoria");
        auto gruppo = std::find_if(gruppi.begin(), gruppi.end(),
                                   [&](const GruppoVoci& g) { return g.categoria == categoria; });
        if (gruppo == gruppi.end()) {
            gruppi.push_back({categoria, {}});
            gruppo = std::prev(gruppi.end());
        }
        gruppo->voci.push_back(voce);
    }
    return gruppi;
}

std::vector<Rec> filtraVoci(const std::vector<Rec>& voci, const QString& search) {
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return voci;
    std::vector<Rec> found;
    for (const Rec& voce : voci) {
        for (const char* key : {"voce", "categoria", "note"}) {
            if (voce.s(key).toLower().contains(query)) {
                found.push_back(voce);
                break;
            }
        }
    }
    return found;
}

std::vector<qint64> ordineSpostato(const std::vector<Rec>& gruppo, int at, int step) {
    std::vector<qint64> ids;
    for (const Rec& voce : gruppo) ids.push_back(voce.id());
    const int other = at + step;
    if (at >= 0 && other >= 0 && at < int(ids.size()) && other < int(ids.size()))
        std::swap(ids[std::size_t(at)], ids[std::size_t(other)]);
    return ids;
}

QString prezzoRiga(double prezzo) {
    QString text = doubleText(prezzo);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

QString prezzoCampo(std::optional<double> prezzo) {
    return prezzo ? doubleText(*prezzo) : QString();
}

std::optional<QString> notaRiga(const Rec& voce) {
    std::optional<QString> nota = voce.n("note");
    if (nota && *nota == u"/")
        return std::nullopt;
    return nota;
}

}  // namespace vellutara
