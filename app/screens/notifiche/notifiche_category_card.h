#pragma once

// One category of the notifications page on its glass card: the name with the unread count,
// what the category holds, the actions on the whole category and on the chosen rows, and the
// rows themselves scrolling inside the card.

#include "core/glass.h"
#include "models/shared_records.h"
#include "screens/notifiche/notifica_row.h"
#include "screens/notifiche/notifiche_categories.h"

#include <QList>
#include <QSet>

#include <functional>
#include <map>
#include <vector>

class QStackedLayout;

namespace vellutara {

class ToneText;
class VButton;

namespace kit {
class LazyList;
}

// What the page does for a card, each bound to the card's category by the page.
struct NotificheCardActions {
    NotificaRowActions row;
    std::function<void()> clearSelection;
    std::function<void(QList<qint64> ids)> markIdsRead;
    std::function<void()> markCategoryRead;
    std::function<void(QList<qint64> ids)> removeIds;
    std::function<void()> clearCategory;
};

class NotificheCategoryCard : public GlassSurface {
    Q_OBJECT
public:
    static constexpr int kRowGap = 6;

    NotificheCategoryCard(const QString& key, NotificheCardActions actions,
                          QWidget* parent = nullptr);
    ~NotificheCategoryCard() override;

    // What the card shows now; rows in view are rebound in place.
    void display(NotificationList notifications, const std::map<QString, NotifTypeMeta>& meta,
                 QSet<qint64> selection);

    const QString& key() const { return category_.key; }
    const NotificationList& notifications() const { return notifications_; }
    int unread() const { return unread_; }

    // The unread badge; hidden at 0.
    QWidget* badge() const { return badge_; }
    VButton* markAllButton() const { return markAll_; }
    VButton* clearButton() const { return clear_; }
    // Shown while something is selected.
    QWidget* selectionBar() const { return selectionBar_; }
    ToneText* selectionCount() const { return selectionCount_; }
    kit::LazyList* list() const { return list_; }
    // The rows built now (those in view and near it).
    QList<NotificaRow*> rows() const;
    ToneText* emptyText() const { return empty_; }

private:
    void bindRow(NotificaRow* row, int index);

    NotificheCategory category_;
    NotificheCardActions actions_;
    NotificationList notifications_;
    int unread_ = 0;
    std::map<QString, NotifTypeMeta> meta_;
    QSet<qint64> selection_;
    // Rows already seen here do not enter again when the list is read anew.
    QSet<qint64> appeared_;

    QWidget* badge_;
    VButton* markAll_;
    VButton* clear_;
    QWidget* selectionBar_;
    ToneText* selectionCount_;
    kit::LazyList* list_;
    ToneText* empty_;
    QStackedLayout* stack_;
};

}  // namespace vellutara
