#pragma once

// A flowing line of widgets that wraps onto further lines when they do not fit: the button
// rows of dialogs and the stacked action row of a module page on narrow windows.

#include <QLayout>
#include <QList>

namespace vellutara {

class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget* parent = nullptr, int horizontalGap = 8, int verticalGap = 8,
                        bool alignEnd = false);
    ~WrapLayout() override;

    void setAlignEnd(bool alignEnd);
    bool alignEnd() const { return alignEnd_; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(items_.size()); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int horizontalGap_;
    int verticalGap_;
    bool alignEnd_;
};

}  // namespace vellutara
