#include "shell_slots.h"

#include "core/glass.h"

namespace vellutara {

namespace {

// Stand-ins of the bars and the sidebar with their sizes and surfaces, until the pieces
// themselves are wired in here.
QWidget* _barSlot(double radius, int height) {
    auto* bar = new VGlass(radius);
    bar->setFixedHeight(height);
    return bar;
}

}  // namespace

QWidget* makeTopBar(std::function<void()>) {
    return _barSlot(24, 64);
}

QWidget* makeMobileTopBar() {
    return _barSlot(22, 54);
}

SidebarSlot makeSidebarPanel(const QString&, double) {
    return {new VGlass(26), [](double) {}, [](const QString&) {}};
}

}  // namespace vellutara
