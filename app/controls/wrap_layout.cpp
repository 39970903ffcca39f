/*
 * Flows the layout's items from left to right and starts a new line when the next one would pass
 * the available width. Measuring and placing share one routine, arrange(), so the height promised
 * by heightForWidth() comes from the same line breaks that setGeometry() later applies. Items that
 * report themselves empty take neither space nor a gap there.
 */
#include "controls/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace vellutara {

WrapLayout::WrapLayout(QWidget* parent, int horizontalGap, int verticalGap, bool alignEnd)
    : ItemListLayout(parent),
      horizontalGap_(horizontalGap),
      verticalGap_(verticalGap),
      alignEnd_(alignEnd) {
    setContentsMargins(0, 0, 0, 0);
}

void WrapLayout::setAlignEnd(bool alignEnd) {
    if (alignEnd_ == alignEnd)
        return;
    // The line breaks stay the same, but the items' x positions change, so the cached layout has
    // to be dropped.
    alignEnd_ = alignEnd;
    invalidate();
}

int WrapLayout::heightForWidth(int width) const {
    // Only the width matters here: arrange() returns a height relative to the top of the area.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapLayout::minimumSize() const {
    QSize size;
    // Any item may end up alone on a line, so the minimum is the widest and the tallest single
    // item, not their sum.
    for (const QLayoutItem* item : items()) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// One line holding everything.
QSize WrapLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items()) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The gap goes before every item but the first: widths 40 and 50 with a gap of 8 give 98.
        width += hint.width() + (shown++ > 0 ? horizontalGap_ : 0);
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Line {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    // Starts with one empty line, so last() is valid and a layout without visible items measures
    // just its margins.
    QList<Line> lines(1);
    for (QLayoutItem* item : items()) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        Line& line = lines.last();
        const int needed = line.items.isEmpty() ? hint.width() : hint.width() + horizontalGap_;
        // The first item of a line is taken even when it is too wide, which avoids an empty line
        // above it. With an area of 100 and a gap of 8, widths 40 and 50 share a line (98), and a
        // following 30 would need 136, so it wraps.
        if (!line.items.isEmpty() && line.width + needed > area.width()) {
            lines.append(Line{{item}, hint.width(), hint.height()});
            continue;
        }
        line.items.append(item);
        line.width += needed;
        line.height = std::max(line.height, hint.height());
    }
    int y = area.top();
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const Line& line = lines.at(index);
        if (apply) {
            // QRect::right() is left + width - 1, hence the + 1.
            int x = alignEnd_ ? area.right() + 1 - line.width : area.left();
            for (QLayoutItem* item : line.items) {
                const QSize hint = item->sizeHint();
                const int width = std::min(hint.width(), area.width());
                item->setGeometry(
                    QRect(x, y + (line.height - hint.height()) / 2, width, hint.height()));
                x += width + horizontalGap_;
            }
        }
        y += line.height + (index + 1 < lines.size() ? verticalGap_ : 0);
    }
    const QMargins margins = contentsMargins();
    return y - area.top() + margins.top() + margins.bottom();
}

}  // namespace vellutara
