#pragma once

// A flowing line of widgets that wraps onto further lines when they do not fit: the button
// rows of dialogs and the stacked action row of a module page on narrow windows.

#include "kit/item_list_layout.h"

namespace vellutara {

class WrapLayout : public kit::ItemListLayout {
public:
    explicit WrapLayout(QWidget* parent = nullptr, int horizontalGap = 8, int verticalGap = 8,
                        bool alignEnd = false);

    void setAlignEnd(bool alignEnd);
    bool alignEnd() const { return alignEnd_; }

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    int horizontalGap_;
    int verticalGap_;
    bool alignEnd_;
};

}  // namespace vellutara
