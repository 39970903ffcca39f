#include "controls/stepped_rows.h"

#include "controls/v_button.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "kit/layout_builder.h"

#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vellutara {

using namespace kit::tree;

QWidget* steppedRows(int total, std::function<QWidget*(int index)> build, SteppedNoun noun,
                     int spacing) {
    QVBoxLayout* column = nullptr;
    // The label stays on a phone too: a chevron alone would not say what the press adds.
    auto* more = new VButton({.keepLabel = true,
                              .onPressed = {},
                              .label = QString(),
                              .icon = lucide::kChevronDown,
                              .variant = VVariant::ghost,
                              .size = VSize::sm});
    QWidget* rows =
        Column{kit::tree::spacing(spacing), Keep(column, Column{kit::tree::spacing(spacing)}),
               Align(Qt::AlignLeft, more)}
            .build();
    auto shown = std::make_shared<int>(0);
    auto next = [total, build = std::move(build), noun = std::move(noun), column, more, shown] {
        const int end = std::min(total, *shown + kRowsPerStep);
        for (; *shown < end; ++*shown) column->addWidget(build(*shown));
        const int rest = total - *shown;
        more->setVisible(rest > 0);
        if (rest <= 0)
            return;
        const int step = std::min(rest, kRowsPerStep);
        const QString adds = step == 1 ? QStringLiteral("Mostra un altro ") + noun.one
                                       : QStringLiteral("Mostra altri %1 ").arg(step) + noun.many;
        more->setLabel(adds + countPhrase(rest, QStringLiteral(" (ne resta 1)"),
                                          QStringLiteral(" (ne restano %1)")));
    };
    next();
    more->setOnPressed(next);
    return rows;
}

}  // namespace vellutara
