#pragma once

// Items of a long list built into a layout a step at a time, for a page whose items stand in
// groups or cards and so cannot go in a lazy list: the first step now, each further one at a
// press of a button the caller places under them, whose label its caller words (the noun's
// gender and what it counts are the page's).
//
//   VButton* more = moreInSteps(
//       int(cards->size()), 4, 4, [layout, cards](int index) { layout->addWidget(card(index)); },
//       [](int adds, int rest) { return QStringLiteral("Mostra altri %1 …").arg(adds); });

#include <QString>

#include <functional>

namespace vellutara {

class VButton;

// Hands `add` the indexes 0 … min(total, first) - 1 now (a page built again may show as many
// as it showed before). When items are left, gives a button (the caller's to place) whose
// every press hands `add` the next `step(built)` of them (at least one; `built` is how many
// are built), labelled by `label(adds, rest)` (how many the next press adds, how many are not
// built yet), and which goes once the last is built; null when every item was built at once.
VButton* moreInSteps(int total, int first, std::function<int(int built)> step,
                     std::function<void(int index)> add,
                     std::function<QString(int adds, int rest)> label);

// As above, `step` items at every press.
inline VButton* moreInSteps(int total, int first, int step, std::function<void(int index)> add,
                            std::function<QString(int adds, int rest)> label) {
    return moreInSteps(
        total, first, [step](int) { return step; }, std::move(add), std::move(label));
}

}  // namespace vellutara
