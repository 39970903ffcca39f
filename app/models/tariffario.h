#pragma once

// The firm's price list as the service keeps it: one flat list of items, each on one of three
// levels (the general list, a client's list, a building site's list) decided by its keys
// alone. These functions sort the flat list into the lists the page shows, group a list by
// category, search it and write a price the way the page writes it. None of them resolves
// which level overrides which: that is the service's.

#include "models/rec.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellutara {

// Where a new item goes: neither id for the general list, the client for a client's list,
// the site (and the site's client, when known) for a site's list.
struct TariffarioScope {
    std::optional<qint64> clienteId;
    std::optional<qint64> cantiereId;

    bool operator==(const TariffarioScope&) const = default;
};

inline constexpr TariffarioScope kScopeGenerale{};

enum class LivelloTariffario { generale, cliente, cantiere };

// A site's id puts an item on the site's list whatever its client says; a client's id
// without a site puts it on the client's list; anything else is general.
LivelloTariffario livelloVoce(const Rec& voce);

// One list as stored: its level, the id of its client or site (0 for the general list) and its
// items in the order the service sent them.
struct ListaTariffario {
    LivelloTariffario livello = LivelloTariffario::generale;
    qint64 id = 0;
    std::vector<Rec> voci;
};

// The general list first (always, also when empty), then one list per client in the order of
// each client's first item, then one per site likewise.
std::vector<ListaTariffario> listeTariffario(const std::vector<Rec>& voci);

// The items of one category, in list order.
struct GruppoVoci {
    QString categoria;
    std::vector<Rec> voci;
};

// By "categoria" (absent is the empty text); groups in the order of their first item.
std::vector<GruppoVoci> perCategoria(const std::vector<Rec>& voci);

// The items whose "voce", "categoria" or "note" contains the search text, trimmed and in any
// case; a search of blanks keeps every item.
std::vector<Rec> filtraVoci(const std::vector<Rec>& voci, const QString& search);

// The ids of the group with the items at `at` and `at + step` swapped; the group as it is when
// either position falls outside it.
std::vector<qint64> ordineSpostato(const std::vector<Rec>& gruppo, int at, int step);

// A price on the page: whole values without decimals (30), others by their shortest digits
// with a point (27.5).
QString prezzoRiga(double prezzo);
// A price in the item form: shortest digits with a point and at least one decimal (30.0,
// 27.5); empty without a price.
QString prezzoCampo(std::optional<double> prezzo);

// The note as the page's rows show it: none when absent, empty or a lone "/".
std::optional<QString> notaRiga(const Rec& voce);

}  // namespace vellutara
