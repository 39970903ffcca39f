#include "controls/more_in_steps.h"

#include "controls/v_button.h"
#include "core/lucide_icons.h"

#include <algorithm>
#include <memory>

namespace vellutara {

VButton* moreInSteps(int total, int first, std::function<int(int built)> step,
                     std::function<void(int index)> add,
                     std::function<QString(int adds, int rest)> label) {
    const int now = std::clamp(first, 0, total);
    for (int index = 0; index < now; ++index) add(index);
    if (now == total)
        return nullptr;

    // The label stays on a phone too: a chevron alone would not say what the press adds.
    auto* more = new VButton({.keepLabel = true,
                              .onPressed = {},
                              .label = QString(),
                              .icon = lucide::kChevronDown,
                              .variant = VVariant::ghost,
                              .size = VSize::sm});
    auto built = std::make_shared<int>(now);
    const auto adds = [total, built, step = std::move(step)] {
        return std::clamp(step(*built), 1, total - *built);
    };
    const auto relabel = [total, more, built, adds, label = std::move(label)] {
        more->setLabel(label(adds(), total - *built));
    };
    relabel();
    more->setOnPressed([total, add = std::move(add), more, built, adds, relabel] {
        const int end = *built + adds();
        for (; *built < end; ++*built) add(*built);
        if (*built < total) {
            relabel();
            return;
        }
        // Every item is built: the button goes, once its press is over.
        more->hide();
        more->deleteLater();
    });
    return more;
}

}  // namespace vellutara
