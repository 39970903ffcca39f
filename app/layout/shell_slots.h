#pragma once

// Where the two shells take their bars and the desktop sidebar from. The top bars and the
// sidebar are separate pieces; these few functions are the one place that builds them, so
// the shells do not depend on how each piece is constructed.

#include <QString>

#include <functional>

class QWidget;

namespace vellutara {

// The desktop bar above the page, given the action that toggles the sidebar.
QWidget* makeTopBar(std::function<void()> onToggleSidebar);
// The phone bar above the page.
QWidget* makeMobileTopBar();

// The desktop sidebar and the two values the shell keeps feeding it.
struct SidebarSlot {
    QWidget* widget = nullptr;
    std::function<void(double openFraction)> setOpenFraction;
    std::function<void(const QString& location)> setLocation;
};
SidebarSlot makeSidebarPanel(const QString& location, double openFraction);

}  // namespace vellutara
