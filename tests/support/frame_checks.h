#pragma once

// Checks on the frame the whole App draws around its pages: what the floating chat button lies
// over, and whether a top bar's title keeps clear of what stands beside it. Each gives the
// reason for a failure message, empty when all is well.

#include <QString>
#include <QStringList>

#include <functional>

namespace vellutara {
class AppShell;
}

namespace vellutara::test {

// The controls of the shell's page (buttons, fields, anything that takes a press) on show now,
// enabled, of which the floating chat button's circle hides at least a tenth of the part not
// clipped away, and which no scrolling left can carry up past the circle; each as its
// accessible name (or class) and place. Empty when no button shows.
QStringList controlsUnderChatButton(const AppShell* shell);
QString chatButtonFault(const AppShell* shell, const QString& where);
// The same with each scrolling area of the page under the button scrolled to its end in
// turn (`settle` lets the page lay itself out), where no scrolling is left to help: the
// last rows of a list, the closing buttons of a long form. Each area goes back after.
QString chatButtonFaultAtScrollEnds(const AppShell* shell, const QString& where,
                                    const std::function<void()>& settle);

// The title of the shell's top bar against its neighbours. Desktop: the title ends at least
// the chip row's gap before the first chip drawn, and the title is cut only while no chip is
// drawn beside it (the chips give up their room first). Phone: the title's box and the bell
// after it do not overlap.
QString topBarTitleFault(const AppShell* shell, const QString& where);

}  // namespace vellutara::test
