/*
 * Splits the flat price list by level and by category, filters it by text and prepares values for
 * display. livelloVoce decides which list an item belongs to and listeTariffario builds on its
 * answer, while the other functions work on whatever items they are handed. Nothing is kept
 * between calls: results are new values, with the items copied in the order they came.
 */
#include "models/tariffario.h"

#include "kit/number_text.h"

#include <QHash>

#include <algorithm>

namespace vellutara {

LivelloTariffario livelloVoce(const Rec& voce) {
    if (voce.iN("cantiere_id"))
        return LivelloTariffario::cantiere;
    if (voce.iN("cliente_id"))
        return LivelloTariffario::cliente;
    return LivelloTariffario::generale;
}

// A list, or a category below, is found by its key in a hash: a walk through those found so
// far, for a hundred thousand items each on a list or in a category of its own, is quadratic.
std::vector<ListaTariffario> listeTariffario(const std::vector<Rec>& voci) {
    std::vector<ListaTariffario> clienti;
    std::vector<ListaTariffario> cantieri;
    QHash<qint64, std::size_t> clienteAt;
    QHash<qint64, std::size_t> cantiereAt;
    ListaTariffario generale;
    // The hash holds positions rather than pointers, because a growing vector moves its lists. For
    // the same reason the returned reference holds only until the next list is added, so the
    // callers push through it at once.
    const auto listaDi = [](std::vector<ListaTariffario>& liste, QHash<qint64, std::size_t>& at,
                            LivelloTariffario livello, qint64 id) -> ListaTariffario& {
        auto found = at.constFind(id);
        if (found == at.constEnd()) {
            found = at.insert(id, liste.size());
            liste.push_back({livello, id, {}});
        }
        return liste[*found];
    };
    for (const Rec& voce : voci) {
        switch (livelloVoce(voce)) {
            case LivelloTariffario::generale:
                generale.voci.push_back(voce);
                break;
            case LivelloTariffario::cliente:
                // livelloVoce answers cliente only after finding this key, so there is a value to
                // read; the site's key below follows the same rule.
                listaDi(clienti, clienteAt, LivelloTariffario::cliente, *voce.iN("cliente_id"))
                    .voci.push_back(voce);
                break;
            case LivelloTariffario::cantiere:
                listaDi(cantieri, cantiereAt, LivelloTariffario::cantiere, *voce.iN("cantiere_id"))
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
    QHash<QString, std::size_t> gruppoAt;
    for (const Rec& voce : voci) {
        QString categoria = voce.s("categoria");
        auto found = gruppoAt.constFind(categoria);
        if (found == gruppoAt.constEnd()) {
            // The insert comes before the push_back: size() is still the new group's position, and
            // the text has not yet been moved out of categoria.
            found = gruppoAt.insert(categoria, gruppi.size());
            gruppi.push_back({std::move(categoria), {}});
        }
        gruppi[*found].voci.push_back(voce);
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
                // Without the break an item matching in two fields would be listed twice.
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
    // Ids 4, 7, 9 with at 0 and step 1 give 7, 4, 9; with at 2 the other position is 3, outside
    // the group, and the order stays.
    if (at >= 0 && other >= 0 && at < int(ids.size()) && other < int(ids.size()))
        std::swap(ids[std::size_t(at)], ids[std::size_t(other)]);
    return ids;
}

QString prezzoRiga(double prezzo) {
    QString text = doubleText(prezzo);
    // "30.0" becomes "30", while "10.05" keeps its decimals because the ending must be exactly
    // ".0".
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
