#pragma once

// The navigation table: the App's modules with the label, route and icon of each, in their
// default order. The sidebar and the phone's modules sheet show it in the order and with the
// visibility of the user's sidebar preferences; the router checks it for modules that have no
// screen yet. Beside it, the icons of the notification types.
//
//   prefs_ = kit::ProviderScope::of(this).watch(sidebarNavPrefsProvider, [this] { rebuild(); });
//   for (const NavItem& item : userNavItems(prefs_.read())) addEntry(item);

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace vellutara {

namespace kit {
template <class T>
class AsyncValue;
}
struct SidebarNavPref;

// One module of the navigation. The route also names the entry in the sidebar preferences.
struct NavItem {
    QString label;
    QString route;
    char32_t icon = 0;  // a Lucide glyph

    bool operator==(const NavItem&) const = default;
};

// The chat section of the sidebar follows this entry.
inline constexpr QStringView kNavChatAnchor = u"Dashboard";
// The custom modules of the sidebar follow this entry.
inline constexpr QStringView kNavCustomModulesAnchor = u"Fatture di Acquisto";

// The 17 modules in default order.
extern const QList<NavItem> navItems;

// The user's navigation list: the entries the visible preferences name, ordered by `order`
// (ties in the service's order). Without preferences (still loading, or failed) `navItems` as
// it stands; an empty list of preferences shows nothing.
QList<NavItem> userNavItems(const std::optional<std::vector<SidebarNavPref>>& prefs);
// The same from the value of sidebarNavPrefsProvider; data kept on show while it reloads count.
QList<NavItem> userNavItems(const kit::AsyncValue<std::vector<SidebarNavPref>>& prefs);

// The icon of a notification type's icon name, names compared with case; lucide::kReceiptText for
// any other name or none.
char32_t notificationIcon(const std::optional<QString>& name);

}  // namespace vellutara
