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
    QWidget* rows = Column{Keep(column, Column{kit::tree::spacing(spacing)})}.build();
    const int first = std::min(total, kRowsPerStep);
    for (int index = 0; index < first; ++index) column->addWidget(build(index));
    if (first == total)
        return rows;

    // The label stays on a phone too: a chevron alone would not say what the press adds.
    auto* more = new VButton({.keepLabel = true,
                              .onPressed = {},
                              .label = QString(),
                              .icon = lucide::kChevronDown,
                              .variant = VVariant::ghost,
                              .size = VSize::sm});
    QWidget* stepped =
        Column{kit::tree::spacing(spacing), rows, Align(Qt::AlignLeft, more)}.build();
    auto shown = std::make_shared<int>(first);
    auto label = [total, noun = std::move(noun), more, shown] {
        const int rest = total - *shown;
        const int step = std::min(rest, kRowsPerStep);
        const QString adds = step == 1 ? QStringLiteral("Mostra un altro ") + noun.one
                                       : QStringLiteral("Mostra altri %1 ").arg(step) + noun.many;
        more->setLabel(adds + countPhrase(rest, QStringLiteral(" (ne resta 1)"),
                                          QStringLiteral(" (ne restano %1)")));
    };
    label();
    more->setOnPressed([total, build = std::move(build), column, more, shown, label] {
        const int end = std::min(total, *shown + kRowsPerStep);
        for (; *shown < end; ++*shown) column->addWidget(build(*shown));
        if (*shown < total) {
            label();
            return;
        }
        // Every row is there: the button goes, once its press is over.
        more->hide();
        more->deleteLater();
    });
    return stepped;
}

}  // namespace vellutara
