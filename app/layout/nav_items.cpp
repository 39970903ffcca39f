#include "layout/nav_items.h"

namespace vellutara {

const QList<NavItem> navItems{
    {QStringLiteral("Dashboard"), QStringLiteral("/"), 57793},
    {QStringLiteral("Clienti"), QStringLiteral("/clienti"), 58000},
    {QStringLiteral("Fornitori"), QStringLiteral("/fornitori"), 57748},
    {QStringLiteral("Commesse"), QStringLiteral("/cantieri"), 57582},
    {QStringLiteral("Registro Lavori"), QStringLiteral("/registro-lavori"), 58116},
    {QStringLiteral("Tariffario"), QStringLiteral("/tariffario"), 57860},
    {QStringLiteral("Spese e Scontrini"), QStringLiteral("/scontrini"), 58796},
    {QStringLiteral("Preventivi"), QStringLiteral("/preventivi"), 57548},
    {QStringLiteral("Fatture di Vendita"), QStringLiteral("/fatture"), 58323},
    {QStringLiteral("Fatture di Acquisto"), QStringLiteral("/fatture-acquisto"), 57692},
    {QStringLiteral("Conto Bancario"), QStringLiteral("/conto-bancario"), 57914},
    {QStringLiteral("Commercialista"), QStringLiteral("/commercialista"), 57788},
    {QStringLiteral("Scadenze Fiscali"), QStringLiteral("/scadenze-fiscali"), 58808},
    {QStringLiteral("Scadenzario Documenti"), QStringLiteral("/scadenzario"), 57855},
    {QStringLiteral("Le mie cose"), QStringLiteral("/my-stuff"), 57808},
    {QStringLiteral("Documenti"), QStringLiteral("/documents"), 57927},
    {QStringLiteral("Mail"), QStringLiteral("/mail"), 57615},
};

}  // namespace vellutara
