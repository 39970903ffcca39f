#include "kit/provider_scope.h"

#include <QWidget>

#include <stdexcept>

namespace vellutara::kit {

ProviderScope::ProviderScope(QWidget* host, std::unique_ptr<ProviderContainer> container)
    : QObject(host), container_(std::move(container)) {}

ProviderScope* ProviderScope::scopeOf(const QWidget* widget) {
    // Direct children only: a scope belongs to its own host, not to the host's ancestors.
    return widget ? widget->findChild<ProviderScope*>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

ProviderScope* ProviderScope::above(const QWidget* widget) {
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (ProviderScope* scope = scopeOf(at))
            return scope;
    }
    return nullptr;
}

ProviderScope* ProviderScope::installRoot(QWidget* host, std::vector<Override> overrides) {
    if (scopeOf(host))
        throw std::logic_error("This widget already holds a provider scope");
    return new ProviderScope(host, std::make_unique<ProviderContainer>(std::move(overrides)));
}

ProviderScope* ProviderScope::installChild(QWidget* host, std::vector<Override> overrides) {
    if (scopeOf(host))
        throw std::logic_error("This widget already holds a provider scope");
    ProviderContainer& parent = of(host);
    return new ProviderScope(host,
                             std::make_unique<ProviderContainer>(parent, std::move(overrides)));
}

ProviderContainer* ProviderScope::find(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (ProviderScope* scope = scopeOf(widget))
            return &scope->container();
    }
    return nullptr;
}

ProviderContainer& ProviderScope::of(const QWidget* widget) {
    if (ProviderContainer* container = find(widget))
        return *container;
    throw std::logic_error("No provider scope above this widget");
}

}  // namespace vellutara::kit
