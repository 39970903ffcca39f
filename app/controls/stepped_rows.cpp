#include "controls/stepped_rows.h"

#include "controls/more_in_steps.h"
#include "controls/v_button.h"
#include "core/formatting.h"
#include "kit/layout_builder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <memory>

namespace vellutara {

using namespace kit::tree;

namespace {

// The rows of one column: those asked for so far (`target`), of which `made` are made.
struct SteppedMaking {
    int total = 0;
    int made = 0;
    int target = 0;
    std::function<QWidget*(int index)> build;
    QPointer<QVBoxLayout> column;
    bool waiting = false;
};

// Makes the rows every column asks for, at most kRowsAtOnce in one turn of the event loop
// whatever the number of columns, the rest on the turns that follow: a page of a thousand
// groups never holds the window while it makes their first steps. Columns are served in the
// order they asked, and a column asked for while a row is made (a group inside a group) before
// the rest, so a page fills from the top.
class SteppedRowMaker {
public:
    static SteppedRowMaker& instance() {
        static SteppedRowMaker maker;
        return maker;
    }

    void ask(const std::shared_ptr<SteppedMaking>& making) {
        if (!making->waiting) {
            making->waiting = true;
            if (making_)
                waiting_.push_front(making);
            else
                waiting_.push_back(making);
        }
        make();
    }

private:
    void make() {
        if (making_)
            return;
        making_ = true;
        while (!waiting_.empty() && madeThisTurn_ < kRowsAtOnce) {
            const std::shared_ptr<SteppedMaking> making = waiting_.front();
            if (!making->column || making->made >= making->target) {
                making->waiting = false;
                // A column asked for while the row was made stands before this one.
                waiting_.erase(std::find(waiting_.begin(), waiting_.end(), making));
                continue;
            }
            QWidget* row = making->build(making->made);
            ++making->made;
            ++madeThisTurn_;
            if (making->column)
                making->column->addWidget(row);
            else
                delete row;
        }
        making_ = false;
        if (madeThisTurn_ == 0)
            return;
        // The next turn starts a new count. Every turn that made rows asks for one, so a turn
        // lost with an application that ended never leaves the count spent.
        QTimer::singleShot(0, QCoreApplication::instance(), [this, turn = turn_] {
            if (turn != turn_)
                return;
            ++turn_;
            madeThisTurn_ = 0;
            make();
        });
    }

    std::deque<std::shared_ptr<SteppedMaking>> waiting_;
    int madeThisTurn_ = 0;
    int turn_ = 0;
    bool making_ = false;
};

void askFor(const std::shared_ptr<SteppedMaking>& making, int target) {
    making->target = std::min(making->total, target);
    SteppedRowMaker::instance().ask(making);
}

}  // namespace

QWidget* steppedRows(int total, std::function<QWidget*(int index)> build, SteppedNoun noun,
                     int spacing) {
    QVBoxLayout* column = nullptr;
    QWidget* rows = Column{Keep(column, Column{kit::tree::spacing(spacing)})}.build();
    auto making = std::make_shared<SteppedMaking>(
        SteppedMaking{.total = total, .build = std::move(build), .column = column});
    VButton* more = moreInSteps(
        total, kRowsPerStep, kRowsPerStep, [making](int index) { askFor(making, index + 1); },
        [noun = std::move(noun)](int adds, int rest) {
            const QString step = adds == 1
                                     ? QStringLiteral("Mostra un altro ") + noun.one
                                     : QStringLiteral("Mostra altri %1 ").arg(adds) + noun.many;
            return step + countPhrase(rest, QStringLiteral(" (ne resta 1)"),
                                      QStringLiteral(" (ne restano %1)"));
        });
    if (!more)
        return rows;
    return Column{kit::tree::spacing(spacing), rows, Align(Qt::AlignLeft, more)}.build();
}

}  // namespace vellutara
