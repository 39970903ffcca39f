#pragma once

// What the registry pages share of a module's display preferences: the columns to show, the
// title, the density, and the watch that keeps them current while the page is on screen.

#include "controls/status_view.h"
#include "core/anagrafiche_api.h"
#include "kit/async_value.h"
#include "kit/provider_scope.h"
#include "kit/providers.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace vellutara {

// The keys to show: the preference's list when there is one, else every key of `table`; keys
// not in `table` are dropped. `tableOrder` keeps the table's order whatever the list's order;
// otherwise the list's order wins.
QStringList visibleColumns(const std::optional<ModuleUi>& ui, const QStringList& table,
                           bool tableOrder = false);

// The preference's title when it is a non-empty text, else `fallback`.
QString moduleTitle(const std::optional<ModuleUi>& ui, const QString& fallback);

// The preferences of one module while `page` is on screen; while they load or after a
// failure there are none, so the defaults apply. `changed` runs on every new value.
class ModulePrefsWatch : public QObject {
    Q_OBJECT
public:
    ModulePrefsWatch(QWidget* page, const QString& module, std::function<void()> changed);

    // Absent while loading and after a failure.
    std::optional<ModuleUi> value() const;
    bool compact() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void subscribe();

    QPointer<QWidget> page_;
    kit::FutureProvider<ModuleUi> provider_;
    std::function<void()> changed_;
    kit::ProviderSubscription<kit::AsyncValue<ModuleUi>> subscription_;
};

// A list of records as a page's StatusView holds it. Records have no equality, so every answer
// counts as new and is drawn again.
template <class R>
struct Listed {
    std::vector<R> rows;
};

// Shows a shared list provider's value in a StatusView of Listed rows, watched from the first
// time the view is on screen for as long as it lives, as StatusView::follow does.
template <class R>
class ListFollow : public QObject {
public:
    ListFollow(StatusView<Listed<R>>* view, kit::FutureProvider<std::vector<R>> provider)
        : QObject(view), view_(view), provider_(std::move(provider)) {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::Show)
            subscribe();
        return QObject::eventFilter(watched, event);
    }

private:
    void subscribe() {
        if (subscription_.active())
            return;
        kit::ProviderContainer* container = kit::ProviderScope::find(view_);
        if (!container)
            return;
        subscription_ = container->watch(provider_, [this] { push(); });
        push();
    }
    void push() {
        const kit::AsyncValue<std::vector<R>> value = subscription_.read();
        std::optional<StatusError> error;
        if (value.hasError())
            error.emplace(value.error());
        std::optional<Listed<R>> data;
        if (value.value())
            data = Listed<R>{*value.value()};
        view_->setLoadState(value.isLoading(), std::move(error), std::move(data));
    }

    StatusView<Listed<R>>* view_;
    kit::FutureProvider<std::vector<R>> provider_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<R>>> subscription_;
};

}  // namespace vellutara
