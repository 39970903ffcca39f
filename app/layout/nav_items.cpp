#include "layout/nav_items.h"

#include "kit/async_value.h"
#include "models/shared_records.h"

#include <algorithm>
#include <utility>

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

QList<NavItem> userNavItems(const std::optional<std::vector<SidebarNavPref>>& prefs) {
    if (!prefs)
        return navItems;
    std::vector<SidebarNavPref> sorted = *prefs;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const SidebarNavPref& a, const SidebarNavPref& b) { return a.order < b.order; });
    QList<NavItem> shown;
    for (const SidebarNavPref& pref : sorted) {
        if (!pref.visible)
            continue;
        const auto item = std::find_if(navItems.begin(), navItems.end(), [&](const NavItem& entry) {
            return entry.route == pref.key;
        });
        if (item != navItems.end())
            shown.append(*item);
    }
    return shown;
}

QList<NavItem> userNavItems(const kit::AsyncValue<std::vector<SidebarNavPref>>& prefs) {
    return userNavItems(prefs.value());
}

char32_t notificationIcon(const std::optional<QString>& name) {
    static const std::pair<QStringView, char32_t> kIcons[] = {
        {u"Lock", 57611},        {u"ShieldAlert", 57854}, {u"Receipt", 58323},
        {u"ReceiptText", 58796}, {u"Building2", 58000},   {u"CalendarClock", 58116},
        {u"Unlock", 57612},      {u"Mail", 57615},        {u"FolderOpen", 57927},
        {u"Landmark", 57914},
    };
    constexpr char32_t kDefault = 58796;
    if (!name)
        return kDefault;
    for (const auto& [iconName, icon] : kIcons) {
        if (iconName == *name)
            return icon;
    }
    return kDefault;
}

}  // namespace vellutara
