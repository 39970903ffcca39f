#pragma once

// What the registry pages share of a module's display preferences: the columns to show, the
// title, the density, and the watch that keeps them current while the page is on screen.

#include "controls/list_follow.h"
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

}  // namespace vellutara
