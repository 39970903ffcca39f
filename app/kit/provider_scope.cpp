/*
 * Finds the provider container a widget works with by climbing its parents and asking each for a
 * scope or a link among its direct QObject children. find() and of() give the container, above()
 * the scope, and scopeOf() makes the check at one widget for them all. The install functions make
 * the same check to keep one scope per host, and follow() redirects the search through a link.
 */
#include "kit/provider_scope.h"

#include <QWidget>

#include <stdexcept>

namespace vellutara::kit {

ProviderScope::ProviderScope(QWidget* host, std::unique_ptr<ProviderContainer> container)
    : QObject(host), container_(std::move(container)) {}

ProviderScopeLink::ProviderScopeLink(QObject* holder, ProviderScope* scope)
    : QObject(holder), scope_(scope) {}

ProviderScope* ProviderScope::scopeOf(const QWidget* widget) {
    // Direct children only: a scope belongs to its own host, not to the host's ancestors.
    if (!widget)
        return nullptr;
    if (auto* scope = widget->findChild<ProviderScope*>(QString(), Qt::FindDirectChildrenOnly))
        return scope;
    // A real scope wins over a link. A link whose scope has gone gives null, so the caller's climb
    // goes on to the parent.
    const auto* link = widget->findChild<ProviderScopeLink*>(QString(), Qt::FindDirectChildrenOnly);
    return link ? link->scope() : nullptr;
}

void ProviderScope::follow(QWidget* widget, const QWidget* opener) {
    if (!widget || widget == opener)
        return;
    ProviderScope* scope = above(opener);
    if (!scope)
        return;
    // The old link goes first, or findChild could still return it; deleting null does nothing.
    delete widget->findChild<ProviderScopeLink*>(QString(), Qt::FindDirectChildrenOnly);
    new ProviderScopeLink(widget, scope);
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
    // The host holds no scope here, so the search ends at a parent's or throws before anything is
    // created.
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
