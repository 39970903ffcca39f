/*
 * Applies a module's saved preferences to its page: columns, title and compact rows.
 * ModulePrefsWatch subscribes once the page is shown inside a provider scope and then reports
 * changes through its callback; its value() is what the two free functions take.
 */
#include "widgets/module_prefs.h"

#include "kit/provider_scope.h"

#include <QEvent>
#include <QWidget>

namespace vellutara {

// No stored list shows the whole table, an empty one shows nothing. For the table a, b, c and the
// stored c, a, x, c the result is a, c in table order, else c, a: unknown keys and repeats are
// dropped.
QStringList visibleColumns(const std::optional<ModuleUi>& ui, const QStringList& table,
                           bool tableOrder) {
    if (!ui || !ui->fields)
        return table;
    QStringList shown;
    if (tableOrder) {
        for (const QString& key : table) {
            if (ui->fields->contains(key))
                shown << key;
        }
        return shown;
    }
    for (const QString& key : *ui->fields) {
        if (table.contains(key) && !shown.contains(key))
            shown << key;
    }
    return shown;
}

QString moduleTitle(const std::optional<ModuleUi>& ui, const QString& fallback) {
    if (ui && ui->title && !ui->title->isEmpty())
        return *ui->title;
    return fallback;
}

ModulePrefsWatch::ModulePrefsWatch(QWidget* page, const QString& module,
                                   std::function<void()> changed)
    : QObject(page),
      page_(page),
      provider_(moduleUiProvider(module)),
      changed_(std::move(changed)) {
    // The provider scope is known once the page stands in its window.
    page->installEventFilter(this);
}

std::optional<ModuleUi> ModulePrefsWatch::value() const {
    if (!subscription_.active())
        return std::nullopt;
    // An error counts as no preferences, so callers fall back to their defaults.
    const kit::AsyncValue<ModuleUi> prefs = subscription_.read();
    if (prefs.hasError())
        return std::nullopt;
    return prefs.value();
}

bool ModulePrefsWatch::compact() const {
    const std::optional<ModuleUi> prefs = value();
    return prefs && prefs->compact();
}

bool ModulePrefsWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && event->type() == QEvent::Show)
        subscribe();
    return QObject::eventFilter(watched, event);
}

void ModulePrefsWatch::subscribe() {
    // Show comes again at each reappearance; without a scope yet, the next one tries again.
    if (subscription_.active() || !page_)
        return;
    kit::ProviderContainer* container = kit::ProviderScope::find(page_);
    if (!container)
        return;
    subscription_ = container->watch(provider_, [this] {
        if (changed_)
            changed_();
    });
    // Reports the state at once, without waiting for a change.
    if (changed_)
        changed_();
}

}  // namespace vellutara
