#pragma once

// The part every custom layout shares: its items in a list, owned, taken out on request.
// Subclasses only measure and place them.

#include <QLayout>
#include <QList>

namespace vellutara::kit {

class ItemListLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ItemListLayout() override { qDeleteAll(items_); }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= items_.size())
            return nullptr;
        QLayoutItem* item = items_.takeAt(index);
        invalidate();
        return item;
    }

protected:
    const QList<QLayoutItem*>& items() const { return items_; }

private:
    QList<QLayoutItem*> items_;
};

}  // namespace vellutara::kit
