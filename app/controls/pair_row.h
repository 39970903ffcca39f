#pragma once

// Two pieces that share a line while it has room for both, and stand one under the other when
// it does not: a label and its amount, a card's title and its button, a number and its badge.
// Nothing is cut or squeezed into a column of single words on a narrow window; the second
// piece takes its own line instead.
//
//   auto* totale = new PairRow({.first = label, .second = amount,
//                               .stackedAlign = Qt::AlignRight});
//   auto* header = new PairRow({.first = Column{name, summary}.build(), .second = button,
//                               .firstRoom = 220, .alignInLine = Qt::AlignTop});
//
// On one line the second piece keeps its preferred width; a hidden piece leaves the whole line
// to the other.

#include <QWidget>

namespace vellutara {

struct PairRowOptions {
    QWidget* first = nullptr;
    QWidget* second = nullptr;
    // Between the two on one line, and between the lines when stacked.
    int spacing = 8;
    int lineSpacing = 4;
    // The least width the first piece needs beside the second; below it they stack. -1: the
    // first piece's preferred width.
    int firstRoom = -1;
    // Where the shorter piece sits in the line's height while the two share it.
    Qt::Alignment alignInLine = Qt::AlignVCenter;
    // Where the second piece sits across the width once stacked.
    Qt::Alignment stackedAlign = Qt::AlignLeft;
    // On one line, the second piece stands at the line's end and the first takes the rest;
    // false: it follows the first piece, which keeps its preferred width.
    bool secondAtEnd = true;
};

class PairRow : public QWidget {
    Q_OBJECT
public:
    explicit PairRow(PairRowOptions options, QWidget* parent = nullptr);

    QWidget* first() const { return options_.first; }
    QWidget* second() const { return options_.second; }
    // The second piece stands under the first at this width.
    bool stacksAt(int width) const;
    bool isStacked() const { return stacksAt(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Places {
        QRect first;
        QRect second;
        int height = 0;
    };
    Places arrange(int width) const;
    void place();

    PairRowOptions options_;
};

}  // namespace vellutara
