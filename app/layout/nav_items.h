#pragma once

// The navigation table: the App's modules with the label, route and icon of each, in their
// default order. The sidebar and the phone's modules sheet show it; the router checks it for
// modules that have no screen yet.

#include <QList>
#include <QString>

namespace vellutara {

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

}  // namespace vellutara
