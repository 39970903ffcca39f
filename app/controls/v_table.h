#pragma once

// The list-with-columns of the registry and ledger screens: a header band with the column
// titles above lazily built rows, each a rounded card that lights up under the pointer with
// its actions on the right; on phones every row becomes a stacked card with small labels.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace vellutara {

namespace kit {
class LazyList;
}

// One column of a VTable.
struct VColumn {
    QString label;
    // The column's share of the width left beside the actions.
    int flex = 1;
    // Numbers and amounts: title and cells sit at the right of the column.
    bool alignEnd = false;
};

// Rows are built only while in view, from the first time the table is shown, and the table
// fills the height it is given, scrolling its rows under a header that stays in place. Below
// 600 pixels of window width (isPhone) the header goes and each row stacks: the first cell in
// bold, every further cell on a line under its column title, the actions at the bottom right.
// Each card lights up over 120 ms while the pointer is on it.
//
//   const auto text = [](const QString& value) {
//       auto* label = new QLabel;
//       label->setTextFormat(Qt::PlainText);
//       label->setText(value);
//       return label;
//   };
//   auto* table = new VTable({
//       .columns = {{u"Data"_s, 2}, {u"Descrizione"_s, 6}, {u"Importo"_s, 2, true}},
//       .rowCount = int(movimenti.size()),
//       .cells = [=](int row) -> QList<QWidget*> {
//           const Rec& movimento = movimenti[row];
//           return {text(dataIt(movimento.n("data"))), text(movimento.s("descrizione")),
//                   text(eur(movimento.dbl("importo")))};
//       },
//       .actions = [=](int row) -> QWidget* { return deleteButton(movimenti[row]); },
//       .actionsWidth = 60,
//       .actionsLabel = u"Azioni"_s});
//   ...
//   table->setConfig(nextConfig);  // the data changed: the rows in view are built again
class VTable : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QList<VColumn> columns;
        int rowCount = 0;
        // New widgets for row i, one per column in column order; the table owns them. On the
        // desktop a missing cell leaves its column empty; cells past the last column are not
        // shown.
        std::function<QList<QWidget*>(int row)> cells;
        // A new widget for row i's actions (usually a row of icon buttons), or null for none.
        std::function<QWidget*(int row)> actions;
        double actionsWidth = 0;
        QString actionsLabel;
        // Tighter rows.
        bool dense = false;
        // Shown after the last row and scrolling with the rows; the table takes it over.
        QWidget* footer = nullptr;
    };

    explicit VTable(Config config, QWidget* parent = nullptr);
    ~VTable() override;

    // The table drawn from new fields (the rebuilt element): the rows in view call `cells`
    // and `actions` again and the first visible row stays in place.
    void setConfig(Config config);

    const QList<VColumn>& columns() const;
    int rowCount() const;
    // Whether the rows are shown as stacked phone cards.
    bool isPhoneForm() const;
    // The scrolling list of the rows: scroll position, rows in view, the card of a row.
    kit::LazyList* list() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vellutara
