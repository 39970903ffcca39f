#pragma once

// A column of rows built a step at a time, for a page that lays its rows out in groups or cards
// rather than in a lazy list: the first step now, each further one at a press of the button
// under them, which says how many the press adds and how many are left. A row is a widget, and
// a hundred thousand of them built whole held the window for minutes. The rows of every such
// column are made a few a turn of the event loop, the rest on the turns that follow, so a page
// of many groups, each with its first step, does not hold it either; a row may hold stepped
// rows of its own (the groups of a group).
//
//   QWidget* rows = steppedRows(int(receipts->size()),
//                               [receipts](int index) { return new ReceiptRow((*receipts)[index]);
//                               },
//                               {.one = QStringLiteral("scontrino"),
//                                .many = QStringLiteral("scontrini")},
//                               8);

#include <QString>

#include <functional>

class QWidget;

namespace vellutara {

// The noun the button counts with, masculine: "Mostra altri 50 scontrini (ne restano 120)".
struct SteppedNoun {
    QString one;
    QString many;
};

inline constexpr int kRowsPerStep = 50;
// The most rows made in one turn of the event loop, over every column.
inline constexpr int kRowsAtOnce = 10;

// The rows 0 … total - 1, each made by `build` when its step comes, `spacing` pixels apart.
QWidget* steppedRows(int total, std::function<QWidget*(int index)> build, SteppedNoun noun,
                     int spacing);

}  // namespace vellutara
