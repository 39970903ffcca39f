#pragma once

// The notifications page: the user's notifications in one card per category, read again every
// 20 s while shown. From it notifications are marked read and deleted, one at a time, a few
// chosen ones or a whole category, and opened: a proposal of the service in its panel, any
// other in a detail dialog. After every change the bells' counters are read again too.

#include "core/anagrafiche_api.h"
#include "kit/async_value.h"
#include "kit/providers.h"
#include "models/shared_records.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QScrollArea;

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vellutara {

class ModuleScaffold;
class NotificheApi;
class NotificheCategoryCard;
class NotificheGrid;
template <class T>
class StatusView;

namespace kit {
class ProviderScope;
}

//   shell.routes.push_back(_shellRoute(QStringLiteral("/notifications"), [](const RouteState& s) {
//       return new NotificheScreen(routeQueryInt(s, QStringLiteral("openId")));
//   }));
class NotificheScreen : public QWidget {
    Q_OBJECT
public:
    static QString pageTitle() { return QStringLiteral("Notifiche"); }
    static QString pageDescription();

    explicit NotificheScreen(std::optional<qint64> openId = std::nullopt,
                             QWidget* parent = nullptr);
    ~NotificheScreen() override;

    std::optional<qint64> openId() const { return openId_; }
    std::optional<qint64> lastOpened() const { return lastOpened_; }

    ModuleScaffold* scaffold() const { return scaffold_; }
    StatusView<NotificationList>* body() const { return body_; }
    // The cards on show, in order; none while the body shows another state.
    QList<NotificheCategoryCard*> cards() const;
    NotificheCategoryCard* card(const QString& key) const;
    NotificheGrid* grid() const { return grid_; }
    const QSet<qint64>& selection(const QString& category) const;

    // Reads the page's list and the shared notification providers again, in that order.
    void _invalidate();
    // Opens a notification: its proposal panel, or else (marking it read) its detail.
    void _open(const AppNotification& notification);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void fillGrid();
    void openLinked();
    std::optional<NotifTypeMeta> metaOf(const QString& type) const;
    const NotificationList& partOf(const QString& category);
    // The re-read, also once the page is gone (a panel's action that ends after it).
    std::function<void()> invalidateCallback() const;

    // Runs one change; on success toasts `done` (with the answer's count) and reads again,
    // on failure toasts the error and reads nothing.
    QCoro::Task<> call(std::shared_ptr<const NotificheApi> api, QCoro::Task<> request);
    QCoro::Task<> callRemoving(std::shared_ptr<const NotificheApi> api,
                               QCoro::Task<qint64> request);
    std::shared_ptr<const NotificheApi> api() const;

    void toggle(const QString& category, qint64 id);
    void markRead(qint64 id);
    void remove(qint64 id);
    void markCategoryRead(const QString& category);
    void markIdsRead(const QString& category, QList<qint64> ids);
    QCoro::Task<> removeIds(QString category, QList<qint64> ids);
    QCoro::Task<> clearCategory(QString category);

    std::optional<qint64> openId_;
    std::optional<qint64> lastOpened_;
    QHash<QString, QSet<qint64>> selection_;
    NotificationList list_;
    // The part of `list_` of each category shown so far, kept until the next list.
    QHash<QString, NotificationList> parts_;
    std::map<QString, NotifTypeMeta> meta_;
    // The last read ended in a failure.
    bool failed_ = false;
    // "Riprova" was pressed and its read has not ended yet.
    bool retrying_ = false;

    kit::ProviderSubscription<kit::AsyncValue<NotificationList>> listWatch_;
    kit::ProviderSubscription<kit::AsyncValue<std::map<QString, NotifTypeMeta>>> metaWatch_;
    kit::ProviderSubscription<kit::AsyncValue<ModuleUi>> uiWatch_;
    QPointer<kit::ProviderScope> scope_;

    ModuleScaffold* scaffold_;
    StatusView<NotificationList>* body_;
    QPointer<NotificheGrid> grid_;
};

// The cards side by side: as many columns as the room allows, each cell of one ratio of width
// to height, scrolling when the cells are taller than the room.
class NotificheGrid : public QWidget {
    Q_OBJECT
public:
    explicit NotificheGrid(QWidget* parent = nullptr);

    // The cards in order; those of keys no longer given are deleted.
    void setCards(QList<NotificheCategoryCard*> cards);
    const QList<NotificheCategoryCard*>& cards() const { return cards_; }
    int columns() const { return columns_; }
    double ratio() const { return ratio_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QList<NotificheCategoryCard*> cards_;
    QWidget* content_;
    QScrollArea* scroll_;
    int columns_ = 1;
    double ratio_ = 1.5;
};

}  // namespace vellutara
