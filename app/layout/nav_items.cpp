/*
 * Decides which modules a user's navigation shows and in what order, and which glyph stands beside
 * a notification type. The table below supplies label, route and icon, while a preference
 * contributes just a key, an order and a visible flag; the two are joined where the key equals the
 * route. The overload for an async value unwraps it and hands it to the one that does the join. No
 * state changes here, so a result depends on the arguments and the constant tables alone.
 */
#include "layout/nav_items.h"

#include "core/lucide_icons.h"
#include "kit/async_value.h"
#include "models/shared_records.h"

#include <algorithm>
#include <utility>

namespace vellutara {

// The route is the join key with stored preferences. Changing one here drops the entry for users
// whose preferences still name the old route, and a module added here stays out of their list
// until a preference names it.
const QList<NavItem> navItems{
    {QStringLiteral("Dashboard"), QStringLiteral("/"), lucide::kLayoutDashboard},
    {QStringLiteral("Clienti"), QStringLiteral("/clienti"), lucide::kBuilding2},
    {QStringLiteral("Fornitori"), QStringLiteral("/fornitori"), lucide::kTruck},
    {QStringLiteral("Commesse"), QStringLiteral("/cantieri"), lucide::kHardHat},
    {QStringLiteral("Registro Lavori"), QStringLiteral("/registro-lavori"), lucide::kCalendarClock},
    {QStringLiteral("Tariffario"), QStringLiteral("/tariffario"), lucide::kWallet},
    {QStringLiteral("Spese e Scontrini"), QStringLiteral("/scontrini"), lucide::kReceiptText},
    {QStringLiteral("Preventivi"), QStringLiteral("/preventivi"), lucide::kFileText},
    {QStringLiteral("Fatture di Vendita"), QStringLiteral("/fatture"), lucide::kReceipt},
    {QStringLiteral("Fatture di Acquisto"), QStringLiteral("/fatture-acquisto"),
     lucide::kShoppingCart},
    {QStringLiteral("Conto Bancario"), QStringLiteral("/conto-bancario"), lucide::kLandmark},
    {QStringLiteral("Commercialista"), QStringLiteral("/commercialista"), lucide::kCalculator},
    {QStringLiteral("Scadenze Fiscali"), QStringLiteral("/scadenze-fiscali"), lucide::kHandCoins},
    {QStringLiteral("Scadenzario Documenti"), QStringLiteral("/scadenzario"), lucide::kShieldCheck},
    {QStringLiteral("Le mie cose"), QStringLiteral("/my-stuff"), lucide::kListChecks},
    {QStringLiteral("Documenti"), QStringLiteral("/documents"), lucide::kFolderOpen},
    {QStringLiteral("Mail"), QStringLiteral("/mail"), lucide::kMail},
};

QList<NavItem> userNavItems(const std::optional<std::vector<SidebarNavPref>>& prefs) {
    if (!prefs)
        return navItems;
    // Sorts a copy, since the caller's preferences are const. Orders 2, 1, 1 come out as the
    // second, the third and then the first preference.
    std::vector<SidebarNavPref> sorted = *prefs;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const SidebarNavPref& a, const SidebarNavPref& b) { return a.order < b.order; });
    QList<NavItem> shown;
    for (const SidebarNavPref& pref : sorted) {
        if (!pref.visible)
            continue;
        // A key that matches no route is skipped, and a key that two visible preferences share
        // puts the entry in the list twice.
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
    // The names on the left are the ones notification types carry and need not equal the glyph's
    // name: "Unlock" gives kLockOpen.
    static const std::pair<QStringView, char32_t> kIcons[] = {
        {u"Lock", lucide::kLock},
        {u"ShieldAlert", lucide::kShieldAlert},
        {u"Receipt", lucide::kReceipt},
        {u"ReceiptText", lucide::kReceiptText},
        {u"Building2", lucide::kBuilding2},
        {u"CalendarClock", lucide::kCalendarClock},
        {u"Unlock", lucide::kLockOpen},
        {u"Mail", lucide::kMail},
        {u"FolderOpen", lucide::kFolderOpen},
        {u"Landmark", lucide::kLandmark},
    };
    constexpr char32_t kDefault = lucide::kReceiptText;
    if (!name)
        return kDefault;
    for (const auto& [iconName, icon] : kIcons) {
        if (iconName == *name)
            return icon;
    }
    return kDefault;
}

}  // namespace vellutara
