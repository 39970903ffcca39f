#include "controls/stepped_rows.h"

#include "controls/v_button.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "kit/layout_builder.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vellutara {

using namespace kit::tree;

namespace {

// The rows of one column: those asked for so far (`target`) are made a few at a time, the
// rest of a step on the turns of the event loop that follow, so a page of many groups never
// holds the window while it makes hundreds of rows.
struct SteppedMaking {
    int total = 0;
    int made = 0;
    int target = 0;
    std::function<QWidget*(int index)> build;
    QPointer<QVBoxLayout> column;
    QPointer<QWidget> rows;
    bool queued = false;
};

void makeSome(const std::shared_ptr<SteppedMaking>& making) {
    making->queued = false;
    if (!making->column || !making->rows)
        return;
    const int end = std::min(making->target, making->made + kRowsAtOnce);
    for (; making->made < end; ++making->made)
        making->column->addWidget(making->build(making->made));
    if (making->made < making->target) {
        making->queued = true;
        QTimer::singleShot(0, making->rows.data(), [making] { makeSome(making); });
    }
}

void askFor(const std::shared_ptr<SteppedMaking>& making, int target) {
    making->target = std::min(making->total, target);
    if (!making->queued)
        makeSome(making);
}

}  // namespace

QWidget* steppedRows(int total, std::function<QWidget*(int index)> build, SteppedNoun noun,
                     int spacing) {
    QVBoxLayout* column = nullptr;
    QWidget* rows = Column{Keep(column, Column{kit::tree::spacing(spacing)})}.build();
    auto making = std::make_shared<SteppedMaking>(
        SteppedMaking{.total = total, .build = std::move(build), .column = column, .rows = rows});
    askFor(making, kRowsPerStep);
    if (making->target == total)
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
    auto label = [total, noun = std::move(noun), more, making] {
        const int rest = total - making->target;
        const int step = std::min(rest, kRowsPerStep);
        const QString adds = step == 1 ? QStringLiteral("Mostra un altro ") + noun.one
                                       : QStringLiteral("Mostra altri %1 ").arg(step) + noun.many;
        more->setLabel(adds + countPhrase(rest, QStringLiteral(" (ne resta 1)"),
                                          QStringLiteral(" (ne restano %1)")));
    };
    label();
    more->setOnPressed([total, making, more, label] {
        askFor(making, making->target + kRowsPerStep);
        if (making->target < total) {
            label();
            return;
        }
        // Every row is asked for: the button goes, once its press is over.
        more->hide();
        more->deleteLater();
    });
    return stepped;
}

}  // namespace vellutara
